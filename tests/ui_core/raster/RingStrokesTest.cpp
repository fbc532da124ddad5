#include "support/DisplayCurvePath.h"
#include "support/EditorGlowStyle.h"
#include "support/ImageDifference.h"
#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/raster/PathSimplifier.h"
#include "ui_core/raster/RingStrokes.h"
#include "ui_core/visualizer/WaveformVisualizerStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace ring_strokes_test_cases {

namespace
{
using ui_core::StrokeRing;

double smooth (double x) { return std::tanh (3.0 * x); }

// A ripple of a few pixels turning every few samples, with narrow spikes, as a hundred lanes in
// series give.
double jagged (double x)
{
    const int i = (int) std::lround ((x + 1.0) * 511.5);
    std::uint32_t seed = 12345u;
    double ripple = 0.0, spike = 0.0;
    for (int k = 0; k <= i; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        const double random = (double) (seed >> 8) / (double) (1u << 24) - 0.5;
        if (k % 6 == 0)
            ripple = 0.1 * random;
        spike = (seed >> 4) % 97 == 0 ? 0.6 * random : 0.0;
    }
    return 0.2 * x + ripple + spike;
}

// A hard step with a flat top: sharp corners and long straight runs.
double step (double x) { return x < -0.2 ? -0.6 : (x < 0.3 ? 0.7 : 0.1); }

// The halo as it was drawn before: one stroke per ring, the wide ones (6 pixels or more) along a
// copy of the path simplified to 0.3 pixels with bevelled joints, the others with curved joints.
void strokeEachRing (juce::Image& image, float scale, const juce::Path& path, juce::Colour colour,
                     const std::vector<StrokeRing>& rings)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    auto coarse = path;
    ui_core::PathSimplifier simplifier;
    simplifier.simplify (coarse, 0.3f);
    for (const auto& ring : rings)
    {
        g.setColour (colour.withAlpha (ring.alpha));
        const bool wide = ring.width >= 6.0f;
        g.strokePath (wide ? coarse : path,
                      juce::PathStrokeType (ring.width, wide ? juce::PathStrokeType::beveled : juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    }
}

// The theme's halo: a thin bright stroke under ever wider, fainter ones.
std::vector<StrokeRing> themeHalo()
{
    return ui_core::haloRings ({ juce::Colours::white, juce::Colours::white, 2.0f, 1.0f },
                               test_support::withEditorGlow ({}));
}

TEST (RingStrokes, TheHaloInOnePassLooksLikeItsStrokesDrawnOneByOne)
{
    struct Case
    {
        const char* name;
        double (*curve) (double);
        juce::Image::PixelFormat format;
        float scale;
        juce::Colour colour;
        int largest;  // levels, at the halo's edge pixels
        double mean;
    };
    // The rasteriser adds the partial coverages of an outline's overlapping parts, so around the
    // many short turns of a jagged curve it draws a few edge pixels a little stronger.
    const Case cases[] = {
        { "smooth, coverage", smooth, juce::Image::SingleChannel, 1.0f, juce::Colours::white, 12, 1.5 },
        { "jagged, coverage", jagged, juce::Image::SingleChannel, 1.0f, juce::Colours::white, 32, 4.5 },
        { "step, coverage, scale 2", step, juce::Image::SingleChannel, 2.0f, juce::Colours::white, 20, 1.5 },
        { "jagged, colour over a backdrop", jagged, juce::Image::ARGB, 1.0f, juce::Colour (0xFF30C0A0), 24, 0.5 },
        { "smooth, colour, scale 1.5", smooth, juce::Image::ARGB, 1.5f, juce::Colour (0xFFE04080), 12, 0.5 },
    };
    const auto rings = themeHalo();
    ASSERT_EQ (rings.size(), 7u);
    const juce::Rectangle<float> plot (10.0f, 8.0f, 280.0f, 200.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = test_support::displayCurvePath (c.curve, plot);
        const int width = (int) std::ceil (300 * c.scale), height = (int) std::ceil (216 * c.scale);
        juce::Image reference (c.format, width, height, true, juce::SoftwareImageType());
        if (c.format == juce::Image::ARGB)
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colour (0xFF202840));
            g.setColour (juce::Colour (0x80FFFFFF));
            g.fillRect (0, height / 2, width, 3);
        }
        auto drawn = reference.createCopy();
        strokeEachRing (reference, c.scale, path, c.colour, rings);
        ui_core::RingStrokePainter painter;
        painter.paint (drawn, juce::AffineTransform::scale (c.scale), path, c.colour, rings);

        const auto difference = test_support::differenceOf (drawn, reference);
        EXPECT_LE (difference.largest, c.largest);
        EXPECT_LT (difference.meanOverDrawn, c.mean);
        EXPECT_NEAR (difference.totalRatio, 1.0, 0.04) << "as bright overall";
    }
}

TEST (RingStrokes, ASingleStrokeMatchesTheRasterisersAtEveryWidthAndMarksTheRowsItDraws)
{
    const juce::Rectangle<float> plot (4.0f, 4.0f, 140.0f, 100.0f);
    for (const float width : { 0.9f, 1.9f, 3.0f, 8.0f })
        for (auto* curve : { smooth, jagged, step })
        {
            SCOPED_TRACE (width);
            const bool turnsOften = curve == jagged;
            const auto path = test_support::displayCurvePath (curve, plot);
            juce::Image reference (juce::Image::ARGB, 150, 110, true, juce::SoftwareImageType());
            auto drawn = reference.createCopy();
            {
                juce::Graphics g (reference);
                g.setColour (juce::Colours::orange);
                g.strokePath (path, ui_core::curveStroke (width));
            }
            std::vector<ui_core::RowSpan> touched;
            ui_core::RingStrokePainter painter;
            painter.paint (drawn, {}, path, juce::Colours::orange, { StrokeRing { width, 255 } }, &touched);

            // Only a few edge pixels differ by much; a curve that turns every few pixels differs
            // where the rasteriser adds up the coverage of its outline's overlaps.
            const auto difference = test_support::differenceOf (drawn, reference);
            EXPECT_LE (difference.largest, turnsOften ? 130 : 60);
            EXPECT_LT (difference.meanOverDrawn, turnsOften ? 20.0 : 5.0);
            EXPECT_NEAR (difference.totalRatio, 1.0, turnsOften ? 0.07 : 0.01) << "as strong overall";
            ASSERT_EQ (touched.size(), 110u);
            for (int y = 0; y < 110; ++y)
                for (int x = 0; x < 150; ++x)
                    if (drawn.getPixelAt (x, y).getAlpha() != 0)
                        ASSERT_TRUE (x >= touched[(std::size_t) y].begin && x < touched[(std::size_t) y].end) << x << "," << y;
        }
}

} // namespace
} // namespace ring_strokes_test_cases
