#pragma once

#include "ui_core/CachedTextLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

struct TextButtonStyle
{
    juce::Font font { 14.0f };
    int justification = juce::Justification::centred;
    bool upperCase = false;
    juce::Colour textColour { juce::Colours::white };
    juce::Colour textHoverColour { juce::Colours::white };
    juce::Colour textDownColour { 0xFFD3D3D3 };
    juce::Colour textDisabledColour { 0xFF808080 };
    juce::Colour textOnColour; // used while on when not fully transparent
    juce::Colour backgroundColour;
    juce::Colour backgroundHoverColour;
    juce::Colour backgroundDownColour;
    juce::Colour backgroundOnColour;
    juce::Colour borderColour;
    juce::Colour borderHoverColour;
    juce::Colour borderDownColour;
    juce::Colour borderOnColour;
    float backgroundAlpha = 0.0f;
    float hoverAlpha = 0.0f;
    float downAlpha = 0.0f;
    float onAlpha = 0.0f;
    float onHoverAlpha = 0.0f;
    float onDownAlpha = 0.0f;
    float cornerRadius = 6.0f;
    int marginX = 10;
    int marginY = 6;
    int minimumWidth = 48; // layout hints for owners; the button does not read them
    int height = 28;

    bool operator== (const TextButtonStyle&) const = default;
};

// A rounded rectangle with a one-line label that is never squeezed: too long a label ends in an
// ellipsis. The label is laid out when its text, style or size changes.
class TextButton : public juce::Button
{
public:
    explicit TextButton (const juce::String& componentName);
    ~TextButton() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }

    void setStyle (const TextButtonStyle& newStyle);
    const TextButtonStyle& getStyle() const { return style; }

    juce::Rectangle<float> getTextArea() const { return textArea; }
    // The width that shows the whole label with the style's margins (at least the style's minimum).
    int getIdealWidth() const;
    // The label as drawn (upper-cased, cut with an ellipsis when too long).
    juce::String shownLabel() const { return label.shownText(); }

    void resized() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void layOutLabel();

    TextButtonStyle style;
    juce::String text;
    juce::Rectangle<float> textArea;
    CachedTextLine label;
};

} // namespace ui_core
