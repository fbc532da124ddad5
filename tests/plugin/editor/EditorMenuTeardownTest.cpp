// Closing the editor while one of its popup menus is open: the menu is closed before the look it
// draws with, or the component it points at, goes. Release builds compile JUCE's own check of this
// (an assertion in the look-and-feel's destructor) away, so this test links its own in front of
// that destructor (see tests/CMakeLists.txt): it runs in every build.

#include "EditorFixture.h"

#include "gui/PresetBrowserButtons.h"
#include "plugin/editor/LogoMenu.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/SettingsStrip.h"
#include "support/SyntheticMouse.h"
#include "support/WindowManagerAtoms.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
// The menus open real windows (the suite runs under a virtual X server): created before main.
const halvo_test::WindowManagerAtoms windowManagerAtoms;

bool watching = false;
juce::StringArray windowsLeftWithADeadLook; // message thread

// A look-and-feel is going: no window on the desktop may still draw with it.
void lookAndFeelEnding (juce::LookAndFeel& look)
{
    if (! watching)
        return;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == &look)
            windowsLeftWithADeadLook.add (window->getName());
}
} // namespace

// Every look of the project derives from juce::LookAndFeel_V4; linked with --wrap, the call of its
// destructor from the project's looks comes here first.
extern "C" void __real__ZN4juce14LookAndFeel_V4D2Ev (juce::LookAndFeel_V4* look);
extern "C" void __wrap__ZN4juce14LookAndFeel_V4D2Ev (juce::LookAndFeel_V4* look)
{
    lookAndFeelEnding (*look);
    __real__ZN4juce14LookAndFeel_V4D2Ev (look);
}

namespace
{

std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu")
            windows.push_back (window);
    return windows;
}

template <typename Type>
std::vector<Type*> allOfType (juce::Component& root)
{
    std::vector<Type*> found;
    if (auto* match = dynamic_cast<Type*> (&root))
        found.push_back (match);
    for (auto* child : root.getChildren())
        for (auto* match : allOfType<Type> (*child))
            found.push_back (match);
    return found;
}

juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

void press (juce::Component& c) { c.mouseDown (halvo_test::mouseEventAt (c, centreOf (c))); }

struct MenuCase
{
    juce::String what;
    std::function<void (PluginProcessorEditor&)> open;
};

// The menus of one editor, each opened as its control opens it.
std::vector<MenuCase> menuCases (PluginProcessorEditor& editor)
{
    std::vector<MenuCase> cases;
    // Every combo box that can open (a disabled one opens nothing), found in the same order in
    // every fresh editor.
    const auto combos = allOfType<ui_core::InlineComboBox> (editor);
    for (size_t i = 0; i < combos.size(); ++i)
        if (combos[i]->isEnabled())
            cases.push_back ({ "combo box " + combos[i]->getName() + " #" + juce::String ((int) i), [i] (PluginProcessorEditor& e) {
                                  const auto found = allOfType<ui_core::InlineComboBox> (e);
                                  ASSERT_LT (i, found.size());
                                  press (*found[i]);
                              } });

    for (int slot = 0; slot < 2; ++slot)
        cases.push_back ({ "chip menu of slot " + juce::String (slot + 1), [slot] (PluginProcessorEditor& e) {
                              auto& strip = *e.getSettingsStrip();
                              auto& chip = *strip.getWidgets().chips[(size_t) slot];
                              strip.getSlots().showChipMenu (slot, halvo_test::mouseEventAt (chip, centreOf (chip)));
                          } });

    cases.push_back ({ "lane mixer's Morph menu", [] (PluginProcessorEditor& e) {
                          e.getTransferFunctionPanel()->getLaneMixerPanel()->showMorphKnobContextMenu();
                      } });
    cases.push_back ({ "visualizer menu", [] (PluginProcessorEditor& e) {
                          auto* panel = e.getTransferFunctionPanel();
                          auto& visualizer = *panel->getVisualizer();
                          panel->showVisualizerContextMenu (halvo_test::mouseEventAt (visualizer, centreOf (visualizer)));
                      } });
    cases.push_back ({ "brush menu", [] (PluginProcessorEditor& e) { e.getTransferFunctionPanel()->showBrushMenu(); } });
    cases.push_back ({ "brush size menu", [] (PluginProcessorEditor& e) { e.getTransferFunctionPanel()->showBrushSizeMenu(); } });
    cases.push_back ({ "magic menu", [] (PluginProcessorEditor& e) { e.getTransferFunctionPanel()->showMagicCommandsMenu(); } });
    cases.push_back ({ "preset browser's sort menu", [] (PluginProcessorEditor& e) {
                          e.getBrowserOverlays()->ensureTopLevelBrowserOverlay();
                          const auto buttons = allOfType<Gui::PresetBrowserSortButton> (e);
                          ASSERT_FALSE (buttons.empty());
                          press (*buttons.front());
                      } });
    return cases;
}
} // namespace

class EditorMenuTeardownTest : public settings_editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "a popup menu is a window: this needs an X display (the suite provides a virtual one)";
    }

    ~EditorMenuTeardownTest() override
    {
        watching = false;
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
    }
};

TEST_F (EditorMenuTeardownTest, ClosingTheEditorClosesEveryOpenMenuBeforeItsLookGoes)
{
    const auto cases = menuCases (openEditor());
    editor.reset();
    ASSERT_GE (cases.size(), 10u) << "every combo box, both chips, the panels' menus and the sort menu";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        c.open (openEditor());
        const auto opened = menuWindows();
        ASSERT_FALSE (opened.empty()) << "the menu opened";
        std::vector<juce::Component::SafePointer<juce::Component>> windows (opened.begin(), opened.end());

        windowsLeftWithADeadLook.clear();
        watching = true;
        editor.reset();
        watching = false;

        EXPECT_TRUE (windowsLeftWithADeadLook.isEmpty()) << windowsLeftWithADeadLook.joinIntoString (", ");
        for (auto& window : windows)
            EXPECT_TRUE (window == nullptr || ! window->isCurrentlyModal (false)) << "the menu is closed with its editor";

        juce::PopupMenu::dismissAllActiveMenus();
        pump (20); // the closed menu's callback runs against nothing
    }
}

TEST_F (EditorMenuTeardownTest, ClosingTheEditorWithTheLogoMenuOpenLeavesNothingBehind)
{
    auto& opened = openEditor();
    opened.getLogoMenu()->show();
    juce::Component::SafePointer<juce::Component> panel (opened.getLogoMenu()->getPanel());
    ASSERT_NE (panel, nullptr);

    windowsLeftWithADeadLook.clear();
    watching = true;
    editor.reset();
    watching = false;
    pump (20);

    EXPECT_TRUE (windowsLeftWithADeadLook.isEmpty());
    EXPECT_EQ (panel, nullptr);
}
