/*
 * Drives the panel's popup menus without showing one: a test builds a menu and reads its items, or
 * passes an item id straight to the matching result handler. Where the opening itself matters,
 * menuPresenter is replaced by a lambda that keeps the menu and its callback, so the test can
 * answer later. The effects are then read from the controller, the lane's table, the visualizer
 * and the undo history. Grid sizes, magic commands and gesture removal are undo steps; display and
 * brush choices are not. Tests that count steps clear the history after their setup, so only the
 * menu's own steps remain.
 */
#include "PanelTestSupport.h"

#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/tools/SplineTool.h"

#include <cmath>

namespace
{

using namespace panel_test;
namespace tfe_ns = transfer_function_editor;

// One selectable item or separator, copied out of the menu so that it outlives the iterator. For
// an item inside a submenu, submenu holds the parent's title; at the top level it is empty.
struct MenuItemView
{
    int id;
    juce::String text;
    bool ticked, enabled;
    juce::String submenu;
};

// Flattens the menu by one level, in display order. A submenu's items stand in place of their
// parent, which gets no entry, so an index into the result counts leaves and separators, not
// top-level rows. A separator becomes id 0 with the text "-".
std::vector<MenuItemView> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemView> items;
    juce::PopupMenu::MenuItemIterator top (menu);
    while (top.next())
    {
        const auto& item = top.getItem();
        if (item.subMenu != nullptr)
        {
            juce::PopupMenu::MenuItemIterator sub (*item.subMenu);
            while (sub.next())
                items.push_back ({ sub.getItem().itemID, sub.getItem().text, sub.getItem().isTicked, sub.getItem().isEnabled, item.text });
        }
        else if (item.isSeparator)
            items.push_back ({ 0, "-", false, false, {} });
        else
            items.push_back ({ item.itemID, item.text, item.isTicked, item.isEnabled, {} });
    }
    return items;
}

// Returns a copy, so a table taken before a command keeps its old values. A lane has to be
// selected: -1 would index outside the lanes.
std::vector<double> laneTable (PanelFixture& f) { return f.mixer().lanes[(size_t) f.controller().getSelectedLane()].table; }

TEST_F (PanelFixture, VisualizerMenuListsGridStrengthScaleAndSumCurveWithTicks)
{
    selectLane (-1);
    // Sets the size directly to know which entry must be ticked.
    controller().getGridSnap().gridSize = controller().getGridSnap().fineStep;

    const auto items = itemsOf (panel->buildVisualizerMenu());
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back (item.id);
    // Positions 0 to 3 are the grid sizes, 4 and 5 the strengths, 6 and 7 the scales, 8 the
    // separator and 9 the sum curve; the checks below index by these. One handler serves all
    // submenus, so the ids must not overlap, and 0 can't be a choice because JUCE reports it for a
    // dismissed menu.
    EXPECT_EQ (ids, (std::vector<int> { 4, 1, 2, 3, 101, 102, 200, 201, 0, 100 }));

    EXPECT_EQ (items[0].submenu, "Grid Size");
    EXPECT_EQ (items[4].submenu, "Grid Strength");
    EXPECT_EQ (items[6].submenu, "Display Scale");
    EXPECT_TRUE (items[2].ticked) << "Fine";
    EXPECT_FALSE (items[1].ticked);
    EXPECT_TRUE (items[4].ticked) << "Faint";
    EXPECT_TRUE (items[6].ticked) << "Linear";
    EXPECT_EQ (items[9].text, "Show Sum Curve");
    EXPECT_FALSE (items[9].enabled) << "nothing to hide without a lane";

    selectLane (0);
    EXPECT_TRUE (itemsOf (panel->buildVisualizerMenu())[9].enabled);
}

