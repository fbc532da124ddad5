/*
 * Checks the ring around a rotary knob that sets a modulation depth. A pointer angle is turned
 * into a position on the knob's sweep, and the depth is that position minus the knob's own, so the
 * same click gives different depths at different knob values. The tests press and drag at computed
 * points and read back the value, the tooltip, the listener calls and the drag hooks. Others check
 * which points belong to the ring and which fall through to the knob, and what is painted where.
 */
#include "ui_core/Rotary3DKnob.h"

#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ui_core::ModDepthRing;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float degrees = pi / 180.0f;

// A point on a 64 x 64 ring's circle (radius 26 once laid out by a knob) at a 12-o'clock angle.
juce::Point<float> onRing (float angle, float radius = 26.0f)
{
    // Sine gives x and cosine gives y, with y subtracted because it grows downwards on screen.
    // Angle 0 is (32, 6) and pi / 2 is (58, 32), so angles run clockwise.
    return { 32.0f + radius * std::sin (angle), 32.0f - radius * std::cos (angle) };
}

// True when a pixel within one pixel of `point` shows `colour` (thin strokes are antialiased).
bool colourNear (const juce::Image& image, juce::Point<float> point, juce::Colour colour)
{
    // toInt cuts off the fraction, so the pixel can be up to one off the true point; looking at
    // all eight neighbours makes up for that.
    const auto centre = point.toInt();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (halvo_test::coloursClose (image.getPixelAt (centre.x + dx, centre.y + dy), colour, 12))
                return true;
    return false;
}

// A 64 x 64 knob at its middle value with the ring switched on. ring() dereferences what
// getDepthRing returns, so the ring is shown in the constructor before a test can ask for it. The
// knob has to be visible too, because getComponentAt finds nothing in a hidden component.
struct RingRig
{
    RingRig()
    {
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5);
        knob.setBounds (0, 0, 64, 64);
        knob.setVisible (true);
        knob.setDepthRingVisible (true);
    }

    ModDepthRing& ring() { return *knob.getDepthRing(); }

    ui_core::Rotary3DKnob knob;
};

// base is the knob's position from 0 to 1, angle is where the click lands, and depth is the value
// the ring should then hold.
struct ClickCase
{
    const char* what;
    float base;
    float angle;
    double depth;
};

