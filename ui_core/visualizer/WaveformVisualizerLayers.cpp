// The curve layers of the waveform visualizer: what a paint renders again when the curves, the
// style, the size or the display scale changed, and the glow's settle steps.

#include "ui_core/visualizer/WaveformVisualizer.h"

#include "ui_core/raster/PixelLoops.h"
#include "ui_core/raster/WordRgbImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ui_core
{
namespace visualizer_layers_detail
{
// A cleared image of the given size and format, reusing `image` when it already fits.
void makeFresh (juce::Image& image, juce::Image::PixelFormat format, int width, int height)
{
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height && image.getFormat() == format)
        image.clear (image.getBounds());
    else
        image = juce::Image (format, width, height, true, juce::SoftwareImageType());
}
} // namespace visualizer_layers_detail

using visualizer_layers_detail::makeFresh;

namespace
{
// `colour` (premultiplied ARGB) at `coverage` (0-255) laid over `below`: the arithmetic of
// juce::PixelARGB::blend (colour, coverage), two channels in each 32-bit half-word pair.
inline juce::uint32 blendOver (juce::uint32 below, juce::uint32 colour, juce::uint32 coverage) noexcept
{
    constexpr juce::uint32 mask = 0x00ff00ffu;
    auto rb = ((colour & mask) * coverage >> 8) & mask;
    auto ag = (((colour >> 8) & mask) * coverage >> 8) & mask;
    const auto keep = 0x100u - (ag >> 16);
    rb += ((below & mask) * keep >> 8) & mask;
    ag += (((below >> 8) & mask) * keep >> 8) & mask;
    rb = (rb | (0x01000100u - ((rb >> 8) & mask))) & mask;
    ag = (ag | (0x01000100u - ((ag >> 8) & mask))) & mask;
    return rb | (ag << 8);
}

// One row of the picture: `below` with the curve's coverage in its column colours and the core
// line over it. Without branches and through unaliased pointers, so the compiler vectorises it:
// a dense curve costs no more than an empty row.
HALVO_PIXEL_LOOP void composeRow (juce::uint32* __restrict out, const juce::uint32* __restrict below,
                                  const juce::uint32* __restrict colours, const std::uint8_t* __restrict coverage,
                                  const std::uint8_t* __restrict coreCoverage, juce::uint32 coreColour, int count) noexcept
{
    for (int x = 0; x < count; ++x)
        out[x] = blendOver (blendOver (below[x], colours[x], coverage[x]), coreColour, coreCoverage[x]);
}

// `over` (premultiplied ARGB) laid over `row` wherever its alpha is not zero: the arithmetic of
// juce::PixelARGB::blend, without branches so that it vectorises.
HALVO_PIXEL_LOOP void blendRowOver (juce::uint32* __restrict row, const juce::uint32* __restrict over, int count) noexcept
{
    constexpr juce::uint32 mask = 0x00ff00ffu;
    for (int x = 0; x < count; ++x)
    {
        const auto source = over[x] & (over[x] >> 24 != 0 ? 0xffffffffu : 0u);
        auto rb = source & mask;
        auto ag = (source >> 8) & mask;
        const auto keep = 0x100u - (ag >> 16);
        rb += ((row[x] & mask) * keep >> 8) & mask;
        ag += (((row[x] >> 8) & mask) * keep >> 8) & mask;
        rb = (rb | (0x01000100u - ((rb >> 8) & mask))) & mask;
        ag = (ag | (0x01000100u - ((ag >> 8) & mask))) & mask;
        row[x] = rb | (ag << 8);
    }
}

} // namespace

// Paints the opaque area of its owner. Being opaque, it keeps every component behind the view
// from painting there, and its part of the picture is copied without alpha instead of blended; it
// takes no clicks and is not an accessible element of its own. What it saves, measured by the
// visualizer bench's whole-view paint of an unchanged picture: 0.53 against 0.78 ms at 780 x 600,
// 2.2 against 4.0 ms at 1560 x 1560.
class WaveformVisualizer::OpaqueSurface final : public juce::Component
{
public:
    explicit OpaqueSurface (WaveformVisualizer& ownerToPaint) : owner (ownerToPaint)
    {
        setOpaque (true);
        setInterceptsMouseClicks (false, false);
        setAccessible (false);
    }

