/*
 * Gathers the colours, widths, opacities and switches for drawing a waveform view into one
 * copyable value: the glowing curve and its core, lane curves, grids, crosshair, selection,
 * padding and edge fades. The nested anchorStyle travels along, so one copy or comparison covers
 * it too. Nothing here checks or clamps a value; whoever fills the record has to supply usable
 * ones.
 */
#pragma once

#include "ui_core/visualizer/SplineAnchorStyle.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace ui_core
{

// Look of the waveform visualizer. A plain record compared field by field; the theme's builder
// fills it, the defaults here are the record's own.
struct WaveformVisualizerStyle
{
    juce::Colour backgroundColour { 0xFF000000 };  // also the inner fade's colour
    juce::Colour curveColour { 0xFF008000 };
    float curveThickness = 2.0f;
    std::uint8_t glowEnabled = 0;
    float glowIntensity = 0.05f;
    float glowWidthScale = 1.0f;
    float glowInnerAlpha = 0.8f;
    float glowInnerWidth = 3.0f;
    float glowOuterAlpha = 0.1f;
    float glowOuterWidth = 12.0f;                   // also sizes the glow margin
    juce::Colour coreColour { 0xFFFFFFFF };
    float coreThickness = 1.0f;
    juce::Colour laneCurveColour { 0xFFFFFFFF };
    juce::Colour laneCoreColour { 0xFFFFFFFF };
    float laneCurveThickness = 1.5f;
    float laneCurveOpacity = 0.7f;
    juce::Colour levelEdgeColour { 0xFFFFFFFF };
    juce::Colour levelFillColour { 0xFFFFFFFF };
    juce::Colour gridColour { 0xFF555555 };
    float gridThickness = 1.0f;
    std::uint8_t showGrid = 1;
    std::int32_t gridDivisions = 8;
    juce::Colour crosshairColour { 0xFFFFFFFF };
    float crosshairThickness = 1.0f;
    std::uint8_t showCrosshair = 0;
    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    SplineAnchorStyle anchorStyle;
    std::uint8_t showValueGrid = 0;
    juce::Colour valueGridMinorColour { 0xFFFFFFFF };
    float valueGridMinorAlpha = 0.5f;
    std::int32_t valueGridMajorEvery = 2;
    juce::Colour valueGridMajorColour { 0xFFFFFFFF };
    float valueGridMajorAlpha = 0.8f;
    juce::Colour valueGridCentreColour { 0xFFFFFFFF };
    float valueGridCentreAlpha = 1.0f;
    juce::Colour valueGridBorderColour { 0xFFFFFFFF };
    float valueGridBorderAlpha = 1.0f;
    float valueGridBorderThickness = 1.0f;
    // Opacity sits in the colour's alpha byte here, with no separate alpha field as the value grid
    // has: 0x1A is 26 of 255, about 10 percent, and the border's 0x80 about 50.
    juce::Colour selectionFillColour { 0x1AFFFFFF };
    juce::Colour selectionBorderColour { 0x80FFFFFF };
    float cornerRadius = 0.0f;
    std::uint8_t showOuterFade = 0;
    juce::Colour outerFadeColour { 0x00000000 };
    std::uint8_t showInnerFade = 0;
    float innerFadeWidth = 4.0f;
    float innerFadeStrength = 0.5f;
    std::uint8_t logScaleX = 0;                     // display scale "Log" on x
    std::uint8_t logScaleY = 0;

    // Being defaulted, it takes in a newly added field by itself, provided that field's type has
    // its own ==. Floats compare exactly, so a tiny difference already counts as a change.
    bool operator== (const WaveformVisualizerStyle&) const = default;
};

} // namespace ui_core
