// A notice shown in front of a window whose close button JUCE draws (the Standalone's): the
// button, pressed and released through the window as a hand does, answers the notice as its OK.

#include "gui/AlertWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

    // A press and release on the close button, as the window's peer receives them from the X server.
    void pressCloseButton()
    {
        auto* button = getCloseButton();
        ASSERT_NE (button, nullptr);
        const auto at = getLocalArea (button, button->getLocalBounds()).getCentre().toFloat();
        const auto t = juce::Time::currentTimeMillis() + 3600 * 1000;
        for (const auto& [mods, time] : { std::pair { juce::ModifierKeys(), t }, { juce::ModifierKeys::leftButtonModifier, t + 10 },
                                          { juce::ModifierKeys(), t + 90 } })
            getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation, time);
    }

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

// The close button answers a notice with OK, closing nothing yet; pressed again, it closes the
// window. A question with two answers is left for the user to answer.
TEST (NoticeCloseButton, TheCloseButtonActsAsTheNoticesOk)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    TitledWindow window;
    Gui::AlertWindows::CloseButtonAnswersNotices answersNotices (window);
    pumpFor (20);

    std::vector<int> answers;
    juce::Component::SafePointer<juce::AlertWindow> notice (
        Gui::AlertWindows::showAsync (alertOver (window, { "OK" }), [&answers] (int button) { answers.push_back (button); }));
    ASSERT_NE (notice, nullptr);
    pumpFor (50);

    window.pressCloseButton();
    pumpFor (50);
    EXPECT_EQ (notice, nullptr) << "the notice went";
    EXPECT_EQ (answers, std::vector<int> { 0 }) << "answered as its OK answers";
    EXPECT_EQ (window.closes, 0) << "the press was the notice's";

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
