/*
 * Blends a stack of strokes over an image by looking up one combined alpha per pixel. paint has
 * prepareTable fill the table and set the reach, then hands that reach to the neighbourhood, which
 * delivers rows of squared distances and offsets to the curve. These become a distance step and a
 * slope class, together the index into the table, and the pixel moves towards the colour by the
 * alpha found there. Table, reach and step count are members that paint rewrites, so one painter
 * serves one call at a time.
 */
#include "ui_core/raster/RingStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace ui_core
{

// The table has slopeClasses + 1 rows of distanceSteps entries, so a lookup costs the same however
// many rings there are. With one ring of width 2 at scale 1 the reach is 1.75 pixels, which gives
// 113 steps and 17 * 113 = 1921 entries.
void RingStrokePainter::prepareTable (const std::vector<StrokeRing>& rings, float scale)
{
    if (rings == tableRings && scale == tableScale && ! stackedAlpha.empty())
        return;
    tableRings = rings;
    tableScale = scale;
    float widest = 0.0f;
    for (const auto& ring : rings)
        widest = std::max (widest, ring.width * scale);
    // A pixel is touched up to half a diagonal past a stroke's edge.
    tableReach = 0.5f * widest + 0.75f;
    distanceSteps = (int) std::ceil (tableReach * stepsPerPixel) + 1;
    stackedAlpha.assign ((std::size_t) distanceSteps * (slopeClasses + 1), 0);
    for (int slope = 0; slope <= slopeClasses; ++slope)
    {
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
            // Two rings of alpha 51 that both cover the pixel fully let 0.8 * 0.8 = 0.64 through,
            // stored as 23593. Full opacity is 65536, not 65535, so that the blend's shift by 16
            // then lands exactly on the colour.
            stackedAlpha[(std::size_t) (slope * distanceSteps + step)] = (std::uint32_t) std::lround ((1.0 - through) * 65536.0);
        }
    }
}

#if defined(__GNUC__) && defined(__SSE2__)
namespace
{
// For four pixels from `squared` on (the neighbourhood's rows have room past their end): the
// lanes (a bit each) within `reachSquared` whose distance step falls in the table, with their
// steps and slope classes, worked out as one pixel at a time works them out. Between the curve's
// crossings of a row most pixels are out of reach, and a branch per pixel mispredicts at each
// crossing.
inline unsigned lanesInTable (const float* squared, const float* offsetsX, const float* offsetsY, float reachSquared,
                              int distanceSteps, int stepsPerPixel, int slopeClasses, int* steps, int* slopes) noexcept
{
    const __m128 squares = _mm_loadu_ps (squared);
    const int reached = _mm_movemask_ps (_mm_cmplt_ps (squares, _mm_set1_ps (reachSquared)));
    // Steps and slopes stay unwritten here, so a caller must test the result before reading them.
    if (reached == 0)
        return 0;
    const __m128 distance = _mm_sqrt_ps (squares);
    const __m128i step = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (distance, _mm_set1_ps ((float) stepsPerPixel)),
                                                       _mm_set1_ps (0.5f)));
    const int inTable = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmplt_epi32 (step, _mm_set1_epi32 (distanceSteps))));
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 across = _mm_andnot_ps (sign, _mm_loadu_ps (offsetsX));
    const __m128 along = _mm_andnot_ps (sign, _mm_loadu_ps (offsetsY));
    const __m128 larger = _mm_max_ps (across, along);
    const __m128 ratio = _mm_add_ps (_mm_mul_ps (_mm_div_ps (_mm_min_ps (across, along), larger), _mm_set1_ps ((float) slopeClasses)),
                                     _mm_set1_ps (0.5f));
    // Where both offsets are 0, the 0 / 0 converts to a large negative integer, and the mask turns
    // it into class 0. Offsets of 3 and -4 give 0.75 * 16 + 0.5, class 12.
    const __m128i slope = _mm_and_si128 (_mm_cvttps_epi32 (ratio), _mm_castps_si128 (_mm_cmpgt_ps (larger, _mm_set1_ps (1.0e-6f))));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (steps), step);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (slopes), slope);
    // Both tests are needed: a distance too large for an int converts to the most negative one,
    // which passes the table test but not the reach test.
    return (unsigned) (reached & inTable);
}
} // namespace
#endif

