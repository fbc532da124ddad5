#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

/**
    Draws a premultiplied ARGB picture stretched (not rotated) into a rectangle, bilinearly between
    its pixel centres with its edge pixels repeated outwards, into a picture of the target's pixels:
    what the software renderer's bilinear resampling draws for that stretch over whole rows of
    the target, with its sub-pixel positions and rounding, but without its general transformed
    fill (a transform and edge tests at every pixel, an edge table for the clip). Where the
    positions are exact in single precision (a stretch by two whose corner lies on a target pixel
    corner, as the glow's) the bytes are the renderer's; elsewhere a position may differ from the
    renderer's by its last sub-pixel step, as the renderer's own do from one drawn area to another.
    The working rows are kept from one use to the next.
*/
class BilinearStretch
{
public:
    /** Writes the target pixels `area` of `source` stretched into `placed` (both in the target's
        coordinates) into `out`, an ARGB picture of at least `area`'s size, from its top left. */
    void stretch (const juce::Image::BitmapData& source, juce::Rectangle<float> placed, juce::Rectangle<int> area,
                  juce::Image::BitmapData& out);

private:
    // A target pixel's two source pixels along one axis (byte offsets for columns, rows for rows)
    // and the weight of the second, out of 256.
    struct Tap
    {
        int first, second, weight;
    };
    void blendColumns (const std::uint8_t* sourceRow, std::uint16_t* into) const noexcept;

    std::vector<Tap> columnTaps;
    struct BlendedRow
    {
        std::vector<std::uint16_t> row;  // per byte: the two source pixels weighted, out of 256
        int index = -1;                  // the source row it holds
    };
    std::array<BlendedRow, 3> blended;
};
