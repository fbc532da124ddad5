// The Standalone app opens windows of its own beside the editor's: the Audio/MIDI Settings dialog
// and the choosers of "Save current state..." and "Load a saved state..." (on Linux without a
// desktop chooser, JUCE's own chooser box, the one the plug-in's save and folder dialogs use too).
// Closed with the window manager's close button, which reaches the window's peer as
// handleUserClosingWindow, each must leave nothing modal behind: the next click on the editor
// reaches it, and nothing beeps (a refused click prints a BEL to stdout on Linux).

#include "gui/ArtistSettings.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/SettingsStrip.h"
#include "support/HeadlessWindow.h"
#include "ui_core/InlineToggleButton.h"

#include <iostream>
#include <sstream>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_windows_test_cases {

namespace
{
// What goes to stdout while it lives.
class CapturedStdout
{
public:
    CapturedStdout() : previous (std::cout.rdbuf (captured.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

// The Standalone's settings dialog, launched as its plug-in holder launches it.
void launchSettingsDialog()
{
    juce::DialogWindow::LaunchOptions o;
    auto content = std::make_unique<juce::Component>();
    content->setSize (500, 550);
    o.content.setOwned (content.release());
    o.dialogTitle = "Audio/MIDI Settings";
    o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
}
} // namespace

using namespace editor_test;

struct StandaloneWindowsTest : EditorFixture
{
};

TEST_F (StandaloneWindowsTest, AWindowClosedByTheWindowManagerLeavesNoModalStateBehind)
{
    open();
    halvo_test::HeadlessWindow window (*editor);
    auto* dc = editor->getSettingsStrip()->getWidgets().dcToggle;
    ASSERT_NE (dc, nullptr);
    const auto dcCentre = editor->getLocalArea (dc->getParentComponent(), dc->getBounds()).getCentre().toFloat();

    std::unique_ptr<juce::FileChooser> chooser;
    int answers = 0;
    const auto choose = [&] (const char* title, int flags)
    {
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), "*");
        chooser->launchAsync (flags, [&answers] (const juce::FileChooser& fc)
        {
            ++answers;
            EXPECT_EQ (fc.getResult(), juce::File()) << "closing chooses nothing";
        });
    };
    using Flags = juce::FileBrowserComponent;
    struct Case
    {
        const char* what;
        std::function<void()> launch;
        int answersAfter;
    };
    const Case cases[] = {
        { "Audio/MIDI Settings", [] { launchSettingsDialog(); }, 0 },
        { "Save current state", [&] { choose ("Save current state", Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting); }, 1 },
        { "Load a saved state", [&] { choose ("Load a saved state", Flags::openMode | Flags::canSelectFiles); }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.launch();
        pump (50);
        auto* modal = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (modal, nullptr);
        ASSERT_NE (modal->getPeer(), nullptr);
        modal->getPeer()->handleUserClosingWindow();
        pump (50);
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
        EXPECT_EQ (answers, c.answersAfter);

        const bool before = dc->getToggleState();
        CapturedStdout out;
        window.click (dcCentre, 60);
        EXPECT_NE (dc->getToggleState(), before) << "the first click reaches the editor";
        EXPECT_EQ (out.text().find ('\a'), std::string::npos) << "nothing beeps";

        // Whatever stayed open goes before the next case.
        while (auto* left = juce::Component::getCurrentlyModalComponent())
            left->exitModalState (0);
        pump (20);
    }
}

// The strip's save opens the chooser box (JUCE's own on Linux without a desktop chooser) with the
// keyboard on its file name field: a name typed at once, then Return, saves under that name.
TEST_F (StandaloneWindowsTest, TheSaveBoxTakesANameTypedAsSoonAsItOpens)
{
    ArtistSettings::setArtistName ("Mira"); // no artist prompt first
    open();
    halvo_test::HeadlessWindow window (*editor);
    auto& save = editor->getPresetPanel()->getSaveButton();
    window.click (editor->getLocalArea (&save, save.getLocalBounds()).getCentre().toFloat(), 60);
    pump (50);

    auto* box = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (box, nullptr) << "the save box is open";
    ASSERT_NE (box->getPeer(), nullptr);
    for (const auto c : juce::String ("Lead Line"))
        box->getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pump (50);

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (processor->pluginPresets->userDirectory.getChildFile ("Lead Line.plvpreset").existsAsFile())
        << "the typed name was the file name";
    while (auto* left = juce::Component::getCurrentlyModalComponent())
        left->exitModalState (0);
    pump (20);
}

} // namespace standalone_windows_test_cases
