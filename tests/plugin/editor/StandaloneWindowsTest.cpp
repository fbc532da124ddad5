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
#include "support/WindowManagerRequests.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"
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
    // The box opens once the preset folder has answered, on a loaded machine a while later.
    for (int i = 0; i < 2000 && juce::Component::getCurrentlyModalComponent() == nullptr; ++i)
        pump (5);

    auto* box = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (box, nullptr) << "the save box is open";
    ASSERT_NE (box->getPeer(), nullptr);
    for (const auto c : juce::String ("Lead Line"))
        box->getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The save is written off the message thread and named once it is on the disk.
    const auto saved = processor->pluginPresets->userDirectory.getChildFile ("Lead Line.plvpreset");
    for (int i = 0; i < 2000 && (juce::Component::getNumCurrentlyModalComponents() > 0 || ! saved.existsAsFile()); ++i)
        pump (5);

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (processor->pluginPresets->userDirectory.getChildFile ("Lead Line.plvpreset").existsAsFile())
        << "the typed name was the file name";
    while (auto* left = juce::Component::getCurrentlyModalComponent())
        left->exitModalState (0);
    pump (20);
}

// The save boxes of the editor and of the Standalone app, opened as a user opens them, with the
// editor in a headless window. Keys and clicks meant for a box go to the box's own window, as the
// X server sends them to the window that has the focus or the pointer.
struct SaveBoxesTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;
    std::unique_ptr<juce::FileChooser> chooser; // the Standalone's
    int cancelled = 0;                          // its answers without a file
    int presetsBefore = 0;

    void SetUp() override
    {
        ArtistSettings::setArtistName ("Mira"); // no artist prompt first
        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        presetsBefore = presetFiles();
    }

    void TearDown() override
    {
        while (auto* left = juce::Component::getCurrentlyModalComponent())
            left->exitModalState (0);
        pump (20);
        chooser.reset();
        window.reset();
        EditorFixture::TearDown();
    }

    int presetFiles() const
    {
        return processor->pluginPresets->userDirectory.findChildFiles (juce::File::findFiles, true).size()
               + processor->transferFunctionPresets->userDirectory.findChildFiles (juce::File::findFiles, true).size();
    }

    bool settleAfterOpening = true; // off: the click that opens a box is left unsettled

    void clickOn (juce::Component& c, bool opensTheBox = false)
    {
        pumpUntil ([this] { return ! editor->getTransferFunctionPanel()->isAnimating(); });
        window->click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(), 60);
        if (settleAfterOpening || ! opensTheBox)
            pump (30);
    }

    // As the Standalone app launches its state chooser.
    void choose (const char* title, int flags)
    {
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), "*");
        chooser->launchAsync (flags, [this] (const juce::FileChooser& fc) { cancelled += fc.getResult() == juce::File() ? 1 : 0; });
    }

    struct Launch
    {
        const char* title;
        std::function<void (SaveBoxesTest&)> open;
        bool standalone; // answers through `cancelled`
    };

    static std::vector<Launch> saveBoxes()
    {
        using Flags = juce::FileBrowserComponent;
        return {
            { "Save preset", [] (SaveBoxesTest& t) { t.clickOn (t.editor->getPresetPanel()->getSaveButton(), true); }, false },
            { "Save Curve Preset", [] (SaveBoxesTest& t) {
                  auto& panel = *t.editor->getTransferFunctionPanel();
                  if (t.controller().getSelectedLane() != 1)
                      t.clickOn (*panel.getLaneMixerPanel()->getStrip().getLabel (1));
                  if (t.coordinator().getActiveTool() != t.coordinator().getPresetTool())
                      t.clickOn (*panel.getModeButton (transfer_function_editor::EditingTool::Preset));
                  t.clickOn (t.coordinator().getPresetTool()->getSaveButton());
              }, false },
            { "Save current state", [] (SaveBoxesTest& t) {
                  t.choose ("Save current state", Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting);
              }, true },
        };
    }

    // After a box was asked to close: it answered as its Cancel button does (the Standalone's
    // chooser through `cancelled`), and whatever it left open goes before the next launch.
    void expectClosedAsCancelled (const Launch& launch, int& expectedCancels)
    {
        pump (30); // the box's answer follows its closing
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0) << "one request closed it";
        expectedCancels += launch.standalone ? 1 : 0;
        EXPECT_EQ (cancelled, expectedCancels);
        while (auto* left = juce::Component::getCurrentlyModalComponent())
            left->exitModalState (0);
        pump (20);
    }

    // The box a launch opened, once it has settled in its window.
    juce::Component* openedBox (const char* title)
    {
        if (! pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            return nullptr;
        pump (50);
        auto* box = juce::Component::getCurrentlyModalComponent();
        EXPECT_EQ (box->getName(), title);
        return box->getPeer() != nullptr ? box : nullptr;
    }

    // A click as the box's window receives it.
    void clickInBox (juce::Component& box, juce::Component& target)
    {
        const auto at = box.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto t = juce::Time::currentTimeMillis();
        for (auto [buttons, time] : { std::pair { juce::ModifierKeys(), t }, { juce::ModifierKeys::leftButtonModifier, t + 10 },
                                      { juce::ModifierKeys(), t + 70 } })
            box.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
        pump (30);
    }

    template <typename Wanted>
    static Wanted* find (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* wanted = dynamic_cast<Wanted*> (child); wanted != nullptr && child->isShowing())
                return wanted;
            if (auto* found = find<Wanted> (*child))
                return found;
        }
        return nullptr;
    }
};