// The sweep runs 135 degrees to either side of 12 o'clock, so a position is 0.5 + angle / 270. 3
// o'clock is 0.5 + 1/3, and with the knob at 0.5 the depth is 1/3; 9 o'clock is 1/6, and with the
// knob at 0.1 the depth is 1/6 - 0.1. Angles in the gap at the bottom snap to an end, and the rows
// at 170 degrees show that close to straight down it is the opposite one.
TEST (ModDepthRing, ClickAnglesSelectDepthsRelativeToTheKnob)
{
    const ClickCase cases[] = {
        { "12 o'clock at the middle", 0.5f, 0.0f, 0.0 },
        { "3 o'clock at the middle", 0.5f, pi / 2.0f, 1.0 / 3.0 },
        { "9 o'clock at 0.1", 0.1f, -pi / 2.0f, 1.0 / 6.0 - 0.1 },
        { "right end", 0.5f, 135.0f * degrees, 0.5 },
        { "below the right end snaps to it", 0.5f, 150.0f * degrees, 0.5 },
        { "right of straight down snaps to the far end", 0.5f, 170.0f * degrees, -0.5 },
        { "below the left end snaps to it", 0.5f, -150.0f * degrees, -0.5 },
        { "left of straight down snaps to the far end", 0.5f, -170.0f * degrees, 0.5 },
        { "full sweep up from the minimum", 0.0f, 135.0f * degrees, 1.0 },
        { "full sweep down from the maximum", 1.0f, -135.0f * degrees, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RingRig rig;
        // Written straight into the ring so that a row can choose any knob position; the rig's own
        // knob stays at 0.5.
        rig.ring().baseProportion = c.base;
        int changes = 0;
        rig.ring().onValueChange = [&] { ++changes; };

        halvo_test::MouseGesture press (rig.ring(), onRing (c.angle));
        press.release();

        EXPECT_NEAR (rig.ring().getValue(), c.depth, 1.0e-4);
        // A new ring stands at 0, so a click that selects 0 changes nothing and must not be
        // reported. All other rows report once, for the press and release together.
        EXPECT_EQ (changes, std::abs (c.depth) > 1.0e-9 ? 1 : 0);
    }
}

TEST (ModDepthRing, DraggingFollowsThePointerAndTheCentreChangesNothing)
{
    RingRig rig;
    halvo_test::MouseGesture drag (rig.ring(), onRing (pi / 2.0f));
    EXPECT_NEAR (rig.ring().getValue(), 1.0 / 3.0, 1.0e-4);
    drag.dragTo (onRing (-pi / 2.0f));
    EXPECT_NEAR (rig.ring().getValue(), -1.0 / 3.0, 1.0e-4);
    // The centre has no angle. A drag that crosses it must keep the last depth instead of jumping
    // to whatever an angle of zero would mean.
    drag.dragTo ({ 32.0f, 32.0f });
    EXPECT_NEAR (rig.ring().getValue(), -1.0 / 3.0, 1.0e-4);
    drag.release();
}

struct HitCase
{
    const char* what;
    juce::Point<float> point;
    bool hit;
};

// Hits need both the right distance from the centre and an angle within the sweep plus a little
// slack: 0.04 radians past the end still counts, 0.1 does not.
TEST (ModDepthRing, OnlyTheRingBandWithinTheSweepIsHit)
{
    RingRig rig;
    const HitCase cases[] = {
        { "on the ring at 12 o'clock", onRing (0.0f), true },
        { "inner edge of the band", onRing (0.0f, 18.5f), true },
        { "inside the band", onRing (0.0f, 17.0f), false },
        { "outer edge of the band", onRing (pi / 2.0f, 33.5f), true },
        { "straight down", onRing (pi), false },
        { "just past the sweep's end, within the slack", onRing (135.0f * degrees + 0.04f), true },
        { "past the slack", onRing (135.0f * degrees + 0.1f), false },
        { "centre", { 32.0f, 32.0f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // hitTest takes whole pixels, so the points are rounded first. The inner edge at y = 13.5
        // becomes 14, which is 18 px from the centre, and the outer one at x = 65.5 becomes 66,
        // which is 34 px away.
        EXPECT_EQ (rig.ring().hitTest (juce::roundToInt (c.point.x), juce::roundToInt (c.point.y)), c.hit);
    }

    // A miss on the ring falls through to the knob.
    EXPECT_EQ (rig.knob.getComponentAt (32, 32), &rig.knob);
    // (32, 6) is 12 o'clock on the ring. Once the ring is hidden, the same point must belong to
    // the knob again, so that a hidden ring takes no clicks.
    EXPECT_EQ (rig.knob.getComponentAt (32, 6), &rig.ring());
    rig.knob.setDepthRingVisible (false);
    EXPECT_EQ (rig.knob.getComponentAt (32, 6), &rig.knob);
}

TEST (ModDepthRing, DoubleClickReturnsTheDepthToZero)
{
    RingRig rig;
    rig.ring().setValue (0.6, juce::dontSendNotification);
    halvo_test::doubleClick (rig.ring(), onRing (0.0f));
    EXPECT_DOUBLE_EQ (rig.ring().getValue(), 0.0);
    EXPECT_EQ (rig.ring().getTooltip(), "Modulation Depth: 0%");
}

TEST (ModDepthRing, FallbackRadiusBeforeLayout)
{
    // A ring that no knob has laid out works out its radius from its own size. At 40 px that would
    // be 20 - 4.5 = 15.5, which is below the minimum, so 22 is used.
    ModDepthRing ring;
    ring.setBounds (0, 0, 80, 80);
    EXPECT_FLOAT_EQ (ring.effectiveRadius(), 35.5f); // 40 - max(2.5, 4.5)
    ring.setBounds (0, 0, 40, 40);
    EXPECT_FLOAT_EQ (ring.effectiveRadius(), 22.0f); // the minimum radius
}

TEST (ModDepthRing, TooltipShowsTheDepthInPercent)
{
    EXPECT_EQ (ModDepthRing::tooltipFor (-0.5), "Modulation Depth: -50%");
    EXPECT_EQ (ModDepthRing::tooltipFor (0.0), "Modulation Depth: 0%");
    EXPECT_EQ (ModDepthRing::tooltipFor (1.0 / 3.0), "Modulation Depth: 33%");

    RingRig rig;
    EXPECT_EQ (rig.ring().getTooltip(), "Modulation Depth: 0%");
    // Sent synchronously, so the ring's reaction to its new value, including the tooltip, is
    // finished before the next line reads it.
    rig.ring().setValue (-0.5, juce::sendNotificationSync);
    EXPECT_EQ (rig.ring().getTooltip(), "Modulation Depth: -50%");
}

TEST (ModDepthRing, ListenersHearEachClickOnceAndNothingOnProgrammaticSets)
{
    // Counts callbacks through the ordinary slider listener interface, which a ring offers
    // alongside onValueChange.
    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++changes; }
        int changes = 0;
    } counter;

    RingRig rig;
    rig.ring().addListener (&counter);

    halvo_test::MouseGesture press (rig.ring(), onRing (pi / 2.0f));
    press.release();
    EXPECT_EQ (counter.changes, 1);

    // A set without notification is how a host value can be shown without being reported back as
    // an edit, so the count has to stay at 1.
    rig.ring().setValue (0.2, juce::dontSendNotification);
    EXPECT_EQ (counter.changes, 1);
    rig.ring().removeListener (&counter);
}

TEST (ModDepthRing, PaintsTrackDepthArcAndDotInsideItsBounds)
{
    RingRig rig;
    // The three parts get pure colours at full opacity, so a sampled pixel tells which part was
    // drawn there without any blending with the parts below.
    auto style = rig.ring().style;
    style.trackColour = juce::Colour (0xFF0000FF);
    style.trackAlpha = 1.0f;
    style.depthColour = juce::Colour (0xFF00FF00);
    style.depthAlpha = 1.0f;
    style.thumbColour = juce::Colour (0xFFFF0000);
    rig.knob.setDepthRingStyle (style);
    rig.knob.setValue (0.0);
    rig.ring().setValue (0.25); // the knob sits at its minimum: the depth arc runs over the first quarter

    auto& ring = rig.ring();
    const auto image = halvo_test::renderComponent (ring);
    const float h = style.halfSweep;
    // The tip is at position 0 + 0.25, which is half of the half sweep to the left of 12 o'clock.
    // The arc runs from -h to there, so its middle, -0.75 h, must show the depth colour, while
    // +0.5 h lies beyond the tip and shows the bare track.
    const float tip = (0.25f - 0.5f) * 2.0f * h;

    EXPECT_TRUE (colourNear (image, onRing (tip), juce::Colour (0xFFFF0000)));
    EXPECT_TRUE (colourNear (image, onRing ((-h + tip) / 2.0f), juce::Colour (0xFF00FF00)));
    EXPECT_TRUE (colourNear (image, onRing (h / 2.0f), juce::Colour (0xFF0000FF)));
    // Straight down is in the gap between the two ends of the sweep, where not even the track may
    // be drawn.
    EXPECT_FALSE (colourNear (image, onRing (pi), juce::Colour (0xFF0000FF)));
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 28, 56, 8, 8 }), 0) << "nothing below the sweep";
}

} // namespace

TEST (ModDepthRing, APressAndItsReleaseBracketTheValueChangeForGestureOwners)
{
    RingRig rig;
    std::vector<double> seenAtStart, seenAtEnd;
    // Both hooks record the value they see, which shows the order as well as the number of calls:
    // the start must come before the press moves the value, the end after the last drag has been
    // applied.
    rig.ring().onDragStart = [&] { seenAtStart.push_back (rig.ring().getValue()); };
    rig.ring().onDragEnd = [&] { seenAtEnd.push_back (rig.ring().getValue()); };

    const double before = rig.ring().getValue();
    halvo_test::MouseGesture gesture (rig.ring(), onRing (pi / 2.0f));
    // The drag ends at 135 degrees, the right end of the sweep. That is position 1, and with the
    // knob at 0.5 the depth is 0.5.
    gesture.dragTo (onRing (135.0f * degrees));
    EXPECT_TRUE (seenAtEnd.empty());
    gesture.release();

    ASSERT_EQ (seenAtStart.size(), 1u);
    ASSERT_EQ (seenAtEnd.size(), 1u);
    EXPECT_DOUBLE_EQ (seenAtStart[0], before); // heard before the press moved the value
    EXPECT_NEAR (seenAtEnd[0], 0.5, 1e-6);
}
