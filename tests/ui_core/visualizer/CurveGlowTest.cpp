#include "support/EditorGlowStyle.h"
#include "support/ImageDifference.h"
#include "support/MovingMixCurve.h"
#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/visualizer/WaveformVisualizerStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace curve_glow_test_cases {

namespace
{
using test_support::MixMotion;
using ui_core::CurveGlowLayer;

const juce::Rectangle<float> plot (8.0f, 6.0f, 300.0f, 220.0f);

ui_core::WaveformVisualizerStyle glowStyle()
{
    ui_core::WaveformVisualizerStyle style;
    style.glowEnabled = 1;
    style.curveThickness = 2.0f;
    return test_support::withEditorGlow (style);
}

// Frame `frame` of a moving display mix, as a path over the plot.
juce::Path movingPath (MixMotion kind, int frame)
{
    juce::Path path;
    const auto points = test_support::movingMixCurve (kind, frame);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> at (plot.getX() + (float) (points[i].x + 1.0) * 0.5f * plot.getWidth(),
                                     plot.getY() + (float) (1.0 - points[i].y) * 0.5f * plot.getHeight());
        if (i == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }
    return path;
}

// A layer's steps of a curve, as the visualizer takes them for its mix.
struct GlowRun
{
    CurveGlowLayer layer;
    const CurveGlowLayer::Stroke stroke { juce::Colour (0xE030C0A0), juce::Colours::white, 2.0f, 1.0f };

    explicit GlowRun (juce::Image::PixelFormat format) : layer (format) {}

    // One step of `path`; returns the coverage drawn into a fresh mask and the rows it marked.
    juce::Image step (const juce::Path& path, float scale, std::vector<ui_core::RowSpan>& touched)
    {
        const auto style = glowStyle();
        layer.ensure (ui_core::glowGeometryFor (plot, style), path, ui_core::glowFeedWidth (style.glowIntensity, 2.0f),
                      stroke.colour);
        layer.advance (path, stroke, style);
        juce::Image mask (juce::Image::SingleChannel, (int) (320 * scale), (int) (240 * scale), true, juce::SoftwareImageType());
        touched.clear();
        layer.drawHalo (mask, juce::AffineTransform::scale (scale), path, stroke, style, &touched);
        return mask;
    }
};

bool sameAlpha (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getAlpha() != b.getPixelAt (x, y).getAlpha())
                return false;
    return true;
}

bool sameSpans (const std::vector<ui_core::RowSpan>& a, const std::vector<ui_core::RowSpan>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t y = 0; y < a.size(); ++y)
        if (a[y].isEmpty() != b[y].isEmpty() || (! a[y].isEmpty() && (a[y].begin != b[y].begin || a[y].end != b[y].end)))
            return false;
    return true;
}

// The glow kept as coverage alone draws, frame by frame of a moving curve, the very mask the
// glow kept in colour draws: every step treats each byte of a pixel on its own.
TEST (CurveGlow, ACoverageLayerDrawsTheColourLayersMaskByteForByte)
{
    struct Case { MixMotion kind; float scale; };
    for (const auto& c : { Case { MixMotion::smooth, 1.0f }, Case { MixMotion::jagged, 1.0f }, Case { MixMotion::harmonic29, 1.0f },
                           Case { MixMotion::harmonic29, 2.0f } })
    {
        SCOPED_TRACE ("kind " + std::to_string ((int) c.kind) + ", scale " + std::to_string (c.scale));
        GlowRun colour (juce::Image::ARGB), coverage (juce::Image::SingleChannel);
        for (int frame = 0; frame < 6; ++frame)
        {
            const auto path = movingPath (c.kind, frame);
            std::vector<ui_core::RowSpan> colourRows, coverageRows;
            const auto colourMask = colour.step (path, c.scale, colourRows);
            const auto coverageMask = coverage.step (path, c.scale, coverageRows);
            ASSERT_EQ (coverage.layer.getImage().getFormat(), juce::Image::SingleChannel);
            ASSERT_TRUE (sameAlpha (colour.layer.getImage(), coverage.layer.getImage())) << "frame " << frame;
            ASSERT_TRUE (sameAlpha (colourMask, coverageMask)) << "frame " << frame;
            ASSERT_TRUE (sameSpans (colourRows, coverageRows)) << "frame " << frame;
            const auto lit = coverage.layer.litPixels (0, coverage.layer.getGeometry().height);
            ASSERT_FALSE (lit.isEmpty());
            EXPECT_EQ (lit, colour.layer.litPixels (0, colour.layer.getGeometry().height));
        }
        coverage.layer.clearImage();
        EXPECT_TRUE (coverage.layer.litPixels (0, coverage.layer.getGeometry().height).isEmpty()) << "a cleared image holds nothing";
    }
}