    void paint (juce::Graphics& g) override
    {
        g.setOrigin (-getPosition());
        owner.paintPicture (g);
    }

private:
    WaveformVisualizer& owner;
};

// Made and destroyed here, where the opaque surface it owns is a complete type (its source need
// not share a unity batch with this one).
WaveformVisualizer::WaveformVisualizer()
{
    updateLayout();
}

WaveformVisualizer::~WaveformVisualizer() = default;

void WaveformVisualizer::updateOpaqueArea()
{
    // Inside the rounded background, kept clear of its corners (a corner of radius r leaves a
    // square of r (1 - 1/sqrt 2) at each end of the diagonal uncovered) and of its soft edge.
    opaqueArea = {};
    if (style.backgroundColour.isOpaque() && ! bounds.isEmpty())
    {
        const float radius = std::min (std::max (style.cornerRadius, 0.0f), std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f);
        const auto inner = bounds.reduced (radius * (1.0f - juce::MathConstants<float>::sqrt2 / 2.0f) + 2.0f);
        const int left = (int) std::ceil (inner.getX());
        const int top = (int) std::ceil (inner.getY());
        const int right = (int) std::floor (inner.getRight());
        const int bottom = (int) std::floor (inner.getBottom());
        if (right > left && bottom > top)
            opaqueArea = { left, top, right - left, bottom - top };
    }
    if (opaqueArea.isEmpty())
    {
        if (opaqueSurface != nullptr)
            removeChildComponent (opaqueSurface.get());
        opaqueSurface.reset();
        return;
    }
    if (opaqueSurface == nullptr)
    {
        opaqueSurface = std::make_unique<OpaqueSurface> (*this);
        // Behind the anchor handles.
        addAndMakeVisible (*opaqueSurface, 0);
    }
    opaqueSurface->setBounds (opaqueArea);
}

void WaveformVisualizer::paint (juce::Graphics& g)
{
    // Where the opaque child is shown, the clip leaves that area out.
    paintPicture (g);
}

void WaveformVisualizer::paintPicture (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (backdropStale || scale != layers.scale)
        renderBackdrop (scale);
    // Drawing the curves afresh is timed (their render and putting them on screen), so whoever
    // feeds moving curves can pace them to what they cost.
    const auto now = [this] { return drawClock ? drawClock() : juce::Time::getMillisecondCounterHiRes(); };
    const double curvesStartMs = layersStale ? now() : -1.0;
    if (layersStale)
        renderLayers();

    if (layers.flat.isValid())
    {
        // Where the band drawn now differs from the one baked into `flat`, `flat` is baked again.
        if (const auto band = drawnBand(); band != layers.flatBand && bakeWholeAlways)
        {
            bakeFlat (nullptr);
        }
        else if (band != layers.flatBand)
        {
            bakeAreas.clear();
            for (const auto& area : bandChangeAreas (layers.flatBand, band))
                bakeAreas.push_back ((area.toFloat() * layers.scale).getSmallestIntegerContainer().expanded (1)
                                   .getIntersection (layers.flat.getBounds()));
            bakeFlatAreas();
        }
        if (layers.flatOpaque.isValid())
        {
            // Only the parts of the images inside the clip's bounds are drawn: the renderer clips
            // all of an image it is given to the clip's rectangles, row by row, and a curve's
            // repaint is a band of rows. The inside comes from `flatOpaque`, the edge around it
            // from `flat`, in four strips. At this whole-number scale a part of either is drawn
            // pixel for pixel.
            const auto clip = g.getClipBounds();
            const auto drawPart = [&] (const juce::Image& image, juce::Point<int> imageOrigin, juce::Rectangle<int> area)
            {
                if (area.isEmpty())
                    return;
                const auto pixels = (area.toFloat() * layers.scale).toNearestInt();
                g.drawImageTransformed (image.getClippedImage (pixels - imageOrigin),
                                        juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                            .scaled (1.0f / layers.scale));
            };
            drawPart (layers.flatOpaque, layers.opaquePixels.getPosition(), clip.getIntersection (opaqueArea));
            const auto view = getLocalBounds();
            const juce::Rectangle<int> edges[] = {
                view.withBottom (opaqueArea.getY()), view.withTop (opaqueArea.getBottom()),
                opaqueArea.withX (0).withRight (opaqueArea.getX()), opaqueArea.withX (opaqueArea.getRight()).withRight (view.getRight())
            };
            for (const auto& edge : edges)
                drawPart (layers.flat, {}, clip.getIntersection (edge));
        }
        else
        {
            drawLayer (g, layers.flat);
        }
    }

    if (curvesStartMs >= 0.0)
        lastCurveDrawMs = now() - curvesStartMs;
    if (cursorVisible)
        paintPaintCursor (g);
    if (selectionVisible)
        paintMarquee (g);
}


