#include "VisualizerTestSupport.h"

#include "support/EditorGlowStyle.h"
#include "support/ImageDifference.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace waveform_visualizer_reference_test_cases {

namespace
{
using namespace visualizer_test;
using ui_core::WaveformVisualizer;

constexpr int width = 320;
constexpr int height = 220;

// The look of the editor's display: a strong glow with a thin bright halo under wide faint ones,
// a white core, the level band, rounded corners, both fades and the value grid.
ui_core::WaveformVisualizerStyle editorLikeStyle()
{
    auto style = test_support::withEditorGlow ({});
    style.backgroundColour = juce::Colour (0xFF14161C);
    style.curveColour = juce::Colour (0xFF3FC6A8);
    style.curveThickness = 2.0f;
    style.glowEnabled = 1;
    style.levelEdgeColour = juce::Colour (0xFFFFB040);
    style.levelFillColour = juce::Colour (0xFFE0E0F0);
    style.showGrid = 0;
    style.showValueGrid = 1;
    style.cornerRadius = 6.0f;
    style.paddingLeft = style.paddingRight = 6.0f;
    style.showOuterFade = 1;
    style.outerFadeColour = juce::Colour (0xFF0A0B0E);
    style.showInnerFade = 1;
    style.innerFadeWidth = 6.0f;
    return style;
}

// The mix at step `frame` of a modulation: a breathing smooth curve, or a jagged one (a ripple
// that turns every few samples, with spikes) whose depth moves.
std::vector<juce::Point<double>> mixAt (bool jagged, int frame)
{
    const double motion = std::sin (0.7 * frame);
    std::uint32_t seed = 99u;
    double ripple = 0.0;
    return sampledCurve ([&] (double x)
    {
        if (! jagged)
            return std::tanh ((3.0 + 0.4 * motion) * x + 0.1 * motion);
        seed = seed * 1664525u + 1013904223u;
        const double random = (double) (seed >> 8) / (double) (1u << 24) - 0.5;
        if (((seed >> 3) & 7) == 0)
            ripple = 0.1 * random;
        const double spike = (seed >> 4) % 97 == 0 ? 0.6 * random : 0.0;
        return (1.0 + 0.2 * motion) * (0.2 * x + ripple + spike);
    });
}

struct Twins
{
    Twins (bool strokesOneByOne, bool bakeWhole)
    {
        for (auto* visualizer : { &fast, &reference })
        {
            visualizer->setStyle (editorLikeStyle());
            visualizer->setBounds (0, 0, width, height);
            visualizer->setLevelHighlightEnabled (true);
            visualizer->setInputLevel (0.55);
        }
        reference.setReferenceRendering (strokesOneByOne, bakeWhole);
    }

    void show (const std::vector<juce::Point<double>>& mix)
    {
        fast.setMixCurve (mix);
        reference.setMixCurve (mix);
    }

    // Paints both at the display scale; a paint renders the layers again when the curve changed.
    std::pair<juce::Image, juce::Image> paint (float scale = 1.0f)
    {
        return { snapshotOf (fast, scale), snapshotOf (reference, scale) };
    }

    static juce::Image snapshotOf (WaveformVisualizer& visualizer, float scale)
    {
        return visualizer.createComponentSnapshot (visualizer.getLocalBounds(), true, scale);
    }

