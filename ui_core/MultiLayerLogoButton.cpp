#include "ui_core/MultiLayerLogoButton.h"

#include "ui_core/IconButton.h"

namespace ui_core
{

MultiLayerLogoButton::MultiLayerLogoButton (const juce::String& componentName) : juce::Button (componentName)
{
    // Six recoloured vector layers cost more to draw than to copy, and the logo lies where the
    // visualizer's glow runs on past its top: every frame of a moving curve paints over it.
    setBufferedToImage (true);
}

MultiLayerLogoButton::~MultiLayerLogoButton() = default;

void MultiLayerLogoButton::setLayerSvg (int layer, const char* svgText)
{
    if (layer < 0 || layer >= layerCount)
    {
        jassertfalse; // owners pass 0 to 5 only
        return;
    }
    baseLayers[(size_t) layer] = parseSvg (svgText);
}

bool MultiLayerLogoButton::hasLayer (int layer) const
{
    return layer >= 0 && layer < layerCount && baseLayers[(size_t) layer] != nullptr;
}

void MultiLayerLogoButton::rebuildLayers()
{
    for (size_t k = 0; k < (size_t) layerCount; ++k)
    {
        normalLayers[k] = recoloured (baseLayers[k].get(), style.layerColours[k]);
        hoverLayers[k] = recoloured (baseLayers[k].get(), style.layerHoverColours[k]);
    }
    layOutLayers();
    repaint(); // the kept image shows the old layers until then
}

void MultiLayerLogoButton::setStyle (const MultiLayerLogoStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    rebuildLayers();
}

void MultiLayerLogoButton::resized()
{
    layOutLayers();
}

void MultiLayerLogoButton::layOutLayers()
{
    const auto size = (float) style.logoSize;
    const auto margin = (float) style.margin;
    const auto innerWidth = std::max ((float) getWidth() - 2.0f * margin, 0.0f);
    const auto innerHeight = std::max ((float) getHeight() - 2.0f * margin, 0.0f);
    const auto x = innerWidth * 0.5f + margin - size * 0.5f;
    const auto y = innerHeight * 0.5f + margin - size * 0.5f;
    layerTransform = juce::AffineTransform::scale (size / canvasSize).translated (x, y);
}

void MultiLayerLogoButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    if (isHighlighted && style.hoverBackgroundAlpha > 0.0f)
    {
        g.setColour (style.hoverBackgroundColour.withAlpha (style.hoverBackgroundAlpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);
    }

    const auto& layers = isHighlighted ? hoverLayers : normalLayers;
    for (const auto& layer : layers)
        if (layer != nullptr)
            layer->draw (g, 1.0f, layerTransform);
}

} // namespace ui_core
