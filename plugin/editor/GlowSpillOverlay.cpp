#include "plugin/editor/GlowSpillOverlay.h"

#include "ui_core/BoxBlur.h"
#include "ui_core/WaveformVisualizer.h"

#include <algorithm>
#include <cmath>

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
    layersStale = true;
    pictureStale = true;
    // The next step fades what is there and adds the curve near where it was: the area drawn last
    // time and the area the glow reaches now, grown by a step's move, cover what the paint changes.
    auto reach = glowContentArea (glowAreaHere());
    if (! reach.isEmpty() && target != nullptr)
        reach = reach.expanded ((int) std::ceil (ui_core::glowReach (target->getStyle())));
    requested = pictureContent.getUnion (reach).getIntersection (getLocalBounds());
    if (! requested.isEmpty())
        repaint (requested);
}

juce::Rectangle<float> GlowSpillOverlay::glowAreaHere() const
{
    if (target == nullptr)
        return {};
    return target->getGlowArea() + getLocalPoint (target, juce::Point<int>()).toFloat();
}

juce::Rectangle<int> GlowSpillOverlay::glowContentArea (juce::Rectangle<float> glowArea) const
{
    if (target == nullptr || glowArea.isEmpty())
        return {};
    const auto band = glowArea.getIntersection (getLocalBounds().toFloat());
    if (band.isEmpty())
        return {};

    // The glow images' pixels that lie in the band, scanned for anything drawn.
    const auto lit = [&band, &glowArea] (const juce::Image& image) -> juce::Rectangle<int> {
        if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
            return {};
        const float rowsPerPixel = (float) image.getHeight() / glowArea.getHeight();
        const int first = std::max ((int) std::floor ((band.getY() - glowArea.getY()) * rowsPerPixel) - 1, 0);
        const int end = std::min ((int) std::ceil ((band.getBottom() - glowArea.getY()) * rowsPerPixel) + 1, image.getHeight());
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int left = image.getWidth(), right = -1, top = -1, bottom = -1;
        for (int y = first; y < end; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));
            int x = 0;
            while (x < data.width && row[x] == 0)
                ++x;
            if (x == data.width)
                continue;
            int last = data.width - 1;
            while (row[last] == 0)
                --last;
            left = std::min (left, x);
            right = std::max (right, last);
            top = top < 0 ? y : top;
            bottom = y;
        }
        if (top < 0)
            return {};
        return { left, top, right - left + 1, bottom - top + 1 };
    };

    auto pixels = lit (target->getMixGlowImage());
    if (target->isLaneCurveShown())
        pixels = pixels.getUnion (lit (target->getLaneGlowImage()));
    if (pixels.isEmpty())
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
    return area.getSmallestIntegerContainer().getIntersection (band.getSmallestIntegerContainer());
}

void GlowSpillOverlay::captureLayers (juce::Rectangle<float> glowArea, juce::Rectangle<int> content)
{
    layersStale = false;
    const int radius = haloRadiusFor (visualizerGlowBlurRadius);
    // Only the image pixels drawn into the lit part of the band are copied and blurred, with the
    // pixels the blur reaches from (two passes of the radius) around them.
    const auto capture = [radius, glowArea, content] (const juce::Image& source, Layer& layer) {
        layer = {};
        if (! source.isValid() || content.isEmpty() || glowArea.getHeight() <= 0.0f || glowArea.getWidth() <= 0.0f)
            return;
        const float rowsPerPixel = (float) source.getHeight() / glowArea.getHeight();
        const float columnsPerPixel = (float) source.getWidth() / glowArea.getWidth();
        const int margin = 2 * radius + 2;
        const int first = std::max ((int) std::floor (((float) content.getY() - glowArea.getY()) * rowsPerPixel) - margin, 0);
        const int end = std::min ((int) std::ceil (((float) content.getBottom() - glowArea.getY()) * rowsPerPixel) + margin,
                                  source.getHeight());
        const int left = std::max ((int) std::floor (((float) content.getX() - glowArea.getX()) * columnsPerPixel) - margin, 0);
        const int right = std::min ((int) std::ceil (((float) content.getRight() - glowArea.getX()) * columnsPerPixel) + margin,
                                    source.getWidth());
        if (end <= first || right <= left)
            return;
        const auto pixels = source.getClippedImage ({ left, first, right - left, end - first });
        layer.plain = pixels.createCopy();
        layer.halo = pixels.createCopy();
        ui_core::boxBlur (layer.halo, radius);
        layer.area = { glowArea.getX() + (float) left / columnsPerPixel, glowArea.getY() + (float) first / rowsPerPixel,
                       (float) (right - left) / columnsPerPixel, (float) (end - first) / rowsPerPixel };
    };
    capture (target->getMixGlowImage(), mixLayer);
    laneShown = target->isLaneCurveShown() && target->getLaneGlowImage().isValid();
    if (laneShown)
        capture (target->getLaneGlowImage(), laneLayer);
    else
        laneLayer = {};
}

