/*
 * Tests how little of the waveform view is repainted or rendered again after a change, and that
 * this saving does not show in the picture. bandVisualizer makes the subject, a 400 x 100 view
 * with a sloping mix curve and the level highlight on. The tests then collect the repaint requests
 * of a change, read the view's count of layer renders, or compare pictures painted along two
 * routes. A RepaintCounter has to exist before the change under test, and a view is painted once
 * first where its layers must already be rendered.
 */
#include "VisualizerTestSupport.h"

#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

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

// The slope matters: on a climbing curve a group of columns crosses only some of the rows, so a
// test can tell a tight repaint area from a full-height one. The highlight is on, but the caller
// still has to feed a level.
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
    // The counter must be in place before setInputLevel, since the requests come during that call.
    // The list is returned by value, so it outlives the counter.
    halvo_test::RepaintCounter repaints (visualizer);
    visualizer.setInputLevel (level);
    return repaints.areas();
}

// Paints only `areas` over `image`, as a window does for the repaint requests it collected.
void paintAreas (WaveformVisualizer& visualizer, juce::Image& image, const juce::RectangleList<int>& areas)
{
    juce::Graphics g (image);
    // The clip leaves every pixel outside the areas as it was. If a change asks for too little,
    // the old pixels stay in the image and differ from a full snapshot.
    g.reduceClipRegion (areas);
    visualizer.paintEntireComponent (g, true);
}

using halvo_test::largestChannelDifference;

// Each case feeds one level and then looks at what the next one asks for. From 0.5 to 0.55 the
// band grows from 1.1 x 0.5 x 400 = 220 columns to 242, so 11 on each side: two areas, with room
// for the edge strips in the limit of 36. From 0.5 to 0 all 220 columns change at once, hence one
// area of up to 224. From 0.5 to 0.5002 the width changes by less than 0.09 px, and nothing is
// asked for.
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
        const double shownBefore = visualizer->getShownInputLevel();
        const auto areas = repaintsOfLevel (*visualizer, c.to);
        EXPECT_EQ (areas.getNumRectangles(), c.areas);
        for (const auto& area : areas)
        {
            EXPECT_LE (area.getWidth(), c.widestColumns);
            // Worked for the widest case: 110 columns from the centre is 0.55 in x, where the
            // curve stands at 0.44, or 22 rows from the middle. Both halves take about 44 rows
            // plus the stroke, below the limit of 66.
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
        // One image is carried through all the levels, so a pixel missed at one step can still be
        // caught at a later one. This paint also renders the layers, which makes the count read
        // next a steady baseline.
        auto image = visualizer->createComponentSnapshot (visualizer->getLocalBounds());
        const int renders = visualizer->getLayerRenderCount();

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
    visualizer->onContentChanged = [&changes] { ++changes; };
    // Adds a constant to the curve the view already shows, so the offset is the whole difference.
    // Two units of value span 100 rows, which makes 0.02 one row.
    const auto shown = [] (double offset) { return sampledCurve ([offset] (double x) { return 0.8 * x + offset; }); };
    // Painted once so that no render is waiting from the set-up, which would make the pending
    // check below fail.
    visualizer->createComponentSnapshot (visualizer->getLocalBounds());

    {
        halvo_test::RepaintCounter repaints (*visualizer);
        visualizer->setMixCurve (shown (0.0001)); // 0.005 px on a 100 px plot
        // No lane curve in place of none: the display passes it on every refresh while no lane is
        // selected.
        visualizer->setLaneCurve ({});
        visualizer->setLaneCurve ({});
        EXPECT_EQ (repaints.count(), 0);
        EXPECT_EQ (changes, 0);
        EXPECT_FALSE (visualizer->isLayerRenderPending());
    }
    {
        halvo_test::RepaintCounter repaints (*visualizer);
        visualizer->setMixCurve (shown (0.02)); // a pixel
        EXPECT_GT (repaints.count(), 0);
        EXPECT_EQ (changes, 1);
    }
    {
        halvo_test::RepaintCounter repaints (*visualizer);
        visualizer->setLaneCurve (shown (0.5));
        visualizer->setLaneCurve ({});
        EXPECT_EQ (repaints.count(), 2) << "a lane curve that comes and goes is shown";
        EXPECT_EQ (changes, 3);
    }
}

TEST (WaveformVisualizerRepaint, LayersAreRenderedOncePerChangeAtTheDisplayScale)
{
    auto visualizer = bandVisualizer (false);
    const auto snapshot = [&visualizer] (float scale) {
        return visualizer->createComponentSnapshot (visualizer->getLocalBounds(), true, scale);
    };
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

    visualizer->setGridStep (0.25);
    snapshot (2.0f);
    EXPECT_EQ (visualizer->getLayerRenderCount(), renders + 2) << "the grid changed";
}

