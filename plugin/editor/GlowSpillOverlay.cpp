#include "plugin/editor/GlowSpillOverlay.h"

#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The visualizer softens its glow with a fixed small blur at half resolution and has no blur
// radius of its own to report, so the halo takes the minimum radius.
constexpr float visualizerGlowBlurRadius = 0.0f;
} // namespace

int GlowSpillOverlay::haloRadiusFor (float glowBlurRadius) noexcept
{
    return std::max (minimumHaloRadius, (int) glowBlurRadius);
}

GlowSpillOverlay::GlowSpillOverlay (ui_core::WaveformVisualizer* targetToFollow, int sideToCover, int extentInPixels)
    : target (targetToFollow), side (sideToCover), extent (extentInPixels)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    if (target != nullptr)
        target->addComponentListener (this);
}

GlowSpillOverlay::~GlowSpillOverlay()
{
    if (target != nullptr)
        target->removeComponentListener (this);
}

void GlowSpillOverlay::parentHierarchyChanged()
{
    placeAgainstTarget();
}

void GlowSpillOverlay::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == target)
        placeAgainstTarget();
}

void GlowSpillOverlay::componentVisibilityChanged (juce::Component& component)
{
    if (&component != target)
        return;
    setVisible (target->isVisible());
    repaint();
}

void GlowSpillOverlay::componentBeingDeleted (juce::Component& component)
{
    if (&component == target)
        target = nullptr;
}

void GlowSpillOverlay::placeAgainstTarget()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || target == nullptr)
        return;

    const auto r = parent->getLocalArea (target->getParentComponent(), target->getBounds());
    const auto band = side == below ? juce::Rectangle<int> (r.getX(), r.getBottom(), r.getWidth(), extent)
                                    : juce::Rectangle<int> (r.getX(), r.getY() - extent, r.getWidth(), extent);
    setBounds (band.getIntersection (parent->getLocalBounds()));
}

void GlowSpillOverlay::glowChanged()
{
    // The next step fades what is there and adds the curve near where it was: the area drawn last
    // time and the area the glow reaches now, grown by what one step spreads, cover what changes.
    auto reach = glowContentArea (glowAreaHere());
    if (! reach.isEmpty() && target != nullptr)
        reach = reach.expanded ((int) std::ceil (ui_core::glowReach (target->getStyle())));
    requested = drawnContent.getUnion (reach).getIntersection (getLocalBounds());
    if (! requested.isEmpty())
        repaint (requested);
}

juce::Rectangle<float> GlowSpillOverlay::glowAreaHere() const
{
    if (target == nullptr)
        return {};
    return target->getGlowArea() + getLocalPoint (target, juce::Point<int>()).toFloat();
}

GlowSpillOverlay::LitPixels GlowSpillOverlay::litPixels (juce::Rectangle<float> glowArea) const
{
    if (target == nullptr || glowArea.isEmpty())
        return {};
    const auto band = glowArea.getIntersection (getLocalBounds().toFloat());
    if (band.isEmpty())
        return {};

    // The glow images' pixels that lie in the band and hold anything, from the rows' spans the
    // layers keep: no pixel is read.
    const auto lit = [&band, &glowArea] (const ui_core::CurveGlowLayer& layer) -> juce::Rectangle<int> {
        const auto& image = layer.getImage();
        if (! image.isValid())
            return {};
        const float rowsPerPixel = (float) image.getHeight() / glowArea.getHeight();
        const int first = std::max ((int) std::floor ((band.getY() - glowArea.getY()) * rowsPerPixel) - 1, 0);
        const int end = std::min ((int) std::ceil ((band.getBottom() - glowArea.getY()) * rowsPerPixel) + 1, image.getHeight());
        return layer.litPixels (first, end);
    };
    return { lit (target->getMixGlowLayer()), target->isLaneCurveShown() ? lit (target->getLaneGlowLayer()) : juce::Rectangle<int>() };
}

juce::Rectangle<int> GlowSpillOverlay::glowContentArea (juce::Rectangle<float> glowArea) const
{
    return glowContentArea (glowArea, litPixels (glowArea));
}

