#include "plugin/editor/BilinearStretch.h"

#include "ui_core/raster/PixelLoops.h"

#include <algorithm>

namespace
{
// The renderer's stepping of sub-pixel positions (in 256ths) along a run of `steps` pixels from
// `from` to `to`: the whole step each pixel, and one more where the remainder adds up.
class PositionSteps
{
public:
    PositionSteps (int from, int to, int steps, int offset) noexcept
        : numSteps (steps), step ((to - from) / steps), modulo ((to - from) % steps), remainder (modulo), position (from + offset)
    {
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }

    int next() noexcept
    {
        const int current = position;
        modulo += remainder;
        position += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++position;
        }
        return current;
    }

private:
    int numSteps, step, modulo, remainder, position;
};

// The renderer samples at pixel centres and keeps positions in 256ths, half a source pixel back
// so that the integer part is the first of the two pixels blended.
constexpr float pixelCentre = 0.5f;
constexpr int halfPixelBack = -128;

HALVO_PIXEL_LOOP void blendRows (const std::uint16_t* first, const std::uint16_t* second, std::uint32_t weight,
                                 std::uint8_t* out, int bytes) noexcept
{
    // The renderer's rounding of a weight out of 256 x 256.
    for (int i = 0; i < bytes; ++i)
        out[i] = (std::uint8_t) ((32768u + (256u - weight) * first[i] + weight * second[i]) >> 16);
}
} // namespace

void BilinearStretch::blendColumns (const std::uint8_t* sourceRow, std::uint16_t* into) const noexcept
{
    for (const auto& tap : columnTaps)
    {
        const std::uint8_t* a = sourceRow + tap.first;
        const std::uint8_t* b = sourceRow + tap.second;
        const int keep = 256 - tap.weight;
        for (int c = 0; c < 4; ++c)
            into[c] = (std::uint16_t) (keep * a[c] + tap.weight * b[c]);
        into += 4;
    }
}

void BilinearStretch::stretch (const juce::Image::BitmapData& source, juce::Rectangle<float> placed, juce::Rectangle<int> area,
                               juce::Image::BitmapData& out)
{
    if (area.isEmpty() || placed.isEmpty() || source.width <= 0 || source.height <= 0 || source.pixelFormat != juce::Image::ARGB
        || out.pixelFormat != juce::Image::ARGB || out.width < area.getWidth() || out.height < area.getHeight())
        return;

    // Target pixels back to source positions, as the renderer works them out for one run of each
    // row: the run's two ends transformed, the pixels between stepped evenly.
    const auto toSource = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                              .getTransformToFit ({ 0.0f, 0.0f, (float) source.width, (float) source.height }, placed)
                              .inverted();
    const auto tapAt = [] (int position, int size, int stride) -> Tap
    {
        const int pixel = position >> 8;
        return { std::clamp (pixel, 0, size - 1) * stride, std::clamp (pixel + 1, 0, size - 1) * stride, position & 255 };
    };
    const int columns = area.getWidth();
    {
        float x1 = (float) area.getX() + pixelCentre, y1 = (float) area.getY() + pixelCentre;
        float x2 = x1 + (float) columns, y2 = y1;
        toSource.transformPoints (x1, y1, x2, y2);
        PositionSteps steps ((int) (x1 * 256.0f), (int) (x2 * 256.0f), columns, halfPixelBack);
        columnTaps.resize ((std::size_t) columns);
        for (auto& tap : columnTaps)
            tap = tapAt (steps.next(), source.width, source.pixelStride);
    }

    // Each source row's horizontal blend serves the target rows around it; the rows a target row
    // takes and the next ones lie together, so three are kept: row r in slot r % 3.
    const auto rowBytes = (std::size_t) columns * 4;
    for (auto& slot : blended)
    {
        slot.row.resize (rowBytes);
        slot.index = -1;
    }
    const auto blendedRow = [this, &source] (int index) -> const std::uint16_t*
    {
        auto& slot = blended[(std::size_t) (index % 3)];
        if (slot.index != index)
        {
            blendColumns (source.getLinePointer (index), slot.row.data());
            slot.index = index;
        }
        return slot.row.data();
    };

    for (int y = 0; y < area.getHeight(); ++y)
    {
        float x = (float) area.getX() + pixelCentre, rowY = (float) (area.getY() + y) + pixelCentre;
        toSource.transformPoint (x, rowY);
        const auto tap = tapAt ((int) (rowY * 256.0f) + halfPixelBack, source.height, 1);
        const std::uint16_t* first = blendedRow (tap.first);
        const std::uint16_t* second = blendedRow (tap.second);
        blendRows (first, second, (std::uint32_t) tap.weight, out.getLinePointer (y), (int) rowBytes);
    }
}
