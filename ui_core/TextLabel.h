#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

struct TextLabelStyle
{
    juce::Font font { 14.0f };
    int justification = juce::Justification::centred;
    bool upperCase = false;
    juce::Colour textColour { juce::Colours::white };
    juce::Colour disabledTextColour { 0xFF808080 };
    juce::Colour backgroundColour {};
    int marginX = 0;
    int marginY = 0;
    int minimumHeight = 0; // lower bound of the preferred height

    bool operator== (const TextLabelStyle&) const = default;
};

/**
    A passive one-line caption. It never takes clicks or keyboard focus, so clicks reach whatever
    lies beneath it. The text is laid out when the text, style or size changes, never in paint.
*/
class TextLabel : public juce::Component
{
public:
    explicit TextLabel (juce::String text = {});
    ~TextLabel() override;

    void setStyle (const TextLabelStyle& newStyle);
    const TextLabelStyle& getStyle() const noexcept { return style; }

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    /** ceil(max(minimumHeight, font height + 2 marginY)). */
    int getPreferredHeight() const;

    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateLayout();

    TextLabelStyle style;
    juce::String text;
    juce::Rectangle<float> textArea;
    juce::GlyphArrangement glyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLabel)
};

} // namespace ui_core
