#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/SilentSignIn.h"
#include "gui/AccountDialogs.h"
#include "gui/DeviceAuthService.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "support/HeadlessWindow.h"
#include "support/WindowManagerRequests.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"

using namespace editor_test;

namespace
{
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;
const auto alt = juce::ModifierKeys::altModifier;

// A letter key as the X11 peer delivers it: with Ctrl, the unshifted (lower-case) key symbol.
juce::KeyPress letter (char upperCase, int modifiers)
{
    return halvo_test::x11Letter ((char) (upperCase - 'A' + 'a'), juce::ModifierKeys (modifiers));
}
} // namespace

// The editor in a headless window with the keyboard focus: every key goes through JUCE's own
// dispatch (the focused component, its key listeners, then up its parents).
struct EditorShortcutsTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        editor->grabKeyboardFocus();
        ASSERT_TRUE (editor->hasKeyboardFocus (false));
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    bool press (const juce::KeyPress& key) { return window->press (key); }
    int lanes() { return controller().getLaneMixer().numLanes; }
};

TEST_F (EditorShortcutsTest, UndoAndRedoAreConsumedOnlyWhenThereIsSomethingToDo)
{
    EXPECT_FALSE (press (letter ('Z', ctrl))) << "nothing to undo";
    EXPECT_FALSE (press (letter ('Y', ctrl))) << "nothing to redo";

    processor->setGainLinkEnabledWithUndo (true);
    EXPECT_FALSE (press (letter ('Z', shift))) << "Shift+Z alone";
    EXPECT_FALSE (press (letter ('Z', 0)));
    EXPECT_TRUE (processor->settings.gainLink.get());

    EXPECT_TRUE (press (letter ('Z', ctrl)));
    EXPECT_FALSE (processor->settings.gainLink.get());
    // The undo reaches the buttons through the controller's event, without waiting for a message.
    EXPECT_FALSE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo: Link Gain");
    EXPECT_FALSE (press (letter ('Z', ctrl))) << "the history is used up";

    for (auto redo : { letter ('Z', ctrl | shift), letter ('Y', ctrl) })
    {
        SCOPED_TRACE (redo.getTextDescription());
        EXPECT_TRUE (press (redo));
        EXPECT_TRUE (processor->settings.gainLink.get());
        EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Link Gain");
        ASSERT_TRUE (press (letter ('Z', ctrl)));
    }
}

TEST_F (EditorShortcutsTest, GridSnapTogglesAsNamedStepsAndNewPresetInitialises)
{
    ASSERT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_FALSE (press (letter ('G', 0)));
    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_TRUE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_EQ (undoNames (*processor), (juce::StringArray { "Enable Grid Snap", "Disable Grid Snap" }));

    EXPECT_FALSE (press (letter ('N', 0)));
    controller().setSelectedLane (2);
    EXPECT_TRUE (press (letter ('N', ctrl)));
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Initialize Preset");
    EXPECT_EQ (undoNames (*processor).size(), 3);
}

TEST_F (EditorShortcutsTest, DeleteRemovesTheSelectedOrLastLaneAndKeepsOne)
{
    const int start = lanes();
    ASSERT_GE (start, 3);

    // Any modifier leaves the key alone.
    for (int mods : { (int) shift, (int) ctrl, (int) alt })
        EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys (mods), 0)));
    EXPECT_EQ (lanes(), start);

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (lanes(), start - 1);
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Remove Lane");

    controller().setSelectedLane (0);
    const auto secondTable = controller().getLaneMixer().lanes[1].table;
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (lanes(), start - 2);
    EXPECT_EQ (controller().getLaneMixer().lanes[0].table, secondTable) << "the selected first lane went";

    while (lanes() > 1)
        controller().removeLane (lanes() - 1);
    const auto steps = undoNames (*processor).size();
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (lanes(), 1);
    EXPECT_EQ (undoNames (*processor).size(), steps);
}

