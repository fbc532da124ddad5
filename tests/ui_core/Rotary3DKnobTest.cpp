/*
 * Checks ui_core::Rotary3DKnob through the numbers computeGeometry returns, the pixels of rendered
 * snapshots, and the callbacks, tooltips and repaints that setters and synthetic mouse gestures
 * cause. Pixel tests take their sample points from the same geometry, converted by `along`, and
 * tell most parts apart by the colours of testStyle. The geometry depends on the knob's bounds, so
 * a size has to be set, directly or by the render helper, before it is read. Repaint counters are
 * attached after sizing, which keeps the setup out of the count.
 */
#include "ui_core/Rotary3DKnob.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace rotary_3d_knob_test_cases {

namespace
{
using ui_core::Rotary3DKnob;

constexpr float pi = juce::MathConstants<float>::pi;

// One colour channel identifies each part: the body is dark in all three, the pointer and value
// arc are pure red, the track is pure blue. Thresholds on red or blue then leave room for shading
// and antialiasing.
const juce::Colour body { 0xFF202020 };
const juce::Colour accent { 0xFFFF0000 };
const juce::Colour track { 0xFF0000FF };

ui_core::Rotary3DKnobStyle testStyle()
{
    ui_core::Rotary3DKnobStyle style;
    style.bodyColour = body;
    style.accentColour = accent;
    style.trackColour = track;
    return style;
}

// A point at `distance` from the knob's centre in the direction of a 12-o'clock angle.
juce::Point<int> along (const ui_core::KnobGeometry& k, float angle, float distance)
{
    // Angles run clockwise from 12 o'clock and y grows downwards, hence sine for x and minus
    // cosine for y. With centre (50, 50), angle 5 * pi / 4 and distance 19.8, both offsets come to
    // 14 px, giving (36, 64) at the lower left.
    return { juce::roundToInt (k.cx + distance * std::sin (angle)), juce::roundToInt (k.cy - distance * std::cos (angle)) };
}

struct GeometryCase
{
    int width, height;
    bool ring;
    float pointerFactor;
    float size;
    bool small;
    float cx, cy, bodyDiameter, arcRadius, rim, pointerWidth;
};

TEST (Rotary3DKnob, GeometryFollowsSizeRingAndPointerLimits)
{
    // The size is the shorter side, less 7 px at each edge with a ring: 64 becomes 50. The body's
    // diameter is 0.72 of the size (40 gives 28.8), and the arc radius is half the size less 1.5
    // (20 - 1.5 = 18.5). At 50 the knob still counts as small, at 61 no longer; a small one has a
    // thinner rim, and a pointer factor of 2 gives it 3 px instead of 4.
    const GeometryCase cases[] = {
        { 40, 40, false, 2.0f, 40.0f, true, 20.0f, 20.0f, 28.8f, 18.5f, 0.8f, 3.0f },
        { 64, 64, true, 2.0f, 50.0f, true, 32.0f, 32.0f, 36.0f, 23.5f, 0.8f, 3.0f },
        { 100, 80, false, 2.0f, 80.0f, false, 50.0f, 40.0f, 57.6f, 38.5f, 1.0f, 4.0f },
        { 30, 30, false, 0.5f, 30.0f, true, 15.0f, 15.0f, 21.6f, 13.5f, 0.8f, 2.0f },     // raised to 2
        { 100, 100, false, 20.0f, 100.0f, false, 50.0f, 50.0f, 72.0f, 48.5f, 1.0f, 18.0f }, // limited to r / 2
        { 61, 61, false, 2.0f, 61.0f, false, 30.5f, 30.5f, 43.92f, 29.0f, 1.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.ring ? " ring" : ""));
        Rotary3DKnob knob;
        auto style = knob.getStyle();
        style.pointerWidth = c.pointerFactor;
        knob.setStyle (style);
        knob.setBounds (0, 0, c.width, c.height);
        if (c.ring)
            knob.ensureDepthRing();

        const auto k = knob.computeGeometry();
        EXPECT_FLOAT_EQ (k.size, c.size);
        EXPECT_EQ (k.small, c.small);
        EXPECT_FLOAT_EQ (k.cx, c.cx);
        EXPECT_FLOAT_EQ (k.cy, c.cy);
        EXPECT_NEAR (2.0f * k.bodyRadius, c.bodyDiameter, 1.0e-4f);
        EXPECT_FLOAT_EQ (k.arcRadius, c.arcRadius);
        EXPECT_FLOAT_EQ (k.rimThickness, c.rim);
        EXPECT_NEAR (k.pointerWidth, c.pointerWidth, 1.0e-4f);
    }
}

