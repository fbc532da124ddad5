/*
 * Checks the panel's layout arithmetic as plain functions, with no component built. Metrics holds
 * the sizes, the limit functions turn a panel height into the room that the mixer or the tool area
 * may take, and place() stacks the rectangles downwards from the mixer to the visualizer. When
 * height runs short the mixer shrinks first, down to its compact height, and then the tool area
 * disappears. Expected values are exact integers, because the direction of truncation moves a
 * result by a pixel.
 */
#include "transfer_function_editor/PanelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

namespace layout = transfer_function_editor::panel_layout;

TEST (PanelLayout, AnimationFrom120To66PassesTheTwelveSmoothstepHeights)
{
    const std::vector<int> expected { 119, 116, 112, 106, 100, 93, 87, 80, 75, 70, 68, 66 };
    std::vector<int> heights;
    double progress = 0.0;
    while (progress < 1.0)
    {
        progress = layout::advanceProgress (progress);
        // The last step takes the target itself, so rounding in the summed progress can't leave
        // the height a pixel off.
        heights.push_back (progress >= 1.0 ? 66 : layout::interpolate (120, 66, progress));
    }
    EXPECT_EQ (heights, expected);
    EXPECT_EQ (static_cast<int> (heights.size()), layout::animationSteps);

    // The exact twelfth would give 94 at the sixth step: the step is the double just above it.
    double exact = 0.0;
    // Six such twelfths sum to just under a half, so the offset is just short of -27 and truncates
    // to -26: 120 - 26 = 94 instead of 93.
    for (int i = 0; i < 6; ++i)
        exact += 1.0 / 12.0;
    EXPECT_EQ (layout::interpolate (120, 66, exact), 94);
}

TEST (PanelLayout, InterpolationTruncatesTowardZeroInBothDirections)
{
    // The offset is truncated, not the sum: from 3 to 0 at a half is 3 + trunc (-1.5) = 2, where
    // truncating 1.5 would give 1.
    struct Case { int from, to; double progress; int expected; };
    for (const auto& c : { Case { 0, 10, 0.5, 5 }, Case { 0, 3, 0.5, 1 }, Case { 3, 0, 0.5, 2 },
                           Case { 0, -3, 0.5, -1 }, Case { 10, 10, 0.3, 10 }, Case { 0, 100, 1.0, 100 } })
        EXPECT_EQ (layout::interpolate (c.from, c.to, c.progress), c.expected) << c.from << "->" << c.to;
}

TEST (PanelLayout, MaximumMixerHeightTruncatesNegativeQuartersTowardZero)
{
    layout::Metrics m;
    m.margin = 2;
    m.visualizerHeaderHeight = 0;
    m.laneMixerHeight = 115;
    m.compactLaneMixerHeight = 70;

    struct Case { int height, tool, expected; };
    // The results 44 and 19 lie below the compact height of 70: this bound is not raised to it.
    for (const auto& c : {
             // A = 500 - 4 - 0 - 2 - 6 = 488; q = (488 - 115 - 4) / 4 = 92; 488 - 92 - 4 = 392
             Case { 500, 0, 392 },
             // A = 100 - 4 - 63 - 2 - 6 = 25; (25 - 119) / 4 = -23.5 -> -23 (not -24); 25 + 23 - 4 = 44
             Case { 100, 63, 44 },
             // A = 0 - 0 - 2 - 6 = -8; (-8 - 119) / 4 = -31.75 -> -31; -8 + 31 - 4 = 19
             Case { 0, 0, 19 } })
        EXPECT_EQ (layout::maximumMixerHeight (m, c.height, c.tool), c.expected) << c.height;
}

TEST (PanelLayout, PlacementStacksMixerToolAreaHandleAndVisualizer)
{
    layout::Metrics m; // margin 3, header 32, mixer 120, compact 66, spacing 4
    const int tool = layout::defaultToolAreaHeight (m);
    EXPECT_EQ (tool, 63);

    // The handle's top is 3 + 120 + 63 = 186. The tool area's 63 px include 4 above its frame and
    // 3 below. The visualizer ignores the side margins and reaches the bottom: 224 + 301 = 525.
    const auto p = layout::place (m, 530, 525, 120, tool);
    EXPECT_EQ (p.laneMixer, juce::Rectangle<int> (3, 3, 524, 120));
    ASSERT_TRUE (p.editorPanelVisible);
    EXPECT_EQ (p.editorPanel, juce::Rectangle<int> (3, 123 + 4, 524, 63 - 3 - 4));
    EXPECT_EQ (p.handle, juce::Rectangle<int> (3, 186, 524, layout::handleHeight));
    EXPECT_EQ (p.visualizer, juce::Rectangle<int> (0, 192 + 32, 530, 525 - 192 - 32));

    m.visualizerHeaderHeight = 0;
    const auto flush = layout::place (m, 530, 525, 120, tool);
    EXPECT_EQ (flush.visualizer.getY(), flush.handle.getBottom()) << "no header: the visualizer starts under the handle";
}

