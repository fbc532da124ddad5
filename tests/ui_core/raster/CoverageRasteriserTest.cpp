#include "support/DisplayCurvePath.h"
#include "ui_core/raster/CoverageRasteriser.h"
#include "ui_core/visualizer/CurveGlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace coverage_rasteriser_test_cases {

namespace
{
using ui_core::RowSpan;

// A one-byte image, empty or with a pattern already in it (what the fill is blended onto).
juce::Image maskImage (int width, int height, bool patterned)
{
    juce::Image image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    if (patterned)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data.getLinePointer (y)[x] = (std::uint8_t) ((x * 37 + y * 11) % 7 == 0 ? (x * 13 + y * 5) % 256 : 0);
    }
    return image;
}

struct Drawn
{
    juce::Image byJuce;  // as juce::Graphics draws it
    juce::Image ours;    // as the rasteriser draws it
    juce::Image before;
    std::vector<RowSpan> spans;
};

// `draw` is given a graphics context for JUCE's picture and, for the rasteriser's, the image rows
// and where to put the spans.
Drawn drawBoth (int width, int height, bool patterned, const juce::AffineTransform& transform,
                const std::function<void (juce::Graphics&)>& drawWithJuce,
                const std::function<void (const ui_core::PixelRows&, std::vector<RowSpan>&)>& drawOurs)
{
    Drawn drawn { maskImage (width, height, patterned), maskImage (width, height, patterned),
                  maskImage (width, height, patterned), {} };
    {
        juce::Graphics g (drawn.byJuce);
        g.addTransform (transform);
        g.setColour (juce::Colours::white);
        drawWithJuce (g);
    }
    juce::Image::BitmapData data (drawn.ours, juce::Image::BitmapData::readWrite);
    drawOurs (ui_core::pixelRowsOf (data), drawn.spans);
    return drawn;
}

// The largest difference between the two pictures, and whether every pixel the rasteriser
// changed lies in the spans it reported.
struct Comparison
{
    int largest = 0;
    double mean = 0.0;
    int differing = 0;
    int drawnPixels = 0;
    int outsideSpans = 0;
};

Comparison compare (const Drawn& drawn)
{
    Comparison result;
    const juce::Image::BitmapData a (drawn.byJuce, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (drawn.ours, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData before (drawn.before, juce::Image::BitmapData::readOnly);
    double total = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const int ours = b.getLinePointer (y)[x];
            const int difference = std::abs ((int) a.getLinePointer (y)[x] - ours);
            result.largest = std::max (result.largest, difference);
            result.differing += difference != 0 ? 1 : 0;
            total += difference;
            if (ours == before.getLinePointer (y)[x])
                continue;
            ++result.drawnPixels;
            const auto span = y < (int) drawn.spans.size() ? drawn.spans[(std::size_t) y] : RowSpan {};
            if (x < span.begin || x >= span.end)
                ++result.outsideSpans;
        }
    result.mean = total / ((double) a.width * a.height);
    return result;
}

juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    for (const auto& point : points)
        if (&point == points.begin())
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    return path;
}

juce::Path zigzag (int turns, float left, float top, float pitch, float depth)
{
    juce::Path path;
    path.startNewSubPath (left, top);
    for (int i = 1; i <= turns; ++i)
        path.lineTo (left + pitch * (float) i, top + (i % 2 == 1 ? depth : 0.0f) + 0.37f * (float) (i % 3));
    return path;
}

const juce::AffineTransform identity;

// Strokes steep and flat, exactly along a row or a column (a full row of coverage is clamped),
// turning sharply back on themselves (their outlines overlap: the level passes a full row),
// thinner than a pixel, leaving the image on every side, onto an image already drawn in, at
// display scales 1, 1.5 and 2.
struct StrokeCase
{
    const char* name;
    juce::Path path;
    float width;
    juce::AffineTransform transform;
    bool patterned = false;
};