TEST_F (PanelFixture, GridSizeChoicesAreNamedStepsOnlyWhenTheSizeChanges)
{
    selectLane (0);
    auto& grid = controller().getGridSnap();
    grid.gridSize = grid.fineStep;
    clearHistory();

    panel->handleVisualizerMenuResult (2); // Fine again
    EXPECT_TRUE (undoNames().empty());

    struct Case { int id; const char* name; double expectedSize; };
    // The order matters: starting from Fine, each case differs from the size before it, so each
    // one must add its step.
    for (const auto& c : { Case { 4, "Set Grid: None", 0.0 }, Case { 1, "Set Grid: Coarse", grid.coarseStep },
                           Case { 3, "Set Grid: Ultrafine", grid.ultrafineStep }, Case { 2, "Set Grid: Fine", grid.fineStep } })
    {
        clearHistory();
        panel->handleVisualizerMenuResult (c.id);
        EXPECT_EQ (grid.gridSize, c.expectedSize) << c.name;
        // The visualizer gets half the controller's size: a size of 0.2 would show as a step of
        // 0.1.
        EXPECT_EQ (visualizer().getGridStep(), c.expectedSize * 0.5) << c.name;
        EXPECT_EQ (undoNames(), std::vector<juce::String> { c.name });
    }
}

TEST_F (PanelFixture, StrengthScaleAndSumCurveAreDisplaySettingsNotSteps)
{
    selectLane (0);
    clickMode (EditingTool::Spline);
    clearHistory();

    panel->handleVisualizerMenuResult (102);
    EXPECT_EQ (visualizer().getGridStrength(), 3.0f);
    EXPECT_TRUE (itemsOf (panel->buildVisualizerMenu())[5].ticked) << "Strong ticked next time";
    panel->handleVisualizerMenuResult (101);
    EXPECT_EQ (visualizer().getGridStrength(), 1.0f);

    panel->handleVisualizerMenuResult (201);
    EXPECT_EQ (visualizer().getStyle().logScaleX, 1);
    EXPECT_EQ (visualizer().getStyle().logScaleY, 1);
    EXPECT_TRUE (panel->isLogScale());
    panel->handleVisualizerMenuResult (200);
    EXPECT_EQ (visualizer().getStyle().logScaleX, 0);
    EXPECT_EQ (visualizer().getStyle().logScaleY, 0);

    panel->handleVisualizerMenuResult (100);
    EXPECT_FALSE (panel->isShowingSumCurve());
    // A dismissed menu (0) and an unknown id (999) go through the same handler and must leave no
    // step.
    panel->handleVisualizerMenuResult (0);
    panel->handleVisualizerMenuResult (999);
    EXPECT_TRUE (undoNames().empty());

    // Deselecting every lane shows the sum curve again.
    selectLane (-1);
    EXPECT_TRUE (panel->isShowingSumCurve());
}

TEST_F (PanelFixture, BrushChoicesChangeTooltipIconAndOutline)
{
    selectLane (0);
    clickMode (EditingTool::Paint);
    ASSERT_EQ (coordinator().getCurrentTool(), EditingTool::Paint);
    clearHistory();

    struct Case { int id; const char* tooltip; };
    // Ids start at 1 and brush types at 0, so id 2 is type 1 and also row 1 of the menu. Standard
    // comes last, which leaves no outline for the baseline image below.
    for (const auto& c : { Case { 2, "Brush: Roller (smoothing)" }, Case { 3, "Brush: Spray (Perlin waves)" },
                           Case { 4, "Brush: Smudge (uniform noise)" }, Case { 5, "Brush: Texture (Perlin noise)" },
                           Case { 1, "Brush: Standard" } })
    {
        panel->handleBrushMenuResult (c.id);
        EXPECT_EQ (panel->getBrushButton().getTooltip(), c.tooltip);
        EXPECT_EQ ((int) controller().getBrushSettings().brushType, c.id - 1);
        EXPECT_TRUE (itemsOf (panel->buildBrushMenu())[(size_t) c.id - 1].ticked);
    }

    // The outline circle shows around the paint cursor for every brush but Standard.
    const auto centre = visualizer().getPlotBounds().getCentre();
    // The cursor is shown before the baseline is drawn, so the outline is the expected difference
    // between the images. Going back to Standard must give the baseline again, pixel for pixel.
    visualizer().showPaintCursor (0.5, 0.5);
    const auto standard = halvo_test::renderComponent (visualizer());
    panel->handleBrushMenuResult (2);
    const auto roller = halvo_test::renderComponent (visualizer());
    EXPECT_TRUE (halvo_test::imagesDiffer (standard, roller));
    panel->handleBrushMenuResult (1);
    EXPECT_FALSE (halvo_test::imagesDiffer (standard, halvo_test::renderComponent (visualizer())));
    juce::ignoreUnused (centre);

    // Medium comes last. The size index is the id less one, as with the brush types.
    for (const auto& c : { Case { 1, "Size: Small" }, Case { 3, "Size: Large" }, Case { 2, "Size: Medium" } })
    {
        panel->handleBrushSizeMenuResult (c.id);
        EXPECT_EQ (panel->getBrushSizeButton().getTooltip(), c.tooltip);
        EXPECT_EQ (panel->getBrushSizeIndex(), c.id - 1);
    }
    EXPECT_TRUE (undoNames().empty()) << "brush choices are not undo steps";

    const auto names = itemsOf (panel->buildBrushMenu());
    ASSERT_EQ (names.size(), 5u);
    EXPECT_EQ (names[0].text, "Brush");
    EXPECT_EQ (names[4].text, "Texture");
    EXPECT_EQ (itemsOf (panel->buildBrushSizeMenu()).size(), 3u);
}

