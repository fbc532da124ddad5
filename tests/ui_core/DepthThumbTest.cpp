/*
 * Drives a modulation-depth thumb on a vertical track through its geometry, painting, dragging,
 * hovering and double-clicking. The rig holds a base value and a signed depth; their sum gives the
 * thumb's height, with 1 at the top of the track and 0 at the bottom. Synthetic mouse events go
 * in, and the rig records what the callbacks report. Much of the checking is about when a callback
 * must stay silent.
 */
#include "ui_core/DepthThumb.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ui_core::DepthThumb;

// Pure green and pure red lie far apart, so one pixel tells the track line from the depth segment
// and thumb even with a tolerance of 40.
const juce::Colour lineColour { 0xFF00FF00 };
const juce::Colour depthColour { 0xFFFF0000 };

// A thumb over a 0 to 1 range with a 10 x 100 track at the origin.
struct ThumbRig
{
    // The callbacks are attached last, so nothing the setup does can end up in the records. They
    // capture `this`, so a rig must stay where it was built.
    ThumbRig (double base, double depth)
    {
        thumb.style.lineColour = lineColour;
        thumb.style.depthColour = depthColour;
        thumb.baseValue = base;
        thumb.setDepth (depth);
        thumb.trackBounds = { 0.0f, 0.0f, 10.0f, 100.0f };
        thumb.setBounds (0, 0, 10, 100);
        thumb.setActive (true);

        thumb.onDepthChange = [this] (double d) { depthChanges.push_back (d); };
        thumb.onDragStart = [this] { ++dragStarts; };
        thumb.onDragEnd = [this] { ++dragEnds; };
        thumb.onHoverChange = [this] (bool h) { hoverChanges.push_back (h); };
    }

    DepthThumb thumb;
    std::vector<double> depthChanges;
    std::vector<bool> hoverChanges;
    int dragStarts = 0, dragEnds = 0;
};

// Base 0.25 plus depth 0.5 gives 0.75, which on a 100 pixel track lies at y = (1 - 0.75) * 100 =
// 25. The base itself lies at y 75, and the coloured segment joins the two.
TEST (DepthThumb, SegmentRunsFromTheBaseToTheModulatedPosition)
{
    ThumbRig rig (0.25, 0.5);
    const auto bounds = rig.thumb.thumbBounds();
    EXPECT_FLOAT_EQ (bounds.getCentreY(), 25.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 10.0f) << "right edge on the track's right edge";
    EXPECT_FLOAT_EQ (bounds.getWidth(), 9.0f);

    const auto image = halvo_test::renderComponent (rig.thumb);
    // Line centre x = 10 - 4.5 = 5.5; segment from y 75 up to y 25.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (5, 50), depthColour, 40));
    // y 90 lies below the base at y 75, where the plain line shows.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (5, 90), lineColour, 40)) << "below the segment";
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (2, 25), depthColour, 40)) << "thumb";
    EXPECT_EQ (image.getPixelAt (2, 50).getAlpha(), 0) << "beside the line";
}

struct GeometryCase
{
    const char* what;
    float thumbSize, lineWidth;
    float thumbLeft, thumbSide;
};

