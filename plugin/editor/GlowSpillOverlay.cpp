#include "plugin/editor/GlowSpillOverlay.h"

#include "ui_core/BoxBlur.h"
#include "ui_core/WaveformVisualizer.h"

#include <algorithm>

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
    repaint();
}

void GlowSpillOverlay::captureLayers()
{
    layersStale = false;
    const int radius = haloRadiusFor (visualizerGlowBlurRadius);
    const auto capture = [radius] (const juce::Image& source, Layer& layer) {
        if (! source.isValid())
        {
            layer = {};
            return;
        }
        layer.plain = source.createCopy();
        layer.halo = source.createCopy();
        ui_core::boxBlur (layer.halo, radius);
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
    if (layersStale)
        captureLayers();
    if (! mixLayer.plain.isValid())
        return;

    const auto offset = getLocalPoint (target, juce::Point<int>()).toFloat();
    const auto dest = target->getGlowArea() + offset;
    const auto draw = [&g, dest] (const juce::Image& image, float opacity) {
        g.setOpacity (opacity);
        g.drawImage (image, dest, juce::RectanglePlacement::stretchToFit);
    };

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (getLocalBounds());

    if (laneShown)
        draw (laneLayer.halo, haloOpacity);
    draw (mixLayer.halo, haloOpacity);
    if (laneShown)
        draw (laneLayer.plain, style.laneCurveOpacity * style.glowIntensity);
    draw (mixLayer.plain, style.glowIntensity);
}
