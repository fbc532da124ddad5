#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/GlowSpillOverlay.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "support/ComponentRendering.h"
#include "support/ImageDifference.h"
#include "support/RepaintCounter.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
std::vector<juce::Point<double>> flatCurve (double y)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back (-1.0 + 2.0 * i / 63.0, y);
    return points;
}

// A visualizer in a window with a band above and below it; the glow images exist once the
// visualizer has painted.
struct GlowScene
{
    juce::Component window;
    std::unique_ptr<ui_core::WaveformVisualizer> visualizer = std::make_unique<ui_core::WaveformVisualizer>();
    std::unique_ptr<GlowSpillOverlay> above, below;

    GlowScene (bool glowOn, float intensity)
    {
        window.setBounds (0, 0, 400, 500);
        auto style = visualizer->getStyle();
        style.glowEnabled = glowOn ? 1 : 0;
        style.glowIntensity = intensity;
        style.curveColour = juce::Colours::yellow;
        style.laneCurveColour = juce::Colours::cyan;
        visualizer->setStyle (style);
        visualizer->setBounds (50, 150, 200, 100);
        window.addAndMakeVisible (*visualizer);
        above = std::make_unique<GlowSpillOverlay> (visualizer.get(), GlowSpillOverlay::above);
        below = std::make_unique<GlowSpillOverlay> (visualizer.get(), GlowSpillOverlay::below);
        window.addAndMakeVisible (*above);
        window.addAndMakeVisible (*below);
        // As the editor wires it: a glow change makes both bands take the layers again.
        visualizer->onContentChanged = [this] {
            above->glowChanged();
            below->glowChanged();
        };
    }

    void paintVisualizer() { halvo_test::renderComponent (*visualizer); }

    // Lit pixels in the rows of a band that touch the visualizer.
    int litNearEdge (GlowSpillOverlay& band) const
    {
        const auto image = halvo_test::renderComponent (band);
        const auto rows = band.getHeight() / 4;
        const auto area = &band == above.get() ? juce::Rectangle<int> (0, band.getHeight() - rows, band.getWidth(), rows)
                                               : juce::Rectangle<int> (0, 0, band.getWidth(), rows);
        return halvo_test::countOpaquePixels (image, area, 8);
    }

    // The red, green and blue drawn in the same rows, each summed over them.
    juce::Colour colourNearEdge (GlowSpillOverlay& band) const
    {
        const auto image = halvo_test::renderComponent (band);
        const int rows = band.getHeight() / 4;
        const int top = &band == above.get() ? band.getHeight() - rows : 0;
        double red = 0.0, green = 0.0, blue = 0.0;
        for (int y = top; y < top + rows; ++y)
            for (int x = 0; x < band.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                red += pixel.getFloatRed() * pixel.getFloatAlpha();
                green += pixel.getFloatGreen() * pixel.getFloatAlpha();
                blue += pixel.getFloatBlue() * pixel.getFloatAlpha();
            }
        const double largest = std::max ({ red, green, blue, 1.0e-9 });
        return juce::Colour::fromFloatRGBA ((float) (red / largest), (float) (green / largest), (float) (blue / largest), 1.0f);
    }
};
} // namespace

TEST (GlowSpillOverlay, BandsOf120PixelsFollowTheVisualizerAndItsVisibility)
{
    GlowScene scene (true, 1.0f);
    EXPECT_EQ (scene.above->getBounds(), juce::Rectangle<int> (50, 30, 200, 120));
    EXPECT_EQ (scene.below->getBounds(), juce::Rectangle<int> (50, 250, 200, 120));
    bool clicks = true, childClicks = true;
    scene.above->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks || scene.below->isOpaque());

    scene.visualizer->setBounds (10, 200, 300, 80);
    EXPECT_EQ (scene.above->getBounds(), juce::Rectangle<int> (10, 80, 300, 120));
    EXPECT_EQ (scene.below->getBounds(), juce::Rectangle<int> (10, 280, 300, 120));

    scene.visualizer->setVisible (false);
    EXPECT_FALSE (scene.above->isVisible() || scene.below->isVisible());
    scene.visualizer->setVisible (true);
    EXPECT_TRUE (scene.above->isVisible() && scene.below->isVisible());

    // Once the visualizer is gone the bands forget it, paint nothing and stay where they were.
    scene.visualizer.reset();
    EXPECT_EQ (scene.above->getTarget(), nullptr);
    EXPECT_EQ (halvo_test::countOpaquePixels (halvo_test::renderComponent (*scene.above), { 0, 0, 300, 120 }), 0);
    EXPECT_EQ (scene.above->getBounds(), juce::Rectangle<int> (10, 80, 300, 120));
}

