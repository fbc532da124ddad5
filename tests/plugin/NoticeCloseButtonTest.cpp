// A notice shown in front of a window whose close button JUCE draws (the Standalone's): the
// button, pressed and released through the window as a hand does, answers the notice as its OK.

#include "gui/AlertWindows.h"

#include "support/ServerPointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace notice_close_button_test_cases {

namespace
{
void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A window with JUCE's own title bar and close button, on the virtual X server.
class TitledWindow final : public juce::DocumentWindow
{
public:
    TitledWindow() : DocumentWindow ("Pellucite Vivuzedude", juce::Colours::darkgrey, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setBounds (200, 150, 530, 400);
        setVisible (true);
    }

    void closeButtonPressed() override { ++closes; }

    // A press held for `holdMs` and released on the close button (or `releaseOffset` away from
    // it), by the X server's own pointer: the window system layer sees it as a hand's, and the
    // message loop runs while the button is held.
    void pressCloseButton (int holdMs = 80, juce::Point<int> releaseOffset = {})
    {
        auto* button = getCloseButton();
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (pointer.isAvailable()) << "the X server's test extension is needed to move the pointer";
        const auto at = button->getScreenBounds().getCentre();
        pointer.moveTo (at);
        pumpFor (40);
        pointer.setButton (true);
        // A window manager hands the focus back to the window once a notice in front of it has
        // gone, while the button may still be held.
        pumpFor (holdMs / 2);
        pointer.focus ((unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle());
        pumpFor (holdMs - holdMs / 2);
        if (! releaseOffset.isOrigin())
        {
            pointer.moveTo (at + releaseOffset);
            pumpFor (40);
        }
        pointer.setButton (false);
    }

    halvo_test::ServerPointer pointer;
    int closes = 0;
};

juce::MessageBoxOptions alertOver (juce::Component& window, std::initializer_list<const char*> buttons)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Not Saved")
                       .withMessage ("Couldn't save the Standalone settings: the disk is full")
                       .withAssociatedComponent (&window);
    for (auto* text : buttons)
        options = options.withButton (text);
    return options;
}
} // namespace

// A click on the close button answers a notice with OK, closing nothing yet, however long it is
// held; pressed there and released off the button, it answers nothing. Clicked again, it closes
// the window. A question with two answers is left for the user to answer.
TEST (NoticeCloseButton, TheCloseButtonActsAsTheNoticesOk)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    TitledWindow window;
    Gui::AlertWindows::CloseButtonAnswersNotices answersNotices (window);
    pumpFor (20);

    std::vector<int> answers;
    const auto showNotice = [&]
    {
        juce::Component::SafePointer<juce::AlertWindow> shown (
            Gui::AlertWindows::showAsync (alertOver (window, { "OK" }), [&answers] (int button) { answers.push_back (button); }));
        pumpFor (50);
        return shown;
    };

    for (const int holdMs : { 0, 80, 400 })
    {
        SCOPED_TRACE ("held " + std::to_string (holdMs) + " ms");
        answers.clear();
        auto notice = showNotice();
        ASSERT_NE (notice, nullptr);

        window.pressCloseButton (holdMs);
        pumpFor (100);
        EXPECT_EQ (notice, nullptr) << "the notice went";
        EXPECT_EQ (answers, std::vector<int> { 0 }) << "answered as its OK answers";
        EXPECT_EQ (window.closes, 0) << "the click was the notice's, its release included";
    }

    {
        answers.clear();
        auto notice = showNotice();
        window.pressCloseButton (80, { -60, 40 });
        pumpFor (100);
        EXPECT_NE (notice, nullptr) << "a press that left the button before its release answers nothing";
        EXPECT_TRUE (answers.empty());
        EXPECT_EQ (window.closes, 0);
        if (notice != nullptr)
            notice->exitModalState (0);
        pumpFor (50);
    }

    window.pressCloseButton();
    pumpFor (20);
    EXPECT_EQ (window.closes, 1) << "with nothing in front, the button closes";

    juce::Component::SafePointer<juce::AlertWindow> question (
        Gui::AlertWindows::showAsync (alertOver (window, { "Quit Anyway", "Cancel" }), [&answers] (int button) { answers.push_back (button); }));
    pumpFor (50);
    window.pressCloseButton();
    pumpFor (50);
    EXPECT_NE (question, nullptr) << "a question waits for its answer";
    EXPECT_EQ (window.closes, 1);
    if (question != nullptr)
        question->exitModalState (0);
    pumpFor (50);
}

} // namespace notice_close_button_test_cases