std::vector<StrokeCase> strokeCases()
{
    const auto scale2 = juce::AffineTransform::scale (2.0f);
    return {
        { "steep", polyline ({ { 10.3f, 2.7f }, { 12.1f, 60.2f } }), 1.0f, identity },
        { "near vertical", polyline ({ { 20.6f, 3.0f }, { 20.61f, 70.0f } }), 1.0f, identity },
        { "vertical on a pixel edge", polyline ({ { 30.0f, 3.0f }, { 30.0f, 70.0f } }), 2.0f, identity },
        { "flat", polyline ({ { 3.2f, 20.4f }, { 90.7f, 22.1f } }), 1.0f, identity },
        { "along a row", polyline ({ { 3.2f, 40.5f }, { 90.7f, 40.5f } }), 1.0f, identity },
        { "shallow slopes", polyline ({ { 2.0f, 10.0f }, { 40.0f, 11.5f }, { 80.0f, 9.0f }, { 95.0f, 30.0f } }), 3.0f, identity },
        { "cusps", zigzag (14, 4.0f, 10.0f, 6.0f, 45.0f), 1.0f, identity },
        { "spikes narrower than the stroke", zigzag (40, 4.0f, 30.0f, 0.4f, 20.0f), 2.0f, identity },
        { "sub-pixel thin", polyline ({ { 5.0f, 5.0f }, { 60.0f, 70.0f }, { 90.0f, 12.0f } }), 0.3f, identity },
        { "thick, crossing itself", polyline ({ { 10.0f, 10.0f }, { 80.0f, 60.0f }, { 80.0f, 10.0f }, { 10.0f, 60.0f }, { 45.0f, 5.0f } }), 7.0f, identity },
        { "leaving every edge", polyline ({ { -20.0f, -5.0f }, { 120.0f, 85.0f }, { 50.0f, -30.0f }, { -10.0f, 70.0f }, { 40.0f, 110.0f } }), 3.0f, identity },
        { "along the left and right edges", polyline ({ { 0.2f, 2.0f }, { 0.4f, 75.0f }, { 99.7f, 75.0f }, { 99.9f, 1.0f } }), 2.0f, identity },
        { "wholly outside", polyline ({ { -30.0f, 5.0f }, { -10.0f, 50.0f } }), 2.0f, identity },
        { "onto a drawn image", zigzag (14, 4.0f, 10.0f, 6.0f, 45.0f), 1.5f, identity, true },
        { "scale 2", zigzag (14, 4.0f, 10.0f, 6.0f, 45.0f), 1.0f, scale2 },
        { "scale 1.5, moved", zigzag (9, 4.0f, 10.0f, 8.0f, 40.0f), 1.0f, juce::AffineTransform::scale (1.5f).translated (3.25f, -2.5f) },
        { "curved", test_support::displayCurvePath (test_support::MixMotion::smooth, 0, { 5.0f, 5.0f, 90.0f, 70.0f }), 1.0f, identity },
        { "curved, scale 2", test_support::displayCurvePath (test_support::MixMotion::jagged, 3, { 5.0f, 5.0f, 90.0f, 70.0f }), 1.0f, scale2 },
        { "far out", polyline ({ { -4.0e5f, 40.0f }, { 50.0f, 30.0f }, { 60.0f, 9.0e5f } }), 2.0f, identity },
    };
}

Comparison strokeBoth (ui_core::CoverageRasteriser& rasteriser, const StrokeCase& c, const juce::PathStrokeType& stroke)
{
    return compare (drawBoth (100, 80, c.patterned, c.transform, [&] (juce::Graphics& g) { g.strokePath (c.path, stroke); },
                              [&] (const ui_core::PixelRows& rows, std::vector<RowSpan>& spans)
                              { rasteriser.stroke (rows, c.path, stroke, c.transform, &spans); }));
}

TEST (CoverageRasteriser, StrokesWithJucesOutlineExactlyAsJuceDoes)
{
    // Strokes other than rounded ones are filled from JUCE's own outline, with the same steps,
    // levels and blends as JUCE's renderer, so the pictures are the same to the last bit: any
    // difference is a fault, none is a rounding that could be allowed for.
    ui_core::CoverageRasteriser rasteriser;
    for (const auto& c : strokeCases())
    {
        SCOPED_TRACE (c.name);
        const auto result = strokeBoth (rasteriser, c, juce::PathStrokeType (c.width, juce::PathStrokeType::mitered,
                                                                             juce::PathStrokeType::square));
        EXPECT_EQ (result.largest, 0);
        EXPECT_EQ (result.outsideSpans, 0) << "of " << result.drawnPixels << " pixels drawn";
        if (std::string (c.name) != "wholly outside")
            EXPECT_GT (result.drawnPixels, 0);
    }
}