    WaveformVisualizer fast, reference;
};

TEST (WaveformVisualizerReference, TheHaloBloomOfAMovingMixLooksAsItsStrokesDrawnOneByOne)
{
    // Both glows follow the same curves, so their trails stay alike. The halo's bloom stands for
    // its translucent strokes: it differs from them by a soft fraction of the halo at the curve's
    // ends and sharp turns (a jagged curve's many turns the most), and little elsewhere.
    struct Case { bool jagged; int largest; double mean; };
    for (const auto& c : { Case { false, 56, 0.35 }, Case { true, 80, 0.55 } })
    {
        SCOPED_TRACE (c.jagged ? "jagged" : "smooth");
        Twins twins (true, true);
        for (int frame = 0; frame < 12; ++frame)
        {
            twins.show (mixAt (c.jagged, frame));
            const auto [fast, reference] = twins.paint();
            const auto difference = test_support::differenceOf (fast, reference);
            EXPECT_LE (difference.largest, c.largest) << frame;
            EXPECT_LT (difference.meanOverAll, c.mean) << frame;
        }
    }
}

TEST (WaveformVisualizerReference, BakingOnlyWhatChangedGivesTheWholePicture)
{
    // The curve moves a little, then far away and back, with and without the glow, while the band
    // moves: each picture equals the one baked whole from the same layers, at a display scale of
    // one, at a whole-number one (the opaque inside kept apart in display pixels) and at another.
    struct Case { bool glow; float scale; };
    for (const auto [glow, scale] : { Case { true, 1.0f }, Case { false, 1.0f }, Case { true, 2.0f }, Case { true, 1.5f } })
    {
        SCOPED_TRACE (juce::String (glow ? "glow" : "plain") + " at scale " + juce::String (scale));
        Twins twins (false, true);
        if (! glow)
        {
            auto style = editorLikeStyle();
            style.glowEnabled = 0;
            twins.fast.setStyle (style);
            twins.reference.setStyle (style);
        }
        const auto flatAt = [] (double level) { return sampledCurve ([level] (double x) { return level + 0.05 * x; }); };
        std::vector<std::vector<juce::Point<double>>> steps;
        for (int frame = 0; frame < 6; ++frame)
            steps.push_back (mixAt (true, frame));
        steps.push_back (flatAt (0.8));
        for (int frame = 0; frame < 40; ++frame)  // the trail where the jagged curve was fades
            steps.push_back (flatAt (frame % 2 == 0 ? -0.7 : -0.69));
        steps.push_back (mixAt (false, 3));
        int index = 0;
        for (const auto& mix : steps)
        {
            twins.show (mix);
            const double level = 0.2 + 0.6 * (index % 5) / 4.0;
            twins.fast.setInputLevel (level);
            twins.reference.setInputLevel (level);
            const auto [fast, reference] = twins.paint (scale);
            EXPECT_LE (test_support::differenceOf (fast, reference).largest, 1) << "step " << index;
            ++index;
        }
    }
}

// Paints only `areas` over `image`, as a window does for the repaint requests it collected (what
// lies behind the view's translucent edges is painted first: here, nothing).
void paintOnly (WaveformVisualizer& visualizer, juce::Image& image, const juce::RectangleList<int>& areas)
{
    for (const auto& area : areas)
        image.clear (area);
    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    visualizer.paintEntireComponent (g, true);
}

TEST (WaveformVisualizerReference, RepaintingWhatACurveChangeAsksForGivesTheWholePicture)
{
    // The mix moves, jumps far away and holds while its glow settles: painting only the areas
    // asked for keeps the picture whole, and a flat curve asks for a band of rows only.
    WaveformVisualizer visualizer;
    visualizer.setStyle (editorLikeStyle());
    visualizer.setBounds (0, 0, width, height);
    visualizer.setLevelHighlightEnabled (true);
    visualizer.setInputLevel (0.55);
    visualizer.setSettleIntervalMs (1);
    visualizer.setMixCurve (mixAt (true, 0));
    auto image = visualizer.createComponentSnapshot (visualizer.getLocalBounds());

    const auto flat = sampledCurve ([] (double x) { return -0.6 + 0.02 * x; });
    std::vector<std::vector<juce::Point<double>>> steps;
    for (int frame = 1; frame < 6; ++frame)
        steps.push_back (mixAt (true, frame));
    steps.push_back (flat);
    steps.push_back ({});
    steps.push_back (flat);
    int index = 0;
    for (const auto& mix : steps)
    {
        for (int settle = 0; settle < 12; ++settle)
        {
            juce::RectangleList<int> areas;
            {
                halvo_test::RepaintCounter repaints (visualizer);
                if (settle == 0)
                    visualizer.setMixCurve (mix);
                else  // the glow's next settle step
                    for (int wait = 0; wait < 50 && ! visualizer.isLayerRenderPending(); ++wait)
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
                areas = repaints.areas();
            }
            paintOnly (visualizer, image, areas);
            const auto whole = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
            ASSERT_LE (test_support::differenceOf (image, whole).largest, 1) << "step " << index << ", settle step " << settle;
            if (index == (int) steps.size() - 1 && settle == 11)
                EXPECT_LT (areas.getBounds().getHeight(), height / 2) << "a flat curve and its settled glow";
        }
        ++index;
    }
}

TEST (WaveformVisualizerReference, ACurveMovingAwayFromTheSidesRepaintsThemOnlyNearItsEnds)
{
    // A bump rises in the middle while the curve's ends stay put: beside the opaque inside only
    // the rows around the ends are asked for, and painting what is asked for keeps the picture
    // whole.
    WaveformVisualizer visualizer;
    visualizer.setStyle (editorLikeStyle());
    visualizer.setBounds (0, 0, width, height);
    const auto bump = [] (double size) {
        return sampledCurve ([size] (double x) { return -0.5 + size * std::exp (-25.0 * x * x); });
    };
    visualizer.setMixCurve (bump (0.0));
    auto image = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
    const auto inside = visualizer.getOpaqueArea();
    ASSERT_FALSE (inside.isEmpty());
    const juce::Rectangle<int> sidesAbove[] = { { 0, 0, inside.getX(), height / 3 },
                                                { inside.getRight(), 0, width - inside.getRight(), height / 3 } };
    for (int frame = 1; frame < 8; ++frame)
    {
        juce::RectangleList<int> areas;
        {
            halvo_test::RepaintCounter repaints (visualizer);
            visualizer.setMixCurve (bump (0.2 * frame));
            areas = repaints.areas();
        }
        for (const auto& side : sidesAbove)
            EXPECT_FALSE (areas.intersects (side)) << "frame " << frame;
        paintOnly (visualizer, image, areas);
        const auto whole = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
        ASSERT_LE (test_support::differenceOf (image, whole).largest, 1) << "frame " << frame;
    }
}

TEST (WaveformVisualizerReference, SamplesThatAreNotNumbersAreDrawnWithoutHarmAndStillRepaint)
{
    WaveformVisualizer visualizer;
    visualizer.setStyle (editorLikeStyle());
    visualizer.setBounds (0, 0, width, height);
    visualizer.setMixCurve (mixAt (false, 0));
    visualizer.createComponentSnapshot (visualizer.getLocalBounds());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const auto& broken : { sampledCurve ([nan] (double) { return nan; }),
                                sampledCurve ([nan, infinity] (double x) { return x < 0.0 ? nan : (x < 0.5 ? infinity : x); }) })
    {
        juce::RectangleList<int> areas;
        {
            halvo_test::RepaintCounter repaints (visualizer);
            visualizer.setMixCurve (broken);
            areas = repaints.areas();
        }
        EXPECT_FALSE (areas.isEmpty()) << "where the curve was is drawn again";
        for (int frame = 0; frame < 3; ++frame)
            visualizer.createComponentSnapshot (visualizer.getLocalBounds());
        visualizer.setMixCurve (mixAt (false, 1));
        EXPECT_TRUE (visualizer.createComponentSnapshot (visualizer.getLocalBounds()).isValid());
    }
}

} // namespace
} // namespace waveform_visualizer_reference_test_cases