void GlowSpillOverlay::paint (juce::Graphics& g)
{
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
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (pictureStale || layersStale || scale != pictureScale || glowArea != pictureGlowArea
        || getLocalBounds() != pictureBand)
        composePicture (scale, glowArea, g.getClipBounds());
    if (! picture.isValid() || pictureContent.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (pictureContent);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pictureScale)
                                         .translated ((float) pictureCovers.getX(), (float) pictureCovers.getY()));
}

void GlowSpillOverlay::composePicture (float scale, juce::Rectangle<float> glowArea, juce::Rectangle<int> painting)
{
    pictureStale = false;
    const bool resized = scale != pictureScale || getLocalBounds() != pictureBand || glowArea != pictureGlowArea;
    pictureScale = scale;
    pictureBand = getLocalBounds();
    // Only where the glow area reaches into the band can anything be drawn: the picture covers
    // just that, and is composed again only where the glow has anything now.
    pictureCovers = glowArea.getSmallestIntegerContainer().getIntersection (getLocalBounds());
    pictureContent = glowContentArea (glowArea).getIntersection (pictureCovers);
    const int width = (int) std::ceil ((float) pictureCovers.getWidth() * scale);
    const int height = (int) std::ceil ((float) pictureCovers.getHeight() * scale);
    if (pictureCovers.isEmpty() || width <= 0 || height <= 0)
    {
        picture = {};
        pictureContent = {};
        return;
    }
    // Glow that moved further than a step's allowance reaches past what was asked to be
    // repainted: the next paint draws it.
    if (! requested.contains (pictureContent) && ! painting.contains (pictureContent))
        repaint (pictureContent);
    requested = pictureContent;
    captureLayers (glowArea, pictureContent);
    pictureGlowArea = glowArea;
    if (! mixLayer.plain.isValid() && ! laneLayer.plain.isValid())
    {
        pictureContent = {};
        return;
    }

    const auto toPicture = juce::AffineTransform::translation ((float) -pictureCovers.getX(), (float) -pictureCovers.getY())
                               .scaled (scale);
    if (resized || picture.getWidth() != width || picture.getHeight() != height)
        picture = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    else if (! pictureDrawn.isEmpty())
        picture.clear (pictureDrawn);
    pictureDrawn = pictureContent.toFloat().transformedBy (toPicture).getSmallestIntegerContainer().expanded (1)
                       .getIntersection (picture.getBounds());

    const auto& style = target->getStyle();
    juce::Graphics g (picture);
    g.addTransform (toPicture);
    g.reduceClipRegion (pictureContent);
    const auto draw = [&g] (const juce::Image& image, juce::Rectangle<float> area, float opacity) {
        if (! image.isValid())
            return;
        g.setOpacity (opacity);
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    };
    if (laneShown)
        draw (laneLayer.halo, laneLayer.area, haloOpacity);
    draw (mixLayer.halo, mixLayer.area, haloOpacity);
    if (laneShown)
        draw (laneLayer.plain, laneLayer.area, style.laneCurveOpacity * style.glowIntensity);
    draw (mixLayer.plain, mixLayer.area, style.glowIntensity);
}