TEST (PanelLayout, ToolAreaIsHiddenWhenItDoesNotFit)
{
    layout::Metrics m;
    const int tool = layout::defaultToolAreaHeight (m);

    struct Case { int height, toolHeight; bool visible; const char* what; };
    // With the mixer at its compact 66, a height of 300 leaves 300 - 3 - 66 - 63 = 168 px below
    // the tool area, more than the 146 to keep; a height of 250 leaves 118, so the tool area goes.
    for (const auto& c : { Case { 525, tool, true, "room for all" }, Case { 525, 0, false, "no tool area" },
                           Case { 525, -5, false, "negative" }, Case { 300, tool, true, "the mixer gives way first" },
                           Case { 250, tool, false, "visualizer keeps 146 px" },
                           Case { 525, 14, false, "too small for the frame" }, Case { 525, 15, true, "just enough" } })
    {
        const auto p = layout::place (m, 530, c.height, 120, c.toolHeight);
        EXPECT_EQ (p.editorPanelVisible, c.visible) << c.what;
        if (c.toolHeight <= 0)
            EXPECT_EQ (p.handle.getY(), p.laneMixer.getBottom()) << c.what << ": takes no height";
    }
}

TEST (PanelLayout, ATallMixerNeverTakesTheToolAreasRoom)
{
    layout::Metrics m; // margin 3, header 32, mixer 120, compact 66, spacing 4
    const int tool = layout::defaultToolAreaHeight (m);

    for (const int height : { 420, 500, 700, 1200, 1900 })
    {
        // Short panels: the mixer's own bound would leave the tool area less than its height;
        // tall ones: the visualizer's share is the tighter bound.
        const int limit = layout::mixerHeightLimit (m, height, tool);
        EXPECT_EQ (limit, std::min (layout::maximumMixerHeight (m, height, tool),
                                    height - 2 * 3 - 32 - layout::visualizerReserve - tool)) << height;

        // The requested 5000 is above the limit at each of these heights, so place() has to clamp
        // the mixer itself.
        const auto p = layout::place (m, 530, height, 5000, tool);
        EXPECT_EQ (p.laneMixer.getHeight(), limit) << height;
        ASSERT_TRUE (p.editorPanelVisible) << height;
        EXPECT_EQ (p.editorPanel.getHeight(), tool - 3 - 4) << height << ": the tool area keeps its full height";
        EXPECT_GE (p.visualizer.getBottom() - p.handle.getY(), layout::visualizerReserve - 3) << height;
    }

    // Too short for both: the mixer stays compact and the tool area gives way.
    EXPECT_EQ (layout::mixerHeightLimit (m, 200, tool), 66);
}

TEST (PanelLayout, TinyPanelsGiveNoNegativeSizes)
{
    const layout::Metrics m;
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (4, 4), juce::Point<int> (10, 80), juce::Point<int> (530, 40) })
    {
        // The mixer asks for 500 px in panels at most 80 px high, so its height has to be cut to
        // what exists, down to zero.
        const auto p = layout::place (m, size.x, size.y, 500, 63);
        for (const auto& r : { p.laneMixer, p.editorPanel, p.handle, p.visualizer })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
        }
        EXPECT_LE (p.laneMixer.getBottom(), std::max (size.y, 0));
    }
}

TEST (PanelLayout, DragLimits)
{
    layout::Metrics m;
    // The second argument raises the minimum only when it exceeds the compact height.
    EXPECT_EQ (layout::mixerDragMinimum (m, 0), 66);
    EXPECT_EQ (layout::mixerDragMinimum (m, 320), 320);
    EXPECT_EQ (layout::toolDragMinimum (m), 3 + 216 + 4);
    EXPECT_EQ (layout::toolDragMaximum (m, 600), 594 - 3 - 32 - 66 - 146);

    struct Case { int target, minimum, maximum, expected; };
    // In the last case the maximum lies below the minimum, and the minimum wins; std::clamp would
    // be undefined there.
    for (const auto& c : { Case { 10, 66, 300, 66 }, Case { 160, 66, 300, 160 }, Case { 400, 66, 300, 300 },
                           Case { 10, 66, 20, 66 } })
        EXPECT_EQ (layout::clampDragged (c.target, c.minimum, c.maximum), c.expected);
}

} // namespace