// The thumb keeps its right edge on the track's right edge at x 10, so its left edge is 10 minus
// its side: 10 - 6 = 4 for the raised size, and 10 - 12 = -2 for the large one, which sticks out
// of the track. The line width does not move the rectangle.
TEST (DepthThumb, ThumbSizeAndLineWidthHaveFloors)
{
    const GeometryCase cases[] = {
        { "default", 9.0f, 2.0f, 1.0f, 9.0f },
        { "thumb at least 6", 2.0f, 2.0f, 4.0f, 6.0f },
        { "large", 12.0f, 0.1f, -2.0f, 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ThumbRig rig (0.5, 0.0);
        rig.thumb.style.thumbSize = c.thumbSize;
        rig.thumb.style.lineWidth = c.lineWidth;
        EXPECT_FLOAT_EQ (rig.thumb.thumbBounds().getX(), c.thumbLeft);
        EXPECT_FLOAT_EQ (rig.thumb.thumbBounds().getWidth(), c.thumbSide);
    }
}

// The line needs the active state. The thumb needs it too, along with either a depth other than
// zero or `shown`. The segment depends on neither flag.
TEST (DepthThumb, ActiveAndShownDecideWhatIsDrawn)
{
    ThumbRig rig (0.5, 0.0);
    auto image = halvo_test::renderComponent (rig.thumb);
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (5, 20), lineColour, 40)) << "line while active";
    EXPECT_FALSE (halvo_test::coloursClose (image.getPixelAt (2, 50), depthColour, 40)) << "no thumb at zero depth";

    rig.thumb.shown = true;
    image = halvo_test::renderComponent (rig.thumb);
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (2, 50), depthColour, 40)) << "shown draws it at zero depth";

    rig.thumb.setActive (false);
    // Base 0.5 plus 0.3 puts the segment between y 50 and y 20. The probes follow from that: y 40
    // is on the segment, y 90 is on the line alone, and x 2 at y 20 is where the thumb would be.
    rig.thumb.setDepth (0.3);
    image = halvo_test::renderComponent (rig.thumb);
    EXPECT_EQ (image.getPixelAt (5, 90).getAlpha(), 0) << "no line while inactive";
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (5, 40), depthColour, 40)) << "the segment stays";
    EXPECT_EQ (image.getPixelAt (2, 20).getAlpha(), 0) << "no thumb while inactive";

    // With an empty track there is nothing to map values onto, so painting must leave the image
    // blank.
    rig.thumb.trackBounds = {};
    EXPECT_EQ (halvo_test::countOpaquePixels (halvo_test::renderComponent (rig.thumb), rig.thumb.getLocalBounds()), 0);
}

// Depth is limited to -1 to 1 by itself, whatever the base: -1 is kept although 0.5 - 1 lies below
// the range.
TEST (DepthThumb, SetDepthClampsAndNeverCallsBack)
{
    ThumbRig rig (0.5, 0.0);
    halvo_test::RepaintCounter probe (rig.thumb);
    rig.thumb.setDepth (1.7);
    EXPECT_DOUBLE_EQ (rig.thumb.depth, 1.0);
    rig.thumb.setDepth (1.0);
    rig.thumb.setDepth (-3.0);
    EXPECT_DOUBLE_EQ (rig.thumb.depth, -1.0);
    // Two repaints for three calls: 0 to 1 and 1 to -1 count, while setting 1.0 again changes
    // nothing.
    EXPECT_EQ (probe.count(), 2);
    EXPECT_TRUE (rig.depthChanges.empty());
}

struct DragCase
{
    const char* what;
    double base;
    float pointerY;
    double depth;
};