void WaveformVisualizer::renderBackdrop (float scale)
{
    backdropStale = false;
    layersStale = true;
    laneLayerStale = true; // the lane layer is drawn over the backdrop
    layers.scale = scale;
    const int width = (int) std::ceil ((float) getWidth() * scale);
    const int height = (int) std::ceil ((float) getHeight() * scale);
    if (width <= 0 || height <= 0)
    {
        layers = {};
        layers.scale = scale;
        return;
    }
    makeFresh (layers.backdrop, juce::Image::ARGB, width, height);
    // The opaque area in layer pixels. Only at a whole-number scale do the layers' pixels fall on
    // the display's; at another scale every draw is resampled, reading across the area's edge, so
    // the picture is drawn from `flat` alone.
    layers.opaquePixels = opaqueSurface != nullptr && scale == std::floor (scale)
                              ? (opaqueArea.toFloat() * scale).getSmallestIntegerContainer().getIntersection (layers.backdrop.getBounds())
                              : juce::Rectangle<int>();
    layers.flatComplete = false;
    columnPixels.clear();
    {
        juce::Graphics g (layers.backdrop);
        g.addTransform (juce::AffineTransform::scale (scale));
        backdrop().paintUnder (g);
    }
    renderFades (width, height);
}


void WaveformVisualizer::renderFades (int width, int height)
{
    // The fades lie over the curves but change only with the size and the style: drawn once here,
    // into strips along the four edges (nothing of them lies further in than the inner fade's
    // depth past the corner radius), and blended over the curve wherever it is baked again.
    layers.fadeStrips.clear();
    if (! style.showInnerFade && ! style.showOuterFade)
        return;
    const float scale = layers.scale;
    const float reach = (style.showInnerFade ? std::max (style.innerFadeWidth, 0.0f) : 0.0f)
                        + std::max (style.cornerRadius, 0.0f) + 2.0f;
    const int left = std::clamp ((int) std::ceil ((bounds.getX() + reach) * scale), 0, width);
    const int right = std::clamp ((int) std::floor ((bounds.getRight() - reach) * scale), left, width);
    const int top = std::clamp ((int) std::ceil ((bounds.getY() + reach) * scale), 0, height);
    const int bottom = std::clamp ((int) std::floor ((bounds.getBottom() - reach) * scale), top, height);
    const juce::Rectangle<int> strips[] = { { 0, 0, width, top }, { 0, bottom, width, height - bottom },
                                            { 0, top, left, bottom - top }, { right, top, width - right, bottom - top } };
    for (const auto& area : strips)
    {
        if (area.isEmpty())
            continue;
        FadeStrip strip { area, juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType()) };
        {
            juce::Graphics g (strip.image);
            g.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
            backdrop().paintFades (g);
        }
        layers.fadeStrips.push_back (std::move (strip));
    }
}


