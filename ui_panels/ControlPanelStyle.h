#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_panels
{

// The look shared by the floating control panels above the settings strip (mixer, hysteresis,
// surge and the two modulator slots). Panels install these defaults; the editor replaces them
// with the theme's record.
struct ControlPanelStyle
{
    juce::Colour backgroundColour { 0xFF000000 };
    float backgroundAlpha = 0.85f;
    juce::Colour borderColour { 0xFFFFFFFF };
    float borderAlpha = 1.0f;
    float borderWidth = 1.0f;
    float cornerRadius = 12.0f; // of the two top corners
    float shadowAlpha = 0.2f;   // of black; 0 draws no shadow
    int shadowOffsetY = 4;
    int shadowRadius = 8;
    int columnGap = 8;  // between knob columns, for the knob size
    int labelGap = 3;   // between a knob and its caption
    int contentInset = 12;
    float linkLineWidth = 1.5f;
    float linkBendRadius = 6.0f;
    float linkGap = 3.0f;
    juce::Colour linkOnColour { 0xFFFFFFFF };
    float linkOnAlpha = 1.0f;
    juce::Colour linkOffColour { 0xFFFFFFFF };
    float linkOffAlpha = 0.15f;

    bool operator== (const ControlPanelStyle&) const = default;
};

// The panels' body: rounded top corners, square bottom, with shadow, fill and outline.
void paintControlPanelBody (juce::Graphics& g, const ControlPanelStyle& style, float width, float height);

} // namespace ui_panels
