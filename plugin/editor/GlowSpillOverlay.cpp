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
    repaint();
}

void GlowSpillOverlay::captureLayers (juce::Rectangle<float> glowArea)
{
    layersStale = false;
    const int radius = haloRadiusFor (visualizerGlowBlurRadius);
    // Only the image rows drawn into this band are copied and blurred, with the rows the blur
    // reaches from (two passes of the radius) around them.
    const auto band = glowArea.getIntersection (getLocalBounds().toFloat());
    const auto capture = [radius, glowArea, band] (const juce::Image& source, Layer& layer) {
        layer = {};
        if (! source.isValid() || band.isEmpty() || glowArea.getHeight() <= 0.0f)
            return;
        const float rowsPerPixel = (float) source.getHeight() / glowArea.getHeight();
        const int margin = 2 * radius + 2;
        const int first = std::max ((int) std::floor ((band.getY() - glowArea.getY()) * rowsPerPixel) - margin, 0);
        const int end = std::min ((int) std::ceil ((band.getBottom() - glowArea.getY()) * rowsPerPixel) + margin,
                                  source.getHeight());
        if (end <= first)
            return;
        const auto rows = source.getClippedImage ({ 0, first, source.getWidth(), end - first });
        layer.plain = rows.createCopy();
        layer.halo = rows.createCopy();
        ui_core::boxBlur (layer.halo, radius);
        layer.area = { glowArea.getX(), glowArea.getY() + (float) first / rowsPerPixel, glowArea.getWidth(),
                       (float) (end - first) / rowsPerPixel };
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

    const auto offset = getLocalPoint (target, juce::Point<int>()).toFloat();
    const auto glowArea = target->getGlowArea() + offset;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (pictureStale || layersStale || scale != pictureScale || glowArea != pictureGlowArea
        || getLocalBounds() != pictureBand)
        composePicture (scale, glowArea);
    if (! picture.isValid() || pictureCovers.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (pictureCovers);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pictureScale)
                                         .translated ((float) pictureCovers.getX(), (float) pictureCovers.getY()));
}

void GlowSpillOverlay::composePicture (float scale, juce::Rectangle<float> glowArea)
{
    pictureStale = false;
    pictureScale = scale;
    pictureBand = getLocalBounds();
    // Only where the glow area reaches into the band can anything be drawn: the picture covers
    // just that.
    pictureCovers = glowArea.getSmallestIntegerContainer().getIntersection (getLocalBounds());
    const int width = (int) std::ceil ((float) pictureCovers.getWidth() * scale);
    const int height = (int) std::ceil ((float) pictureCovers.getHeight() * scale);
    if (pictureCovers.isEmpty() || width <= 0 || height <= 0)
    {
        picture = {};
        return;
    }
    if (layersStale || glowArea != pictureGlowArea)
        captureLayers (glowArea);
    pictureGlowArea = glowArea;
    if (! mixLayer.plain.isValid())
    {
        picture = {};
        return;
    }
    if (picture.getWidth() == width && picture.getHeight() == height)
        picture.clear (picture.getBounds());
    else
        picture = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    const auto& style = target->getStyle();
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::translation ((float) -pictureCovers.getX(), (float) -pictureCovers.getY())
                        .scaled (scale));
    g.reduceClipRegion (pictureCovers);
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
