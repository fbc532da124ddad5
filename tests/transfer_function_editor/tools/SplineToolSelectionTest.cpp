/*
 * Checks how clicks, modifier keys, marquee drags and Escape change the set of selected anchors,
 * and what the tool reports about it. The tool works with indices, but its updates carry anchor
 * ids, so the tests translate between them with idOf(). Updates collect in a list that tests
 * search by flag, because one gesture can send several kinds. Selecting leaves the undo history
 * alone, and on odd lanes a paired anchor is selected or released together with its partner.
 */
#include "SplineToolTestSupport.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace spline_tool_selection_test_cases {

namespace
{
using namespace tool_test;

using Selection = std::set<int>;
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

// The primary anchor is the one ranges start from. Adding with Ctrl makes the new anchor primary,
// and removing it hands the role back to one still selected. Shift then selects from primary 1 to
// 3, which brings in 2, and leaves the primary where it was. An empty selection has primary -1.
TEST_F (SplineToolFixture, ClickCtrlAndShiftSelection)
{
    click (anchorPixel (1));
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1 }));
    EXPECT_EQ (tool.getPrimaryIndex(), 1);

    click (anchorPixel (2), ctrl);
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 2 }));
    EXPECT_EQ (tool.getPrimaryIndex(), 2);

    click (anchorPixel (2), ctrl);
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1 }));
    EXPECT_EQ (tool.getPrimaryIndex(), 1);

    click (anchorPixel (3), shift);
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 2, 3 }));
    EXPECT_EQ (tool.getPrimaryIndex(), 1);

    click (pixelAt (0.0, 0.8), ctrl); // empty space with Ctrl keeps the selection
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 2, 3 }));

    click (pixelAt (0.0, 0.8));
    EXPECT_TRUE (tool.getSelectedIndices().empty());
    EXPECT_EQ (tool.getPrimaryIndex(), -1);

    // Selecting touches nothing in the history.
    EXPECT_FALSE (controller.canUndo());
    EXPECT_FALSE (controller.isTransactionOpen());
}

TEST_F (SplineToolFixture, SelectionUpdatesCarryIdsAndPrimary)
{
    click (anchorPixel (2));

    // Searches for the flag instead of taking the first entry, since a click may send other
    // updates as well. The flags are then compared as a whole: selection and primary must travel
    // together in one update.
    const auto selectionUpdate = std::find_if (updates.begin(), updates.end(), [] (const auto& u) { return u.has (SplineStateUpdate::selectionFlag); });
    ASSERT_NE (selectionUpdate, updates.end());
    EXPECT_EQ (selectionUpdate->flags, SplineStateUpdate::primaryFlag | SplineStateUpdate::selectionFlag);
    EXPECT_EQ (selectionUpdate->selectedIds, Selection ({ tool.idOf (2) }));
    EXPECT_EQ (selectionUpdate->primaryId, tool.idOf (2));

    // The same selection again sends nothing.
    updates.clear();
    tool.setSelection ({ 2 }, 2);
    EXPECT_TRUE (updates.empty());
}

TEST_F (SplineToolFixture, MarqueeReplacesOrWithCtrlExtendsTheSelection)
{
    // Around anchors 1 and 2 only.
    const auto from = pixelAt (-0.7, 0.6);
    // The corners lie at x = ±0.7 and y = ±0.6, so the end anchors at x = ±1 stay outside.
    const auto to = pixelAt (0.7, -0.6);
    drag (from, { pixelAt (0.0, 0.0), to });
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 2 }));
    EXPECT_FALSE (tool.isMarqueeActive());

    // The rectangle was reported while it was drawn, and cleared on release.
    const auto lastMarquee = std::find_if (updates.rbegin(), updates.rend(), [] (const auto& u) { return u.has (SplineStateUpdate::marqueeFlag); });
    ASSERT_NE (lastMarquee, updates.rend());
    EXPECT_TRUE (lastMarquee->marquee.isEmpty());
    const auto drawn = std::find_if (updates.begin(), updates.end(), [] (const auto& u) { return u.has (SplineStateUpdate::marqueeFlag) && ! u.marquee.isEmpty(); });
    ASSERT_NE (drawn, updates.end());

    click (anchorPixel (0));
    // Anchor 3 sits in the corner of the plot, so the drag ends 5 pixels beyond it to enclose it
    // fully. Ctrl keeps anchor 0 from the click before; the same drag without Ctrl drops it.
    drag (pixelAt (0.8, 0.8), { pixelAt (1.0, 1.0) + juce::Point<float> (5.0f, -5.0f) }, ctrl);
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 0, 3 }));

    drag (pixelAt (0.8, 0.8), { pixelAt (1.0, 1.0) + juce::Point<float> (5.0f, -5.0f) });
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 3 }));
    EXPECT_FALSE (controller.canUndo());
}

TEST_F (SplineToolFixture, HoverFollowsThePointerOverAnchors)
{
    tool.mouseMove (halvo_test::mouseEventAt (tool, anchorPixel (2)));
    EXPECT_EQ (tool.getHoveredIndex(), 2);
    ASSERT_FALSE (updates.empty());
    EXPECT_EQ (updates.back().flags, SplineStateUpdate::hoveredFlag);
    EXPECT_EQ (updates.back().hoveredId, tool.idOf (2));

    tool.mouseMove (halvo_test::mouseEventAt (tool, pixelAt (0.0, 0.9)));
    EXPECT_EQ (tool.getHoveredIndex(), -1);

    tool.mouseMove (halvo_test::mouseEventAt (tool, anchorPixel (1)));
    // The exit position is one pixel from the anchor, close enough to count as a hit. Leaving must
    // therefore clear the hover without testing the position.
    tool.mouseExit (halvo_test::mouseEventAt (tool, anchorPixel (1) + juce::Point<float> (0.0f, 1.0f)));
    EXPECT_EQ (tool.getHoveredIndex(), -1);
    EXPECT_EQ (updates.back().hoveredId, -1);
}

TEST_F (SplineToolFixture, EscapeClearsTheSelection)
{
    click (anchorPixel (1));
    // A key that returns false is left for other components to handle, so the tool claims Escape
    // only without modifiers and only while something is selected.
    EXPECT_FALSE (press (juce::KeyPress::escapeKey, shift));
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_TRUE (tool.getSelectedIndices().empty());
    EXPECT_FALSE (press (juce::KeyPress::escapeKey)); // nothing left to clear
}

TEST_F (SplineToolFixture, OddLaneSelectionIncludesPartners)
{
    useLane (anchorsAt ({ { -1, -1 }, { -0.5, -0.3 }, { 0, 0 }, { 0.5, 0.3 }, { 1, 1 } }), true);
    click (anchorPixel (1));
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 3 }));

    click (anchorPixel (2), ctrl); // the origin has no partner
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 1, 2, 3 }));

    // Releasing anchor 3 alone would leave half a pair selected, so anchor 1 goes with it and only
    // the unpaired origin remains.
    click (anchorPixel (3), ctrl); // deselecting one of a pair lets both go
    EXPECT_EQ (tool.getSelectedIndices(), Selection ({ 2 }));
}

} // namespace

} // namespace spline_tool_selection_test_cases