TEST_F (EditorShortcutsTest, PlusOrEqualsDuplicatesUntilAHundredLanes)
{
    struct Case
    {
        juce::KeyPress key;
        bool duplicates;
    };
    const Case cases[] = {
        { juce::KeyPress ('=', {}, '='), true },
        { juce::KeyPress ('=', shift, '+'), true },          // "+" typed with Shift
        { juce::KeyPress (juce::KeyPress::numberPadAdd, {}, '+'), true },
        { juce::KeyPress ('-', {}, '-'), false },
        { juce::KeyPress ('=', {}, 0), false },               // the key code alone is not enough
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        const int before = lanes();
        EXPECT_EQ (press (c.key), c.duplicates);
        EXPECT_EQ (lanes(), before + (c.duplicates ? 1 : 0));
    }
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Duplicate Lane");

    // With no lane selected the last lane is the copy's source.
    auto& mixer = controller().getLaneMixer();
    controller().removeLane (lanes() - 1);
    controller().removeLane (lanes() - 1);
    controller().removeLane (lanes() - 1);
    const auto last = mixer.lanes[(size_t) lanes() - 1].table;
    ASSERT_NE (last, mixer.lanes[0].table);
    ASSERT_TRUE (press (juce::KeyPress ('=', {}, '=')));
    EXPECT_EQ (mixer.lanes[(size_t) lanes() - 1].table, last);

    while (lanes() < 100)
        controller().addLane (-1);
    EXPECT_FALSE (press (juce::KeyPress ('=', {}, '=')));
    EXPECT_FALSE (press (juce::KeyPress ('=', ctrl, '+')));
    EXPECT_EQ (lanes(), 100);
}

// Other platforms report the letter in upper case; both forms are the same shortcut.
TEST_F (EditorShortcutsTest, LettersMatchInEitherCase)
{
    ASSERT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (juce::KeyPress ('G', ctrl, 0)));
    EXPECT_TRUE (press (juce::KeyPress ('g', ctrl, 0)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (juce::KeyPress ('Z', ctrl, 0)));
    EXPECT_TRUE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (juce::KeyPress ('z', ctrl | shift, 0)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_TRUE (press (juce::KeyPress ('Y', ctrl, 0)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_EQ (undoNames (*processor).size(), 2);
}

// A key the focused child does not take goes on to the editor, as a host delivers it.
TEST_F (EditorShortcutsTest, ShortcutsReachTheEditorFromAFocusedChild)
{
    auto* panel = editor->getTransferFunctionPanel();
    ASSERT_NE (panel, nullptr);
    panel->setWantsKeyboardFocus (true);
    panel->grabKeyboardFocus();
    ASSERT_TRUE (panel->hasKeyboardFocus (false));

    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_TRUE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (letter ('Z', ctrl)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
}

// Undo and redo keys during an open gesture are taken but refused: the gesture stays whole.
TEST_F (EditorShortcutsTest, UndoKeysWaitForAnOpenGesture)
{
    processor->setGainLinkEnabledWithUndo (true);
    const auto steps = undoNames (*processor).size();
    controller().beginTransaction(); // a tool's press
    EXPECT_TRUE (press (letter ('Z', ctrl)));
    EXPECT_TRUE (processor->settings.gainLink.get()) << "nothing undone under the gesture";
    EXPECT_TRUE (controller().isTransactionOpen());
    controller().setSnapToGrid (true);
    controller().commitTransaction ("Enable Grid Snap"); // the release
    EXPECT_EQ (undoNames (*processor).size(), steps + 1);
    EXPECT_TRUE (press (letter ('Z', ctrl)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
}

// Escape closes the topmost card over the editor, whatever had the keys before it opened; with
// nothing left open the key goes on to the host.
TEST_F (EditorShortcutsTest, EscapeClosesTheTopmostCard)
{
    auto& dialogs = editor->getAccountFlows()->getDialogs();
    silent_sign_in::install (dialogs);
    dialogs.browserOpener = [] (const juce::String&) { return true; };

    using Action = void (*) (PluginProcessorEditor&);
    using Probe = bool (*) (PluginProcessorEditor&);
    struct Case
    {
        const char* what;
        Action open;
        Probe isOpen;
    };
    const Case cases[] = {
        { "Customize Colors", [] (PluginProcessorEditor& e) { e.showThemeOverlay(); },
          [] (PluginProcessorEditor& e) { return e.getThemeCustomisation()->getPanel() != nullptr; } },
        { "device sign-in", [] (PluginProcessorEditor& e) { e.launchDeviceAuthThen ({}); },
          [] (PluginProcessorEditor& e) { return e.getAccountFlows()->getDialogs().getSignInDialog() != nullptr; } },
        { "account", [] (PluginProcessorEditor& e) { e.showManageAccountDialog(); },
          [] (PluginProcessorEditor& e) { return e.getAccountFlows()->getDialogs().getAccountDialog() != nullptr; } },
    };
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->grabKeyboardFocus();
        c.open (*editor);
        pump (5);
        ASSERT_TRUE (c.isOpen (*editor));
        EXPECT_TRUE (press (escape));
        pump (5);
        EXPECT_FALSE (c.isOpen (*editor));
        EXPECT_FALSE (press (escape)) << "nothing left to close";
    }
}

// The editor as a desktop app's window holds it: under the window's own title bar with its
// Options button, the first control of the window that takes keys (so JUCE's own fallback, when
// the component with the keys goes or the window gets them back, lands there). Keys reach the
// editor's shortcuts through the window's focus, as they do in the Standalone.
struct ShortcutsInAWindowTest : EditorFixture
{
    struct Frame : juce::Component
    {
        juce::TextButton options { "Options" };
        juce::Component& content;

        explicit Frame (juce::Component& editorToHold) : content (editorToHold)
        {
            addAndMakeVisible (options);
            addAndMakeVisible (content);
            setSize (content.getWidth(), content.getHeight() + titleHeight);
        }

        void resized() override
        {
            options.setBounds (4, 2, 60, titleHeight - 4);
            content.setTopLeftPosition (0, titleHeight);
        }

        static constexpr int titleHeight = 24;
    };

    std::unique_ptr<Frame> frame;
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        open();
        frame = std::make_unique<Frame> (*editor);
        window = std::make_unique<halvo_test::HeadlessWindow> (*frame);
        pump (30);
    }

    void TearDown() override
    {
        window.reset();
        frame.reset();
        EditorFixture::TearDown();
    }

    bool press (const juce::KeyPress& key) { return window->press (key); }
    int lanes() { return controller().getLaneMixer().numLanes; }
    juce::Point<float> centreOf (juce::Component& c) { return window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); }
    LaneMixerPanel& mixerPanel() { return *editor->getTransferFunctionPanel()->getLaneMixerPanel(); }

    // Clicked as a hand clicks, once the tool area stands still.
    void clickOn (juce::Component& c)
    {
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->getTransferFunctionPanel()->isAnimating(); }));
        window->click (centreOf (c), 60);
        pump (30);
    }
};

