/*
 * Paints the glow around a waveform curve from a half-resolution image that persists between
 * paints. `ensure` has to size the images first. `advance` then moves the glow by one step: it
 * strokes the curve into a scratch image, derives a halo from that, fades the persistent image,
 * adds the stroke and blurs, and leaves the picture to show in `combined`. `drawHalo` resamples
 * that picture onto a target without taking another step, and `draw` does both and puts the core
 * line on top. Each image has a span per row outside which its pixels are zero, and the loops rely
 * on that.
 */
#include "ui_core/visualizer/CurveGlow.h"

#include "ui_core/raster/PixelLoops.h"
#include "ui_core/visualizer/WaveformVisualizerStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui_core
{
namespace
{
// Keeps about 92 % a step. Since the product is rounded down, each non-zero value drops by at
// least one (255 to 234, 1 to 0), so an old trail reaches true zero instead of lingering.
constexpr int fadeNumerator = 235;      // per paint, out of 256
constexpr int haloStrokeCount = 12;
constexpr float widestHaloFactor = 7.0f;

juce::Image makeCleared (juce::Image::PixelFormat format, int width, int height)
{
    // The software type keeps the pixels in ordinary memory for the row loops. Clearing is
    // required: new images are paired with empty spans, which promise zeros everywhere.
    return juce::Image (format, width, height, true, juce::SoftwareImageType());
}

// One row of the persistent image faded, with `count` bytes of this step's stroke added at `gain`
// out of 256.
inline void fadeAndAddRow (std::uint8_t* __restrict old, const std::uint8_t* __restrict added, int count, int gain) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // With old 200, added 80 and gain 125: 200 fades to 183, the stroke adds 39, and the
        // result is 222. The sum is capped because bright strokes laid on each other could pass
        // 255.
        const int faded = (old[i] * fadeNumerator) >> 8;
        old[i] = (std::uint8_t) std::min (faded + ((added[i] * gain) >> 8), 255);
    }
}

// The blurred image drawn at 0.2 over the softened one drawn at full opacity, for one row of
// `bytes`-byte premultiplied pixels: faint + softened * (1 - faint alpha).
template <int bytes>
void combineRow (const std::uint8_t* __restrict faintRow, std::uint8_t* __restrict row, RowSpan span) noexcept
{
    constexpr int alpha = bytes == 4 ? juce::PixelARGB::indexA : 0;
    for (int x = span.begin; x < span.end; ++x)
    {
        const std::uint8_t* faintPixel = faintRow + x * bytes;
        std::uint8_t* pixel = row + x * bytes;
        // All channels of the faint pixel are worked out before any is written, as each needs its
        // alpha. The factor 51 / 256 is the 0.2: a blurred 100 becomes 20, so a softened 200 is
        // kept at 236 / 256, giving 184, and the sum is 204. A zero blurred pixel gives `keep` 256
        // and leaves the pixel exactly as it was.
        int faint[bytes];
        for (int channel = 0; channel < bytes; ++channel)
            faint[channel] = (faintPixel[channel] * 51 + 128) >> 8;
        const int keep = 256 - faint[alpha];
        for (int channel = 0; channel < bytes; ++channel)
            pixel[channel] = (std::uint8_t) std::min (faint[channel] + ((pixel[channel] * keep) >> 8), 255);
    }
}

// The halo (alpha per pixel) in the colour `tint` over one row: halo + below * (1 - halo alpha).
template <int bytes>
void addHaloRow (const std::uint8_t* __restrict haloRow, std::uint8_t* __restrict row, RowSpan span,
                 const std::uint8_t* tint) noexcept
{
    for (int x = span.begin; x < span.end; ++x)
    {
        const int h = haloRow[x];
        std::uint8_t* target = row + x * bytes;
        // Both ends are exact: halo 0 returns the old value and halo 255 returns the tint. In
        // between, adding 127 rounds to nearest: halo 64 with tint 255 over 100 gives 35547 / 255,
        // which is 139.
        const int keep = 255 - h;
        for (int channel = 0; channel < bytes; ++channel)
            target[channel] = (std::uint8_t) std::min ((tint[channel] * h + target[channel] * keep + 127) / 255, 255);
    }
}

} // namespace

float glowFeedWidth (float strength, float thickness) noexcept
{
    // Runs from 0.8 of the thickness at strength 0 to the full thickness at 1; strength 0.5 on a
    // curve of 2 gives 1.8.
    return (0.2f * strength + 0.8f) * thickness;
}

float glowReach (const WaveformVisualizerStyle& style) noexcept
{
    // No halo stroke is wider than the widest factor times the thickest curve; the persistent
    // glow spreads by three blur passes a step. Both at half resolution, and the resampling
    // reaches one of its pixels further.
    const float thickest = std::max ({ style.curveThickness, style.laneCurveThickness, style.coreThickness, 0.0f });
    const float widest = widestHaloFactor * thickest * std::max (style.glowWidthScale, 0.0f);
    constexpr int glowStepPasses = 3;
    // The halo and the persistent glow overlap rather than add up, so the larger reach counts. If
    // the halo needs no more than three rounds, this is 4 half-resolution pixels; with a thickest
    // curve of 2 the function returns 8 + 1 + 1 = 10.
    const int halfResolutionPixels = std::max (maximumBloomRounds (widest), glowStepPasses) + 1;
    return 2.0f * (float) halfResolutionPixels + 0.5f * thickest + 1.0f;
}

juce::Colour withAlphaReplaced (juce::Colour colour, float alpha) noexcept
{
    // Written as a negated comparison so that a NaN also ends up transparent instead of reaching
    // the conversion to a byte.
    if (! (alpha > 0.0f))
        return colour.withAlpha ((juce::uint8) 0);
    return colour.withAlpha (std::min (alpha, 1.0f));
}