TEST (Rotary3DKnob, RingInsetsTheDrawingAreaAndSitsJustOutsideTheArcs)
{
    Rotary3DKnob knob;
    knob.setBounds (0, 0, 64, 64);
    EXPECT_EQ (knob.computeGeometry().area, juce::Rectangle<float> (0, 0, 64, 64));

    // Creating the ring is what shrinks the area, by 7 px at each edge (64 - 14 = 50), although
    // the ring is still hidden.
    knob.ensureDepthRing();
    auto* ring = knob.getDepthRing();
    ASSERT_NE (ring, nullptr);
    EXPECT_EQ (knob.computeGeometry().area, juce::Rectangle<float> (7, 7, 50, 50));
    EXPECT_FLOAT_EQ (ring->ringRadius, 26.0f);
    EXPECT_EQ (ring->getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
    EXPECT_FALSE (ring->isVisible()) << "created hidden";

    auto ringStyle = ring->style;
    ringStyle.trackWidth = 4.0f;
    knob.setDepthRingStyle (ringStyle);
    EXPECT_FLOAT_EQ (ring->ringRadius, 27.0f);

    // Resizing must keep the new ring style: the radius stays 5 px short of the edge, 32 - 27
    // before and 40 - 35 now.
    knob.setBounds (0, 0, 80, 80);
    EXPECT_FLOAT_EQ (ring->ringRadius, 35.0f);

    knob.setDepthRingVisible (true);
    EXPECT_TRUE (ring->isVisible());
    EXPECT_TRUE (knob.isDepthRingVisible());
    knob.setDepthRingVisible (false);
    EXPECT_FALSE (ring->isVisible());

    knob.ensureDepthRing();
    EXPECT_EQ (knob.getDepthRing(), ring) << "created once";
}

TEST (Rotary3DKnob, PointerPointsToLowerLeftAtMinimumAndLowerRightAtMaximum)
{
    Rotary3DKnob knob;
    knob.setStyle (testStyle());
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 100, 100);

    const auto k = knob.computeGeometry();
    EXPECT_NEAR (k.arcStart, 5.0f * pi / 4.0f, 1.0e-5f) << "7:30";
    // arcEnd lies past a full turn, which keeps it greater than arcStart: 5 * pi / 4 plus 270
    // degrees is 11 * pi / 4, and fmod brings that back to 3 * pi / 4.
    EXPECT_NEAR (std::fmod (k.arcEnd, 2.0f * pi), 3.0f * pi / 4.0f, 1.0e-5f) << "4:30";

    const auto lowerLeft = along (k, 5.0f * pi / 4.0f, 0.55f * k.bodyRadius);
    const auto lowerRight = along (k, 3.0f * pi / 4.0f, 0.55f * k.bodyRadius);

    knob.setValue (0.0);
    auto image = halvo_test::renderComponent (knob);
    EXPECT_GT (image.getPixelAt (lowerLeft.x, lowerLeft.y).getRed(), 200);
    EXPECT_LT (image.getPixelAt (lowerRight.x, lowerRight.y).getRed(), 80);

    knob.setValue (1.0);
    image = halvo_test::renderComponent (knob);
    EXPECT_LT (image.getPixelAt (lowerLeft.x, lowerLeft.y).getRed(), 80);
    EXPECT_GT (image.getPixelAt (lowerRight.x, lowerRight.y).getRed(), 200);
}

TEST (Rotary3DKnob, ValueArcCoversTheSweepUpToTheValue)
{
    Rotary3DKnob knob;
    knob.setStyle (testStyle());
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    // The render call also gives the knob its size here, so the geometry has to be read after it.
    const auto image = halvo_test::renderComponent (knob, 100, 100);
    const auto k = knob.computeGeometry();

    // Track angles in the 12-o'clock convention: lower left (value side) and lower right.
    const auto onArcBefore = along (k, k.arcStart + 0.25f * (k.arcEnd - k.arcStart), k.arcRadius);
    // At 0.5 the value arc ends at 12 o'clock (225 + 135 = 360 degrees). The samples at a quarter
    // and three quarters of the sweep lie at 292.5 and 67.5 degrees, well clear of that end.
    const auto onArcAfter = along (k, k.arcStart + 0.75f * (k.arcEnd - k.arcStart), k.arcRadius);
    const auto before = image.getPixelAt (onArcBefore.x, onArcBefore.y);
    const auto after = image.getPixelAt (onArcAfter.x, onArcAfter.y);
    EXPECT_GT (before.getRed(), 150);
    EXPECT_LT (before.getBlue(), 60);
    EXPECT_GT (after.getBlue(), 150);
    EXPECT_LT (after.getRed(), 60);

    // Nothing below the sweep's gap at 6 o'clock, nothing in the corners.
    const auto gap = along (k, pi, k.arcRadius);
    EXPECT_EQ (image.getPixelAt (gap.x, gap.y).getAlpha(), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 0, 8, 8 }), 0);
}