TEST (CoverageRasteriser, StrokesRoundedLinesWithinAFewLevelsOfJuce)
{
    // Rounded strokes of straight lines get the rasteriser's own outline: JUCE's sides and joints
    // with coarser arcs and rounder caps. A pixel may then differ by a few levels at a sharp turn or
    // an end, never more: a line moved by a tenth of a pixel, a tenth too wide or missing a segment
    // differs by tens of levels along its length. JUCE bends the caps of a wide stroke coarsely
    // (their curves are flattened to 0.6 pixels), so there the ends differ by more.
    ui_core::CoverageRasteriser rasteriser;
    for (const auto& c : strokeCases())
    {
        SCOPED_TRACE (c.name);
        const auto result = strokeBoth (rasteriser, c, ui_core::curveStroke (c.width));
        EXPECT_LE (result.largest, c.width * c.transform.mat00 <= 3.0f ? 4 : 24);
        EXPECT_LE (result.differing, std::max (8, result.drawnPixels / 5)) << "of " << result.drawnPixels << " pixels drawn";
        EXPECT_EQ (result.outsideSpans, 0) << "of " << result.drawnPixels << " pixels drawn";
        if (std::string (c.name) != "wholly outside")
            EXPECT_GT (result.drawnPixels, 0);
    }
}

TEST (CoverageRasteriser, StrokesWithTheDifferencesThatMarkAWrongLine)
{
    // What the bounds above would catch: the same cusps 1 pixel wide drawn by JUCE a little moved,
    // a little wider or without one of its lines differ from the rasteriser's stroke by far more.
    ui_core::CoverageRasteriser rasteriser;
    const auto path = zigzag (14, 4.0f, 10.0f, 6.0f, 45.0f);
    auto shortened = zigzag (13, 4.0f, 10.0f, 6.0f, 45.0f);
    const std::pair<const char*, std::function<void (juce::Graphics&)>> wrongs[] = {
        { "moved by a tenth", [&] (juce::Graphics& g) { g.strokePath (path, ui_core::curveStroke (1.0f), juce::AffineTransform::translation (0.1f, 0.0f)); } },
        { "a tenth wider", [&] (juce::Graphics& g) { g.strokePath (path, ui_core::curveStroke (1.1f)); } },
        { "a line missing", [&] (juce::Graphics& g) { g.strokePath (shortened, ui_core::curveStroke (1.0f)); } },
    };
    for (const auto& [name, drawWrong] : wrongs)
    {
        SCOPED_TRACE (name);
        const auto result = compare (drawBoth (100, 80, false, identity, drawWrong,
                                               [&] (const ui_core::PixelRows& rows, std::vector<RowSpan>& spans)
                                               { rasteriser.stroke (rows, path, ui_core::curveStroke (1.0f), identity, &spans); }));
        EXPECT_GT (result.largest, 4);
    }
}

