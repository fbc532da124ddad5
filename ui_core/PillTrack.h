#pragma once

#include "ui_core/CachedRoundedOutline.h"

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

// The width over which the fill of a track drawn in `area` grows from empty to full.
float pillFillSpan (juce::Rectangle<float> area, const PillTrackLook& look) noexcept;

// Whether a track filled to `level` looks different from one filled to `shown`: its fill edge
// moves by a quarter pixel or more over `span` pixels. A track that is not drawn (span 0) never
// does, so a meter that nobody can see repaints nothing.
bool pillFillMoved (float shown, float level, float span) noexcept;

// What changes when a track drawn in `area` goes from the fill `from` to `to`: the columns between
// the two fill edges with the rounded end's width around them, in the track's rows (empty when
// the fill looks the same).
juce::Rectangle<int> pillFillChangeArea (juce::Rectangle<float> area, float from, float to, const PillTrackLook& look) noexcept;

// A track repainted at a meter's rate keeps its outline in `keptOutline`: stroking it again on
// every paint costs more than the rest of the track.
void drawPillTrack (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool on, const PillTrackLook& look,
                    CachedRoundedOutline* keptOutline = nullptr);

} // namespace ui_core
