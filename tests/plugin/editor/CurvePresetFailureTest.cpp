// Curve presets that cannot be loaded, met through the Preset tool's arrows and the lane browser
// as a hand meets them: presses and releases through the editor's window. Each is passed or
// refused with its name and reason, as the preset strip's arrows and the plug-in browser do.

#include "gui/PresetBrowserListView.h"
#include "gui/PresetBrowserPanel.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/PresetLoadFailure.h"
#include "service/library/PresetBrowserController.h"
#include "support/HeadlessWindow.h"
#include "support/HostilePaths.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "ui_core/TooltipDisplayPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace curve_preset_failure_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace

/** Three curves in the user's curve folder, the middle one cut short as a failed copy leaves it;
    lane 0 on the Preset tool, in an editor in a headless window. */
struct CurvePresetFailureTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;
    juce::MemoryBlock goodBytes = preset_load_test::curveBytes (preset_load_test::curve (3.0));

    void SetUp() override
    {
        write ("Asymmetric Tube", preset_load_test::curveBytes (preset_load_test::curve (1.5)));
        write ("Broken Curve", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2));
        write ("Chebyshev 2nd", goodBytes);
        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        controller().setSelectedLane (0);
        controller().setEditingToolForUser ((int) transfer_function_editor::EditingTool::Preset, "Preset");
        pump (5);
        settle();
        ASSERT_NE (tool(), nullptr);
        ASSERT_TRUE (tool()->getNextButton().isShowing());
    }

    /** Lets the curve panel's layout animation run to its end. */
    void settle()
    {
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 40 && curves.isAnimating(); ++i)
            curves.stepAnimation();
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    juce::File folder() { return processor->transferFunctionPresets->userDirectory; }
    juce::File curve (const juce::String& name) { return folder().getChildFile (name + ".tfunc"); }
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        return preset_load_test::writeFile (curve (name), bytes);
    }

    transfer_function_editor::PresetTool* tool()
    {
        return dynamic_cast<transfer_function_editor::PresetTool*> (coordinator().getActiveTool());
    }
    Service::PresetBrowserController& lane() { return editor->getPresetServices()->getLaneController(); }

    /** The curve lane 0 plays, by its file's name. */
    juce::String laneCurve() { return juce::File (controller().getLaneMixer().lanes[0].presetSourcePath).getFileNameWithoutExtension(); }

    void playOnLane (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (curve (name).loadFileAsData (bytes));
        ASSERT_TRUE (editor->loadTransferFunctionIntoSelectedLane (bytes.getData(), bytes.getSize(), curve (name)));
        pump (5);
        ASSERT_EQ (laneCurve(), name);
    }

    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    /** An arrow of the Preset tool, pressed and released by a hand; the curve the lane plays after. */
    juce::String press (bool down)
    {
        auto& arrow = down ? tool()->getNextButton() : tool()->getPreviousButton();
        EXPECT_TRUE (arrow.isShowing());
        const auto at = centreOf (arrow);
        window->glideAndClick (at.translated (-10.0f, 6.0f), at, 60);
        pump (5);
        return laneCurve();
    }

    /** What the status line shows at its next poll. */
    juce::String statusLine()
    {
        auto& line = *editor->getStatusLine();
        line.timerCallback();
        return line.getCurrentText();
    }

    static juce::String failureOf (const juce::File& file)
    {
        return Service::presetLoadFailureMessage (file, Service::whyPresetFileFailed (file));
    }

    /** Opens the lane browser as the tool's name button does (the pointer must not rest over the
        search field that takes the name's place: the headless window has no cursor to give it),
        and lets the panel settle. */
    Gui::PresetBrowserPanel& openLaneBrowser()
    {
        editor->getPresetNavigator().browseLanePresets();
        pump (5);
        settle();
        EXPECT_TRUE (lane().isOpen);
        return *editor->getBrowserOverlays()->getLaneBrowserPanel();
    }

    juce::Point<float> rowSpot (Gui::PresetBrowserPanel& panel, const juce::File& file)
    {
        const juce::Point<int> inRows { 40, lane().indexOfFile (file) * 32 + 16 };
        return editor->getLocalPoint (&panel.getListView().getContent(), inRows).toFloat();
    }

    void clickRow (Gui::PresetBrowserPanel& panel, const juce::File& file)
    {
        const auto spot = rowSpot (panel, file);
        window->glideAndClick (spot.translated (-12.0f, 7.0f), spot);
        pump (5);
    }

    /** Two presses and releases at one spot, as quick as a hand's double click. */
    void doubleClickRow (Gui::PresetBrowserPanel& panel, const juce::File& file)
    {
        const auto spot = rowSpot (panel, file);
        window->doubleClick (spot);
        pump (5);
    }
};

