#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui_core
{

struct MultiLayerLogoStyle
{
    std::array<juce::Colour, 6> layerColours {};
    std::array<juce::Colour, 6> layerHoverColours {};
    int logoSize = 30;
    int margin = 3;
    float cornerRadius = 8.0f;
    juce::Colour hoverBackgroundColour;
    float hoverBackgroundAlpha = 0.0f;

    bool operator== (const MultiLayerLogoStyle&) const = default;
};

// The maker's logo, drawn from six single-colour SVG layers, each recoloured for normal and hover.
// Layers are authored on a 6.35 x 6.35 unit canvas and scaled to `logoSize` pixels. Pressing and
// holding add nothing visible; owners read the framework's button state.
class MultiLayerLogoButton : public juce::Button
{
public:
    static constexpr int layerCount = 6;
    static constexpr float canvasSize = 6.35f;

    explicit MultiLayerLogoButton (const juce::String& componentName);
    ~MultiLayerLogoButton() override;

    // Sets one layer's drawing (layer 0 to 5; none when the text does not parse). Call
    // rebuildLayers after setting all six.
    void setLayerSvg (int layer, const char* svgText);
    void rebuildLayers();

    void setStyle (const MultiLayerLogoStyle& newStyle);
    const MultiLayerLogoStyle& getStyle() const { return style; }

    const juce::AffineTransform& getLayerTransform() const { return layerTransform; }
    bool hasLayer (int layer) const;

    void resized() override;

protected:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void layOutLayers();

    MultiLayerLogoStyle style;
    std::array<std::unique_ptr<juce::Drawable>, layerCount> baseLayers;
    std::array<std::unique_ptr<juce::Drawable>, layerCount> normalLayers;
    std::array<std::unique_ptr<juce::Drawable>, layerCount> hoverLayers;
    juce::AffineTransform layerTransform;
};

} // namespace ui_core