void WaveformVisualizer::renderLayers()
{
    layersStale = false;
    ++layerRenderCount;
    settleTimer.stopTimer(); // this render takes the step the one before scheduled
    if (! layers.backdrop.isValid())
    {
        layers.flat = {};
        return;
    }
    const int width = layers.backdrop.getWidth();
    const int height = layers.backdrop.getHeight();
    const auto toLayer = juce::AffineTransform::scale (layers.scale);

    if (! hasLaneCurve)
    {
        if (layers.under.isValid())
            layers.flatComplete = false;
        layers.under = {};
    }
    else if (laneLayerStale || (laneSettleSteps > 0 && style.glowEnabled) || layers.under.getBounds() != layers.backdrop.getBounds())
    {
        // Only the mix moved (modulation does that continuously): the lane curve and its glow,
        // once settled, are kept as they are.
        laneLayerStale = false;
        laneSettleSteps = std::max (laneSettleSteps - 1, 0);
        ++laneLayerRenderCount;
        layers.flatComplete = false;
        makeFresh (layers.under, juce::Image::ARGB, width, height);
        {
            juce::Graphics g (layers.under);
            g.drawImageAt (layers.backdrop, 0, 0);
        }
        paintLaneCurve (layers.under, toLayer);
    }

    // The mix curve's coverage is cleared where it was drawn, and drawn again; the picture
    // changes only where either lies.
    layers.changedSpans = layers.maskSpans;
    if (layers.mixMask.isValid() && layers.mixMask.getBounds() == layers.backdrop.getBounds()
        && layers.coreMask.getBounds() == layers.backdrop.getBounds() && layers.maskSpans.size() == (std::size_t) height
        && layers.coreSpans.size() == (std::size_t) height)
    {
        // The core line's mask only where the line itself was: a few pixels of each row, where
        // the glow's coverage spans most of it.
        for (auto [mask, spans] : { std::pair { &layers.mixMask, &layers.maskSpans }, std::pair { &layers.coreMask, &layers.coreSpans } })
        {
            juce::Image::BitmapData data (*mask, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < height; ++y)
                if (const auto span = (*spans)[(std::size_t) y]; ! span.isEmpty())
                    std::memset (data.getLinePointer (y) + span.begin * data.pixelStride, 0,
                                 (std::size_t) ((span.end - span.begin) * data.pixelStride));
        }
    }
    else
    {
        makeFresh (layers.mixMask, juce::Image::SingleChannel, width, height);
        makeFresh (layers.coreMask, juce::Image::SingleChannel, width, height);
        layers.flatComplete = false;
    }
    layers.changedSpans.resize ((std::size_t) height);
    layers.maskSpans.assign ((std::size_t) height, RowSpan {});
    layers.coreSpans.assign ((std::size_t) height, RowSpan {});
    paintMixCoverage (layers.mixMask, toLayer, layers.maskSpans);
    for (int y = 0; y < height; ++y)
        layers.changedSpans[(std::size_t) y] = layers.changedSpans[(std::size_t) y].unitedWith (layers.maskSpans[(std::size_t) y]);
    const bool keepBake = layers.flatComplete && layers.flatBand == drawnBand() && ! bakeWholeAlways;
    bakeFlat (keepBake ? &layers.changedSpans : nullptr);

    if (style.glowEnabled && ! mixSamples.empty())
        scheduleSettleRepaint();
}


