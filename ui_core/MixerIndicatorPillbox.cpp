/*
 * Draws a pill with two halves, N and L, each lit by its own flag, and turns a click into a
 * request to its owner. The mouse methods feed pressMovement, which decides on release whether the
 * press was a click; the callback then receives the opposite of that half's flag. The flag itself
 * changes only through its setter, which repaints when the state differs.
 */
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core
{
namespace
{
const juce::String& letter (bool gainLinkHalf)
{
    static const juce::String normalize ("N"), link ("L");
    return gainLinkHalf ? link : normalize;
}
} // namespace

MixerIndicatorPillbox::MixerIndicatorPillbox()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (getPreferredWidth(), 14);
}

MixerIndicatorPillbox::~MixerIndicatorPillbox() = default;

void MixerIndicatorPillbox::setStyle (const MixerIndicatorPillboxStyle& newStyle)
{
    if (newStyle == style)
        return;
    // Only the look changes here: a new font or padding alters getPreferredWidth, but the
    // component keeps its size.
    style = newStyle;
    repaint();
}

void MixerIndicatorPillbox::setAutoNormalizeActive (bool isActive)
{
    if (isActive == autoNormalizeActive)
        return;
    autoNormalizeActive = isActive;
    repaint();
}

void MixerIndicatorPillbox::setGainLinkActive (bool isActive)
{
    if (isActive == gainLinkActive)
        return;
    gainLinkActive = isActive;
    repaint();
}

int MixerIndicatorPillbox::getPreferredWidth() const
{
    const auto widest = juce::jmax (painting::glyphWidth (style.font, letter (false)),
                                    painting::glyphWidth (style.font, letter (true)));
    return widthForGlyph (widest, style.paddingX);
}

int MixerIndicatorPillbox::widthForGlyph (float widestGlyph, int paddingX)
{
    // A glyph of 10.25 px with padding 4 gives 32.5, which goes to the even 32 in the default
    // rounding mode, then 40 with the padding.
    return (int) std::nearbyint (2.0 * ((double) widestGlyph + 6.0)) + 2 * paddingX;
}

void MixerIndicatorPillbox::mouseEnter (const juce::MouseEvent&)
{
    if (onMouseEnter)
        onMouseEnter();
}

void MixerIndicatorPillbox::mouseExit (const juce::MouseEvent&)
{
    if (onMouseExit)
        onMouseExit();
}

void MixerIndicatorPillbox::mouseDown (const juce::MouseEvent&)
{
    pressMovement.pressed();
}

void MixerIndicatorPillbox::mouseDrag (const juce::MouseEvent& e)
{
    pressMovement.track (e);
}

void MixerIndicatorPillbox::mouseUp (const juce::MouseEvent& e)
{
    // Only movement cancels the click; a press held still for any time is still one.
    if (! pressMovement.isClick (e))
        return;
    // The pill only asks; the owner switches the setting and sets the segment afterwards.
    if (e.x < getWidth() / 2)
    {
        if (onAutoNormalizeToggled)
            onAutoNormalizeToggled (! autoNormalizeActive);
    }
    else if (onGainLinkToggled)
    {
        // An odd width gives this half the spare pixel: at 41, x 0 to 19 is N and 20 to 40 is L.
        onGainLinkToggled (! gainLinkActive);
    }
}

void MixerIndicatorPillbox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto t = style.borderThickness;
    const auto anyOn = autoNormalizeActive || gainLinkActive;

    if (anyOn)
    {
        juce::Path pill;
        pill.addRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (style.cornerRadius, w / 2.0f),
                                  juce::jmin (style.cornerRadius, h / 2.0f));
        // Fills the whole pill clipped to one half, so the outer corners stay round and the inner
        // edge straight. The clip grows to whole pixels: at width 41 both halves include column
        // 20.
        const auto fillHalf = [&] (juce::Rectangle<float> half)
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (half.getSmallestIntegerContainer());
            g.setColour (style.activeFillColour);
            g.fillPath (pill);
        };
        if (autoNormalizeActive)
            fillHalf ({ 0.0f, 0.0f, w / 2.0f, h });
        if (gainLinkActive)
            fillHalf ({ w / 2.0f, 0.0f, w - w / 2.0f, h });
    }

    if (! (autoNormalizeActive && gainLinkActive))
    {
        // A border of 1 gives an inset of 2, so at height 14 the divider runs from 2 to 12, clear
        // of the border.
        const auto inset = juce::jmax (t + 1.0f, 2.0f);
        g.setColour (style.dividerColour);
        g.drawLine (w / 2.0f, inset, w / 2.0f, h - inset, t);
    }

    g.setColour (anyOn ? style.activeBorderColour : style.borderColour);
    // The stroke is centred on its outline, so moving it in by half the thickness keeps it inside
    // the bounds; a radius of 4 becomes 3.5 at thickness 1, leaving the outer edge at 4.
    g.drawRoundedRectangle ({ t / 2.0f, t / 2.0f, juce::jmax (w - t, 0.0f), juce::jmax (h - t, 0.0f) },
                            juce::jmax (style.cornerRadius - t / 2.0f, 0.0f), t);

    // The padding comes off the outer sides only, so the letters sit nearer the middle than the
    // halves' centres: at width 40 with padding 4 they centre on 12 and 28, not 10 and 30.
    const auto cw = juce::jmax (w - 2.0f * (float) style.paddingX, 0.0f);
    const auto chh = juce::jmax (h - 2.0f * (float) style.paddingY, 0.0f);
    const auto x = (float) style.paddingX;
    const auto y = (float) style.paddingY;
    g.setFont (style.font);
    g.setColour (autoNormalizeActive ? style.activeTextColour : style.textColour);
    g.drawText (letter (false), juce::Rectangle<float> (x, y, cw / 2.0f, chh), juce::Justification::centred, false);
    g.setColour (gainLinkActive ? style.activeTextColour : style.textColour);
    g.drawText (letter (true), juce::Rectangle<float> (x + cw / 2.0f, y, cw - cw / 2.0f, chh), juce::Justification::centred, false);
}

} // namespace ui_core