TEST (GlowSpillOverlay, RepeatsTheGlowPastTheEdgeOnlyWhenTheGlowIsOnAndStrong)
{
    struct Case
    {
        bool glowOn;
        float intensity;
        bool expectGlow;
    };
    for (const auto& c : { Case { true, 1.0f, true }, Case { true, 0.3f, true }, Case { false, 1.0f, false }, Case { true, 0.0f, false } })
    {
        SCOPED_TRACE (juce::String ((int) c.glowOn) + " " + juce::String (c.intensity));
        GlowScene scene (c.glowOn, c.intensity);
        scene.visualizer->setMixCurve (flatCurve (1.0)); // along the top edge
        scene.paintVisualizer();
        EXPECT_EQ (scene.litNearEdge (*scene.above) > 0, c.expectGlow) << scene.litNearEdge (*scene.above);
        EXPECT_EQ (scene.litNearEdge (*scene.below), 0);
    }
}

TEST (GlowSpillOverlay, AVisualizerSqueezedToNothingLeavesNoStaleGlowAroundIt)
{
    // The glow images of a painted visualizer stay while it is squeezed to no height (a forced
    // tiny editor): they must not be drawn into the bands, squashed into a line over the
    // controls next to it.
    GlowScene scene (true, 1.0f);
    scene.visualizer->setMixCurve (flatCurve (0.0));
    scene.paintVisualizer();
    ASSERT_TRUE (scene.visualizer->getMixGlowImage().isValid());

    scene.visualizer->setBounds (50, 150, 200, 0);
    for (auto* band : { scene.above.get(), scene.below.get() })
    {
        if (band->getHeight() <= 0)
            continue;
        const auto image = halvo_test::renderComponent (*band);
        EXPECT_EQ (halvo_test::countOpaquePixels (image, image.getBounds(), 8), 0) << band->getBounds().toString();
    }
}

TEST (GlowSpillOverlay, EachGlowShowsInItsCurvesColourAndTheLanesOnlyWhileItsCurveIsShown)
{
    GlowScene scene (true, 1.0f);
    scene.visualizer->setMixCurve (flatCurve (0.0));
    scene.visualizer->setLaneCurve (flatCurve (-1.0)); // along the bottom edge
    scene.paintVisualizer();
    EXPECT_GT (scene.litNearEdge (*scene.below), 0);
    // In the lane's colour (cyan), as the mix's glow is in the mix's (yellow).
    const auto lane = scene.colourNearEdge (*scene.below);
    EXPECT_LT (lane.getFloatRed(), 0.3f) << lane.toString();
    EXPECT_GT (std::min (lane.getFloatGreen(), lane.getFloatBlue()), 0.8f) << lane.toString();
    scene.visualizer->setMixCurve (flatCurve (1.0));
    scene.paintVisualizer();
    const auto mix = scene.colourNearEdge (*scene.above);
    EXPECT_LT (mix.getFloatBlue(), 0.3f) << mix.toString();
    EXPECT_GT (std::min (mix.getFloatRed(), mix.getFloatGreen()), 0.8f) << mix.toString();

    scene.visualizer->setLaneCurve ({});
    scene.paintVisualizer();
    EXPECT_EQ (scene.litNearEdge (*scene.below), 0);
}

TEST (GlowSpillOverlay, HaloRadiusIsTheBlurRadiusTruncatedAndAtLeastThree)
{
    for (auto [radius, expected] : { std::pair { 0.0f, 3 }, { 2.9f, 3 }, { 3.99f, 3 }, { 5.7f, 5 }, { -4.0f, 3 } })
        EXPECT_EQ (GlowSpillOverlay::haloRadiusFor (radius), expected) << radius;
}

TEST (EditorOverlays, GlowBandsAgainstTheVisualizerAndAnIdleSkiOverlayOverThePanel)
{
    PluginAudioProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
    auto* visualizer = editor->getTransferFunctionPanel()->getVisualizer();
    auto* above = editor->getGlowAbove();
    auto* below = editor->getGlowBelow();
    ASSERT_TRUE (visualizer != nullptr && above != nullptr && below != nullptr);
    EXPECT_EQ (above->getTarget(), visualizer);

    for (auto [w, h] : { std::pair { 530, 615 }, { 900, 1200 } })
    {
        editor->setSize (w, h);
        const auto v = editor->getLocalArea (visualizer->getParentComponent(), visualizer->getBounds());
        // Each band is kept inside the window.
        EXPECT_EQ (above->getBounds(), v.withY (v.getY() - 120).withHeight (120).getIntersection (editor->getLocalBounds()));
        EXPECT_EQ (below->getBounds(), v.withY (v.getBottom()).withHeight (120).getIntersection (editor->getLocalBounds()));
        EXPECT_GT (above->getHeight(), 0);
        auto* ski = editor->getSkiGameOverlay();
        ASSERT_NE (ski, nullptr);
        EXPECT_EQ (ski->getBounds(), editor->getTransferFunctionPanel()->getBounds());
        EXPECT_FALSE (ski->isRunning());
        bool clicks = true, childClicks = true;
        ski->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks || childClicks);
    }
    EXPECT_TRUE (static_cast<bool> (visualizer->onContentChanged));
}