void WaveformVisualizer::bakeFlat (const std::vector<RowSpan>* changed)
{
    layers.flatBand = drawnBand();
    if (! layers.backdrop.isValid())
        return;
    const int width = layers.backdrop.getWidth();
    const int height = layers.backdrop.getHeight();
    if (! layers.flat.isValid() || layers.flat.getWidth() != width || layers.flat.getHeight() != height)
    {
        layers.flat = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        changed = nullptr;
    }
    // `flatOpaque`: a copy of the opaque part of `flat` without the alpha.
    const auto opaquePart = layers.opaquePixels;
    if (opaquePart.isEmpty())
        layers.flatOpaque = {};
    else if (! layers.flatOpaque.isValid() || layers.flatOpaque.getBounds() != opaquePart.withZeroOrigin())
    {
        // Four bytes a pixel: composed pixels are copied in as they are, and the renderer copies
        // its rows into a window's ARGB image word by word. Measured on their own, the two
        // copies of a 520 x 400 opaque part take 45 us a frame, against 84 us packing it into
        // three bytes a pixel and unpacking it into the window's image (load 7).
        layers.flatOpaque = makeWordRgbImage (opaquePart.getWidth(), opaquePart.getHeight());
        changed = nullptr;
    }
    // The areas baked again: in each row, the columns that changed in it or in the rows next to
    // it (all of the picture when no earlier bake can be kept). Against bands of eight rows as
    // wide as what changed in any of them, the visualizer bench's moving mixes at 530 x 402 bake
    // 3-7 % fewer pixels a frame (smooth 30.9k against 33.2k, harmonic 29 110.2k against 113.1k).
    bakeAreas.clear();
    if (changed == nullptr)
    {
        bakeAreas.push_back ({ 0, 0, width, height });
    }
    else
    {
        for (int y = 0; y < height; ++y)
        {
            auto columns = (*changed)[(std::size_t) y];
            if (y > 0)
                columns = columns.unitedWith ((*changed)[(std::size_t) y - 1]);
            if (y + 1 < height)
                columns = columns.unitedWith ((*changed)[(std::size_t) y + 1]);
            if (columns.isEmpty())
                continue;
            columns = columns.grownBy (1, width);
            // Rows with the same columns are baked as one area.
            if (auto* last = bakeAreas.empty() ? nullptr : &bakeAreas.back();
                last != nullptr && last->getBottom() == y && last->getX() == columns.begin && last->getRight() == columns.end)
                last->setHeight (last->getHeight() + 1);
            else
                bakeAreas.push_back ({ columns.begin, y, columns.end - columns.begin, 1 });
        }
    }
    bakeFlatAreas();
    layers.flatComplete = true;
}


