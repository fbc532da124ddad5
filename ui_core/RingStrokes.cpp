/*
 * Paints several strokes of different widths and opacities along one path in a single pass over
 * the pixels. prepareTable works out the strokes' combined opacity by distance from the path and
 * by slope. paint then asks the neighbourhood for each nearby pixel's offset from the path, looks
 * up the opacity and blends the colour in. The table comes first because its reach tells the
 * neighbourhood how far out to measure.
 */
#include "ui_core/RingStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace ui_core
{

void RingStrokePainter::prepareTable (const std::vector<StrokeRing>& rings, float scale)
{
    // The table depends on the rings and the scale alone, so a new path or colour reuses it.
    if (rings == tableRings && scale == tableScale && ! stackedAlpha.empty())
        return;
    tableRings = rings;
    tableScale = scale;
    float widest = 0.0f;
    for (const auto& ring : rings)
        widest = std::max (widest, ring.width * scale);
    // A pixel is touched up to half a diagonal past a stroke's edge.
    tableReach = 0.5f * widest + 0.75f;
    // The extra entry makes room for distances just under the reach that round up to the last
    // step.
    distanceSteps = (int) std::ceil (tableReach * stepsPerPixel) + 1;
    stackedAlpha.assign ((std::size_t) distanceSteps * (slopeClasses + 1), 0);
    for (int slope = 0; slope <= slopeClasses; ++slope)
    {
        // Slope is the smaller part of the normal over the larger: 0 for an axis-aligned edge, 1
        // for a diagonal. Mirrored directions share an entry, and both ends are included, hence
        // slopeClasses + 1 rows.
        const float ratio = (float) slope / (float) slopeClasses;
        const float nx = 1.0f / std::sqrt (1.0f + ratio * ratio);
        const float ny = ratio * nx;
        for (int step = 0; step < distanceSteps; ++step)
        {
            const float distance = (float) step / (float) stepsPerPixel;
            // Each stroke drawn over the last: what shows through is the product of what each
            // one lets through.
            double through = 1.0;
            for (const auto& ring : rings)
                through *= 1.0 - (ring.alpha / 255.0) * bandCoverage (distance, 0.5f * ring.width * scale, nx, ny);
            // Full opacity is 65536, one more than 16 bits hold. Two rings of alpha 128 that both
            // cover a pixel let through 0.498 x 0.498 = 0.248, stored as 49280.
            stackedAlpha[(std::size_t) (slope * distanceSteps + step)] = (std::uint32_t) std::lround ((1.0 - through) * 65536.0);
        }
    }
}

namespace
{
constexpr int groupColumns = 8;

// Whether any of the `groupColumns` squared distances from `squared` on is below `limit` (the
// neighbourhood's rows have room for a group past their end).
inline bool anyWithin (const float* squared, float limit) noexcept
{
#if defined(__SSE2__)
    const __m128 bound = _mm_set1_ps (limit);
    const __m128 below = _mm_or_ps (_mm_cmplt_ps (_mm_loadu_ps (squared), bound), _mm_cmplt_ps (_mm_loadu_ps (squared + 4), bound));
    return _mm_movemask_ps (below) != 0;
#else
    bool any = false;
    for (int i = 0; i < groupColumns; ++i)
        any = any || squared[i] < limit;
    return any;
#endif
}
} // namespace

void RingStrokePainter::paint (juce::Image& image, const juce::AffineTransform& toImage, const juce::Path& path,
                               juce::Colour colour, const std::vector<StrokeRing>& rings, std::vector<RowSpan>* touched)
{
    if (! image.isValid() || rings.empty() || path.isEmpty())
        return;
    // The determinant is an area factor, so its root is the length factor: doubling both axes
    // gives 4, hence 2.
    const float scale = std::sqrt (std::abs (toImage.getDeterminant()));
    prepareTable (rings, scale);
    neighbourhood.prepare (path, toImage, tableReach, image.getWidth(), image.getHeight());
    // Earlier spans are kept, so repeated calls with one vector gather the union of what they
    // drew.
    if (touched != nullptr)
        touched->resize ((std::size_t) image.getHeight());

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const bool singleChannel = data.pixelFormat == juce::Image::SingleChannel;
    const int stride = data.pixelStride;
    // The colour's own alpha is dropped, as opacity comes from the rings through the table.
    const auto opaque = colour.withAlpha ((juce::uint8) 255).getPixelARGB();
    std::uint8_t colourBytes[4];
    std::memcpy (colourBytes, &opaque, sizeof (colourBytes));
    const float reachSquared = tableReach * tableReach;

    neighbourhood.forEachRow ([&] (int y, RowSpan span, const float* squaredDistances, const float* offsetsX,
                                   const float* offsetsY)
    {
        std::uint8_t* row = data.getLinePointer (y);
        // These start crossed, so a row where nothing is drawn fails the test below and reports no
        // span.
        int firstDrawn = span.end;
        int lastDrawn = span.begin - 1;
        for (int x = span.begin; x < span.end; ++x)
        {
            if ((x - span.begin) % groupColumns == 0 && ! anyWithin (squaredDistances + x, reachSquared))
            {
                // Between the curve's crossings of a row most pixels are out of reach.
                x += groupColumns - 1;
                continue;
            }
            const float squared = squaredDistances[x];
            if (! (squared < reachSquared))
                continue;
            const float distance = std::sqrt (squared);
            const int step = (int) (distance * stepsPerPixel + 0.5f);
            if (step >= distanceSteps)
                continue;
            const float across = std::abs (offsetsX[x]);
            const float along = std::abs (offsetsY[x]);
            const float larger = std::max (across, along);
            // Offsets of 3 and 4 give a ratio of 0.75, rounded to the nearest class. On the curve
            // itself the offset has no direction, and slope 0 avoids dividing by zero.
            const int slope = larger > 1.0e-6f ? (int) (std::min (across, along) / larger * slopeClasses + 0.5f) : 0;
            const auto alpha = (int) stackedAlpha[(std::size_t) (slope * distanceSteps + step)];
            if (alpha == 0)
                continue;
            std::uint8_t* pixel = row + x * stride;
            if (singleChannel)
            {
                pixel[0] = (std::uint8_t) (pixel[0] + (((255 - pixel[0]) * alpha) >> 16));
            }
            else
            {
                // The difference is signed, so channels can also fall: 200 towards 100 at 32768
                // gives -50, hence 150. At 65536 the colour is reached exactly.
                for (int channel = 0; channel < 4; ++channel)
                    pixel[channel] = (std::uint8_t) (pixel[channel] + (((colourBytes[channel] - pixel[channel]) * alpha) >> 16));
            }
            firstDrawn = std::min (firstDrawn, x);
            lastDrawn = x;
        }
        if (touched != nullptr && firstDrawn <= lastDrawn)
        {
            auto& rowSpan = (*touched)[(std::size_t) y];
            rowSpan = rowSpan.unitedWith ({ firstDrawn, lastDrawn + 1 });
        }
    });
}

} // namespace ui_core