// A click on the title bar, another window, and back: the window loses the keys and gets them
// back. With nothing of the editor to return them to, JUCE hands them to the frame's button.
TEST_F (ShortcutsInAWindowTest, KeysReachTheEditorWhenTheWindowGetsThemBack)
{
    clickOn (*mixerPanel().getSlider (2));
    processor->setGainLinkEnabledWithUndo (true);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> away;
    };
    const Case cases[] = {
        { "focus away and back", [peer] { peer->handleFocusLoss(); } },
        { "focus away, the focused control gone meanwhile", [this, peer] {
              clickOn (*mixerPanel().getSlider (lanes() - 1));
              peer->handleFocusLoss();
              controller().removeLane (lanes() - 1); // as a host restoring fewer lanes meanwhile does
              processor->setGainLinkEnabledWithUndo (! processor->settings.gainLink.get());
          } },
        { "nothing held the keys, as when the window first opens", [peer] {
              juce::Component::unfocusAllComponents();
              peer->handleFocusLoss();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.away();
        peer->handleFocusGain();
        pump (30);
        const bool linked = processor->settings.gainLink.get();
        EXPECT_TRUE (press (letter ('Z', ctrl)));
        EXPECT_NE (processor->settings.gainLink.get(), linked) << "Ctrl+Z undid the link switch";
        EXPECT_TRUE (press (letter ('Y', ctrl)));
        EXPECT_EQ (processor->settings.gainLink.get(), linked);
    }
}


// The editor as the Standalone app holds it: in a document window that draws its own title bar
// (minimise and close buttons, the app's Options button with its menu) and resizable border. Like
// every JUCE top-level window it wants the keys itself: a press on its title bar or border, or
// its activation with nothing focused, gives them to the window, not to the editor.
struct ShortcutsInAnAppWindowTest : EditorFixture
{
    struct AppWindow final : juce::DocumentWindow
    {
        juce::TextButton options { "Options" };

        explicit AppWindow (juce::Component& content)
            : juce::DocumentWindow ("Pellucite Vivuzedude", juce::Colours::darkgrey, minimiseButton | closeButton, false)
        {
            setTitleBarButtonsRequired (minimiseButton | closeButton, false);
            Component::addAndMakeVisible (options);
            options.setTriggeredOnMouseDown (true);
            options.onClick = [this]
            {
                juce::PopupMenu menu;
                menu.addItem (1, "Audio/MIDI Settings...");
                menu.addItem (2, "Save current state...");
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (options));
            };
            setContentNonOwned (&content, true);
            setResizable (true, false);
            setVisible (true);
            addToDesktop (getDesktopWindowStyleFlags());
        }

        ~AppWindow() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            clearContentComponent();
            removeFromDesktop();
        }

        void resized() override
        {
            juce::DocumentWindow::resized();
            options.setBounds (8, 6, 60, getTitleBarHeight() - 8);
        }

        // Over its border the window shows a resize cursor, in a real window of the display.
        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
        {
            return new halvo_test::HeadlessPeer (*this, styleFlags, (void*) (juce::pointer_sized_uint) halvo_test::window_manager::unshownWindow());
        }
    };

    std::unique_ptr<AppWindow> window;
    juce::int64 clock = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        open();
        window = std::make_unique<AppWindow> (*editor);
        pump (30);
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    juce::ComponentPeer& peer() { return *window->getPeer(); }
    bool press (const juce::KeyPress& key) { return peer().handleKeyPress (key); }

    void mouse (juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 time)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // As a hand clicks: the pointer arrives, is pressed for 60 ms and let go, a second after the
    // last input; the position is in the window's coordinates.
    void clickAt (juce::Point<float> at)
    {
        clock += 1000;
        mouse (at, {}, clock);
        mouse (at, juce::ModifierKeys::leftButtonModifier, clock);
        clock += 60;
        mouse (at, {}, clock);
    }

    void clickOn (juce::Component& c)
    {
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->getTransferFunctionPanel()->isAnimating(); }));
        clickAt (window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        pump (30);
    }

    juce::Point<float> onTheTitleBar() const
    {
        const auto border = window->getBorderThickness();
        return { window->getWidth() * 0.5f, (float) border.getTop() + window->getTitleBarHeight() * 0.5f };
    }

    juce::Point<float> onTheLeftBorder() const { return { 1.0f, window->getHeight() * 0.5f }; }
};