TEST (PanelMenus, BrushOutlineRadiiFollowTheBrushRadius)
{
    struct Case { int samples, pixels; };
    // The pairs sit on both sides of each threshold, and each threshold belongs to the larger
    // radius: 400 samples give 35 px, 399 give 25. Below 32 the radius stays at 8, for zero and
    // negative counts too.
    for (const auto& c : { Case { 1000, 35 }, Case { 400, 35 }, Case { 399, 25 }, Case { 200, 25 }, Case { 199, 15 },
                           Case { 100, 15 }, Case { 99, 12 }, Case { 32, 12 }, Case { 31, 8 }, Case { 0, 8 }, Case { -5, 8 } })
        EXPECT_EQ (tfe_ns::brushOutlineRadiusFor (c.samples), c.pixels) << c.samples;
}

TEST (PanelMenus, MagicMenuKeepsItsOrderSeparatorsAndUndoNames)
{
    const auto items = itemsOf (tfe_ns::buildMagicCommandsMenu());
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back (item.id);
    // The ids are not in display order: 7 stands beside 1 because both invert. Code that picks a
    // command has to go by id, not by row.
    EXPECT_EQ (ids, (std::vector<int> { 1, 7, 2, 3, 4, 5, 6, 8, 0, 10, 11, 12, 0, 9 }));

    struct Case { int id; const char* text; const char* undo; };
    for (const auto& c : { Case { 1, "Invert (Vertical)", "Invert" }, Case { 7, "Invert (Horizontal)", "Invert Horizontal" },
                           Case { 10, "Shift Left 5%", "Shift Left" }, Case { 11, "Shift Right 5%", "Shift Right" },
                           Case { 9, "Render Mix", "Render Mix" }, Case { 6, "Smoother", "Smoother" } })
    {
        // Looks the item up by id, so these cases hold even if the order changes. The menu text
        // and the undo name may differ: "Shift Left 5%" is undone as "Shift Left".
        const auto it = std::find_if (items.begin(), items.end(), [&] (const auto& item) { return item.id == c.id; });
        ASSERT_NE (it, items.end());
        EXPECT_EQ (it->text, c.text);
        EXPECT_EQ (tfe_ns::magicCommandUndoName (c.id), c.undo);
    }
    // An id outside the menu has no name, and the result is an empty string rather than a failure.
    EXPECT_TRUE (tfe_ns::magicCommandUndoName (13).isEmpty());
}

