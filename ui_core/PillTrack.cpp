/*
 * Draws a rounded level bar and works out how little of it must be repainted when the level
 * changes. A level passes through storeLevel, which cleans it, and pillFillMoved, which weighs the
 * change in pixels over the width from pillFillSpan. pillFillChangeArea then gives the rectangle
 * to invalidate, and drawPillTrack paints. The functions keep no state of their own, but the inset
 * and height sums are repeated in several of them and must stay equal, or the invalidated area
 * misses the drawn fill.
 */
#include "ui_core/PillTrack.h"

#include <algorithm>
#include <cmath>

namespace ui_core
{

bool storeLevel (float& stored, float incoming)
{
    // NaN needs its own test, since std::clamp would let it through.
    const auto clamped = std::isnan (incoming) ? 0.0f : std::clamp (incoming, 0.0f, 1.0f);
    // A refused value leaves `stored` alone, so slow drift adds up: from 0.5, 0.50006 is refused
    // but 0.50012 is taken.
    if (std::abs (clamped - stored) <= 0.0001f)
        return false;
    stored = clamped;
    return true;
}

float pillFillSpan (juce::Rectangle<float> area, const PillTrackLook& look) noexcept
{
    const auto inset = std::max (look.inset, 0.0f) + look.outlineWidth;
    return std::max (area.getWidth() - 2.0f * inset, 0.0f);
}

bool pillFillMoved (float shown, float level, float span) noexcept
{
    return std::abs (level - shown) * span >= 0.25f;
}

juce::Rectangle<int> pillFillChangeArea (juce::Rectangle<float> area, float from, float to, const PillTrackLook& look) noexcept
{
    const auto clamp = [] (float proportion) { return std::isnan (proportion) ? 0.0f : std::clamp (proportion, 0.0f, 1.0f); };
    const auto span = pillFillSpan (area, look);
    const auto a = clamp (from) * span;
    const auto b = clamp (to) * span;
    // Proportions are compared after clamping, so going from 1.0 to 1.2 changes nothing.
    if (a == b || span <= 0.0f)
        return {};
    // The fill's rounded end reaches a corner radius in from its edge; a fill narrower than two
    // radii is drawn with smaller corners, so all of it may change then.
    const auto trackHeight = std::max (0.0f, std::min (look.height, area.getHeight()));
    const auto radius = std::max (look.cornerRadius, 0.0f);
    const auto inset = std::max (look.inset, 0.0f) + look.outlineWidth;
    // With the default look and an area 100 wide, the span is 94. Going from 0.5 to 0.25 moves the
    // edge from 47 to 23.5, so the changed part runs from 19.5 to 47 within the fill.
    const auto left = std::min (a, b) >= 2.0f * radius ? std::min (a, b) - radius : 0.0f;
    const auto right = std::max (a, b);
    const juce::Rectangle<float> changed (area.getX() + inset + left, area.getCentreY() - trackHeight * 0.5f,
                                          right - left, trackHeight);
    return changed.getSmallestIntegerContainer().expanded (1);
}

void drawPillTrack (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool on, const PillTrackLook& look,
                    CachedRoundedOutline* keptOutline)
{
    const auto trackHeight = std::max (0.0f, std::min (look.height, area.getHeight()));
    const juce::Rectangle<float> track (area.getX(), area.getCentreY() - trackHeight * 0.5f, area.getWidth(), trackHeight);

    const auto inset = std::max (look.inset, 0.0f) + look.outlineWidth;
    const juce::Rectangle<float> inner (track.getX() + inset, track.getY() + inset,
                                        std::max (track.getWidth() - 2.0f * inset, 0.0f),
                                        std::max (track.getHeight() - 2.0f * inset, 0.0f));
    // Reducing the radius by the inset keeps the inner corners concentric with the outer ones: by
    // default 4 - 3 = 1.
    const auto innerRadius = std::max (std::max (look.cornerRadius, 0.0f) - inset, 0.0f);

    if (! look.backgroundColour.isTransparent() && ! inner.isEmpty())
    {
        g.setColour (look.backgroundColour);
        g.fillRoundedRectangle (inner, innerRadius);
    }

    const auto fill = on ? look.fillColourOn : look.fillColourOff;
    const auto clamped = std::isnan (proportion) ? 0.0f : std::clamp (proportion, 0.0f, 1.0f);
    const auto fillWidth = inner.getWidth() * clamped;
    if (! fill.isTransparent() && fillWidth > 0.0f && inner.getHeight() > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (inner.withWidth (fillWidth), innerRadius);
    }

    auto outline = on ? look.outlineColourOn : look.outlineColourOff;
    // If the fill is transparent too, no outline is drawn.
    if (outline.isTransparent())
        outline = fill;
    if (look.outlineWidth > 0.0f && ! outline.isTransparent())
    {
        // A stroke is centred on its path, so moving the path in by half the width keeps the whole
        // line inside the track.
        const auto half = look.outlineWidth * 0.5f;
        const juce::Rectangle<float> edge (track.getX() + half, track.getY() + half,
                                           std::max (track.getWidth() - look.outlineWidth, 0.0f),
                                           std::max (track.getHeight() - look.outlineWidth, 0.0f));
        const auto corner = std::max (std::max (look.cornerRadius, 0.0f) - half, 0.0f);
        g.setColour (outline);
        if (keptOutline != nullptr)
            keptOutline->draw (g, edge, corner, look.outlineWidth);
        else
            g.drawRoundedRectangle (edge, corner, look.outlineWidth);
    }
}

} // namespace ui_core