juce::Rectangle<int> GlowSpillOverlay::glowContentArea (juce::Rectangle<float> glowArea, const LitPixels& lit) const
{
    auto pixels = lit.mix.getUnion (lit.lane);
    if (target == nullptr || pixels.isEmpty())
        return {};

    // The halo's two blur passes and the bilinear stretch reach this far past the lit pixels.
    const auto& image = target->getMixGlowImage();
    const int spread = 2 * haloRadiusFor (visualizerGlowBlurRadius) + 2;
    pixels = pixels.expanded (spread);
    const float pixelWidth = glowArea.getWidth() / (float) image.getWidth();
    const float pixelHeight = glowArea.getHeight() / (float) image.getHeight();
    const juce::Rectangle<float> area (glowArea.getX() + (float) pixels.getX() * pixelWidth,
                                       glowArea.getY() + (float) pixels.getY() * pixelHeight,
                                       (float) pixels.getWidth() * pixelWidth, (float) pixels.getHeight() * pixelHeight);
    const auto band = glowArea.getIntersection (getLocalBounds().toFloat());
    return area.getSmallestIntegerContainer().getIntersection (band.getSmallestIntegerContainer());
}

void GlowSpillOverlay::paint (juce::Graphics& g)
{
    drawnContent = {};
    if (target == nullptr)
        return;
    // A visualizer with no room of its own draws no curve, so there is no glow to continue: its
    // last glow images (of an earlier size) would be squeezed into a line across whatever lies
    // around it.
    if (! target->isVisible() || target->getWidth() <= 0 || target->getHeight() <= 0)
        return;
    const auto& style = target->getStyle();
    if (! style.glowEnabled || style.glowIntensity <= 0.0f || ! target->getMixGlowImage().isValid())
        return;

    const auto glowArea = glowAreaHere();
    const auto lit = litPixels (glowArea);
    const auto content = glowContentArea (glowArea, lit);
    // Glow that moved further than a step's reach lies past what was asked to be repainted: the
    // next paint draws it.
    if (! content.isEmpty() && ! requested.contains (content) && ! g.getClipBounds().contains (content))
    {
        requested = content;
        repaint (content);
    }
    drawnContent = content;
    if (content.isEmpty() || ! g.clipRegionIntersects (content))
        return;

    // Components are painted at whole-pixel offsets: without a scale the band's pixels are the
    // graphics' own.
    if (! plainStretching && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        drawPicture (g, glowArea, content, lit);
        return;
    }
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (content);
    // Only what this paint shows is blurred: a small repaint beneath the band (a chip's level)
    // does not blur the whole band again.
    drawStretched (g, glowArea, content.getIntersection (g.getClipBounds()));
}

GlowSpillOverlay::PictureSource GlowSpillOverlay::pictureSource() const
{
    const auto& style = target->getStyle();
    return { target->getLayerRenderCount(), glowAreaHere(), {}, target->getMixGlowImage().getBounds(), {},
             target->isLaneCurveShown(), style.curveColour, style.laneCurveColour, style.laneCurveOpacity, style.glowIntensity };
}

