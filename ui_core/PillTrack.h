#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

// The look of a rounded level track: an outline around an inset fill that grows from the left.
// Shared by the inline toggle's level bar and the modulation source chip's meter.
struct PillTrackLook
{
    float height = 10.0f;
    float outlineWidth = 1.0f;
    float inset = 2.0f;
    float cornerRadius = 4.0f;
    juce::Colour fillColourOff;
    juce::Colour fillColourOn;
    juce::Colour outlineColourOff; // fully transparent: the fill colour of the state
    juce::Colour outlineColourOn;
    juce::Colour backgroundColour;
};

// Draws the track centred vertically in `area`, spanning its width, filled to `proportion`
// (clamped to 0..1) in the colours of the state (`on`).
// Stores a level fed by a meter: clamped to 0..1 (NaN reads as 0) and kept only when it moved by
// more than 0.0001, so a steady level does not repaint. True when `stored` changed.
bool storeLevel (float& stored, float incoming);

void drawPillTrack (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool on, const PillTrackLook& look);

} // namespace ui_core
