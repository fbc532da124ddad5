/*
 * Keeps the look of a scroll bar as plain values beside the class that paints with them.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

struct ScrollBarStyle
{
    juce::Colour thumbColour { juce::Colours::grey.withAlpha (0.3f) };
    juce::Colour thumbHoverColour { juce::Colours::grey.withAlpha (0.5f) };
    juce::Colour thumbDownColour { juce::Colour (0xFFD3D3D3).withAlpha (0.7f) };
    // A default-made colour is fully transparent, so no track is painted until the pointer is over
    // the bar.
    juce::Colour trackColour;
    juce::Colour trackHoverColour { juce::Colour (0xFF555555).withAlpha (0.1f) };
    float width = 8.0f;
    float thumbCornerRadius = 2.0f;

    // Being defaulted, this takes in any field added later.
    bool operator== (const ScrollBarStyle&) const = default;
};

// Paints scroll bars as a rounded thumb over an optional track. The owner writes `style` directly.
class CustomScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomScrollBarLookAndFeel();
    ~CustomScrollBarLookAndFeel() override;

    // Writing here triggers no repaint; the owner has to repaint the bars that use this look.
    ScrollBarStyle style;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
};

} // namespace ui_core