void GlowSpillOverlay::drawPicture (juce::Graphics& g, juce::Rectangle<float> glowArea, juce::Rectangle<int> content,
                                    const LitPixels& lit)
{
    // The layers change only when the target renders them again: a paint beneath the band in
    // between (a chip's level) draws the picture made for that render.
    auto source = pictureSource();
    source.content = content;
    source.lit = lit;
    if (! (source == made))
    {
        made = {};
        const auto pixels = layGlowOver (glowArea, content);
        if (pixels.isEmpty())
            return;
        if (picture.getWidth() < content.getWidth() || picture.getHeight() < content.getHeight())
            picture = juce::Image (juce::Image::ARGB, std::max (content.getWidth(), picture.getWidth()),
                                   std::max (content.getHeight(), picture.getHeight()), false, juce::SoftwareImageType());
        const juce::Image::BitmapData from (layered, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData into (picture, 0, 0, content.getWidth(), content.getHeight(), juce::Image::BitmapData::writeOnly);
        stretcher.stretch (from, placeOf (pixels, glowArea), content, into);
        made = source;
    }
    g.setOpacity (1.0f);
    g.drawImage (picture, content.getX(), content.getY(), content.getWidth(), content.getHeight(), 0, 0,
                 content.getWidth(), content.getHeight());
}

juce::Rectangle<int> GlowSpillOverlay::layGlowOver (juce::Rectangle<float> glowArea, juce::Rectangle<int> shown)
{
    const auto& mix = target->getMixGlowImage();
    const auto& lane = target->getLaneGlowImage();
    if (glowArea.getHeight() <= 0.0f || glowArea.getWidth() <= 0.0f)
        return {};
    // Only the image pixels drawn into the lit part of the band are taken, with the pixels a
    // halo's blur reaches from (two passes of its radius) around them.
    const int radius = haloRadiusFor (visualizerGlowBlurRadius);
    const float rowsPerPixel = (float) mix.getHeight() / glowArea.getHeight();
    const float columnsPerPixel = (float) mix.getWidth() / glowArea.getWidth();
    const int margin = 2 * radius + 2;
    const int first = std::max ((int) std::floor (((float) shown.getY() - glowArea.getY()) * rowsPerPixel) - margin, 0);
    const int end = std::min ((int) std::ceil (((float) shown.getBottom() - glowArea.getY()) * rowsPerPixel) + margin,
                              mix.getHeight());
    const int left = std::max ((int) std::floor (((float) shown.getX() - glowArea.getX()) * columnsPerPixel) - margin, 0);
    const int right = std::min ((int) std::ceil (((float) shown.getRight() - glowArea.getX()) * columnsPerPixel) + margin,
                                mix.getWidth());
    if (end <= first || right <= left)
        return {};
    const juce::Rectangle<int> pixels { left, first, right - left, end - first };

    // A halo is a blurred copy of its image's pixels there, in working memory kept between paints.
    const auto halo = [this, &pixels, radius] (const juce::Image& layer, juce::Image& copy) -> juce::Image
    {
        if (copy.getWidth() < pixels.getWidth() || copy.getHeight() < pixels.getHeight())
            copy = juce::Image (juce::Image::SingleChannel, std::max (pixels.getWidth(), copy.getWidth()),
                                std::max (pixels.getHeight(), copy.getHeight()), false, juce::SoftwareImageType());
        juce::Image source (layer); // shares the pixels: BitmapData takes a non-const image
        const juce::Image::BitmapData from (source, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                            juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData into (copy, 0, 0, pixels.getWidth(), pixels.getHeight(), juce::Image::BitmapData::readWrite);
        for (int y = 0; y < pixels.getHeight(); ++y)
            std::memcpy (into.getLinePointer (y), from.getLinePointer (y), (std::size_t) pixels.getWidth());
        blur.blur (into, radius, 2);
        return copy;
    };

    // The four layers (each curve's halo, then each curve's image) are laid over one another at
    // the images' resolution and the result is stretched into the band once: one resampled draw
    // in place of four.
    const auto& style = target->getStyle();
    const bool laneShown = target->isLaneCurveShown() && lane.isValid() && lane.getBounds() == mix.getBounds();
    const float glow = style.glowIntensity;
    if (laneShown)
    {
        const LayeredGlowImage::Layer layers[] = { { halo (lane, laneHalo), style.laneCurveColour, haloOpacity },
                                                   { halo (mix, mixHalo), style.curveColour, haloOpacity },
                                                   { lane.getClippedImage (pixels), style.laneCurveColour, style.laneCurveOpacity * glow },
                                                   { mix.getClippedImage (pixels), style.curveColour, glow } };
        layered = composed.compose (pixels.getWidth(), pixels.getHeight(), layers);
    }
    else
    {
        const LayeredGlowImage::Layer layers[] = { { halo (mix, mixHalo), style.curveColour, haloOpacity },
                                                   { mix.getClippedImage (pixels), style.curveColour, glow } };
        layered = composed.compose (pixels.getWidth(), pixels.getHeight(), layers);
    }
    return pixels;
}

void GlowSpillOverlay::drawStretched (juce::Graphics& g, juce::Rectangle<float> glowArea, juce::Rectangle<int> shown)
{
    const auto pixels = layGlowOver (glowArea, shown);
    if (pixels.isEmpty())
        return;
    g.setOpacity (1.0f);
    g.drawImage (layered, placeOf (pixels, glowArea), juce::RectanglePlacement::stretchToFit, false);
}

juce::Rectangle<float> GlowSpillOverlay::placeOf (juce::Rectangle<int> pixels, juce::Rectangle<float> glowArea) const
{
    const auto& mix = target->getMixGlowImage();
    const float rowsPerPixel = (float) mix.getHeight() / glowArea.getHeight();
    const float columnsPerPixel = (float) mix.getWidth() / glowArea.getWidth();
    return { glowArea.getX() + (float) pixels.getX() / columnsPerPixel, glowArea.getY() + (float) pixels.getY() / rowsPerPixel,
             (float) pixels.getWidth() / columnsPerPixel, (float) pixels.getHeight() / rowsPerPixel };
}
