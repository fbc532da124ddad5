// The save dialogs a preset save goes through, shown over a real window on the virtual X server:
// where they open and how they fit the window they belong to.

#include "gui/AlertLook.h"
#include "gui/AlertWindows.h"
#include "gui/SaveDialogs.h"

#include "support/ServerPointer.h"
#include "support/WindowManagerRequests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace dialog_placement_test_cases {

namespace
{
namespace wm = halvo_test::window_manager;

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

unsigned long xWindowOf (juce::Component& c)
{
    return c.getPeer() != nullptr ? (unsigned long) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle() : 0;
}

juce::Rectangle<int> screenArea (juce::Component& c)
{
    const auto area = wm::screenAreaOf (xWindowOf (c));
    return { area.x, area.y, area.width, area.height };
}

// The app's window with JUCE's own title bar and close button, an editor of the given size in it
// and the preset strip's save button at the editor's top right.
class AppWindow final : public juce::DocumentWindow
{
public:
    AppWindow (juce::Point<int> editorSize, juce::Point<int> at)
        : DocumentWindow ("Pellucite Vivuzedude", juce::Colours::darkgrey, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        editor.setSize (editorSize.x, editorSize.y);
        editor.addAndMakeVisible (saveButton);
        saveButton.setBounds (editorSize.x - 40, 4, 28, 24);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (at);
        setVisible (true);
    }

    void closeButtonPressed() override {}

    juce::Component editor, saveButton;
};

// Where the notice shows its icon and its words, from its pixels: the icon's warm colour, and the
// light text colour anywhere else.
struct NoticePixels
{
    juce::Rectangle<int> icon, text;
};

NoticePixels noticePixels (juce::AlertWindow& alert)
{
    const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
    NoticePixels found;
    const auto add = [] (juce::Rectangle<int>& box, int x, int y)
    {
        box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    };
    // Above the buttons: their labels are light too.
    int buttonsTop = image.getHeight();
    for (auto* child : alert.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            buttonsTop = juce::jmin (buttonsTop, child->getY());
    for (int y = 3; y < buttonsTop - 1; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40)
                add (found.icon, x, y);
            else if (c.getBrightness() > 0.75f)
                add (found.text, x, y);
        }
    return found;
}

juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// The notice of a refused save, told as a preset save tells it over the window: the notice shown.
juce::AlertWindow* tellRefusedSave (AppWindow& window, const juce::String& message)
{
    std::unique_ptr<juce::FileChooser> chooser;
    const auto dialogs = Gui::makeNativeSaveDialogs (chooser, &window.saveButton);
    dialogs.tellFailure (message);
    pumpFor (200);
    return modalAlert();
}

struct Size
{
    const char* what;
    juce::Point<int> editor, at;
};
const Size editorSizes[] = {
    { "smallest", { 510, 500 }, { 40, 30 } },
    { "default", { 530, 615 }, { 40, 30 } },
    { "default, lower right", { 530, 615 }, { 1300, 1500 } },
    { "largest", { 1600, 2000 }, { 10, 10 } },
};
} // namespace

// A refused save's "Not Saved" (a read-only folder, named by its long path) opens centred on the
// app's window at every editor size, no wider than the window, its words wrapped inside it and
// clear of its warning icon, and clear of the window's ✕.
TEST (DialogPlacement, TheRefusedSaveNoticeOpensCentredOnTheWindowAndFitsIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    const juce::String folder = "/home/someone/.local/share/Halvo Instruments/Pellucite Vivuzedude/Presets/"
                                "User/AVeryLongFolderNameWithoutAnyBlankInItAtAllSoThatItCannotWrapAtAWordBreak";
    const auto message = "Couldn't save \"" + folder + "/Lead.plvpreset\": the folder " + folder + " is read-only";

    for (const auto& size : editorSizes)
    {
        SCOPED_TRACE (size.what);
        AppWindow window (size.editor, size.at);
        pumpFor (150);

        auto* notice = tellRefusedSave (window, message);
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->getName(), "Not Saved");

        const auto main = screenArea (window);
        const auto shown = screenArea (*notice);
        ASSERT_GT (shown.getWidth(), 0);
        EXPECT_NEAR (shown.getCentreX(), main.getCentreX(), 2) << "across: " << shown.toString() << " on " << main.toString();
        EXPECT_NEAR (shown.getCentreY(), main.getCentreY(), 2) << "down: " << shown.toString() << " on " << main.toString();
        EXPECT_LE (shown.getWidth(), main.getWidth()) << "no wider than the window";
        EXPECT_FALSE (shown.intersects (window.getCloseButton()->getScreenBounds())) << "the window's close button stays clear";

        const auto pixels = noticePixels (*notice);
        ASSERT_FALSE (pixels.icon.isEmpty()) << "the warning icon shows";
        ASSERT_FALSE (pixels.text.isEmpty()) << "the message shows";
        EXPECT_LT (pixels.icon.getRight(), pixels.text.getX()) << "icon " << pixels.icon.toString() << ", text " << pixels.text.toString();
        EXPECT_LT (pixels.text.getRight(), notice->getWidth() - 3) << "every line inside the notice";
        // Every line of it is shown: the notice is as high as its wrapped text needs.
        const auto column = Gui::AlertLook::textArea (*notice);
        EXPECT_LE (Gui::AlertLook::layOutText (*notice, column.getWidth()).getHeight(), (float) column.getHeight() + 1.0f);

        notice->exitModalState (0);
        pumpFor (50);
    }
}