// The new depth is the value under the pointer minus the base. At y 50 that is 0.5 - 0.25 = 0.25.
// A pointer outside the track is held to its nearer end, so y -40 gives 1 - 0.25 = 0.75 and y 140
// gives 0 - 0.25 = -0.25.
TEST (DepthThumb, DragFollowsThePointersAbsoluteHeight)
{
    const DragCase cases[] = {
        { "middle", 0.25, 50.0f, 0.25 },
        { "above the track", 0.25, -40.0f, 0.75 },
        { "below the track", 0.25, 140.0f, -0.25 },
        { "at the base", 0.6, 40.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The starting depth of 0.1 differs from every expected result, so each case has exactly
        // one change to report.
        ThumbRig rig (c.base, 0.1);
        const auto start = rig.thumb.thumbBounds().getCentre();
        halvo_test::MouseGesture drag (rig.thumb, start);
        // The start is reported by the press itself, before any movement.
        EXPECT_EQ (rig.dragStarts, 1);
        drag.dragTo ({ start.x, c.pointerY });
        drag.dragTo ({ start.x, c.pointerY }); // no change, no callback
        drag.release();

        EXPECT_NEAR (rig.thumb.depth, c.depth, 1.0e-9);
        ASSERT_EQ (rig.depthChanges.size(), 1u);
        EXPECT_NEAR (rig.depthChanges.front(), c.depth, 1.0e-9);
        EXPECT_EQ (rig.dragEnds, 1);
    }
}

TEST (DepthThumb, PressesMissingTheThumbOrOutOfRangeDoNothing)
{
    ThumbRig rig (0.25, 0.5);
    {
        // This press is far from the thumb at y 25, so the whole gesture is ignored, including the
        // later move across the thumb's height.
        halvo_test::MouseGesture press (rig.thumb, { 5, 80 });
        press.dragTo ({ 5, 0 });
        press.release();
    }
    EXPECT_EQ (rig.dragStarts, 0);
    EXPECT_EQ (rig.dragEnds, 0);
    EXPECT_DOUBLE_EQ (rig.thumb.depth, 0.5);

    // Thumb rect is (1, 20.5, 9, 9); grabbing reaches 4 pixels beyond it.
    EXPECT_TRUE (rig.thumb.hitThumb ({ -2.5f, 17.0f }));
    // The reach ends at y 20.5 - 4 = 16.5, so 17 still grabs and 15 misses.
    EXPECT_FALSE (rig.thumb.hitThumb ({ 5.0f, 15.0f }));

    // 0.9 + 0.5 = 1.4 lies above the range.
    ThumbRig outOfRange (0.9, 0.5); // drawn clamped at the top, cannot be grabbed
    EXPECT_FALSE (outOfRange.thumb.hitThumb (outOfRange.thumb.thumbBounds().getCentre()));

    rig.thumb.setActive (false);
    halvo_test::MouseGesture inactive (rig.thumb, rig.thumb.thumbBounds().getCentre());
    inactive.release();
    EXPECT_EQ (rig.dragStarts, 0);
}

// Repeated moves over the thumb report once. Deactivating sends the closing `false` itself, so a
// listener is not left believing the pointer is still there.
TEST (DepthThumb, HoverIsReportedOnChangesAndClearedWhenDeactivated)
{
    ThumbRig rig (0.25, 0.5);
    const auto onThumb = rig.thumb.thumbBounds().getCentre();

    halvo_test::hover (rig.thumb, { 5, 80 });
    EXPECT_TRUE (rig.hoverChanges.empty());
    rig.thumb.mouseMove (halvo_test::mouseEventAt (rig.thumb, onThumb));
    rig.thumb.mouseMove (halvo_test::mouseEventAt (rig.thumb, onThumb));
    EXPECT_EQ (rig.hoverChanges, std::vector<bool> ({ true }));
    EXPECT_TRUE (rig.thumb.isHovered());

    rig.thumb.setActive (false);
    EXPECT_EQ (rig.hoverChanges, std::vector<bool> ({ true, false }));
    halvo_test::unhover (rig.thumb);
    EXPECT_EQ (rig.hoverChanges.size(), 2u) << "exit after the hover was cleared reports nothing";
}

// The depth callback gets the current depth and serves as the fallback: once `onDoubleClick` is
// set, it alone is called. A double-click off the thumb reaches neither.
TEST (DepthThumb, DoubleClickPrefersThePlainCallback)
{
    ThumbRig rig (0.25, 0.5);
    const auto onThumb = rig.thumb.thumbBounds().getCentre();
    int plain = 0;
    std::vector<double> withDepth;
    rig.thumb.onDoubleClickDepth = [&] (double d) { withDepth.push_back (d); };

    halvo_test::doubleClick (rig.thumb, onThumb);
    EXPECT_EQ (withDepth, std::vector<double> ({ 0.5 }));

    rig.thumb.onDoubleClick = [&] { ++plain; };
    halvo_test::doubleClick (rig.thumb, onThumb);
    halvo_test::doubleClick (rig.thumb, { 5, 90 }); // off the thumb
    EXPECT_EQ (plain, 1);
    EXPECT_EQ (withDepth.size(), 1u);
}

} // namespace
