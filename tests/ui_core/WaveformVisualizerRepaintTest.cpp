/*
 * Checks how much a waveform visualizer repaints when its input level, curves, grid or display
 * scale change, and that partial repaints still give the right picture. Each test starts from a
 * 400 x 100 visualizer with a rising curve and the level highlight on. One helper sets a level
 * under a fresh repaint counter and returns the requested areas; another paints those over an
 * earlier snapshot. The layer render count shows whether layers already rendered were used again.
 */
#include "VisualizerTestSupport.h"

#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace visualizer_test;
using ui_core::WaveformVisualizer;

constexpr int width = 400;
constexpr int height = 100;

ui_core::WaveformVisualizerStyle bandStyle (bool glow)
{
    auto style = probeStyle();
    style.levelEdgeColour = juce::Colour (0xFFFF0000);
    style.levelFillColour = juce::Colour (0xFF0000FF);
    style.glowEnabled = glow ? 1 : 0;
    style.glowIntensity = 1.0f;
    style.showInnerFade = 1;
    return style;
}

std::unique_ptr<WaveformVisualizer> bandVisualizer (bool glow)
{
    auto visualizer = std::make_unique<WaveformVisualizer>();
    visualizer->setStyle (bandStyle (glow));
    visualizer->setBounds (0, 0, width, height);
    visualizer->setMixCurve (sampledCurve ([] (double x) { return 0.8 * x; }));
    visualizer->setLevelHighlightEnabled (true);
    return visualizer;
}

// The areas a level change asks to have repainted.
juce::RectangleList<int> repaintsOfLevel (WaveformVisualizer& visualizer, double level)
{
    // A counter per call, so the areas returned belong to this one level change.
    halvo_test::RepaintCounter repaints (visualizer);
    visualizer.setInputLevel (level);
    return repaints.areas();
}

// Paints only `areas` over `image`, as a window does for the repaint requests it collected.
void paintAreas (WaveformVisualizer& visualizer, juce::Image& image, const juce::RectangleList<int>& areas)
{
    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    visualizer.paintEntireComponent (g, true);
}

using halvo_test::largestChannelDifference;

TEST (WaveformVisualizerRepaint, ALevelChangeRepaintsOnlyTheColumnsItMoves)
{
    struct Case
    {
        const char* name;
        double from, to;
        int areas;           // repaint requests
        int widestColumns;   // the widest of them at most
    };
    // 400 px plot: the band spans 1.1 x level of the width; its edge strips 0.1 x level.
    const Case cases[] = {
        { "less than a quarter pixel", 0.5, 0.5002, 0, 0 },
        { "too low to draw either way", 0.005, 0.009, 0, 0 },
        { "the edges move", 0.5, 0.55, 2, 36 },
        { "a band that goes changes all of itself", 0.5, 0.0, 1, 224 },
        { "a band that comes", 0.0, 0.3, 1, 136 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto visualizer = bandVisualizer (false);
        visualizer->setInputLevel (c.from);
        // Read once the first level is in place. When a change is too small to draw, the shown
        // level has to stay here while the fed level moves on, or it would no longer describe the
        // picture.
        const double shownBefore = visualizer->getShownInputLevel();
        const auto areas = repaintsOfLevel (*visualizer, c.to);
        EXPECT_EQ (areas.getNumRectangles(), c.areas);
        for (const auto& area : areas)
        {
            EXPECT_LE (area.getWidth(), c.widestColumns);
            EXPECT_LT (area.getHeight(), height * 2 / 3) << "only the rows the curve crosses there";
        }
        EXPECT_DOUBLE_EQ (visualizer->getInputLevel(), c.to) << "the fed level is kept";
        if (c.areas == 0)
            EXPECT_DOUBLE_EQ (visualizer->getShownInputLevel(), shownBefore) << "the band stays where it is drawn";
    }
}

TEST (WaveformVisualizerRepaint, RepaintingOnlyTheMovedColumnsGivesTheFullPicture)
{
    for (const bool glow : { false, true })
    {
        SCOPED_TRACE (glow ? "glow" : "plain");
        auto visualizer = bandVisualizer (glow);
        visualizer->setInputLevel (0.3);
        auto image = visualizer->createComponentSnapshot (visualizer->getLocalBounds());
        const int renders = visualizer->getLayerRenderCount();

        // Up, slightly down, gone and back again. The image is carried from step to step, so a
        // column missed once can still show up in the later comparisons.
        for (const double level : { 0.6, 0.58, 0.0, 0.45 })
        {
            const auto areas = repaintsOfLevel (*visualizer, level);
            paintAreas (*visualizer, image, areas);
            const auto full = visualizer->createComponentSnapshot (visualizer->getLocalBounds());
            EXPECT_LE (largestChannelDifference (image, full), 2) << level;
        }
        EXPECT_EQ (visualizer->getLayerRenderCount(), renders) << "a level change renders no layer again";
    }
}

TEST (WaveformVisualizerRepaint, ACurveThatWouldLookTheSameRepaintsNothing)
{
    auto visualizer = bandVisualizer (false);
    int changes = 0;
    // Set after the setup calls, so it counts from here; it runs on through both blocks, hence 2
    // and then 3.
    visualizer->onContentChanged = [&changes] { ++changes; };
    const auto shown = [] (double offset) { return sampledCurve ([offset] (double x) { return 0.8 * x + offset; }); };

    {
        halvo_test::RepaintCounter repaints (*visualizer);
        visualizer->setMixCurve (shown (0.0001)); // 0.005 px on a 100 px plot
        // An empty lane curve is reported each time, even when the one before was empty too.
        visualizer->setLaneCurve ({});
        visualizer->setLaneCurve ({});
        EXPECT_EQ (repaints.count(), 2) << "only the two empty lane curves are reported";
        EXPECT_EQ (changes, 2);
    }
    {
        halvo_test::RepaintCounter repaints (*visualizer);
        visualizer->setMixCurve (shown (0.02)); // a pixel
        EXPECT_EQ (repaints.count(), 1);
        EXPECT_EQ (changes, 3);
    }
}

TEST (WaveformVisualizerRepaint, LayersAreRenderedOncePerChangeAtTheDisplayScale)
{
    auto visualizer = bandVisualizer (false);
    const auto snapshot = [&visualizer] (float scale) {
        return visualizer->createComponentSnapshot (visualizer->getLocalBounds(), true, scale);
    };
    // The first snapshot renders the layers, so the count is taken after it; the checks below look
    // at increases over it.
    snapshot (1.0f);
    const int renders = visualizer->getLayerRenderCount();
    snapshot (1.0f);
    visualizer->setInputLevel (0.7);
    visualizer->showPaintCursor (0.5, 0.5);
    snapshot (1.0f);
    EXPECT_EQ (visualizer->getLayerRenderCount(), renders) << "level and cursor are drawn over the layers";

    const auto sharp = snapshot (2.0f);
    EXPECT_EQ (visualizer->getLayerRenderCount(), renders + 1) << "a new display scale";
    EXPECT_EQ (sharp.getWidth(), 2 * width);
    snapshot (2.0f);
    EXPECT_EQ (visualizer->getLayerRenderCount(), renders + 1);

    // The scale stays at 2, so this second extra render comes from the grid alone.
    visualizer->setGridStep (0.25);
    snapshot (2.0f);
    EXPECT_EQ (visualizer->getLayerRenderCount(), renders + 2) << "the grid changed";
}

} // namespace