// Escape closes a save box wherever its keyboard is: on the file name field the box gives it when
// it opens, or on a path being typed. The box answers "cancelled", nothing is saved and nothing
// modal stays behind.
TEST_F (SaveBoxesTest, EscapeClosesTheBoxWhereverItsKeyboardIs)
{
    struct Keys
    {
        const char* where;
        std::function<void (SaveBoxesTest&, juce::Component& box)> move; // none: where the box put them
        bool onATextField;
    };
    const Keys places[] = {
        { "the file name", {}, true },
        { "a path being typed", [] (SaveBoxesTest& t, juce::Component& box) {
              auto* path = find<juce::ComboBox> (box);
              ASSERT_NE (path, nullptr);
              auto* typed = find<juce::Label> (*path);
              ASSERT_NE (typed, nullptr);
              t.clickInBox (box, *typed);
          }, true },
    };
    int expectedCancels = 0;
    for (const auto& launch : saveBoxes())
    {
        for (const auto& keys : places)
        {
            SCOPED_TRACE (juce::String (launch.title) + ", keys on " + keys.where);
            launch.open (*this);
            auto* box = openedBox (launch.title);
            ASSERT_NE (box, nullptr);
            if (keys.move)
                keys.move (*this, *box);
            pump (30);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_TRUE (focused != nullptr && box->isParentOf (focused));
            EXPECT_EQ (dynamic_cast<juce::TextEditor*> (focused) != nullptr, keys.onATextField);

            EXPECT_TRUE (box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
            expectClosedAsCancelled (launch, expectedCancels);
        }
    }

    EXPECT_EQ (presetFiles(), presetsBefore) << "nothing saved";
}

// Escape closes a save box when it is the very first key the box's keyboard receives, delivered
// to the window of the component holding the keyboard before the message loop has run once.
TEST_F (SaveBoxesTest, EscapeAsTheFirstKeyClosesTheBox)
{
    settleAfterOpening = false;
    int expectedCancels = 0;
    for (const auto& launch : saveBoxes())
    {
        SCOPED_TRACE (launch.title);
        launch.open (*this);
        auto* box = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), launch.title);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE (focused != nullptr && box->isParentOf (focused));
        EXPECT_NE (dynamic_cast<juce::TextEditor*> (focused), nullptr) << "the file name field has the keys";
        ASSERT_NE (focused->getPeer(), nullptr);

        EXPECT_TRUE (focused->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        expectClosedAsCancelled (launch, expectedCancels);
    }
    EXPECT_EQ (presetFiles(), presetsBefore) << "nothing saved";
}

// A window manager finds a dialog by the title its window carries (`wmctrl -c "Save preset"` asks
// it to close the window of that title) and sends it its close request: each save box, found by
// its title, closes as its Cancel button closes it.
TEST_F (SaveBoxesTest, TheWindowManagerFindsEachBoxByItsTitleAndClosesIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    int expectedCancels = 0;
    for (const auto& launch : saveBoxes())
    {
        SCOPED_TRACE (launch.title);
        launch.open (*this);
        auto* box = openedBox (launch.title);
        ASSERT_NE (box, nullptr);
        const auto id = (unsigned long) (juce::pointer_sized_uint) box->getPeer()->getNativeHandle();
        EXPECT_EQ (halvo_test::window_manager::titleOf (id), launch.title);

        ASSERT_TRUE (halvo_test::window_manager::askToClose (id));
        EXPECT_TRUE (pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
        expectClosedAsCancelled (launch, expectedCancels);
    }
    EXPECT_EQ (presetFiles(), presetsBefore) << "nothing saved";
}

} // namespace standalone_windows_test_cases