// A parent that notes whether its own paint reached a given area, as a window would paint it.
struct ClipWatchingParent : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::magenta);
        // JUCE takes what opaque children cover out of the clip before their parent paints, so the
        // clip tells whether anything behind the view is drawn. The flag stays set once raised, so
        // a check for false has to come before a paint that is expected to reach the area.
        reached = reached || g.clipRegionIntersects (watched);
    }
    juce::Rectangle<int> watched;
    bool reached = false;
};

TEST (WaveformVisualizerRepaint, NothingBehindTheInsideOfTheViewIsPainted)
{
    ClipWatchingParent parent;
    parent.setBounds (0, 0, width + 20, height + 20);
    auto visualizer = bandVisualizer (true);
    visualizer->setTopLeftPosition (10, 10);
    parent.addAndMakeVisible (*visualizer);
    parent.watched = visualizer->getBounds().reduced (20);

    const auto image = parent.createComponentSnapshot (parent.getLocalBounds());
    EXPECT_FALSE (parent.reached) << "the view covers its inside";
    EXPECT_NE (image.getPixelAt (width / 2, height / 2), juce::Colour (juce::Colours::magenta));
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (juce::Colours::magenta)) << "around the view the parent paints";

    // A background that lets the parent show through covers nothing.
    auto style = bandStyle (true);
    style.backgroundColour = style.backgroundColour.withAlpha (0.5f);
    visualizer->setStyle (style);
    parent.createComponentSnapshot (parent.getLocalBounds());
    EXPECT_TRUE (parent.reached);
    parent.removeChildComponent (visualizer.get());
}

// The picture with an opaque background (whose inside is kept in an opaque copy) against the same
// picture over a background one step short of opaque, drawn entirely from the translucent layers.
TEST (WaveformVisualizerRepaint, TheOpaqueInsideShowsThePictureAtEveryScale)
{
    // The alpha picks the drawing route while the colours stay almost equal. At 0xFE, 1/255 of the
    // magenta parent shows through, which moves a channel by at most 1 and so fits in the
    // tolerance of 2 used below.
    const auto makeStyle = [] (bool glow, juce::uint8 alpha) {
        auto style = bandStyle (glow);
        style.backgroundColour = juce::Colour (0xFF203048).withAlpha (alpha);
        style.laneCurveColour = juce::Colour (0xFFFFC000);
        style.cornerRadius = 9.0f;
        return style;
    };
    const auto lane = sampledCurve ([] (double x) { return -0.5 * x; });
    const auto bent = sampledCurve ([] (double x) { return std::tanh (3.0 * x); });
    for (const bool glow : { false, true })
    {
        for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (glow ? "glow" : "plain") + " at " + juce::String (scale));
            ClipWatchingParent opaqueParent, translucentParent; // opaque: the picture is compared as shown
            auto opaque = bandVisualizer (glow);
            auto translucent = bandVisualizer (glow);
            opaque->setStyle (makeStyle (glow, 0xFF));
            translucent->setStyle (makeStyle (glow, 0xFE));
            for (auto [parent, visualizer] : { std::pair { &opaqueParent, opaque.get() }, std::pair { &translucentParent, translucent.get() } })
            {
                // The odd offset puts the view between device pixels at fractional scales: at 1.25
                // its left edge falls at 3.75 and its top at 6.25. An opaque inside rounded to the
                // wrong pixels would show there as a seam.
                parent->setBounds (0, 0, width + 7, height + 9);
                visualizer->setTopLeftPosition (3, 5);
                parent->addAndMakeVisible (*visualizer);
                visualizer->setLaneCurve (lane);
                visualizer->setInputLevel (0.4);
            }
            const auto compare = [&] (const char* when) {
                const auto a = opaqueParent.createComponentSnapshot (opaqueParent.getLocalBounds(), true, scale);
                const auto b = translucentParent.createComponentSnapshot (translucentParent.getLocalBounds(), true, scale);
                EXPECT_LE (largestChannelDifference (a, b), 2) << when;
            };
            compare ("first paint");
            // Both views have been painted by now, so the opaque copy holds the old curve. The
            // next comparison passes only if the copy follows the new curve and level.
            for (auto* visualizer : { opaque.get(), translucent.get() })
            {
                visualizer->setMixCurve (bent);
                visualizer->setInputLevel (0.9);
            }
            compare ("after the curve and the level changed");
            opaqueParent.removeChildComponent (opaque.get());
            translucentParent.removeChildComponent (translucent.get());
        }
    }
}

} // namespace