TEST_F (PanelFixture, EveryMagicCommandPaintsTheLaneUnderItsOwnName)
{
    selectLane (0);
    for (int id : { 1, 7, 2, 3, 4, 5, 6, 8, 10, 11, 12, 9 })
    {
        // Start from a harmonic lane each time, with a curve that is not symmetric.
        auto& lane = mixer().lanes[0];
        // Without this reset the lane would still be Painted from the previous command, and the
        // check below would pass without proving anything.
        lane.contentType = dsp_core::LaneMixer::Harmonic;
        for (size_t i = 0; i < lane.table.size(); ++i)
        {
            const double x = -1.0 + 2.0 * (double) i / (double) (lane.table.size() - 1);
            lane.table[i] = 0.6 * std::tanh (3.0 * x) + 0.1;
        }
        // The table was written directly, so the mixer has to be told before the command runs.
        // Clearing the history comes last, to leave the command's step alone in it.
        mixer().notifyContentChanged();
        clearHistory();

        panel->handleMagicCommand (id);
        EXPECT_EQ (mixer().lanes[0].contentType, dsp_core::LaneMixer::Painted) << id;
        EXPECT_EQ (undoNames(), std::vector<juce::String> { tfe_ns::magicCommandUndoName (id) }) << id;
        // A transaction left open would take in the next edit, so each command has to close its
        // own.
        EXPECT_FALSE (controller().isTransactionOpen());
    }
}

// The mirror swaps samples end for end without recomputing them, so exact equality holds after two
// passes. The two steps must stay separate although they share a name.
TEST_F (PanelFixture, InvertHorizontalTwiceIsTheIdentityInTwoSteps)
{
    selectLane (0);
    auto& lane = mixer().lanes[0];
    // A curve with different ends: on a symmetric one the mirror would change nothing and the test
    // would prove nothing.
    for (size_t i = 0; i < lane.table.size(); ++i)
        lane.table[i] = std::sin ((double) i * 0.001) * 0.5 + 0.2;
    const auto before = laneTable (*this);
    clearHistory();

    panel->handleMagicCommand (7);
    EXPECT_EQ (laneTable (*this).front(), before.back());
    panel->handleMagicCommand (7);
    EXPECT_EQ (laneTable (*this), before);
    EXPECT_EQ (undoNames(), (std::vector<juce::String> { "Invert Horizontal", "Invert Horizontal" }));
}

// A shift that merely rotated the samples would be undone by its opposite. The table must differ
// here, so a shift back is no substitute for undo.
TEST_F (PanelFixture, ShiftRightThenLeftDoesNotGiveBackTheTable)
{
    selectLane (0);
    auto& lane = mixer().lanes[0];
    for (size_t i = 0; i < lane.table.size(); ++i)
        lane.table[i] = std::tanh (4.0 * (-1.0 + 2.0 * (double) i / (double) (lane.table.size() - 1)) - 1.0);
    const auto before = laneTable (*this);

    panel->handleMagicCommand (11);
    panel->handleMagicCommand (10);
    EXPECT_NE (laneTable (*this), before);
}