// Opened and shown, the window gets the keys with nothing of the editor focused yet: the first
// shortcut works.
TEST_F (ShortcutsInAnAppWindowTest, TheFirstShortcutWorksInANewlyActivatedWindow)
{
    juce::Component::unfocusAllComponents();
    peer().handleFocusGain();
    pump (30);

    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_TRUE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (editor->hasKeyboardFocus (true)) << "the editor holds the keys";
}

// A click on the window's own parts or a menu from its title bar leaves the keys outside the
// editor; every shortcut still works, at once and after the window has settled.
TEST_F (ShortcutsInAnAppWindowTest, ShortcutsWorkAfterAClickAnywhereOnTheWindow)
{
    auto& mixer = *editor->getTransferFunctionPanel()->getLaneMixerPanel();
    struct Case
    {
        const char* what;
        std::function<void()> click;
    };
    const Case cases[] = {
        { "the title bar", [this] { clickAt (onTheTitleBar()); } },
        { "the border", [this] { clickAt (onTheLeftBorder()); } },
        { "the Options menu, opened and closed with Escape", [this] {
              // The app's window holds the keyboard focus, so the menu stays open until Escape.
              ASSERT_TRUE (halvo_test::becomeTheActiveApplication());
              clickOn (window->options);
              ASSERT_TRUE (pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; })) << "the menu opened";
              press (juce::KeyPress (juce::KeyPress::escapeKey));
              ASSERT_TRUE (pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; })) << "the menu closed";
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickOn (*mixer.getStrip().getLabel (1));
        const bool snapped = controller().getGridSnap().snapEnabled;
        ASSERT_TRUE (press (letter ('G', ctrl)));
        ASSERT_NE (controller().getGridSnap().snapEnabled, snapped);

        c.click();
        EXPECT_TRUE (press (letter ('Z', ctrl))) << "at once";
        EXPECT_EQ (controller().getGridSnap().snapEnabled, snapped);
        pump (30);
        EXPECT_TRUE (press (letter ('Y', ctrl))) << "once settled";
        EXPECT_NE (controller().getGridSnap().snapEnabled, snapped);
        EXPECT_TRUE (editor->hasKeyboardFocus (true)) << "the editor holds the keys again";
    }
}