void WaveformVisualizer::bakeFlatAreas()
{
    layers.flatBand = drawnBand();
    if (bakeAreas.empty())
        return;
    const int width = layers.flat.getWidth();

    // The mix curve's colour for each pixel column: the band's gradient or the curve colour,
    // worked out again only when the band's level changed (they took a tenth of this function's
    // time in the visualizer bench's moving frames), or the style or the size did (the backdrop
    // was rendered again, which clears them).
    const ColumnColoursKey key { layers.flatBand.visible, layers.flatBand.visible ? shownLevel : 0.0 };
    if (columnPixels.size() != (std::size_t) width || ! (key == columnColoursKey))
    {
        columnColoursKey = key;
        columnPixels.resize ((std::size_t) width);
        const auto gradient = levelGradient();
        for (int x = 0; x < width; ++x)
        {
            const float position = ((float) x + 0.5f) / layers.scale;
            const double along = plotBounds.getWidth() > 0.0f ? (position - plotBounds.getX()) / plotBounds.getWidth() : 0.0;
            const auto colour = key.bandVisible ? gradient.getColourAtPosition (std::clamp (along, 0.0, 1.0)) : style.curveColour;
            columnPixels[(std::size_t) x] = colour.getPixelARGB().getNativeARGB();
        }
    }
    // What lies under the curve, with the curve's coverage in those colours over it, then the
    // fades, composed row by row in a buffer that stays in the cache and written once: inside the
    // opaque part straight into `flatOpaque` (`flat` is never drawn there), elsewhere into `flat`.
    // Measured by the visualizer bench's moving harmonic-29 mix (fastest of three runs, load 20):
    // with pixel-by-pixel blends into `flat` and a second pass copying it 2.84 ms a frame at
    // 530 x 402 and 24.3 ms at 1600 x 1787, composed this way 2.44 and 22.1 ms.
    const bool reference = bakeWholeAlways;
    {
        juce::Image::BitmapData out (layers.flat, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData below (underLayer(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData cover (layers.mixMask, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData core (layers.coreMask, juce::Image::BitmapData::readOnly);
        std::optional<juce::Image::BitmapData> opaque;
        if (layers.flatOpaque.isValid() && ! reference)
            opaque.emplace (layers.flatOpaque, juce::Image::BitmapData::writeOnly);
        const auto coreColour = style.coreColour.getPixelARGB().getNativeARGB();
        bakeRow.resize ((std::size_t) width);
        const auto opaquePart = layers.opaquePixels;
        jassert (cover.pixelStride == 1 && core.pixelStride == 1 && below.pixelStride == 4);
        jassert (! opaque || opaque->pixelStride == 4);
        for (const auto& area : bakeAreas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                auto* composed = bakeRow.data();
                const int left = area.getX();
                composeRow (composed + left, reinterpret_cast<const juce::uint32*> (below.getLinePointer (y)) + left,
                            columnPixels.data() + left, cover.getLinePointer (y) + left, core.getLinePointer (y) + left,
                            coreColour, area.getWidth());
                if (! reference)
                    for (const auto& strip : layers.fadeStrips)
                        blendFadeRow (reinterpret_cast<juce::PixelARGB*> (composed), strip, y, area.getX(), area.getRight());
                // Columns [opaqueBegin, opaqueEnd) of this row go to `flatOpaque`, the rest to `flat`.
                int opaqueBegin = area.getRight(), opaqueEnd = area.getRight();
                if (opaque && y >= opaquePart.getY() && y < opaquePart.getBottom())
                {
                    opaqueBegin = std::clamp (opaquePart.getX(), area.getX(), area.getRight());
                    opaqueEnd = std::clamp (opaquePart.getRight(), opaqueBegin, area.getRight());
                }
                auto* flatRow = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
                std::memcpy (flatRow + area.getX(), composed + area.getX(), (std::size_t) (opaqueBegin - area.getX()) * 4);
                std::memcpy (flatRow + opaqueEnd, composed + opaqueEnd, (std::size_t) (area.getRight() - opaqueEnd) * 4);
                if (opaqueBegin < opaqueEnd)
                    std::memcpy (opaque->getPixelPointer (opaqueBegin - opaquePart.getX(), y - opaquePart.getY()),
                                 composed + opaqueBegin, (std::size_t) (opaqueEnd - opaqueBegin) * 4);
            }
    }
    if (reference)
    {
        // The reference: the fades drawn over the whole picture, then the opaque copy.
        {
            juce::Graphics g (layers.flat);
            g.addTransform (juce::AffineTransform::scale (layers.scale));
            backdrop().paintFades (g);
        }
        if (layers.flatOpaque.isValid())
        {
            const juce::Image::BitmapData in (layers.flat, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (layers.flatOpaque, juce::Image::BitmapData::writeOnly);
            const auto part = layers.opaquePixels;
            for (const auto& area : bakeAreas)
            {
                const auto inside = area.getIntersection (part);
                for (int y = inside.getY(); y < inside.getBottom(); ++y)
                {
                    const auto* source = reinterpret_cast<const juce::PixelARGB*> (in.getLinePointer (y));
                    auto* target = out.getPixelPointer (inside.getX() - part.getX(), y - part.getY());
                    for (int x = inside.getX(); x < inside.getRight(); ++x, target += out.pixelStride)
                        reinterpret_cast<juce::PixelRGB*> (target)->set (source[x]);
                }
            }
        }
    }
}

void WaveformVisualizer::blendFadeRow (juce::PixelARGB* row, const FadeStrip& strip, int y, int left, int right) const
{
    const int begin = std::max (left, strip.area.getX());
    const int end = std::min (right, strip.area.getRight());
    if (begin >= end || y < strip.area.getY() || y >= strip.area.getBottom())
        return;
    const juce::Image::BitmapData over (strip.image, juce::Image::BitmapData::readOnly);
    const auto* source = reinterpret_cast<const juce::uint32*> (over.getLinePointer (y - strip.area.getY())) - strip.area.getX();
    blendRowOver (reinterpret_cast<juce::uint32*> (row) + begin, source + begin, end - begin);
}

const juce::Image& WaveformVisualizer::underLayer() const noexcept
{
    return layers.under.isValid() ? layers.under : layers.backdrop;
}


void WaveformVisualizer::drawLayer (juce::Graphics& g, const juce::Image& image, bool alphaOnly) const
{
    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / layers.scale), alphaOnly);
}


void WaveformVisualizer::buildCurvePath (juce::Path& path, const std::vector<float>& samples)
{
    // The samples as a polyline with rounded corners, flattened and simplified in one go. Against
    // building the polyline's path, rounding it and flattening that, the visualizer bench's curve
    // geometry of a moving mix at 530 x 402 takes 29 instead of 73 us (smooth), 94 instead of 153
    // (jagged), 57 instead of 96 (harmonic 29), load 5.
    const size_t count = samples.size();
    curveCorners.resize (count);
    for (size_t i = 0; i < count; ++i)
    {
        const double x01 = count > 1 ? (double) i / (double) (count - 1) : 0.0;
        curveCorners[i] = { screenX (x01), screenY (std::clamp (samples[i], 0.0f, 1.0f)) };
    }
    pathSimplifier.simplifyRounded (curveCorners, curveCornerRadius, curveTolerance, path);
}


void WaveformVisualizer::paintLaneCurve (juce::Image& target, const juce::AffineTransform& toTarget)
{
    buildCurvePath (lanePath, laneSamples);
    if (lanePath.isEmpty())
        return;

    if (! style.glowEnabled)
    {
        juce::Graphics g (target);
        g.addTransform (toTarget);
        g.setColour (withAlphaReplaced (style.laneCurveColour, style.laneCurveOpacity));
        g.strokePath (lanePath, curveStroke (style.laneCurveThickness));
        return;
    }

    // The lane glow shares the mix glow's geometry, worked out from the layout so that it also
    // shows while no mix curve is drawn.
    laneGlow.ensure (glowGeometryFor (plotBounds, style), lanePath,
                     glowFeedWidth (std::max (style.glowIntensity, 0.01f), style.laneCurveThickness),
                     style.laneCurveColour);
    laneGlow.draw (target, toTarget, lanePath,
                   { style.laneCurveColour, withAlphaReplaced (style.laneCoreColour, style.laneCurveOpacity),
                     style.laneCurveThickness, style.laneCurveOpacity },
                   style);
}


void WaveformVisualizer::paintMixCoverage (juce::Image& target, const juce::AffineTransform& toTarget,
                                           std::vector<RowSpan>& drawn)
{
    // The mix curve's glow, halo and stroke as coverage only: its colour is added when the layer
    // is composited, so the level band can tint it without drawing the curve again. `drawn`
    // receives, per row, where the coverage or the core line may be.
    if (mixSamples.empty())
        return;
    buildCurvePath (mixPath, mixSamples);
    if (mixPath.isEmpty())
        return;

    if (style.glowEnabled)
    {
        mixGlow.ensure (glowGeometryFor (plotBounds, style), mixPath,
                        glowFeedWidth (std::max (style.glowIntensity, 0.01f), style.curveThickness), style.curveColour);
        mixGlow.advance (mixPath, { style.curveColour, style.coreColour, style.curveThickness, 1.0f }, style);
        mixGlow.drawHalo (target, toTarget, mixPath, { juce::Colours::white, style.coreColour, style.curveThickness, 1.0f },
                          style, &drawn);
        // The core line's coverage, coloured when the picture is baked.
        juce::Image::BitmapData core (layers.coreMask, juce::Image::BitmapData::readWrite);
        lineRasteriser.stroke (pixelRowsOf (core), mixPath, curveStroke (style.coreThickness), toTarget, &layers.coreSpans);
        for (std::size_t y = 0; y < drawn.size() && y < layers.coreSpans.size(); ++y)
            drawn[y] = drawn[y].unitedWith (layers.coreSpans[y]);
        return;
    }
    juce::Image::BitmapData coverage (target, juce::Image::BitmapData::readWrite);
    lineRasteriser.stroke (pixelRowsOf (coverage), mixPath, curveStroke (style.curveThickness), toTarget, &drawn);
}


void WaveformVisualizer::scheduleSettleRepaint()
{
    if (settleCount < 1)
        return;
    --settleCount;
    settleTimer.startTimer (settleInterval);
}


void WaveformVisualizer::takeSettleStep()
{
    settleTimer.stopTimer();
    // The next step of the glow: the layers are rendered again at the next paint.
    const auto changing = mixRenderArea();
    layersChanged();
    repaint (changing);
    contentChanged();
}


juce::RectangleList<int> WaveformVisualizer::mixRenderArea() const
{
    const auto everything = getLocalBounds();
    const bool laneStep = hasLaneCurve && (laneLayerStale || (laneSettleSteps > 0 && style.glowEnabled));
    const auto height = (std::size_t) layers.mixMask.getHeight();
    if (backdropStale || laneStep || ! layers.flatComplete || layers.scale <= 0.0f || layers.maskSpans.size() != height
        || layers.mixMask.getBounds() != layers.backdrop.getBounds())
        return everything;

    // The columns over the opaque inside and those beside it, each with the rows in which the
    // coverage drawn last or the new curve may reach them: away from its ends the curve and its
    // glow seldom get near the view's edge.
    struct Part
    {
        float left, right;
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();

        void add (float above, float below) noexcept
        {
            top = std::min (top, above);
            bottom = std::max (bottom, below);
        }
    };
    const float width = (float) everything.getWidth();
    const float inner = opaqueSurface != nullptr ? (float) opaqueArea.getX() : 0.0f;
    const float innerEnd = opaqueSurface != nullptr ? (float) opaqueArea.getRight() : width;
    Part middle { inner, innerEnd }, leftSide { 0.0f, inner }, rightSide { innerEnd, width };

    const float glowSpread = style.glowEnabled ? glowReach (style) : 0.0f;
    for (std::size_t y = 0; y < height; ++y)
        if (const auto span = layers.maskSpans[y]; ! span.isEmpty())
        {
            const float above = (float) y / layers.scale - glowSpread;
            const float below = (float) (y + 1) / layers.scale + glowSpread;
            middle.add (above, below);
            if ((float) span.begin / layers.scale - glowSpread < inner)
                leftSide.add (above, below);
            if ((float) span.end / layers.scale + glowSpread > innerEnd)
                rightSide.add (above, below);
        }
    if (! mixSamples.empty())
    {
        // The new curve, its stroke and what its glow spreads to in one step; beside the inside,
        // the segments that come within that reach of it (the samples run from left to right).
        const float reach = 0.5f * std::max ({ style.curveThickness, style.coreThickness, 0.0f }) + glowSpread + 3.0f;
        const auto [lowest, highest] = std::minmax_element (mixSamples.begin(), mixSamples.end());
        const float top = screenY (std::clamp (*highest, 0.0f, 1.0f));
        const float bottom = screenY (std::clamp (*lowest, 0.0f, 1.0f));
        if (! std::isfinite (top) || ! std::isfinite (bottom))
            return everything;  // nothing measurable (samples that are not numbers): all of it
        middle.add (top - reach, bottom + reach);
        const auto last = mixSamples.size() - 1;
        const auto pointAt = [this, last] (std::size_t i) {
            return juce::Point<float> (screenX (last > 0 ? (double) i / (double) last : 0.0),
                                       screenY (std::clamp (mixSamples[i], 0.0f, 1.0f)));
        };
        for (std::size_t i = 0; i <= last; ++i)
        {
            const auto point = pointAt (i);
            leftSide.add (point.y - reach, point.y + reach);
            if (point.x - reach >= inner)
                break;
        }
        for (std::size_t i = last + 1; i-- > 0;)
        {
            const auto point = pointAt (i);
            rightSide.add (point.y - reach, point.y + reach);
            if (point.x + reach <= innerEnd)
                break;
        }
    }

    const auto rowsOf = [&everything] (const Part& part)
    {
        const int first = std::max ((int) std::floor (part.top), 0);
        const int last = std::min ((int) std::ceil (part.bottom), everything.getBottom());
        const int left = std::max ((int) std::floor (part.left), 0);
        const int right = std::min ((int) std::ceil (part.right), everything.getRight());
        return juce::Rectangle<int> (left, first, std::max (right - left, 0), std::max (last - first, 0));
    };
    if (! (middle.top < middle.bottom))
        return everything;
    juce::RectangleList<int> areas (rowsOf (middle));
    for (const auto& side : { leftSide, rightSide })
        if (side.left < side.right && side.top < side.bottom)
            areas.add (rowsOf (side));
    return areas;
}


void WaveformVisualizer::repaint (const juce::RectangleList<int>& areas)
{
    for (const auto& area : areas)
        juce::Component::repaint (area);
}


} // namespace ui_core