// The longest notice the app shows (a refused save naming a folder as deep as a path may be, twice)
// over a window less high than its text: no higher than the window, its OK inside it. Its text
// scrolls under the wheel to its end, and OK answers a click.
TEST (DialogPlacement, ANoticeTallerThanTheWindowKeepsItsOkInsideAndScrolls)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";
    halvo_test::ServerPointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "the X server's test extension is needed to move the pointer";

    juce::String deepest;
    while (deepest.length() < 4000)
        deepest << "/AVeryLongFolderNameWithoutAnyBlankInIt";
    const auto message = "Couldn't save \"" + deepest + "/Lead.plvpreset\": the folder " + deepest + " is read-only";

    for (const auto& size : { editorSizes[0], editorSizes[1] })
    {
        SCOPED_TRACE (size.what);
        AppWindow window (size.editor, size.at);
        pumpFor (150);

        juce::Component::SafePointer<juce::AlertWindow> notice (tellRefusedSave (window, message));
        ASSERT_NE (notice, nullptr);
        const auto main = screenArea (window);
        const auto shown = screenArea (*notice);
        EXPECT_TRUE (main.contains (shown)) << shown.toString() << " on " << main.toString();
        juce::Component* ok = nullptr;
        for (auto* child : notice->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "OK")
                ok = button;
        ASSERT_NE (ok, nullptr);
        EXPECT_TRUE (main.contains (ok->getBounds() + shown.getPosition())) << "OK inside the window";

        juce::Viewport* text = nullptr;
        for (auto* child : notice->getChildren())
            if (auto* view = dynamic_cast<juce::Viewport*> (child); view != nullptr && view->isVisible())
                text = view;
        ASSERT_NE (text, nullptr) << "the text scrolls";
        const auto atEnd = [text] { return text->getViewPositionY() + text->getViewHeight() >= text->getViewedComponent()->getHeight(); };
        EXPECT_FALSE (atEnd());
        pointer.moveTo (text->getScreenBounds().getCentre());
        pumpFor (40);
        for (int turns = 0; turns < 100 && ! atEnd(); ++turns)
        {
            pointer.turnWheel (3);
            pumpFor (20);
        }
        EXPECT_TRUE (atEnd()) << "the wheel brings the end of the text into view";

        pointer.moveTo (ok->getScreenBounds().getCentre());
        pumpFor (40);
        pointer.setButton (true);
        pumpFor (80);
        pointer.setButton (false);
        pumpFor (100);
        EXPECT_EQ (notice, nullptr) << "OK answers the notice";
        if (notice != nullptr)
            notice->exitModalState (0);
        pumpFor (50);
    }
}

// JUCE's own save box (no desktop chooser here) opens centred on the window of the component it
// belongs to, no wider and no higher than it, with its buttons whole, at every editor size.
TEST (DialogPlacement, TheSaveBoxFitsTheWindowWithItsButtonsWhole)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const auto& size : editorSizes)
    {
        SCOPED_TRACE (size.what);
        AppWindow window (size.editor, size.at);
        pumpFor (150);

        std::unique_ptr<juce::FileChooser> chooser;
        const auto dialogs = Gui::makeNativeSaveDialogs (chooser, &window.saveButton);
        bool answered = false;
        dialogs.chooseFile ("Save preset", folder, "*.plvpreset", [&answered] (std::optional<juce::File>) { answered = true; });
        pumpFor (200);

        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        if (box == nullptr)
        {
            chooser.reset();
            GTEST_SKIP() << "a desktop chooser answers here, not JUCE's own box";
        }

        const auto main = window.getScreenBounds();
        const auto shown = box->getScreenBounds();
        EXPECT_TRUE (main.contains (shown)) << shown.toString() << " on " << main.toString();
        EXPECT_NEAR (shown.getCentreX(), main.getCentreX(), 2);
        EXPECT_NEAR (shown.getCentreY(), main.getCentreY(), 2);

        int buttons = 0;
        std::function<void (juce::Component&)> look = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible())
                {
                    ++buttons;
                    const auto area = button->getScreenBounds();
                    EXPECT_TRUE (shown.contains (area)) << button->getButtonText() << " at " << area.toString() << " in " << shown.toString();
                    EXPECT_GE (area.getWidth(), button->getBestWidthForHeight (area.getHeight()) - 2) << button->getButtonText();
                    EXPECT_GE (area.getHeight(), 20) << button->getButtonText();
                }
                look (*child);
            }
        };
        look (*box);
        EXPECT_GE (buttons, 2) << "Save and Cancel";

        box->exitModalState (0);
        pumpFor (50);
        chooser.reset();
        EXPECT_TRUE (answered);
    }
}

} // namespace dialog_placement_test_cases
