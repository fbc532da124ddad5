#pragma once

#include "ui_core/CachedTextLine.h"
#include "ui_core/MainButtonOnly.h"
#include "ui_core/PillTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

struct InlineToggleStyle
{
    juce::Colour textColour { 0xFF808080 };
    juce::Colour dotColourOff { 0xFF555555 };
    juce::Colour dotColourOn { 0xFF90EE90 };
    juce::Colour dotOutlineColourOff; // fully transparent: the dot colour of the state
    juce::Colour dotOutlineColourOn;
    bool showDot = true;
    float dotDiameter = 8.0f;
    float dotOutlineWidth = 0.0f;
    float dotInset = 0.0f;
    int captionGap = 2;
    bool showLevelBar = false;
    float barHeight = 10.0f;
    float barOutlineWidth = 1.0f;
    float barInset = 2.0f;
    float barCornerRadius = 4.0f;
    int dotGap = 4;
    juce::Colour barFillColourOff { 0xFF555555 };
    juce::Colour barFillColourOn { 0xFF90EE90 };
    juce::Colour barOutlineColourOff; // fully transparent: the bar fill colour of the state
    juce::Colour barOutlineColourOn;
    juce::Colour barBackgroundColour;
    juce::Colour backgroundColourOff;
    juce::Colour backgroundColourOn;
    juce::Colour hoverFillColour { juce::Colours::white };
    float hoverFillAlpha = 0.1f;
    juce::Colour hoverOutlineColour { juce::Colours::white };
    float hoverOutlineAlpha = 0.3f;
    float hoverOutlineWidth = 1.0f;
    juce::Font font { 12.0f };
    int paddingX = 6;
    int paddingY = 4;
    float cornerRadius = 4.0f;

    bool operator== (const InlineToggleStyle&) const = default;
};

// A toggle showing its caption (the button text) above a status dot and, optionally, a level bar
// that its owner keeps filled to a live value. Only the main mouse button switches it.
class InlineToggleButton : public MainButtonOnly<juce::ToggleButton>
{
public:
    explicit InlineToggleButton (const juce::String& componentName);
    ~InlineToggleButton() override;

    // Stores and repaints only when the record differs from the current one.
    void setStyle (const InlineToggleStyle& newStyle);
    const InlineToggleStyle& getStyle() const { return style; }

    // Clamped to 0..1; stores and repaints only on a change of more than 0.0001, so a meter feeding
    // it every frame does not repaint a steady level.
    void setLevel (float newLevel);
    float getLevel() const { return level; }

    bool isHovered() const { return hovered; }

    // Where the caption, dot and bar go in the current bounds (empty when not shown).
    struct Layout
    {
        juce::Rectangle<float> caption;
        juce::Rectangle<float> dot;
        juce::Rectangle<float> bar;
    };
    Layout computeLayout() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;

protected:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void paintDot (juce::Graphics& g, juce::Rectangle<float> circle, bool on) const;
    void layOutCaption();

    InlineToggleStyle style;
    CachedTextLine caption;
    PillTrackLook barLook;
    CachedRoundedOutline barOutline;
    bool hovered = false;
    float level = 0.0f;
    float shownLevel = 0.0f;  // the level as last painted or asked to be repainted
};

} // namespace ui_core
