#pragma once

#include "ui_core/raster/CurveNeighbourhood.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ui_core
{

// One stroke of a curve in a set drawn in one colour: its width in path units and the alpha
// byte of its colour.
struct StrokeRing
{
    float width = 0.0f;
    std::uint8_t alpha = 0;

    bool operator== (const StrokeRing&) const = default;
};

// Draws a set of strokes of one path, all in one colour with round joints and ends, over an
// ARGB or single-channel image in one pass, with the pixels they would give stroked one after
// the other: each pixel's coverage by every stroke is read from its distance to the curve (and
// the direction to it), and the strokes' alphas are stacked as "over" composites do. The table
// from distance to the stacked alpha is kept while the strokes and the scale stay the same.
class RingStrokePainter
{
public:
    // Strokes `path` (through `toImage`, a uniform scale and translation) over `image`. When
    // `touched` is given, each row's span is widened to the columns that were drawn.
    void paint (juce::Image& image, const juce::AffineTransform& toImage, const juce::Path& path, juce::Colour colour,
                const std::vector<StrokeRing>& rings, std::vector<RowSpan>* touched = nullptr);

private:
    static constexpr int stepsPerPixel = 64;  // distance resolution of the table
    static constexpr int slopeClasses = 16;   // normal directions between an axis and a diagonal

    void prepareTable (const std::vector<StrokeRing>& rings, float scale);

    CurveNeighbourhood neighbourhood;
    std::vector<StrokeRing> tableRings;
    float tableScale = 0.0f;
    float tableReach = 0.0f;
    int distanceSteps = 0;
    // Per slope class and distance step: the stacked alpha, out of 65536.
    std::vector<std::uint32_t> stackedAlpha;
};

} // namespace ui_core
