#pragma once

#include "ui_core/CachedTextLine.h"
#include "ui_core/PillTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

struct ModSourceChipStyle
{
    juce::Colour titleColour { 0xFF808080 };
    juce::Colour valueColour { 0xFF808080 };
    juce::Colour valueOnColour { juce::Colours::white };
    int lineGap = 2;
    juce::Colour backgroundColour;
    juce::Colour hoverColour { juce::Colours::white };
    float hoverAlpha = 0.1f;
    juce::Colour hoverBorderColour { juce::Colours::white };
    float hoverBorderAlpha = 0.3f;
    float borderThickness = 1.0f;
    float cornerRadius = 4.0f;
    juce::Font valueFont { 12.0f };
    juce::Font titleFont { 12.0f };
    int marginX = 6;
    int marginY = 4;
    bool showMeter = false;
    float meterHeight = 10.0f;
    float meterBorderWidth = 1.0f;
    float meterInset = 2.0f;
    float meterRadius = 4.0f;
    juce::Colour meterFillColour { 0xFF808080 };
    juce::Colour meterFillOnColour { juce::Colours::white };
    juce::Colour meterBorderColour { 0xFF808080 }; // fully transparent: the fill colour
    juce::Colour meterBorderOnColour { juce::Colours::white };
    juce::Colour meterTrackColour;

    bool operator== (const ModSourceChipStyle&) const = default;
};

// A small two-line chip naming a modulation source (the button text, upper-cased) above its state,
// shown as text or as a level meter. Right clicks go to `onRightClick` and never press the chip.
class ModSourceChip : public juce::Button
{
public:
    explicit ModSourceChip (const juce::String& componentName);
    ~ModSourceChip() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;

    // The look while active; repaints only when the chip is active.
    void setStyle (const ModSourceChipStyle& newStyle);
    // The look while not active.
    void setInactiveStyle (const ModSourceChipStyle& newStyle);
    const ModSourceChipStyle& currentStyle() const { return active ? activeStyle : style; }
    const ModSourceChipStyle& getActiveStyle() const { return activeStyle; }
    const ModSourceChipStyle& getInactiveStyle() const { return style; }

    void setValueText (const juce::String& newText);
    const juce::String& getValueText() const { return valueText; }

    void setOn (bool shouldBeOn);
    void setSelected (bool shouldBeSelected);
    void setActive (bool shouldBeActive);
    bool isOn() const { return on; }
    bool isSelected() const { return selected; }
    bool isActive() const { return active; }
    bool isHovered() const { return hovered; }

    // Clamped to 0..1; stores and repaints only on a change of more than 0.0001.
    void setLevel (float newLevel);
    float getLevel() const { return level; }

    struct Lines
    {
        juce::Rectangle<float> title;
        juce::Rectangle<float> value;
    };
    Lines computeLines() const;

    juce::String shownTitle() const { return titleLine.shownText(); }
    juce::String shownValue() const { return valueLine.shownText(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

protected:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void layOutText();

    ModSourceChipStyle style;
    ModSourceChipStyle activeStyle;
    juce::String valueText { "Off" };
    bool on = false;
    bool selected = false;
    bool active = false;
    bool hovered = false;
    float level = 0.0f;
    float shownLevel = 0.0f;  // the level as last painted or asked to be repainted
    CachedTextLine titleLine;
    CachedTextLine valueLine;
    juce::String laidOutButtonText; // the button text the title was last laid out for
    CachedRoundedOutline meterOutline;
};

} // namespace ui_core