TEST (GlowSpillOverlay, AGlowChangeRepaintsOnlyWhereTheGlowReachesIntoTheBand)
{
    GlowScene scene (true, 1.0f);
    scene.visualizer->setMixCurve (flatCurve (0.0));
    scene.paintVisualizer();
    halvo_test::renderComponent (*scene.above);
    halvo_test::renderComponent (*scene.below);

    {
        // A curve in the middle glows nowhere near either band: neither repaints.
        halvo_test::RepaintCounter above (*scene.above), below (*scene.below);
        scene.visualizer->setMixCurve (flatCurve (0.02));
        EXPECT_EQ (above.count(), 0) << above.areas().getBounds().toString();
        EXPECT_EQ (below.count(), 0) << below.areas().getBounds().toString();
    }

    // Along the top edge: the band above repaints its rows next to the visualizer, not all of it.
    scene.visualizer->setMixCurve (flatCurve (1.0));
    scene.paintVisualizer();
    halvo_test::RepaintCounter above (*scene.above), below (*scene.below);
    scene.visualizer->setMixCurve (flatCurve (0.99));
    ASSERT_GT (above.count(), 0);
    const auto area = above.areas().getBounds();
    EXPECT_EQ (area.getBottom(), scene.above->getHeight()) << area.toString();
    EXPECT_LT (area.getHeight(), scene.above->getHeight() / 2) << area.toString();
    EXPECT_EQ (below.count(), 0) << below.areas().getBounds().toString();
}

TEST (GlowSpillOverlay, DrawsTheGlowAsTheGraphicsStretchWouldAndKeepsUpWithEveryChange)
{
    // A band draws the glow from a picture of its own pixels, made once for each render of the
    // visualizer's layers. It must look as the graphics' own stretch draws it (byte for byte, but
    // for the last column, which the renderer's clip dims by a level), whether the stretch is
    // exactly two (an even plot height) or not, and after each change as a band that never
    // painted before.
    for (const int height : { 100, 101 })
    {
        SCOPED_TRACE (height);
        GlowScene scene (true, 1.0f);
        scene.visualizer->setBounds (50, 150, 200, height);
        const auto expectLikeAFreshBand = [&scene] (const char* step)
        {
            SCOPED_TRACE (step);
            for (auto* band : { scene.above.get(), scene.below.get() })
            {
                GlowSpillOverlay fresh (scene.visualizer.get(), band == scene.above.get() ? GlowSpillOverlay::above : GlowSpillOverlay::below);
                scene.window.addAndMakeVisible (fresh);
                fresh.setPlainStretching (true);
                const auto plain = halvo_test::renderComponent (fresh);
                const auto drawn = halvo_test::renderComponent (*band);
                const auto allButLast = plain.getBounds().withTrimmedRight (1);
                EXPECT_EQ (test_support::differenceOf (drawn.getClippedImage (allButLast), plain.getClippedImage (allButLast)).largest, 0)
                    << band->getBounds().toString();
                EXPECT_LE (test_support::differenceOf (drawn, plain).largest, 1);
                EXPECT_GT (halvo_test::countOpaquePixels (plain, plain.getBounds(), 8), 0);
            }
        };
        scene.visualizer->setMixCurve (flatCurve (1.0));
        scene.visualizer->setLaneCurve (flatCurve (-1.0));
        scene.paintVisualizer();
        expectLikeAFreshBand ("both curves at an edge");
        halvo_test::renderComponent (*scene.above); // painted twice without a render between

        scene.visualizer->setMixCurve (flatCurve (0.97));
        scene.paintVisualizer();
        expectLikeAFreshBand ("the mix moved");

        auto style = scene.visualizer->getStyle();
        style.curveColour = juce::Colours::magenta;
        style.laneCurveColour = juce::Colours::orange;
        scene.visualizer->setStyle (style);
        expectLikeAFreshBand ("new colours, before the visualizer paints");
        scene.paintVisualizer();
        expectLikeAFreshBand ("new colours");
    }
}