// ▼ and ▲ pass the cut-short curve to the next good one and say which file failed and why,
// press after press: no arrow stays on one curve.
TEST_F (CurvePresetFailureTest, TheArrowsPassADamagedCurveAndSayWhy)
{
    const juce::String said ("Couldn't load Broken Curve: the file is damaged");
    playOnLane ("Asymmetric Tube");
    const auto undoSteps = undoNames (*processor).size();

    EXPECT_EQ (press (true), "Chebyshev 2nd");
    EXPECT_EQ (statusLine(), said) << "said over the arrow's own hover text";
    EXPECT_EQ (undoNames (*processor).size(), undoSteps + 1) << "one load, nothing for the file passed";
    EXPECT_EQ (press (false), "Asymmetric Tube");
    EXPECT_EQ (statusLine(), said);

    for (const auto* expected : { "Chebyshev 2nd", "Asymmetric Tube", "Chebyshev 2nd" })
        EXPECT_EQ (press (true), expected);

    // Mended, it is a curve like the others again, and a load that worked says nothing of it.
    write ("Broken Curve", goodBytes);
    EXPECT_EQ (press (false), "Broken Curve");
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();
}

// A folder of entries that are no curve files at all (pipes, links to devices, a link loop):
// every press passes the whole run, in both directions, and names the first with how many more.
TEST_F (CurvePresetFailureTest, ARunOfUnreadableEntriesNeverHoldsTheArrows)
{
    ASSERT_TRUE (curve ("Broken Curve").deleteFile());
    const halvo_test::HostilePaths hostile (folder(), ".tfunc");
    write ("Zz Last", goodBytes);

    EXPECT_TRUE (hostile.returnsUnaided ([&]
    {
        playOnLane ("Chebyshev 2nd");
        const auto row = [this] (const char* name) { return curve (name); };

        // Chebyshev 2nd, Folder (no row, said too), Loop, Null, Pipe, Pipe Link, Zero, Zz Last.
        EXPECT_EQ (press (true), "Zz Last");
        EXPECT_EQ (statusLine(), failureOf (row ("Loop")) + " (and 5 more that couldn't be loaded)");
        EXPECT_EQ (press (true), "Asymmetric Tube") << "wraps round";
        EXPECT_EQ (press (false), "Zz Last");
        EXPECT_EQ (press (false), "Chebyshev 2nd");
        EXPECT_EQ (statusLine(), failureOf (row ("Zero")) + " (and 5 more that couldn't be loaded)");
        EXPECT_EQ (press (false), "Asymmetric Tube");
    })) << "a read waited on the pipe";
}

// A folder named like a curve holds no row, yet an arrow that steps past its name says so, alone
// or after a damaged curve passed in the same press, and in either direction.
TEST_F (CurvePresetFailureTest, TheArrowsSayWhenTheyPassAFolderNamedLikeACurve)
{
    ASSERT_TRUE (curve ("Bz Folder").createDirectory());
    playOnLane ("Asymmetric Tube");

    EXPECT_EQ (press (true), "Chebyshev 2nd");
    EXPECT_EQ (statusLine(), "Couldn't load Broken Curve: the file is damaged (and 1 more that couldn't be loaded)");

    ASSERT_TRUE (curve ("Broken Curve").deleteFile());
    EXPECT_EQ (press (false), "Asymmetric Tube");
    EXPECT_EQ (statusLine(), "Couldn't load Bz Folder: it is a folder");

    // Nothing passed, nothing said of it.
    write ("Ab Good", goodBytes);
    playOnLane ("Ab Good");
    editor->getLoadNotice().clear();
    EXPECT_EQ (press (true), "Asymmetric Tube");
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();
}

