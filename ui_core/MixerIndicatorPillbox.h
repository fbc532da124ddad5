#pragma once

#include "ui_core/PressMovement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

struct MixerIndicatorPillboxStyle
{
    juce::Font font { 14.0f };
    juce::Colour textColour { 0xFF808080 };
    juce::Colour activeTextColour { 0xFF000000 };
    juce::Colour borderColour { 0xFF808080 };
    juce::Colour activeBorderColour { 0xFFFFFFFF };
    juce::Colour activeFillColour { 0xFFFFFFFF };
    juce::Colour dividerColour { 0xFF808080 };
    float borderThickness = 1.0f;
    float cornerRadius = 4.0f;
    int paddingX = 4;
    int paddingY = 1;

    bool operator== (const MixerIndicatorPillboxStyle&) const = default;
};

// Two-segment indicator: "N" (auto-normalize) on the left half, "L" (gain link) on the right. A
// click on a half asks the owner to switch that setting; the owner then sets the segment's state.
class MixerIndicatorPillbox : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    MixerIndicatorPillbox();
    ~MixerIndicatorPillbox() override;

    std::function<void (bool)> onAutoNormalizeToggled; // argument: the requested new state of N
    std::function<void (bool)> onGainLinkToggled;      // argument: the requested new state of L
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    void setStyle (const MixerIndicatorPillboxStyle& newStyle);
    const MixerIndicatorPillboxStyle& getStyle() const noexcept { return style; }

    void setAutoNormalizeActive (bool isActive);
    void setGainLinkActive (bool isActive);
    bool isAutoNormalizeActive() const noexcept { return autoNormalizeActive; }
    bool isGainLinkActive() const noexcept { return gainLinkActive; }

    // round (2 * (widest of "N" and "L" + 6)) + 2 * paddingX.
    /** The width for a widest letter glyph of `widestGlyph` pixels: both halves hold it with 6 px
        to spare, plus the padding on both sides; rounded to the nearest integer, halves to even. */
    static int widthForGlyph (float widestGlyph, int paddingX);
    int getPreferredWidth() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    MixerIndicatorPillboxStyle style;
    bool autoNormalizeActive = false;
    bool gainLinkActive = false;
    PressMovement pressMovement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerIndicatorPillbox)
};

} // namespace ui_core
