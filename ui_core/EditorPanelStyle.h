#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_panels
{

// Layout and look of the tool-area panel: a header strip with a centred button group and
// right-aligned buttons, an option row under it, and an optional fill, outline and drop shadow.
struct EditorPanelStyle
{
    int headerHeight = 24;
    int optionRowHeight = 28;
    int rowGap = 2;           // between the header and the option row
    int centreButtonSize = 24;
    int sideButtonSize = 24;  // right-aligned buttons of the header and the option row
    int centreButtonGap = 4;
    int sideButtonGap = 2;
    int sideMargin = 8;       // after the right-aligned buttons
    int padding = 6;          // left and right
    juce::Colour fillColour { 0xFF555555 };
    float fillAlpha = 1.0f;
    juce::Colour borderColour { 0xFF000000 };
    float borderAlpha = 0.15f;
    float borderWidth = 1.0f;
    float cornerRadius = 8.0f;
    float shadowAlpha = 0.06f; // of black; 0 draws no shadow
    int shadowRadius = 3;
    int shadowOffsetY = 1;

    bool operator== (const EditorPanelStyle&) const = default;
};

} // namespace ui_panels