TEST (CoverageRasteriser, FillsByEitherWindingRuleAsJuceDoes)
{
    // Shapes that overlap themselves, in the same and in opposite directions: by the non-zero
    // rule a region wound twice or backwards is filled, by the even-odd rule not.
    juce::Path star;
    star.addStar ({ 50.0f, 40.0f }, 7, 12.3f, 37.7f, 0.2f);
    juce::Path rings;
    rings.addEllipse (10.5f, 8.25f, 60.0f, 55.0f);
    rings.addEllipse (30.0f, 20.0f, 60.0f, 50.0f);
    rings.addRectangle (20.0f, 30.0f, 70.0f, 12.6f);
    juce::Path backwards;
    backwards.addRectangle (5.3f, 5.7f, 70.0f, 40.0f);
    backwards.startNewSubPath (20.4f, 70.2f);
    backwards.lineTo (95.1f, 60.9f);
    backwards.lineTo (40.2f, 2.3f);
    backwards.closeSubPath();
    // Thin slanted teeth, some overlapping, given in scattered order: each row's steps come far
    // from the order of their positions, as no outline made along a line gives them.
    juce::Path teeth;
    for (int i = 0; i < 60; ++i)
    {
        const float x = 2.0f + 1.55f * (float) ((i * 37) % 60);
        teeth.addQuadrilateral (x, 3.0f, x + 0.9f + 0.05f * (float) (i % 7), 3.0f, x + 4.3f, 76.0f, x + 3.7f, 76.0f);
    }
    ui_core::CoverageRasteriser rasteriser;
    const std::pair<const char*, const juce::Path*> shapes[] = { { "star", &star }, { "rings", &rings }, { "backwards", &backwards },
                                                                 { "scattered teeth", &teeth } };
    for (bool nonZero : { true, false })
        for (const auto& [name, shape] : shapes)
        {
            SCOPED_TRACE (std::string (nonZero ? "non-zero, " : "even-odd, ") + name);
            auto path = *shape;
            path.setUsingNonZeroWinding (nonZero);
            const auto drawn = drawBoth (100, 80, false, identity, [&] (juce::Graphics& g) { g.fillPath (path); },
                                         [&] (const ui_core::PixelRows& rows, std::vector<RowSpan>& spans)
                                         { rasteriser.fill (rows, path, identity, &spans); });
            const auto result = compare (drawn);
            EXPECT_EQ (result.largest, 0);
            EXPECT_EQ (result.outsideSpans, 0);
        }
}

TEST (CoverageRasteriser, DrawsTheDisplaysMovingCurvesWithinAFewLevelsOfJuce)
{
    // The curves of the visualizer bench, the core line 1 pixel wide over the display's plot in the
    // smallest editor, at display scales 1 and 2: a few levels at a few of the line's pixels (its
    // sharp turns and ends), nowhere more.
    ui_core::CoverageRasteriser rasteriser;
    const juce::Rectangle<float> plot { 8.0f, 8.0f, 514.0f, 386.0f };
    for (const auto kind : { test_support::MixMotion::smooth, test_support::MixMotion::jagged,
                             test_support::MixMotion::harmonic29 })
        for (const float scale : { 1.0f, 2.0f })
            for (int frame = 0; frame < 3; ++frame)
            {
                SCOPED_TRACE ("kind " + std::to_string ((int) kind) + ", scale " + std::to_string (scale)
                              + ", frame " + std::to_string (frame));
                const auto path = test_support::displayCurvePath (kind, frame, plot);
                const auto transform = juce::AffineTransform::scale (scale);
                const auto drawn = drawBoth ((int) (530 * scale), (int) (402 * scale), false, transform,
                                             [&] (juce::Graphics& g) { g.strokePath (path, ui_core::curveStroke (1.0f)); },
                                             [&] (const ui_core::PixelRows& rows, std::vector<RowSpan>& spans)
                                             { rasteriser.stroke (rows, path, ui_core::curveStroke (1.0f), transform, &spans); });
                const auto result = compare (drawn);
                EXPECT_LE (result.largest, 4);
                EXPECT_LE (result.differing, result.drawnPixels / 10) << "of " << result.drawnPixels << " pixels drawn";
                EXPECT_EQ (result.outsideSpans, 0);
            }
}

TEST (CoverageRasteriser, CoordinatesThatAreNotNumbersOrFarOutAreDrawnWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    ui_core::CoverageRasteriser rasteriser;
    for (const auto& path : { polyline ({ { 10.0f, 10.0f }, { nan, 40.0f }, { 60.0f, 50.0f } }),
                              polyline ({ { 10.0f, 10.0f }, { 50.0f, infinity }, { 60.0f, -infinity } }),
                              polyline ({ { -3.0e20f, 10.0f }, { 50.0f, 3.0e20f }, { 4.0e9f, -5.0e12f }, { 20.0f, 30.0f } }) })
    {
        auto image = maskImage (100, 80, false);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        std::vector<RowSpan> spans;
        rasteriser.stroke (ui_core::pixelRowsOf (data), path, ui_core::curveStroke (2.0f), identity, &spans);
        EXPECT_EQ (spans.size(), 80u);
        for (const auto& span : spans)
            EXPECT_TRUE (span.isEmpty() || (span.begin >= 0 && span.end <= 100));
    }
}

} // namespace
} // namespace coverage_rasteriser_test_cases