// In the lane browser a click on the damaged row says why it did not load; the row stays
// selected where it was pressed and the list stays where it was. A double click on it does the
// same and leaves the browser open; one on a good row loads it and closes the browser.
TEST_F (CurvePresetFailureTest, TheLaneBrowserSaysWhyARowFailedAndStaysOpenOverIt)
{
    const juce::String said ("Couldn't load Broken Curve: the file is damaged");
    playOnLane ("Asymmetric Tube");
    const auto table = controller().getLaneMixer().lanes[0].table;
    auto& panel = openLaneBrowser();
    ASSERT_EQ (lane().getResults().size(), 3u);
    const auto listAt = panel.getListView().getViewport().getViewPosition();
    const int broken = lane().indexOfFile (curve ("Broken Curve"));

    clickRow (panel, curve ("Broken Curve"));
    EXPECT_EQ (statusLine(), said);
    EXPECT_EQ (panel.getStatusMessage(), said);
    EXPECT_EQ (lane().getSelectedIndex(), broken) << "the row pressed";
    EXPECT_EQ (panel.getListView().getViewport().getViewPosition(), listAt);
    EXPECT_EQ (laneCurve(), "Asymmetric Tube");
    EXPECT_EQ (controller().getLaneMixer().lanes[0].table, table) << "the lane keeps its curve";

    panel.setStatusMessage ({});
    doubleClickRow (panel, curve ("Broken Curve"));
    EXPECT_TRUE (lane().isOpen) << "the browser stays open over the row";
    EXPECT_EQ (panel.getStatusMessage(), said);
    EXPECT_EQ (statusLine(), said);
    EXPECT_EQ (lane().getSelectedIndex(), broken);
    EXPECT_EQ (laneCurve(), "Asymmetric Tube");

    clickRow (panel, curve ("Chebyshev 2nd"));
    EXPECT_EQ (laneCurve(), "Chebyshev 2nd");
    EXPECT_EQ (panel.getStatusMessage(), "3 results") << "a row that loaded is the latest news";
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();

    doubleClickRow (panel, curve ("Asymmetric Tube"));
    EXPECT_EQ (laneCurve(), "Asymmetric Tube");
    EXPECT_FALSE (lane().isOpen) << "a double click that loaded closes the browser";
}

// Down and Up in the Preset tool's search field, which holds the keys while the lane browser is
// open, pass the damaged row as the arrows do and say so.
TEST_F (CurvePresetFailureTest, TheSearchFieldsKeysPassADamagedRowAndSaySo)
{
    const juce::String said ("Couldn't load Broken Curve: the file is damaged");
    playOnLane ("Asymmetric Tube");
    auto& panel = openLaneBrowser();
    ASSERT_TRUE (tool()->getSearchEditor().hasKeyboardFocus (true));
    ASSERT_EQ (lane().getSelectedIndex(), lane().indexOfFile (curve ("Asymmetric Tube")));

    window->press (juce::KeyPress (juce::KeyPress::downKey));
    pump (5);
    EXPECT_EQ (laneCurve(), "Chebyshev 2nd");
    EXPECT_EQ (statusLine(), said);
    EXPECT_EQ (panel.getStatusMessage(), said);

    window->press (juce::KeyPress (juce::KeyPress::upKey));
    pump (5);
    EXPECT_EQ (laneCurve(), "Asymmetric Tube");
    EXPECT_EQ (statusLine(), said);
}

// Once a click on a row gave the lane browser the keys, its own Down and Up pass the damaged row
// as the search field's keys do: the press says so once, and the curve that loaded after it does
// not wipe the news.
TEST_F (CurvePresetFailureTest, TheLaneBrowsersOwnKeysPassADamagedRowAndSaySo)
{
    const juce::String said ("Couldn't load Broken Curve: the file is damaged");
    playOnLane ("Asymmetric Tube");
    auto& panel = openLaneBrowser();
    clickRow (panel, curve ("Asymmetric Tube"));
    ASSERT_TRUE (panel.hasKeyboardFocus (false));

    for (const auto& [key, expected] : { std::pair { juce::KeyPress::downKey, "Chebyshev 2nd" }, { juce::KeyPress::upKey, "Asymmetric Tube" } })
    {
        panel.showResultCount();
        EXPECT_TRUE (window->press (juce::KeyPress (key)));
        pump (5);
        EXPECT_EQ (laneCurve(), expected);
        EXPECT_EQ (panel.getStatusMessage(), said) << "not \"3 results\" without a word";
        EXPECT_EQ (statusLine(), said);
    }
}

} // namespace curve_preset_failure_test_cases
