#pragma once

#include "ui_core/CachedTextLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

// A one-line label drawn in one of two colours, by whether it is active.
class DynamicLabel : public juce::Component
{
public:
    DynamicLabel();
    ~DynamicLabel() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }

    void setStyle (juce::Colour newNormalColour, juce::Colour newActiveColour, const juce::Font& newFont,
                   juce::Justification newJustification);

    void setActive (bool shouldBeActive);
    bool isActive() const { return active; }

    // The colour the text is drawn in now.
    juce::Colour currentColour() const { return active ? activeColour : normalColour; }
    const juce::Font& getFont() const { return font; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layOutText();

    CachedTextLine line;
    juce::Colour normalColour { 0xFFD3D3D3 };
    juce::Colour activeColour { juce::Colours::white };
    juce::Font font { 14.0f };
    juce::Justification justification { juce::Justification::centred };
    juce::String text;
    bool active = false;
};

} // namespace ui_core
