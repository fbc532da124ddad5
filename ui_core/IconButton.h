#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_core
{

struct IconButtonStyle
{
    juce::Colour iconColour { 0xFFD3D3D3 };
    juce::Colour iconHoverColour { juce::Colours::white };
    juce::Colour iconDownColour { 0xFF808080 };
    juce::Colour iconDisabledColour { 0xFF808080 };
    juce::Colour backgroundColour;
    juce::Colour backgroundHoverColour; // drawn at hoverAlpha
    juce::Colour backgroundDownColour;  // drawn at downAlpha
    juce::Colour focusColour;
    juce::Colour iconOnColour;
    juce::Colour borderOnColour;
    float hoverAlpha = 0.0f;
    float downAlpha = 0.0f;
    float cornerRadius = 6.0f;
    int margin = 6;
    int iconSize = 24;
    bool showFocusRing = false;

    bool operator== (const IconButtonStyle&) const = default;
};

// A rounded square with an SVG icon. The icon's 0xFF000000 parts take the colour of the state;
// one recoloured copy per state is made when the icon or the style changes, never while painting.
class IconButton : public juce::Button
{
public:
    explicit IconButton (const juce::String& componentName);
    ~IconButton() override;

    // Text that does not parse as SVG leaves the button without an icon.
    void setIconSvg (const char* svgText);
    void setStyle (const IconButtonStyle& newStyle);
    const IconButtonStyle& getStyle() const { return style; }

    bool hasIcon() const { return baseIcon != nullptr; }
    // The square the icon is fitted into, and the transform that fits it there.
    juce::Rectangle<float> getIconTarget() const { return iconTarget; }
    const juce::AffineTransform& getIconTransform() const { return iconTransform; }

    void resized() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void rebuildIcons();
    void layOutIcons();
    const juce::Drawable* iconFor (bool isHighlighted, bool isDown) const;

    IconButtonStyle style;
    std::unique_ptr<juce::Drawable> baseIcon;
    std::unique_ptr<juce::Drawable> normalIcon, hoverIcon, downIcon, disabledIcon, onIcon;
    juce::Rectangle<float> iconTarget;
    juce::AffineTransform iconTransform;
};

// Parses SVG text into a drawable; none when it does not parse.
std::unique_ptr<juce::Drawable> parseSvg (const char* svgText);

// A copy of `source` with its 0xFF000000 parts in `colour`; none when there is no source.
std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable* source, juce::Colour colour);

} // namespace ui_core