TEST_F (PanelFixture, MagicCommandsWithoutALaneChangeNothing)
{
    selectLane (-1);
    clearHistory();
    for (int id : { 1, 7, 4, 9, 12 })
        panel->handleMagicCommand (id);
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (PanelFixture, MorphGestureMenuOnlyForAnchorsWithAGesture)
{
    selectLane (0);
    clickMode (EditingTool::Spline);
    ASSERT_EQ (coordinator().getCurrentTool(), EditingTool::Spline);
    auto& anchors = mixer().lanes[0].anchors;
    // The gesture goes on anchor 1 below, so at least two anchors must exist after the switch to
    // Spline.
    ASSERT_GE (anchors.size(), 2u);

    EXPECT_FALSE (panel->hasRemovableMorphGesture (0, 0)) << "no gesture recorded";
    // Indices just outside the range at both ends, and a lane that does not exist, must give false
    // instead of reading past the vectors.
    EXPECT_FALSE (panel->hasRemovableMorphGesture (0, -1));
    EXPECT_FALSE (panel->hasRemovableMorphGesture (0, (int) anchors.size()));
    EXPECT_FALSE (panel->hasRemovableMorphGesture (57, 0));

    // A gesture that is not empty is enough to count as recorded; the contents of its points play
    // no part here.
    anchors[1].gesture.resize (4);
    EXPECT_TRUE (panel->hasRemovableMorphGesture (0, 1));
    clearHistory();

    // The arguments are the chosen item, the lane and the anchor. A result of 1 is the menu's
    // single item.
    panel->handleMorphGestureMenuResult (1, 0, 1);
    EXPECT_FALSE (mixer().lanes[0].anchors[1].hasMorphGesture());
    EXPECT_EQ (undoNames(), std::vector<juce::String> { "Remove Morph Gesture" });

    // Gone meanwhile: nothing happens.
    panel->handleMorphGestureMenuResult (1, 0, 1);
    // The handler has to check the gesture again when the answer arrives, since the anchor may
    // have changed while the menu was open. A second removal must not add an empty step.
    EXPECT_EQ (undoNames().size(), 1u);
}

TEST_F (PanelFixture, ARightPressOnTheVisualizerOpensTheMenuAndNeverStartsAStroke)
{
    selectLane (0);
    clickMode (EditingTool::Paint);
    std::vector<juce::PopupMenu> shown;
    std::function<void (int)> pick;
    // Stands in for the display of the menu. The callback is kept rather than run, so the test
    // decides when the choice arrives.
    panel->menuPresenter = [&] (const juce::PopupMenu& menu, std::function<void (int)> onResult)
    {
        shown.push_back (menu);
        pick = std::move (onResult);
    };

    const auto before = laneTable (*this);
    // The press lands in the middle of the plot with Paint active, so a handler that ignored the
    // button would start a stroke. The table and the closed transaction show that none began.
    const auto e = halvo_test::mouseEventAt (visualizer(), visualizer().getPlotBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
    visualizer().onMouseEvent (e, "mouseDown");
    EXPECT_FALSE (controller().isTransactionOpen());
    EXPECT_EQ (laneTable (*this), before);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (itemsOf (shown[0]).back().text, "Show Sum Curve");

    // Picking through the menu's own callback acts like a choice on screen.
    pick (102);
    EXPECT_TRUE (panel->isGridStrong());
}

TEST_F (PanelFixture, AMenuAnsweredAfterThePanelIsGoneDoesNothing)
{
    selectLane (0);
    std::function<void (int)> pick;
    panel->menuPresenter = [&] (const juce::PopupMenu&, std::function<void (int)> onResult) { pick = std::move (onResult); };
    panel->showMagicCommandsMenu();
    ASSERT_TRUE (pick);
    const auto before = laneTable (*this);

    // The callback outlives the panel it was made for, so it has to notice that the panel is gone
    // before using it. The controller and the lanes belong to the processor and can still be read
    // afterwards.
    panel.reset();
    pick (1); // Invert, too late
    EXPECT_EQ (mixer().lanes[0].table, before);
    // Selecting the lane may have left steps of its own, so the check looks for the command's name
    // instead of an empty history.
    EXPECT_FALSE (controller().canUndo() && controller().getUndoDescription() == "Invert");
}

TEST_F (PanelFixture, MorphEditRightClickWithoutAGestureOpensTheVisualizerMenu)
{
    selectLane (0);
    clickMode (EditingTool::Spline);
    std::vector<juce::PopupMenu> shown;
    panel->menuPresenter = [&] (const juce::PopupMenu& menu, std::function<void (int)>) { shown.push_back (menu); };

    const auto e = halvo_test::mouseEventAt (visualizer(), {}, juce::ModifierKeys::rightButtonModifier);
    panel->showMorphEditContextMenu (e, 0);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_GT (itemsOf (shown[0]).size(), 1u) << "the visualizer menu";

    // The same event now opens a different menu: the gesture on the anchor is what changed between
    // the two calls.
    mixer().lanes[0].anchors[0].gesture.resize (3);
    panel->showMorphEditContextMenu (e, 0);
    ASSERT_EQ (shown.size(), 2u);
    const auto items = itemsOf (shown[1]);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Remove morph gesture");
}

} // namespace