// Into a colour target, a coverage layer fills the stroke's colour through its mask: what the
// colour layer draws, but for the rounding of the colour bytes, which that layer rounds down at
// every step (a few levels in its brightest pixels).
TEST (CurveGlow, ACoverageLayerTintsAColourTargetAsTheColourLayerDraws)
{
    const auto style = glowStyle();
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        CurveGlowLayer colour (juce::Image::ARGB), coverage;
        const CurveGlowLayer::Stroke stroke { juce::Colour (0xFFE04080), juce::Colours::white, 2.0f, 0.8f };
        juce::Image backdrop (juce::Image::ARGB, (int) (320 * scale), (int) (240 * scale), true, juce::SoftwareImageType());
        juce::Graphics (backdrop).fillAll (juce::Colour (0xFF202840));
        juce::Image fromColour, fromCoverage;
        for (int frame = 0; frame < 6; ++frame)
        {
            const auto path = movingPath (MixMotion::smooth, frame);
            fromColour = backdrop.createCopy();
            fromCoverage = backdrop.createCopy();
            for (auto* layer : { &colour, &coverage })
            {
                layer->ensure (ui_core::glowGeometryFor (plot, style), path, ui_core::glowFeedWidth (style.glowIntensity, 2.0f),
                               stroke.colour);
                layer->draw (layer == &colour ? fromColour : fromCoverage, juce::AffineTransform::scale (scale), path, stroke, style);
            }
        }
        const auto difference = test_support::differenceOf (fromCoverage, fromColour);
        EXPECT_LE (difference.largest, 20);
        EXPECT_LT (difference.meanOverDrawn, 1.0);
        EXPECT_NEAR (difference.totalRatio, 1.0, 0.005);
    }
}

// The glow resampled into a coverage target does groups of eight target columns at a time where
// their taps lie close together, the rest one by one. Shifted by whole pixels (so that every
// column falls at another place in its group) and over a target that already holds coverage, at
// scales up and down, it draws the same bytes, shifted.
TEST (CurveGlow, TheHaloDrawnShiftedByWholePixelsIsTheSameBytesShifted)
{
    for (const float scale : { 1.0f, 1.5f, 2.5f, 0.3f })
    {
        SCOPED_TRACE (scale);
        GlowRun run (juce::Image::SingleChannel);
        std::vector<ui_core::RowSpan> touched;
        for (int frame = 0; frame < 3; ++frame)
            run.step (movingPath (MixMotion::harmonic29, frame), scale, touched);

        const auto path = movingPath (MixMotion::harmonic29, 2);
        const int width = (int) (320 * scale) + 8, height = (int) (240 * scale);
        const auto drawnAt = [&] (int shift)
        {
            juce::Image mask (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    mask.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) (((x - shift) * 7 + y * 3) % 160)));
            run.layer.drawHalo (mask, juce::AffineTransform::scale (scale).translated ((float) shift, 0.0f), path, run.stroke,
                                glowStyle());
            return mask;
        };
        const auto unshifted = drawnAt (0);
        for (int shift = 1; shift < 8; ++shift)
        {
            const auto shifted = drawnAt (shift);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x + 8 < width; ++x)
                    ASSERT_EQ (shifted.getPixelAt (x + shift, y).getAlpha(), unshifted.getPixelAt (x, y).getAlpha())
                        << "shift " << shift << " at " << x << "," << y;
        }
    }
}

} // namespace
} // namespace curve_glow_test_cases

