#include "VisualizerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace waveform_glow_test_cases {

namespace
{
using namespace visualizer_test;
using halvo_test::renderComponent;
using ui_core::WaveformVisualizer;

ui_core::WaveformVisualizerStyle glowStyle()
{
    auto style = probeStyle();
    style.glowEnabled = 1;
    style.glowIntensity = 1.0f;
    style.coreColour = juce::Colour (0xFF0000FF);
    style.laneCurveColour = juce::Colour (0xFFFF0000);
    return style;
}

const auto flatAtHalf = [] (double) { return 0.0; };   // middle row
const auto flatHigh = [] (double) { return 0.6; };     // y01 0.8

// A visualizer with the glow on, showing `curve` as its mix curve.
template <typename Curve>
std::unique_ptr<WaveformVisualizer> glowing (Curve curve)
{
    auto visualizer = std::make_unique<WaveformVisualizer>();
    visualizer->setStyle (glowStyle());
    visualizer->setMixCurve (sampledCurve (curve));
    return visualizer;
}

juce::Image paintTimes (WaveformVisualizer& visualizer, int paints, int width = 200, int height = 100)
{
    juce::Image image;
    for (int i = 0; i < paints; ++i)
        image = renderComponent (visualizer, width, height);
    return image;
}

// Paints `frames` frames as a window does while the glow settles: each paint that took a step of
// the glow is followed by the settle timer's next step.
juce::Image paintFrames (WaveformVisualizer& visualizer, int frames, int width = 200, int height = 100)
{
    juce::Image image;
    for (int i = 0; i < frames; ++i)
    {
        for (int wait = 0; wait < 100 && visualizer.getSettleCount() > 0 && ! visualizer.isLayerRenderPending(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        image = renderComponent (visualizer, width, height);
    }
    return image;
}

using halvo_test::largestChannelDifference;

bool allBytesZero (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0)
                return false;
    return true;
}

TEST (WaveformGlow, DrawsAHaloAroundTheCurveAndTheCoreOnIt)
{
    auto visualizer = glowing (flatAtHalf);
    const auto image = paintFrames (*visualizer, 5);
    EXPECT_GT (strongestNear (image, 100, 50, 1, &juce::Colour::getBlue), 100) << "core";
    EXPECT_GT (greenNear (image, 100, 45, 0), 20) << "halo above";
    EXPECT_GT (greenNear (image, 100, 55, 0), 20) << "halo below";
    EXPECT_LT (greenNear (image, 100, 20, 0), 5) << "far from the curve";
}

TEST (WaveformGlow, ConvergesOverRepeatedPaintsOfAStillCurve)
{
    auto visualizer = glowing (flatAtHalf);
    const auto first = paintFrames (*visualizer, 1);
    const auto settled = paintFrames (*visualizer, 40);
    const auto next = paintFrames (*visualizer, 1);
    EXPECT_GT (largestChannelDifference (first, settled), 10) << "the trail builds up";
    EXPECT_LE (largestChannelDifference (settled, next), 3) << "and settles";
    const auto stepped = paintTimes (*visualizer, 1); // takes the pending settle step
    EXPECT_FALSE (halvo_test::imagesDiffer (stepped, paintTimes (*visualizer, 1)))
        << "without a settle step a paint only draws the glow again";
}

TEST (WaveformGlow, EmptyCurveClearsItsTrail)
{
    auto visualizer = glowing (flatHigh);
    paintFrames (*visualizer, 10);
    visualizer->setMixCurve ({});
    EXPECT_TRUE (allBytesZero (visualizer->getMixGlowImage()));
    visualizer->setMixCurve (sampledCurve (flatAtHalf));
    const auto afterReturn = paintTimes (*visualizer, 1);

    auto fresh = glowing (flatAtHalf);
    paintTimes (*fresh, 1);  // seeds the image
    fresh->setMixCurve ({});
    fresh->setMixCurve (sampledCurve (flatAtHalf));
    EXPECT_LE (largestChannelDifference (afterReturn, paintTimes (*fresh, 1)), 2);
    EXPECT_LT (greenNear (afterReturn, 100, 20, 2), 3) << "no trail where the old curve was";
}

TEST (WaveformGlow, LaneGlowShowsWithoutAMixCurveAndClearsWhenTheLaneGoes)
{
    WaveformVisualizer visualizer;
    visualizer.setStyle (glowStyle());
    visualizer.setLaneCurve (sampledCurve (flatAtHalf));
    const auto image = paintTimes (visualizer, 5);
    EXPECT_GT (strongestNear (image, 100, 45, 0, &juce::Colour::getRed), 10);
    EXPECT_EQ (visualizer.getLaneGlowImage().getBounds(), juce::Rectangle<int> (0, 0, 126, 76)) << "half of the glow area";
    EXPECT_EQ (visualizer.getSettleCount(), 30) << "the lane glow schedules no settle repaint";

    visualizer.setLaneCurve ({});
    EXPECT_TRUE (allBytesZero (visualizer.getLaneGlowImage()));
}

TEST (WaveformGlow, ImageIsHalfTheGlowAreaAndKeptAcrossPaintsUntilTheGeometryChanges)
{
    auto glowingIdentity = glowing ([] (double x) { return x; });
    auto& visualizer = *glowingIdentity;
    paintTimes (visualizer, 1);
    // Margin = 2 * 12 * 1 + 2 = 26 on each side: 252 x 152 -> 126 x 76.
    const auto& image = visualizer.getMixGlowImage();
    EXPECT_EQ (image.getWidth(), 126);
    EXPECT_EQ (image.getHeight(), 76);
    const auto* pixels = juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
    paintTimes (visualizer, 3);
    EXPECT_EQ (juce::Image::BitmapData (visualizer.getMixGlowImage(), juce::Image::BitmapData::readOnly).data, pixels);

    paintTimes (visualizer, 1, 201, 100);
    EXPECT_EQ (visualizer.getMixGlowImage().getWidth(), 127);
}

TEST (WaveformGlow, SettleRepaintsCountDownAndStop)
{
    auto glowingIdentity = glowing ([] (double x) { return x; });
    auto& visualizer = *glowingIdentity;
    paintFrames (visualizer, 1);
    EXPECT_EQ (visualizer.getSettleCount(), 29);
    paintTimes (visualizer, 5);
    EXPECT_EQ (visualizer.getSettleCount(), 29) << "paints between two settle steps take no step";
    paintFrames (visualizer, 35);
    EXPECT_EQ (visualizer.getSettleCount(), 0);

    auto plain = probeStyle();
    WaveformVisualizer withoutGlow;
    withoutGlow.setStyle (plain);
    withoutGlow.setMixCurve (identityLine());
    paintTimes (withoutGlow, 3);
    EXPECT_EQ (withoutGlow.getSettleCount(), 30);
}

TEST (WaveformGlow, SettleRepaintReportsContentAndIsSafeAfterDeletion)
{
    auto visualizer = std::make_unique<WaveformVisualizer>();
    int changes = 0;
    visualizer->setStyle (glowStyle());
    visualizer->setMixCurve (identityLine());
    visualizer->onContentChanged = [&changes] { ++changes; };
    paintTimes (*visualizer, 1);
    for (int i = 0; i < 50 && changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (changes, 1);

    paintTimes (*visualizer, 1);
    visualizer.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    EXPECT_EQ (changes, 1);
}

} // namespace

namespace
{
// A curve that moves more often than the settle interval is rendered by its own changes alone:
// the step a render scheduled is taken by the next render, not added to it.
TEST (WaveformGlow, ARenderTakesThePendingSettleStepOfTheRenderBefore)
{
    auto visualizer = glowing (flatAtHalf);
    visualizer->setSettleIntervalMs (30);
    paintTimes (*visualizer, 1); // schedules a step in 30 ms
    visualizer->setSettleIntervalMs (5000);
    visualizer->setMixCurve (sampledCurve (flatHigh));
    paintTimes (*visualizer, 1); // renders the new curve, schedules its own step much later
    ASSERT_FALSE (visualizer->isLayerRenderPending());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FALSE (visualizer->isLayerRenderPending()) << "the first step was taken by the second render";
    EXPECT_EQ (visualizer->getSettleIntervalMs(), 5000);
}

// Modulation moves the mix many times a second while the selected lane stays: once the lane's
// glow has settled, a render of the moving mix leaves the lane layer (curve and glow) as it is.
TEST (WaveformGlow, AMovingMixLeavesTheSettledLaneLayerAsItIs)
{
    auto visualizer = glowing (flatAtHalf);
    const auto lane = sampledCurve ([] (double) { return -0.6; }); // y01 0.2: row 80 of 100
    visualizer->setLaneCurve (lane);
    paintFrames (*visualizer, 40);
    ASSERT_EQ (visualizer->getSettleCount(), 0);
    // The last settle step was scheduled when the count reached 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    paintTimes (*visualizer, 1);
    ASSERT_FALSE (visualizer->isLayerRenderPending());
    const int laneRenders = visualizer->getLaneLayerRenderCount();
    EXPECT_GT (laneRenders, 1) << "the lane glow took its settle steps";
    const auto laneGlow = visualizer->getLaneGlowImage().createCopy();

    juce::Image frame;
    for (const double offset : { 0.1, 0.2, 0.3 })
    {
        visualizer->setMixCurve (sampledCurve ([offset] (double) { return offset; }));
        frame = paintTimes (*visualizer, 1);
    }
    EXPECT_EQ (visualizer->getLaneLayerRenderCount(), laneRenders);
    EXPECT_FALSE (halvo_test::imagesDiffer (laneGlow, visualizer->getLaneGlowImage())) << "its glow took no step";
    EXPECT_GT (strongestNear (frame, 100, 75, 0, &juce::Colour::getRed), 10) << "the lane is still drawn";
    EXPECT_GT (strongestNear (frame, 100, 35, 1, &juce::Colour::getBlue), 100) << "under the moved mix";

    visualizer->setLaneCurve (sampledCurve ([] (double) { return -0.5; }));
    visualizer->setLaneCurve (sampledCurve ([] (double) { return -0.5; })); // looks the same
    paintTimes (*visualizer, 1);
    EXPECT_EQ (visualizer->getLaneLayerRenderCount(), laneRenders + 1) << "a new lane curve is drawn once";
    visualizer->setMixCurve (sampledCurve ([] (double) { return 0.4; }));
    paintTimes (*visualizer, 1);
    EXPECT_EQ (visualizer->getLaneLayerRenderCount(), laneRenders + 2) << "and its glow takes its settle steps";
}
} // namespace

} // namespace waveform_glow_test_cases