TEST (Rotary3DKnob, DisplayValueIsDrawnWithoutTouchingTheValue)
{
    Rotary3DKnob knob;
    knob.setRange (0.0, 10.0);
    knob.setValue (2.0);
    knob.setBounds (0, 0, 40, 40);

    int changes = 0;
    knob.onValueChange = [&] { ++changes; };

    // The display value is kept as given and clamped just for drawing: 14 on a range of 0 to 10
    // gives proportion 1, while getDisplayedValue still returns 14.
    knob.setDisplayValue (14.0);
    EXPECT_FLOAT_EQ (knob.computeGeometry().proportion, 1.0f) << "beyond the maximum draws the full arc";
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);
    EXPECT_DOUBLE_EQ (knob.getDisplayedValue(), 14.0);

    knob.setDisplayValue (std::nullopt);
    EXPECT_FLOAT_EQ (knob.computeGeometry().proportion, 0.2f);
    EXPECT_DOUBLE_EQ (knob.getDisplayedValue(), 2.0);
    EXPECT_EQ (changes, 0);

    // With minimum equal to maximum, a plain proportion would divide by zero; it has to come out
    // as 0.
    knob.setRange (5.0, 5.0);
    knob.setDisplayValue (7.0);
    EXPECT_FLOAT_EQ (knob.computeGeometry().proportion, 0.0f) << "an empty range draws at the start";
}

TEST (Rotary3DKnob, EqualInputsCauseNoRepaint)
{
    Rotary3DKnob knob;
    knob.setBounds (0, 0, 40, 40);
    halvo_test::RepaintCounter probe (knob);

    knob.setStyle (knob.getStyle());
    knob.setDisplayValue (std::nullopt);
    knob.setHighlighted (false);
    EXPECT_EQ (probe.count(), 0);

    knob.setDisplayValue (0.3);
    knob.setDisplayValue (0.3);
    EXPECT_EQ (probe.count(), 1) << "the same display value twice repaints once";

    probe.reset();
    auto style = knob.getStyle();
    style.arcThickness = 4.0f;
    knob.setStyle (style);
    knob.setStyle (style);
    EXPECT_EQ (probe.count(), 1);

    probe.reset();
    knob.setHighlighted (true);
    knob.setHighlighted (true);
    EXPECT_EQ (probe.count(), 1);
}

TEST (Rotary3DKnob, StatesChangeThePicture)
{
    Rotary3DKnob knob;
    knob.setStyle (testStyle());
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    const auto normal = halvo_test::renderComponent (knob, 60, 60);
    const auto k = knob.computeGeometry();
    const auto pointerTip = along (k, k.valueAngle, 0.7f * k.bodyRadius);
    EXPECT_GT (normal.getPixelAt (pointerTip.x, pointerTip.y).getRed(), 200);

    halvo_test::hover (knob, { 30, 30 });
    EXPECT_TRUE (knob.isHovered());
    const auto hovered = halvo_test::renderComponent (knob);
    EXPECT_TRUE (halvo_test::imagesDiffer (normal, hovered));

    // The veil brightens the body.
    const auto bodyPoint = along (k, k.valueAngle + pi, 0.5f * k.bodyRadius);
    // This sample lies opposite the pointer, so the accent colour cannot account for the
    // difference.
    EXPECT_GT (hovered.getPixelAt (bodyPoint.x, bodyPoint.y).getBrightness(),
               normal.getPixelAt (bodyPoint.x, bodyPoint.y).getBrightness());

    {
        halvo_test::MouseGesture press (knob, { 30, 30 });
        EXPECT_TRUE (knob.isDragging());
        const auto pressed = halvo_test::renderComponent (knob);
        EXPECT_TRUE (halvo_test::imagesDiffer (hovered, pressed));
        press.release();
    }
    EXPECT_FALSE (knob.isDragging());
    halvo_test::unhover (knob);

    knob.setEnabled (false);
    const auto disabled = halvo_test::renderComponent (knob);
    EXPECT_LT (disabled.getPixelAt (pointerTip.x, pointerTip.y).getRed(), 80) << "no pointer while disabled";
}

TEST (Rotary3DKnob, DragNotifiesGestureOnceAndUpIncreases)
{
    Rotary3DKnob knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setBounds (0, 0, 40, 40);

    int starts = 0, ends = 0, changes = 0;
    knob.onDragStart = [&] { ++starts; };
    knob.onDragEnd = [&] { ++ends; };
    knob.onValueChange = [&] { ++changes; };

    halvo_test::MouseGesture drag (knob, { 20, 20 });
    // A single move, 20 px up within one press, must give one value change framed by one start and
    // one end.
    drag.dragTo ({ 20, 0 });
    drag.release();

    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (changes, 1);
    EXPECT_GT (knob.getValue(), 0.5);

    changes = 0;
    knob.setValue (0.1, juce::dontSendNotification);
    EXPECT_EQ (changes, 0);
}