void RingStrokePainter::paint (juce::Image& image, const juce::AffineTransform& toImage, const juce::Path& path,
                               juce::Colour colour, const std::vector<StrokeRing>& rings, std::vector<RowSpan>* touched)
{
    if (! image.isValid() || rings.empty() || path.isEmpty())
        return;
    // For a uniform scale s the determinant is s * s, so the root recovers s.
    const float scale = std::sqrt (std::abs (toImage.getDeterminant()));
    // Must come before the neighbourhood is prepared, which needs the tableReach set here.
    prepareTable (rings, scale);
    neighbourhood.prepare (path, toImage, tableReach, image.getWidth(), image.getHeight());
    if (touched != nullptr)
        touched->resize ((std::size_t) image.getHeight());

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const bool singleChannel = data.pixelFormat == juce::Image::SingleChannel;
    const int stride = data.pixelStride;
    const auto opaque = colour.withAlpha ((juce::uint8) 255).getPixelARGB();
    std::uint8_t colourBytes[4];
    std::memcpy (colourBytes, &opaque, sizeof (colourBytes));
    const float reachSquared = tableReach * tableReach;

    neighbourhood.forEachRow ([&] (int y, RowSpan span, const float* squaredDistances, const float* offsetsX,
                                   const float* offsetsY)
    {
        std::uint8_t* row = data.getLinePointer (y);
        // Starts as an empty range, so a row where no pixel is drawn fails the test at the end.
        int firstDrawn = span.end;
        int lastDrawn = span.begin - 1;
        const auto lay = [&] (int x, int step, int slope)
        {
            const auto alpha = (int) stackedAlpha[(std::size_t) (slope * distanceSteps + step)];
            if (alpha == 0)
                return;
            std::uint8_t* pixel = row + x * stride;
            if (singleChannel)
            {
                pixel[0] = (std::uint8_t) (pixel[0] + (((255 - pixel[0]) * alpha) >> 16));
            }
            else
            {
                // The difference may be negative, and the shift then rounds down: from 1 towards 0
                // at alpha 32768 it gives -1, and the pixel becomes 0.
                for (int channel = 0; channel < 4; ++channel)
                    pixel[channel] = (std::uint8_t) (pixel[channel] + (((colourBytes[channel] - pixel[channel]) * alpha) >> 16));
            }
            firstDrawn = std::min (firstDrawn, x);
            // Holds the rightmost column because x rises from call to call within a row.
            lastDrawn = x;
        };
#if defined(__GNUC__) && defined(__SSE2__)
        for (int x = span.begin; x < span.end; x += 4)
        {
            int steps[4], slopes[4];
            unsigned lanes = lanesInTable (squaredDistances + x, offsetsX + x, offsetsY + x, reachSquared, distanceSteps,
                                           stepsPerPixel, slopeClasses, steps, slopes);
            if (lanes == 0)
                continue;
            if (singleChannel && span.end - x >= 4)
            {
                // All four pixels at once, those out of reach with no alpha: where the curve
                // crosses the row, which lanes are reached varies from group to group, and a
                // branch per lane mispredicts.
                unsigned drawnLanes = 0;
                for (int k = 0; k < 4; ++k)
                {
                    const int reached = (int) ((lanes >> k) & 1u);
                    // An unreached lane may hold a step outside the table, so its index is forced
                    // to 0. Entry 0 is the alpha on the curve itself, hence the mask of -reached,
                    // all ones or all zeros, that drops it.
                    const auto index = (std::size_t) (reached * (slopes[k] * distanceSteps + steps[k]));
                    const int alpha = (int) stackedAlpha[index] & -reached;
                    std::uint8_t& pixel = row[x + k];
                    pixel = (std::uint8_t) (pixel + (((255 - pixel) * alpha) >> 16));
                    drawnLanes |= (alpha != 0 ? 1u : 0u) << k;
                }
                if (drawnLanes != 0)
                {
                    // Lanes 1 and 2 drawn make 0b0110, with one trailing and 29 leading zeros:
                    // columns x + 1 to x + 2.
                    firstDrawn = std::min (firstDrawn, x + __builtin_ctz (drawnLanes));
                    lastDrawn = x + 31 - __builtin_clz (drawnLanes);
                }
                continue;
            }
            // The group runs past the span here; with 3 columns left the mask is 0b111 and the
            // fourth lane is dropped.
            if (span.end - x < 4)
                lanes &= (1u << (span.end - x)) - 1u;
            for (; lanes != 0; lanes &= lanes - 1u)
            {
                const int k = __builtin_ctz (lanes);
                lay (x + k, steps[k], slopes[k]);
            }
        }
#else
        for (int x = span.begin; x < span.end; ++x)
        {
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
            lay (x, step, larger > 1.0e-6f ? (int) (std::min (across, along) / larger * slopeClasses + 0.5f) : 0);
        }
#endif
        if (touched != nullptr && firstDrawn <= lastDrawn)
        {
            auto& rowSpan = (*touched)[(std::size_t) y];
            // United with what the caller's span already held, so several paints can gather in one
            // vector; the end is exclusive, hence the + 1.
            rowSpan = rowSpan.unitedWith ({ firstDrawn, lastDrawn + 1 });
        }
    });
}

} // namespace ui_core
