#include "support/EditorGlowStyle.h"
#include "support/MovingMixCurve.h"
#include "ui_core/raster/CurveBloom.h"
#include "ui_core/visualizer/CurveGlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace curve_bloom_test_cases {

namespace
{
using test_support::MixMotion;

// Frame `frame` of a moving mix stroked `width` wide over an image of `size`, reaching past its
// edges, as the glow's half-resolution coverage.
juce::Image coverageOf (MixMotion kind, int frame, juce::Point<int> size, float width, juce::Image::PixelFormat format)
{
    juce::Path path;
    const auto points = test_support::movingMixCurve (kind, frame);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> at ((float) (points[i].x + 1.0) * 0.5f * (float) size.x,
                                     (float) (1.0 - points[i].y) * 0.5f * (float) size.y);
        if (i == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }
    juce::Image image (format, size.x, size.y, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFF40C0A0));
    g.strokePath (path, ui_core::curveStroke (width));
    return image;
}

// The halo worked out over the whole image, round by round: each round a [1 2 1] / 4 pass across
// and one down, zero past the edges, in the bloom's 64ths of a level.
std::vector<int> wholeImageHalo (const juce::Image& coverage, const ui_core::BloomFit& fit)
{
    const int width = coverage.getWidth(), height = coverage.getHeight();
    const auto at = [width, height] (const std::vector<int>& plane, int x, int y)
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : plane[(std::size_t) (y * width + x)];
    };
    const auto blurRound = [&] (std::vector<int> plane)
    {
        std::vector<int> across (plane.size()), down (plane.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                across[(std::size_t) (y * width + x)] = (at (plane, x - 1, y) + 2 * at (plane, x, y) + at (plane, x + 1, y) + 2) >> 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                down[(std::size_t) (y * width + x)] = (at (across, x, y - 1) + 2 * at (across, x, y) + at (across, x, y + 1) + 2) >> 2;
        return down;
    };
    std::vector<int> sharp ((std::size_t) (width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sharp[(std::size_t) (y * width + x)] = coverage.getPixelAt (x, y).getAlpha() * 64;
    auto first = sharp;
    for (int round = 0; round < fit.firstRounds; ++round)
        first = blurRound (first);
    auto second = first;
    for (int round = fit.firstRounds; round < fit.secondRounds; ++round)
        second = blurRound (second);
    const auto scaled = [] (float weight) { return (int) std::lround (std::max (weight, 0.0f) * 256.0f); };
    std::vector<int> halo (sharp.size());
    for (std::size_t i = 0; i < halo.size(); ++i)
        halo[i] = std::min ((scaled (fit.weights[0]) * sharp[i] + scaled (fit.weights[1]) * first[i]
                             + scaled (fit.weights[2]) * second[i] + 8192) >> 14, 255);
    return halo;
}

// The bloom works only where the curve's neighbourhood lies and keeps its planes from frame to
// frame: frame after frame of a moving curve, its halo is the one worked out over the whole image,
// byte for byte, and nothing lies outside the spans it reports.
TEST (CurveBloom, AMovingCurvesHaloEqualsItsRoundsOverTheWholeImage)
{
    // The editor's halo around a curve 2 pixels thick, fed 2 wide.
    const auto theme = ui_core::fitBloom (ui_core::haloRings ({ juce::Colours::white, juce::Colours::white, 2.0f, 1.0f },
                                                              test_support::withEditorGlow ({})),
                                          2.0f);
    struct Case
    {
        MixMotion kind;
        juce::Image::PixelFormat format;
        juce::Point<int> size;
        ui_core::BloomFit fit;
    };
    const Case cases[] = {
        { MixMotion::harmonic29, juce::Image::SingleChannel, { 150, 110 }, theme },
        { MixMotion::jagged, juce::Image::SingleChannel, { 150, 110 }, { 2, 7, { 0.3f, 0.5f, 0.9f } } },
        { MixMotion::smooth, juce::Image::ARGB, { 40, 90 }, { 1, 3, { 0.0f, 0.7f, 0.4f } } },
        { MixMotion::harmonic29, juce::Image::SingleChannel, { 9, 60 }, { 0, 4, { 1.0f, 0.0f, 2.0f } } },  // rounds reach across it
        { MixMotion::jagged, juce::Image::SingleChannel, { 60, 2 }, { 1, 3, { 0.5f, 0.5f, 0.5f } } },      // and down it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kind " + std::to_string ((int) c.kind) + ", " + std::to_string (c.size.x) + " wide");
        ASSERT_GT (c.fit.secondRounds, 0);
        ui_core::CurveBloom bloom;
        for (int frame = 0; frame < 6; ++frame)
        {
            const auto coverage = coverageOf (c.kind, frame, c.size, frame == 3 ? 4.0f : 1.2f, c.format);
            juce::Image::BitmapData data (coverage, juce::Image::BitmapData::readOnly);
            const auto rows = ui_core::pixelRowsOf (data);
            std::vector<ui_core::RowSpan> spans;
            ui_core::scanNonZeroSpans (rows, 0, rows.height, 0, rows.width, spans);
            bloom.render (rows, spans, c.fit);

            const auto expected = wholeImageHalo (coverage, c.fit);
            const auto& haloSpans = bloom.getHaloSpans();
            ASSERT_EQ (haloSpans.size(), (std::size_t) c.size.y);
            for (int y = 0; y < c.size.y; ++y)
                for (int x = 0; x < c.size.x; ++x)
                {
                    const auto span = haloSpans[(std::size_t) y];
                    const bool inside = x >= span.begin && x < span.end;
                    const int got = inside ? bloom.haloRow (y)[x] : 0;
                    ASSERT_EQ (got, expected[(std::size_t) (y * c.size.x + x)]) << "frame " << frame << " at " << x << "," << y;
                }
        }
    }
}

} // namespace
} // namespace curve_bloom_test_cases