juce::PathStrokeType curveStroke (float width) noexcept
{
    // Seed, feed, reference rings and core line all use this stroke type, so their joins and ends
    // have the same shape and stay concentric.
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

GlowGeometry glowGeometryFor (juce::Rectangle<float> plot, const WaveformVisualizerStyle& style)
{
    const float thickness = style.curveThickness;
    // The margin is the widest nominal halo width plus the curve's own thickness. Thickness 2,
    // outer width 5 and scale 1 give 12, so a plot 101 wide gets an area 125 wide.
    const float margin = thickness * style.glowOuterWidth * style.glowWidthScale + thickness;
    const auto area = juce::Rectangle<float> (plot.getX() - margin, plot.getY() - margin,
                                              std::max (plot.getWidth() + 2.0f * margin, 0.0f),
                                              std::max (plot.getHeight() + 2.0f * margin, 0.0f));
    // Rounded up so that drawing at half scale fits: 125 becomes 63 pixels. At least 1, because an
    // image needs a pixel even when the area is empty; users of the area therefore still have to
    // test it for emptiness.
    const auto halfSide = [] (float side) { return std::max ((int) std::ceil (side / 2.0f), 1); };
    return { area, halfSide (area.getWidth()), halfSide (area.getHeight()) };
}

// Any format other than single-channel becomes ARGB, so the rest of the class has just two pixel
// sizes to handle. `pixelBytes` is computed from `format`, so `format` must be declared before it
// in the class.
CurveGlowLayer::CurveGlowLayer (juce::Image::PixelFormat pixelFormat) noexcept
    : format (pixelFormat == juce::Image::SingleChannel ? juce::Image::SingleChannel : juce::Image::ARGB),
      pixelBytes (format == juce::Image::SingleChannel ? 1 : 4)
{
}

juce::AffineTransform CurveGlowLayer::toImage() const noexcept
{
    // Moves the area's corner to the origin, then halves: a point 10 to the right of the corner
    // lands on image column 5.
    return juce::AffineTransform::translation (-geometry.area.getX(), -geometry.area.getY()).scaled (0.5f);
}

void CurveGlowLayer::ensure (const GlowGeometry& newGeometry, const juce::Path& path, float seedWidth,
                             juce::Colour seedColour)
{
    // Only a new geometry resets the glow. A changed path or seed colour leaves it alone, which is
    // what lets earlier curves fade out over the following steps.
    if (accumulated.isValid() && newGeometry == geometry)
        return;

    geometry = newGeometry;
    accumulated = makeCleared (format, geometry.width, geometry.height);
    scratch = makeCleared (format, geometry.width, geometry.height);
    // Images, buffer and span lists are renewed together. An old span list beside a new image
    // would break the rule that pixels outside the spans are zero, or index rows that no longer
    // exist.
    spans.assign ((std::size_t) geometry.height, RowSpan {});
    scratchSpans.assign ((std::size_t) geometry.height, RowSpan {});
    combined.assign ((std::size_t) geometry.width * (std::size_t) pixelBytes * (std::size_t) geometry.height, 0);
    combinedSpans.assign ((std::size_t) geometry.height, RowSpan {});
    if (path.isEmpty())
        return;

    // The seed stroke is drawn in colour whatever the layer's format: the renderer blends a colour
    // onto an alpha image with other rounding than onto the alpha of an ARGB one.
    auto seed = format == juce::Image::ARGB ? accumulated : makeCleared (juce::Image::ARGB, geometry.width, geometry.height);
    {
        juce::Graphics g (seed);
        g.addTransform (toImage());
        g.setColour (seedColour);
        g.strokePath (path, curveStroke (seedWidth));
    }
    const juce::Image::BitmapData from (seed, juce::Image::BitmapData::readOnly);
    // Drawing through `juce::Graphics` does not tell which columns it touched, so the spans are
    // read back from the pixels. The graphics object is closed by then.
    scanNonZeroSpans (pixelRowsOf (from), 0, geometry.height, 0, geometry.width, spans);
    if (format == juce::Image::ARGB)
        return;
    // Only the alpha of the coloured seed is kept, one byte per pixel. The spans found in the ARGB
    // image hold for this one as well, since both have the same size in pixels.
    const juce::Image::BitmapData to (accumulated, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < geometry.height; ++y)
        for (int x = spans[(std::size_t) y].begin; x < spans[(std::size_t) y].end; ++x)
            to.getLinePointer (y)[x] = from.getLinePointer (y)[x * 4 + juce::PixelARGB::indexA];
}

void CurveGlowLayer::clearImage()
{
    // `combined` is left as it is, so the picture from the last step stays drawable until the next
    // `advance`.
    if (! accumulated.isValid())
        return;
    juce::Image::BitmapData data (accumulated, juce::Image::BitmapData::readWrite);
    clearSpans (pixelRowsOf (data), spans);
}

void CurveGlowLayer::strokeIntoScratch (const juce::Path& path, float width, const Stroke& stroke)
{
    {
        // The previous stroke is wiped through its own spans, so this must come before they are
        // filled for the new one. The extra scope ends the pixel access before anything draws into
        // the image.
        juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
        clearSpans (pixelRowsOf (data), scratchSpans);
    }
    if (strokesOneByOne)
    {
        {
            juce::Graphics g (scratch);
            g.addTransform (toImage());
            g.setColour (stroke.colour);
            g.strokePath (path, curveStroke (width));
        }
        // The spans are estimated from the path here. The stroke reaches half its width to each
        // side, which is a quarter at half resolution, plus 2 pixels for antialiased edges: width
        // 4 gives 3 pixels.
        addPathSpans (path, toImage(), width * 0.25f + 2.0f, geometry.width, geometry.height, scratchSpans);
        return;
    }
    // The painter reports the columns it drew into each row.
    feedPainter.paint (scratch, toImage(), path, stroke.colour, { StrokeRing { width, stroke.colour.getAlpha() } },
                       &scratchSpans);
}

HALVO_PIXEL_LOOP void CurveGlowLayer::fadeAndAccumulate (int gain)
{
    juce::Image::BitmapData target (accumulated, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData fresh (scratch, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < target.height; ++y)
    {
        auto& span = spans[(std::size_t) y];
        // The old span is included because light left there has to fade even where the new stroke
        // does not pass. The union is stored back, as it now bounds the non-zero pixels of the
        // persistent image.
        span = span.unitedWith (scratchSpans[(std::size_t) y]);
        if (span.isEmpty())
            continue;
        // Both images are zero past the span, and so is what fading and adding gives there.
        fadeAndAddRow (target.getLinePointer (y) + span.begin * pixelBytes, fresh.getLinePointer (y) + span.begin * pixelBytes,
                       inWholeVectors ((span.end - span.begin) * pixelBytes, (target.width - span.begin) * pixelBytes), gain);
    }
}

void CurveGlowLayer::keepSoftenedCopy()
{
    // Called between the first blur round and the other two, while the image is still only
    // softened.
    const juce::Image::BitmapData source (accumulated, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (std::size_t) geometry.width * (std::size_t) pixelBytes;
    for (int y = 0; y < geometry.height; ++y)
    {
        std::uint8_t* row = combined.data() + (std::size_t) y * rowBytes;
        // The row's former content is zeroed before the copy; the other way round would wipe the
        // new pixels where both overlap. With old columns 10 to 49 and new ones 20 to 39, the
        // clearing is what removes 10 to 19 and 40 to 49.
        auto& old = combinedSpans[(std::size_t) y];
        if (! old.isEmpty())
            std::memset (row + old.begin * pixelBytes, 0, (std::size_t) ((old.end - old.begin) * pixelBytes));
        const auto span = spans[(std::size_t) y];
        if (! span.isEmpty())
            std::memcpy (row + span.begin * pixelBytes, source.getLinePointer (y) + span.begin * pixelBytes,
                         (std::size_t) ((span.end - span.begin) * pixelBytes));
        old = span;
    }
}

HALVO_PIXEL_LOOP void CurveGlowLayer::combineForDrawing()
{
    const juce::Image::BitmapData blurred (accumulated, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (std::size_t) geometry.width * (std::size_t) pixelBytes;
    for (int y = 0; y < geometry.height; ++y)
    {
        const auto span = spans[(std::size_t) y];
        // By now `spans` describes the further blurred image, while `combinedSpans` still holds
        // those of the softened copy. The result can be lit wherever either is.
        combinedSpans[(std::size_t) y] = span.unitedWith (combinedSpans[(std::size_t) y]);
        if (span.isEmpty())
            continue;
        std::uint8_t* row = combined.data() + (std::size_t) y * rowBytes;
        if (pixelBytes == 1)
            // Past the span the blurred image is zero, which leaves the row as it is.
            combineRow<1> (blurred.getLinePointer (y), row,
                           { span.begin, span.begin + inWholeVectors (span.end - span.begin, geometry.width - span.begin) });
        else
            combineRow<4> (blurred.getLinePointer (y), row, span);
    }
}

HALVO_PIXEL_LOOP void CurveGlowLayer::addHalo (juce::Colour colour)
{
    // The halo in the curve's colour over what is there: halo + below * (1 - halo alpha).
    const auto& haloSpans = bloom.getHaloSpans();
    const auto rowBytes = (std::size_t) geometry.width * (std::size_t) pixelBytes;
    // Made opaque because the halo bytes already include the stroke's opacity through the ring
    // alphas; keeping the colour's alpha would apply it twice. The four bytes are copied in memory
    // order, which is also the channel order of `combined`.
    const auto pixel = colour.withAlpha ((juce::uint8) 255).getPixelARGB();
    std::uint8_t tint[4];
    std::memcpy (tint, &pixel, 4);
    // A one-byte layer stores coverage, not colour. A full tint turns the blend into halo + below
    // * (1 - halo).
    if (pixelBytes == 1)
        tint[0] = 255;
    for (int y = 0; y < geometry.height && y < (int) haloSpans.size(); ++y)
    {
        const auto span = haloSpans[(std::size_t) y];
        if (span.isEmpty())
            continue;
        // The halo can reach further than the blurred glow, so the spans grow again. The drawing
        // functions look only at `combinedSpans` and would cut the halo off without this.
        combinedSpans[(std::size_t) y] = span.unitedWith (combinedSpans[(std::size_t) y]);
        std::uint8_t* row = combined.data() + (std::size_t) y * rowBytes;
        if (pixelBytes == 1)
            addHaloRow<1> (bloom.haloRow (y), row, { span.begin, bloom.haloEnd (y) }, tint);  // no halo past its span
        else
            addHaloRow<4> (bloom.haloRow (y), row, span, tint);
    }
}

namespace
{
// A pixel's four bytes spread into four 16-bit lanes, so one 64-bit multiply weights all of them.
constexpr std::uint64_t laneMask = 0x00FF00FF00FF00FFull;

// Opens a gap above each byte in two steps: 0xAABBCCDD becomes 0x0000AABB0000CCDD, then
// 0x00AA00BB00CC00DD.
inline std::uint64_t spreadPixel (const std::uint8_t* pixel) noexcept
{
    std::uint32_t packed;
    std::memcpy (&packed, pixel, 4);
    std::uint64_t lanes = packed;
    lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFull;
    return (lanes | (lanes << 8)) & laneMask;
}

// Reverses `spreadPixel`. The upper byte of each lane has to be zero, which the mask in
// `blendLanes` sees to.
inline std::uint32_t packPixel (std::uint64_t lanes) noexcept
{
    lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return (std::uint32_t) (lanes | (lanes >> 16));
}

// (a * (256 - w) + b * w) / 256 in every lane; no lane can carry into the next.
inline std::uint64_t blendLanes (std::uint64_t a, std::uint64_t b, std::uint64_t weight) noexcept
{
    // The largest lane sum is 255 * 256 = 65280, which fits 16 bits. The shift pushes the low byte
    // of each lane into its neighbour, and the mask removes it again.
    return ((a * (256 - weight) + b * weight) >> 8) & laneMask;
}
} // namespace

namespace
{
// Resamples one pixel of a row across and lays it over a one-byte alpha pixel: it takes `alpha`
// at its first tap and its second, the second weighted `weight` out of 256, and is laid over as
// the renderer blends an alpha onto an alpha image.
inline void layAlphaPixelOver (std::uint8_t& pixel, const std::uint16_t* alpha, int first, int second, int weight) noexcept
{
    // Alphas 100 and 200 with weight 64 give 125; over a pixel of 80 that adds 40 and makes 165.
    // The sum cannot pass 255 because the second term is rounded down, so no clamp is needed, and
    // alpha 0 leaves the pixel unchanged.
    const int a = (alpha[first] * (256 - weight) + alpha[second] * weight) >> 8;
    pixel = (std::uint8_t) (a + ((pixel * (256 - a)) >> 8));
}
} // namespace

// Splits a position, counted in pixels with centres at whole numbers, into two neighbours and a
// weight in 256ths: 2.25 gives pixels 2 and 3 with weight 64. At the borders both taps become the
// edge pixel, as for -0.5, so the edge is extended rather than read past.
CurveGlowLayer::Tap CurveGlowLayer::tapAt (double position, int size) noexcept
{
    const double floorPosition = std::floor (position);
    const int index = (int) floorPosition;
    return { std::clamp (index, 0, size - 1), std::clamp (index + 1, 0, size - 1), (int) ((position - floorPosition) * 256.0) };
}

void CurveGlowLayer::compositeAndDraw (juce::Graphics& g, std::vector<juce::Rectangle<int>>& drawn)
{
    drawn.clear();
    // The image covers `area` stretched to fit; this is the full-resolution pixel grid under it.
    const auto& area = geometry.area;
    const auto region = area.getSmallestIntegerContainer();
    if (region.isEmpty())
        return;
    // One band of rows at a time, so the image written and then blitted stays in the cache.
    constexpr int bandRows = 8;
    // Sized by the whole region and not by the visible part, so a changing clip does not
    // reallocate it.
    if (composite.getWidth() != region.getWidth() || composite.getHeight() != bandRows)
        composite = makeCleared (juce::Image::ARGB, region.getWidth(), bandRows);
    const auto visible = region.getIntersection (g.getClipBounds());
    if (visible.isEmpty())
        return;

    const int width = geometry.width;
    const int height = geometry.height;
    // The true ratio instead of 0.5, because the image sides were rounded up to whole pixels.
    const double unitsPerPixelX = (double) width / area.getWidth();
    const double unitsPerPixelY = (double) height / area.getHeight();
    const auto rowBytes = (std::size_t) width * 4;
    interpolatedRow.resize ((std::size_t) width);
    columnTaps.resize ((std::size_t) region.getWidth());
    juce::Image::BitmapData out (composite, juce::Image::BitmapData::readWrite);

    // Goes from the centre of a component pixel to image coordinates. With the area at 0 and a
    // ratio of 0.5, row 1 gives 0.25, hence image rows 0 and 1 with weight 64; row 2 gives 0.75
    // and weight 192.
    const auto tapY = [&] (int y) { return tapAt ((y + 0.5 - area.getY()) * unitsPerPixelY - 0.5, height); };

    for (int bandTop = visible.getY(); bandTop < visible.getBottom(); bandTop += bandRows)
    {
        const int bandBottom = std::min (bandTop + bandRows, visible.getBottom());
        // One source span serves the whole band, so its rows share the same left and right limits.
        // Where a single row is narrower, `combined` holds zeros and the result is transparent.
        RowSpan source;
        for (int y = bandTop; y < bandBottom; ++y)
        {
            const auto tap = tapY (y);
            source = source.unitedWith (combinedSpans[(std::size_t) tap.first])
                         .unitedWith (combinedSpans[(std::size_t) tap.second]);
        }
        if (source.isEmpty())
            continue;
        // Component columns whose taps reach the source span.
        const int left = std::max (visible.getX(), (int) std::floor (area.getX() + (source.begin - 1.0) / unitsPerPixelX));
        const int right = std::min (visible.getRight(), (int) std::ceil (area.getX() + (source.end + 1.0) / unitsPerPixelX) + 1);
        if (left >= right)
            continue;
        for (int x = left; x < right; ++x)
            columnTaps[(std::size_t) (x - region.getX())] = tapAt ((x + 0.5 - area.getX()) * unitsPerPixelX - 0.5, width);
        // Taps do not decrease from left to right, so the outermost two bound the image columns
        // that need blending.
        const int firstColumn = columnTaps[(std::size_t) (left - region.getX())].first;
        const int endColumn = columnTaps[(std::size_t) (right - 1 - region.getX())].second + 1;

        for (int y = bandTop; y < bandBottom; ++y)
        {
            // Bilinear: the two image rows blended into one, then two pixels of it per column.
            const auto ty = tapY (y);
            const std::uint8_t* top = combined.data() + (std::size_t) ty.first * rowBytes;
            const std::uint8_t* bottom = combined.data() + (std::size_t) ty.second * rowBytes;
            for (int x = firstColumn; x < endColumn; ++x)
                interpolatedRow[(std::size_t) x] = blendLanes (spreadPixel (top + x * 4), spreadPixel (bottom + x * 4),
                                                               (std::uint64_t) ty.weight);

            // Each pixel from `left` to `right` is overwritten in each row that gets drawn. That
            // is why the band image needs no clearing between bands, and why the blit must be
            // limited to this part.
            std::uint8_t* target = out.getLinePointer (y - bandTop) + (left - region.getX()) * 4;
            const Tap* tap = columnTaps.data() + (left - region.getX());
            for (int x = left; x < right; ++x, ++tap, target += 4)
            {
                const auto pixel = packPixel (blendLanes (interpolatedRow[(std::size_t) tap->first],
                                                          interpolatedRow[(std::size_t) tap->second],
                                                          (std::uint64_t) tap->weight));
                std::memcpy (target, &pixel, 4);
            }
        }
        g.drawImage (composite, left, bandTop, right - left, bandBottom - bandTop, left - region.getX(), 0, right - left,
                     bandBottom - bandTop);
        // In component coordinates; `drawHalo` converts the bands to target pixels when the caller
        // wants to know what was touched.
        drawn.push_back ({ left, bandTop, right - left, bandBottom - bandTop });
    }
}

void CurveGlowLayer::prepareTaps (juce::Rectangle<int> covered, const juce::AffineTransform& toTarget)
{
    const auto& area = geometry.area;
    // Only a uniform scale and a translation are taken from the transform. A rotation, flip or
    // shear would be lost here, so callers must not pass one.
    const float scale = std::sqrt (std::abs (toTarget.getDeterminant()));
    const double unitsPerPixelX = (double) geometry.width / area.getWidth();
    const double unitsPerPixelY = (double) geometry.height / area.getHeight();
    // Component position of a target pixel centre, and its image position.
    const auto imageX = [&] (int x) { return (((x + 0.5) - toTarget.getTranslationX()) / scale - area.getX()) * unitsPerPixelX - 0.5; };
    const auto imageY = [&] (int y) { return (((y + 0.5) - toTarget.getTranslationY()) / scale - area.getY()) * unitsPerPixelY - 0.5; };
    // The column taps, and for each group of eight columns the image pixels its taps fall in: a
    // group whose taps lie within eight neighbouring pixels takes them from one load by shuffling
    // (at the glow's resampling up, every group does).
    const int width = geometry.width;
    const auto columns = (std::size_t) covered.getWidth();
    columnFirst.resize (columns);
    columnSecond.resize (columns);
    columnWeight.resize (columns);
    for (int x = covered.getX(); x < covered.getRight(); ++x)
    {
        const auto tap = tapAt (imageX (x), width);
        const auto i = (std::size_t) (x - covered.getX());
        columnFirst[i] = tap.first;
        columnSecond[i] = tap.second;
        columnWeight[i] = (std::uint16_t) tap.weight;
    }
    // Only whole groups are listed: 21 columns make two groups, and the last 5 are laid one at a
    // time.
    columnGroups.resize (columns / tapGroupColumns);
    for (std::size_t g = 0; g < columnGroups.size(); ++g)
    {
        auto& group = columnGroups[g];
        group.base = columnFirst[g * tapGroupColumns];
        group.shuffled = true;
        for (std::size_t k = 0; k < tapGroupColumns; ++k)
        {
            // Offsets are relative to the first column's tap, since the load starts there. Where
            // an offset falls outside the eight loaded pixels, the group is marked unusable for
            // shuffling and its masks are not read.
            const int first = columnFirst[g * tapGroupColumns + k] - group.base;
            const int second = columnSecond[g * tapGroupColumns + k] - group.base;
            group.shuffled = group.shuffled && first >= 0 && first < (int) tapGroupColumns && second >= 0
                             && second < (int) tapGroupColumns;
            // The masks select bytes while the alphas are 16 bits wide, so each offset becomes a
            // pair: offset 3 selects bytes 6 and 7.
            group.first[2 * k] = (std::uint8_t) (2 * first);
            group.first[2 * k + 1] = (std::uint8_t) (2 * first + 1);
            group.second[2 * k] = (std::uint8_t) (2 * second);
            group.second[2 * k + 1] = (std::uint8_t) (2 * second + 1);
        }
    }
    rowTaps.resize ((std::size_t) covered.getHeight());
    for (int y = covered.getY(); y < covered.getBottom(); ++y)
        rowTaps[(std::size_t) (y - covered.getY())] = tapAt (imageY (y), geometry.height);
}

HALVO_PIXEL_LOOP void CurveGlowLayer::compositeAlpha (juce::Image& target, const juce::AffineTransform& toTarget,
                                     std::vector<RowSpan>* touched)
{
    // The same bilinear taps as `compositeAndDraw`, taken at the target's pixel centres (so at any
    // display scale the image is resampled once), on the alpha bytes alone: the full-colour band
    // blitted through the renderer's generic blend took a tenth of a moving harmonic-29 frame.
    const auto& area = geometry.area;
    const int width = geometry.width;
    const int height = geometry.height;
    const float scale = std::sqrt (std::abs (toTarget.getDeterminant()));
    // Besides an empty area, this turns away a zero or NaN scale, which the taps divide by, and
    // span lists that do not match the geometry, as before the first `ensure`.
    if (area.isEmpty() || ! (scale > 0.0f) || combinedSpans.size() != (std::size_t) height)
        return;
    if (touched != nullptr)
        touched->resize ((std::size_t) target.getHeight());
    const double unitsPerPixelX = (double) width / area.getWidth();
    // The target pixels the image covers.
    const auto covered = area.transformedBy (toTarget).getSmallestIntegerContainer().getIntersection (target.getBounds());
    if (covered.isEmpty())
        return;
    // The taps change only with the geometry, the transform and the target's size: worked out
    // again only then (they took a tenth of this function's time in a moving frame).
    if (! (tapsFor.covered == covered && tapsFor.toTarget == toTarget && tapsFor.geometry == geometry))
    {
        prepareTaps (covered, toTarget);
        tapsFor = { covered, toTarget, geometry };
    }
    // Room for one group's load past the row's end.
    interpolatedAlpha.resize ((std::size_t) width + tapGroupColumns);
    const auto rowBytes = (std::size_t) width * (std::size_t) pixelBytes;
    const int step = pixelBytes;
    // Starts at the alpha of the first pixel, so stepping by whole pixels meets nothing but alpha
    // bytes in either format.
    const std::uint8_t* alphas = combined.data() + (pixelBytes == 4 ? juce::PixelARGB::indexA : 0);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
#if defined(__GNUC__) && ! defined(__clang__)
    using Bytes8 = std::uint8_t __attribute__ ((vector_size (8)));
    using Bytes16 = std::uint8_t __attribute__ ((vector_size (16)));
    using Words8 = std::uint16_t __attribute__ ((vector_size (16)));
    const Words8 full = Words8 {} + (std::uint16_t) 256;
#endif

    for (int y = covered.getY(); y < covered.getBottom(); ++y)
    {
        const auto ty = rowTaps[(std::size_t) (y - covered.getY())];
        // A target row blends two image rows, so it has something to show where either of them
        // has.
        const auto source = combinedSpans[(std::size_t) ty.first].unitedWith (combinedSpans[(std::size_t) ty.second]);
        if (source.isEmpty())
            continue;
        // Target columns whose taps reach the source span.
        const int left = std::max (covered.getX(), (int) std::floor (((area.getX() + (source.begin - 1.0) / unitsPerPixelX) * scale)
                                                                      + toTarget.getTranslationX()));
        const int right = std::min (covered.getRight(), (int) std::ceil (((area.getX() + (source.end + 1.0) / unitsPerPixelX) * scale)
                                                                         + toTarget.getTranslationX()) + 1);
        if (left >= right)
            continue;
        const int firstTap = left - covered.getX();
        const int firstColumn = columnFirst[(std::size_t) firstTap];
        const int endColumn = columnSecond[(std::size_t) (right - 1 - covered.getX())] + 1;
        const std::uint8_t* top = alphas + (std::size_t) ty.first * rowBytes;
        const std::uint8_t* bottom = alphas + (std::size_t) ty.second * rowBytes;
        const int w = ty.weight;
        std::uint16_t* __restrict blended = interpolatedAlpha.data();
        if (step == 1)
        {
            // In 16-bit steps, sixteen to a vector: no product or sum exceeds 255 * 256.
            // Run on past the columns used where the rows have room: what lies there goes unread.
            const auto keep = (std::uint16_t) (256 - w), take = (std::uint16_t) w;
            const int end = firstColumn + inWholeVectors (endColumn - firstColumn, width - firstColumn);
            for (int x = firstColumn; x < end; ++x)
                blended[x] = (std::uint16_t) ((std::uint16_t) (top[x] * keep + bottom[x] * take) >> 8);
        }
        else
            for (int x = firstColumn; x < endColumn; ++x)
                blended[x] = (std::uint16_t) ((top[x * step] * (256 - w) + bottom[x * step] * w) >> 8);

        std::uint8_t* row = out.getLinePointer (y) + left;
        const int count = right - left;
        const auto lay = [&] (int i)
        {
            const auto tap = (std::size_t) (firstTap + i);
            layAlphaPixelOver (row[i], blended, columnFirst[tap], columnSecond[tap], columnWeight[tap]);
        };
        int i = 0;
#if defined(__GNUC__) && ! defined(__clang__)
        // The groups are counted from the left edge of `covered`, not from this row's first lit
        // column. Starting at tap 13, columns 13 to 15 are laid singly and the vector loop begins
        // with group 2 at column 16.
        for (; i < count && (firstTap + i) % (int) tapGroupColumns != 0; ++i)
            lay (i);
        for (; i + (int) tapGroupColumns <= count; i += (int) tapGroupColumns)
        {
            const auto& group = columnGroups[(std::size_t) (firstTap + i) / tapGroupColumns];
            if (! group.shuffled)
            {
                for (int k = 0; k < (int) tapGroupColumns; ++k)
                    lay (i + k);
                continue;
            }
            // The same sums as one pixel at a time, eight in 16-bit lanes (none exceeds 255 * 256).
            Bytes16 loaded, firstMask, secondMask;
            // Reads eight values from the group's base, possibly beyond the blended columns; the
            // extra room in the buffer covers that at the right edge. Leftover values there do no
            // harm, as the masks pick only tapped columns.
            std::memcpy (&loaded, blended + group.base, sizeof (loaded));
            std::memcpy (&firstMask, group.first, sizeof (firstMask));
            std::memcpy (&secondMask, group.second, sizeof (secondMask));
            const Bytes16 firstBytes = __builtin_shuffle (loaded, firstMask);
            const Bytes16 secondBytes = __builtin_shuffle (loaded, secondMask);
            Words8 firstAlpha, secondAlpha, weights;
            std::memcpy (&firstAlpha, &firstBytes, sizeof (firstAlpha));
            std::memcpy (&secondAlpha, &secondBytes, sizeof (secondAlpha));
            std::memcpy (&weights, columnWeight.data() + firstTap + i, sizeof (weights));
            // The same arithmetic and rounding as `layAlphaPixelOver`. Both have to change
            // together, or the singly laid columns would differ from their neighbours.
            const Words8 alpha = (firstAlpha * (full - weights) + secondAlpha * weights) >> 8;
            Bytes8 below;
            std::memcpy (&below, row + i, sizeof (below));
            const Words8 under = __builtin_convertvector (below, Words8);
            const Bytes8 laid = __builtin_convertvector (alpha + ((under * (full - alpha)) >> 8), Bytes8);
            std::memcpy (row + i, &laid, sizeof (laid));
        }
#endif
        // Lays the columns left after the last whole group, or the entire row when the vector code
        // is not compiled in.
        for (; i < count; ++i)
            lay (i);
        if (touched != nullptr)
            (*touched)[(std::size_t) y] = (*touched)[(std::size_t) y].unitedWith ({ left, right });
    }
}

void CurveGlowLayer::drawTinted (juce::Image& target, const juce::AffineTransform& toTarget, juce::Colour colour,
                                 std::vector<RowSpan>* touched)
{
    // The coverage at the target's pixels, as for a single-channel target, then filled with the
    // colour through it.
    const auto covered = geometry.area.transformedBy (toTarget).getSmallestIntegerContainer().getIntersection (target.getBounds());
    if (covered.isEmpty())
        return;
    // Only the size matters, since the mask always starts at the origin. A glow that moves without
    // changing size reuses the mask and clears just the spans written last time.
    if (tintMask.getBounds() != covered.withZeroOrigin())
    {
        tintMask = makeCleared (juce::Image::SingleChannel, covered.getWidth(), covered.getHeight());
        tintSpans.clear();
    }
    else
    {
        juce::Image::BitmapData data (tintMask, juce::Image::BitmapData::readWrite);
        clearSpans (pixelRowsOf (data), tintSpans);
    }
    // Must follow the clearing, which still needs the spans of the previous call.
    tintSpans.assign ((std::size_t) covered.getHeight(), RowSpan {});
    // The shifted transform puts the corner of `covered` at the mask's origin: a pixel at column
    // 120 lands in mask column 20 when `covered` starts at 100.
    compositeAlpha (tintMask, toTarget.translated ((float) -covered.getX(), (float) -covered.getY()), &tintSpans);
    {
        juce::Graphics g (target);
        // Opaque, because the mask already holds the glow's strength. The last argument of
        // `drawImageAt` makes the image act as a stencil for this colour.
        g.setColour (colour.withAlpha ((juce::uint8) 255));
        g.drawImageAt (tintMask, covered.getX(), covered.getY(), true);
    }
    if (touched == nullptr)
        return;
    touched->resize ((std::size_t) target.getHeight());
    for (int y = 0; y < covered.getHeight(); ++y)
        if (const auto span = tintSpans[(std::size_t) y]; ! span.isEmpty())
        {
            auto& row = (*touched)[(std::size_t) (y + covered.getY())];
            // Back from mask to target coordinates, united with what the caller has recorded so
            // far.
            row = row.unitedWith ({ span.begin + covered.getX(), span.end + covered.getX() });
        }
}

// Returns the box around the persistent image's spans within the given rows, in half-resolution
// image pixels and not component units. Rows outside the image are ignored, dark rows between lit
// ones are included, and the result is empty when nothing is lit.
juce::Rectangle<int> CurveGlowLayer::litPixels (int firstRow, int endRow) const noexcept
{
    int left = geometry.width, right = 0, top = -1, bottom = -1;
    for (int y = std::max (firstRow, 0); y < std::min (endRow, (int) spans.size()); ++y)
    {
        const auto span = spans[(std::size_t) y];
        if (span.isEmpty())
            continue;
        left = std::min (left, span.begin);
        right = std::max (right, span.end);
        top = top < 0 ? y : top;
        bottom = y + 1;
    }
    if (top < 0)
        return {};
    return { left, top, right - left, bottom - top };
}

std::vector<StrokeRing> haloRings (const CurveGlowLayer::Stroke& stroke, const WaveformVisualizerStyle& style)
{
    std::vector<StrokeRing> rings;
    const float innerWidth = style.glowInnerWidth;
    // The floor avoids a division by zero. With an inner width of 0 the factors become 0 as well,
    // and the rings are dropped below.
    const float widthRatio = style.glowOuterWidth / std::max (innerWidth, 0.001f);
    // Runs from the outermost ring inwards, so the widest comes first; `drawHalo` relies on that
    // when it takes the front ring for its reach.
    for (int i = haloStrokeCount - 1; i >= 0; --i)
    {
        const float u = (float) i / (float) (haloStrokeCount - 1);
        // The widths grow geometrically from inner to outer. For 1 and 16 the factor is 16 to the
        // power u: step 7 gives about 5.8 and is kept, while steps 8 to 11 exceed 7 and are
        // skipped.
        const float factor = innerWidth * std::pow (widthRatio, u);
        if (factor > widestHaloFactor)
            continue;
        // Blends from the inner to the outer alpha and damps the result with distance: undamped at
        // u = 0, divided by 41 at u = 1.
        const float alpha = std::clamp (((1.0f - u) * style.glowInnerAlpha + u * style.glowOuterAlpha)
                                            / (1.0f + 40.0f * u * u) * style.glowIntensity * stroke.opacity,
                                        0.0f, 1.0f);
        // Compared as a byte, because a small positive alpha can still round to nothing in the
        // colour.
        const auto alphaByte = withAlphaReplaced (stroke.colour, alpha).getAlpha();
        const float width = factor * stroke.thickness * style.glowWidthScale;
        if (alphaByte == 0 || ! (width > 0.0f))
            continue;  // would draw nothing
        rings.push_back ({ width, alphaByte });
    }
    return rings;
}

juce::Range<float> CurveGlowLayer::rowsCovering (float left, float right) const noexcept
{
    const auto& area = geometry.area;
    if (! accumulated.isValid() || area.isEmpty() || geometry.height <= 0)
        return {};
    const float columnsPerPixel = (float) geometry.width / area.getWidth();
    // One column wider on each side, since resampling mixes in the neighbouring column.
    const int firstColumn = (int) std::floor ((left - area.getX()) * columnsPerPixel) - 1;
    const int endColumn = (int) std::ceil ((right - area.getX()) * columnsPerPixel) + 1;
    int first = -1;
    int last = -1;
    for (int y = 0; y < geometry.height && y < (int) combinedSpans.size(); ++y)
    {
        const auto span = combinedSpans[(std::size_t) y];
        if (span.isEmpty() || span.begin >= endColumn || span.end <= firstColumn)
            continue;
        if (first < 0)
            first = y;
        last = y;
    }
    if (first < 0)
        return {};
    // Bilinear resampling reaches one image row further each way.
    const float pixelsPerRow = area.getHeight() / (float) geometry.height;
    // `last + 2` is the end of the last row plus the one row of reach. With the area at 0, rows 4
    // to 9 lit and 2 pixels per row, the range is 6 to 22.
    return { area.getY() + (float) (first - 1) * pixelsPerRow, area.getY() + (float) (last + 2) * pixelsPerRow };
}

bool CurveGlowLayer::canDraw (const juce::Path& path, const WaveformVisualizerStyle& style) const noexcept
{
    // The image checks also cover a layer on which `ensure` has not run yet, so `advance` and
    // `drawHalo` then return without touching the buffers.
    return style.glowEnabled && ! path.isEmpty() && accumulated.isValid() && geometry.width > 0 && geometry.height > 0;
}

void CurveGlowLayer::advance (const juce::Path& path, const Stroke& stroke, const WaveformVisualizerStyle& style)
{
    if (! canDraw (path, style))
        return;

    // The floor keeps a fully transparent stroke from giving zero or a negative strength; both the
    // feed width and the gain are derived from this value.
    const float strength = std::max (stroke.opacity * style.glowIntensity, 0.01f);
    const float feedWidth = glowFeedWidth (strength, stroke.thickness);
    strokeIntoScratch (path, feedWidth, stroke);
    {
        // The halo: this stroke's coverage bloomed as the translucent strokes around it look.
        const auto rings = haloRings (stroke, style);
        // The fit depends on nothing but the rings and the feed width, so it is reused while both
        // stay equal. The keys are stored after fitting, for the next comparison.
        if (rings != fittedRings || feedWidth != fittedWidth)
        {
            fit = fitBloom (rings, feedWidth);
            fittedRings = rings;
            fittedWidth = feedWidth;
        }
        juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readOnly);
        bloom.render (pixelRowsOf (data), scratchSpans, fit);
    }
    // Strength 1 gives a gain of 150 out of 256, strength 0.5 gives 125, and the floor of 0.01
    // gives 100.
    fadeAndAccumulate (100 + (int) (50.0f * strength));
    {
        juce::Image::BitmapData data (accumulated, juce::Image::BitmapData::readWrite);
        blur.blurRound (pixelRowsOf (data), spans);
    }
    // Has to sit between the blur rounds: earlier the copy would be unsoftened, later it would
    // equal the wide blur it is combined with.
    keepSoftenedCopy();
    {
        // The full blur of the image stays in it for the next step.
        juce::Image::BitmapData data (accumulated, juce::Image::BitmapData::readWrite);
        blur.blurRound (pixelRowsOf (data), spans);
        blur.blurRound (pixelRowsOf (data), spans);
    }
    combineForDrawing();
    // With separate strokes, `drawHalo` paints the rings straight onto the target, so adding the
    // bloom here would show the halo twice.
    if (! strokesOneByOne)
        addHalo (stroke.colour);
}

void CurveGlowLayer::drawHalo (juce::Image& target, const juce::AffineTransform& toTarget, const juce::Path& path,
                               const Stroke& stroke, const WaveformVisualizerStyle& style, std::vector<RowSpan>* touched)
{
    if (! canDraw (path, style) || ! target.isValid())
        return;
    // The target's format decides first: a single-channel target takes coverage only. A coverage
    // layer on a colour target needs `colour` to tint it, and only an ARGB layer on a colour
    // target goes through the renderer with its own pixels.
    if (target.getFormat() == juce::Image::SingleChannel)
    {
        compositeAlpha (target, toTarget, touched);
    }
    else if (format == juce::Image::SingleChannel)
    {
        drawTinted (target, toTarget, stroke.colour, touched);
    }
    else
    {
        juce::Graphics g (target);
        g.addTransform (toTarget);
        compositeAndDraw (g, drawnBands);
    }
    // The other two paths have recorded their rows already; only the band path reports rectangles
    // that still need converting.
    if (touched != nullptr && target.getFormat() != juce::Image::SingleChannel && format != juce::Image::SingleChannel)
    {
        // The bands in target pixels, widened by what resampling them can reach.
        touched->resize ((std::size_t) target.getHeight());
        for (const auto& band : drawnBands)
        {
            const auto area = band.toFloat().transformedBy (toTarget).getSmallestIntegerContainer().expanded (2)
                                  .getIntersection (target.getBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                (*touched)[(std::size_t) y] = (*touched)[(std::size_t) y].unitedWith ({ area.getX(), area.getRight() });
        }
    }
    if (! strokesOneByOne)
        return;
    // The reference the bloom is held against: each translucent stroke drawn in turn.
    const auto rings = haloRings (stroke, style);
    {
        juce::Graphics g (target);
        g.addTransform (toTarget);
        for (const auto& ring : rings)
        {
            g.setColour (stroke.colour.withAlpha (ring.alpha));
            g.strokePath (path, curveStroke (ring.width));
        }
    }
    // The front ring is the widest, so its reach covers the others. Half its width is scaled to
    // target pixels, plus 2 for soft edges: width 10 at scale 2 gives 12.
    if (touched != nullptr && ! rings.empty())
        addPathSpans (path, toTarget, 0.5f * rings.front().width * std::sqrt (std::abs (toTarget.getDeterminant())) + 2.0f,
                      target.getWidth(), target.getHeight(), *touched);
}

void CurveGlowLayer::draw (juce::Image& target, const juce::AffineTransform& toTarget, const juce::Path& path,
                           const Stroke& stroke, const WaveformVisualizerStyle& style)
{
    if (! canDraw (path, style))
        return;
    // The step is taken before the target is checked, so the glow goes on fading even when there
    // is nowhere to draw.
    advance (path, stroke, style);
    if (! target.isValid())
        return;
    drawHalo (target, toTarget, path, stroke, style);
    juce::Graphics g (target);
    g.addTransform (toTarget);
    // Drawn last so that the line stays crisp above its halo. It uses the stroke's own core colour
    // and the style's core thickness, not the thickness that feeds the glow.
    g.setColour (stroke.core);
    g.strokePath (path, curveStroke (style.coreThickness));
}

} // namespace ui_core