TEST (Rotary3DKnob, DoubleClickOpensTheEntryAndPressesAreIgnoredWhileOpen)
{
    Rotary3DKnob knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 40, 40);

    halvo_test::doubleClick (knob, { 20, 20 });
    ASSERT_TRUE (knob.getTextEntry().isActive());

    int starts = 0;
    knob.onDragStart = [&] { ++starts; };
    // The open entry is what has to refuse this drag: without it, a press in the middle does start
    // one, as StatesChangeThePicture checks.
    halvo_test::MouseGesture press (knob, { 20, 20 });
    EXPECT_FALSE (knob.isDragging());
    EXPECT_EQ (starts, 0);
    press.release();

    knob.getTextEntry().finish (false);
}

TEST (Rotary3DKnob, ActiveTooltipFollowsThePressedPart)
{
    Rotary3DKnob knob;
    knob.setTooltip ("Drive");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setBounds (0, 0, 64, 64);
    // Showing the ring also creates it when there is none, so the dereference below is valid.
    knob.setDepthRingVisible (true);
    auto& ring = *knob.getDepthRing();

    EXPECT_EQ (knob.getActiveTooltip(), juce::String());

    {
        halvo_test::MouseGesture press (knob, { 32, 32 });
        EXPECT_EQ (knob.getActiveTooltip(), "Drive");
        press.release();
    }
    {
        // The ring's radius is 26 at this size, so the point 26 px above the centre (32, 32) is
        // (32, 6).
        halvo_test::MouseGesture press (ring, { 32, 6 }); // 12 o'clock on the ring
        EXPECT_EQ (knob.getActiveTooltip(), "Modulation Depth: 0%");
        press.release();
    }
    EXPECT_EQ (knob.getActiveTooltip(), juce::String());
}

TEST (Rotary3DKnob, ValueChangesMoveTheRingBase)
{
    Rotary3DKnob knob;
    knob.setRange (0.0, 4.0);
    knob.setValue (1.0);
    knob.setBounds (0, 0, 64, 64);
    knob.ensureDepthRing();
    EXPECT_FLOAT_EQ (knob.getDepthRing()->baseProportion, 0.25f);

    // A synchronous notification is delivered before setValue returns, so the ring can be checked
    // at once, without running the message loop.
    knob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (knob.getDepthRing()->baseProportion, 0.75f);
}

TEST (Rotary3DKnob, ValueProportionIsLinearAndClampedAndZeroOnAnEmptyRange)
{
    Rotary3DKnob knob;
    knob.setRange (0.0, 100.0);
    // The skew must have no effect here: JUCE's own skewed proportion for 25 of 100 would be 0.25
    // to the power 0.3, about 0.66.
    knob.setSkewFactor (0.3);
    knob.setValue (25.0);
    EXPECT_FLOAT_EQ (knob.getValueProportion(), 0.25f);

    knob.setRange (3.0, 3.0);
    EXPECT_FLOAT_EQ (knob.getValueProportion(), 0.0f);
}

} // namespace

TEST (Rotary3DKnob, ADisplayValueThatTurnsThePointerByLessThanAQuarterPixelRepaintsNothing)
{
    // A 40 px knob's arc has a radius of some 18 px over its 270 degrees: a quarter pixel there is
    // about 0.3 % of the range.
    struct Case { const char* name; double to; int steps; int fewest, most; };
    // At radius 18.5 the 270 degrees are about 87 px long. The first case moves 0.09 px in all,
    // the second 1.7 px at once. The third covers 8.7 px, or about 35 quarter pixels, so 40 leaves
    // a margin above, and fewer than 10 repaints would mean a visibly jerky pointer.
    const Case cases[] = {
        { "creeping 0.1 %", 0.501, 10, 0, 0 },
        { "one jump of 2 %", 0.52, 1, 1, 1 },
        { "creeping 10 % in 0.1 % steps", 0.6, 100, 10, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rotary3DKnob knob;
        knob.setRange (0.0, 1.0);
        knob.setDisplayValue (0.5);
        halvo_test::renderComponent (knob, 40, 40);
        halvo_test::RepaintCounter probe (knob);
        // The distance has to be counted from the value last drawn, not the one last set: a single
        // step of 0.1 % is about 0.09 px, so comparing neighbours would leave the pointer standing
        // through the whole creep.
        for (int step = 1; step <= c.steps; ++step)
            knob.setDisplayValue (0.5 + (c.to - 0.5) * step / c.steps);
        EXPECT_GE (probe.count(), c.fewest);
        EXPECT_LE (probe.count(), c.most);
        EXPECT_NEAR (*knob.getDisplayValue(), c.to, 1.0e-12) << "the value itself is kept";
    }
}

} // namespace rotary_3d_knob_test_cases
