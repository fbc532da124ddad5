/*
 * Draws a toggle button with a caption over a lower band that holds a dot, a level bar or both.
 * computeLayout derives the areas from the current size and style, and caption layout, painting
 * and level updates all use it, so they agree on positions. setLevel repaints just the part of the
 * bar whose fill moved, measured from shownLevel, which both it and paintButton update.
 */
#include "ui_core/InlineToggleButton.h"

#include <cmath>

namespace ui_core
{
namespace
{
PillTrackLook barLookOf (const InlineToggleStyle& style)
{
    // The values go by position, so their order must follow the fields of PillTrackLook; two
    // swapped colours would still compile.
    return { style.barHeight,       style.barOutlineWidth,    style.barInset,
             style.barCornerRadius, style.barFillColourOff,   style.barFillColourOn,
             style.barOutlineColourOff, style.barOutlineColourOn, style.barBackgroundColour };
}

juce::Colour orFallback (juce::Colour colour, juce::Colour fallback)
{
    // Zero alpha counts as "not set", so a fully transparent colour cannot be chosen on purpose
    // here.
    return colour.isTransparent() ? fallback : colour;
}
} // namespace

InlineToggleButton::InlineToggleButton (const juce::String& componentName)
    : MainButtonOnly<juce::ToggleButton> (juce::String()), barLook (barLookOf (style))
{
    setName (componentName);
}

InlineToggleButton::~InlineToggleButton() = default;

void InlineToggleButton::setStyle (const InlineToggleStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    barLook = barLookOf (style);
    // Needs the new style in place first, since the font, padding and gap all shape the caption.
    layOutCaption();
    repaint();
}

void InlineToggleButton::setLevel (float newLevel)
{
    if (! storeLevel (level, newLevel))
        return;
    const auto bar = computeLayout().bar;
    // The same condition under which paintButton draws the bar; keep the two alike, or changes
    // would be measured against a bar that is not on screen.
    const bool drawn = style.showLevelBar && bar.getWidth() > 1.0f;
    // The comparison is with the level last shown, not the previous one, so small steps add up
    // until the edge has moved.
    if (pillFillMoved (shownLevel, level, drawn ? pillFillSpan (bar, barLook) : 0.0f))
    {
        // Only the bar's fill edge moved: the caption and the rest are drawn as they are.
        repaint (pillFillChangeArea (bar, shownLevel, level, barLook).getIntersection (getLocalBounds()));
        // Set before the paint happens: a further change then adds its own area to the one already
        // waiting to be repainted.
        shownLevel = level;
    }
}

InlineToggleButton::Layout InlineToggleButton::computeLayout() const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto padX = (float) style.paddingX;
    const auto padY = (float) style.paddingY;
    const juce::Rectangle<float> content (bounds.getX() + padX, bounds.getY() + padY,
                                          std::max (bounds.getWidth() - 2.0f * padX, 0.0f),
                                          std::max (bounds.getHeight() - 2.0f * padY, 0.0f));

    const auto contentHeight = content.getHeight();
    // Truncating keeps the caption height whole and leaves the remainder to the lower band. With
    // captionGap 2, a content height of 29 gives a caption of 13 and a lower band of 14.
    const auto captionHeight = std::max (0.0f, std::min (contentHeight, std::trunc ((contentHeight - (float) style.captionGap) * 0.5f)));
    const auto gap = std::max (0.0f, std::min (contentHeight - captionHeight, (float) style.captionGap));
    const auto lower = content.withTrimmedTop (captionHeight + gap);

    Layout layout;
    layout.caption = content.withHeight (captionHeight);

    auto barArea = lower;
    if (style.showLevelBar && style.showDot)
    {
        // The dot takes its width first: content 60 wide with a dot of 8 and a gap of 4 leaves 48
        // for the bar. In content narrower than the dot the bar ends up with width 0 and is not
        // drawn.
        const auto dotWidth = std::min (content.getWidth(), style.dotDiameter);
        barArea.removeFromLeft (dotWidth);
        barArea.removeFromLeft (std::max (0.0f, std::min (barArea.getWidth(), (float) style.dotGap)));
    }
    if (style.showLevelBar)
        layout.bar = barArea;

    if (style.showDot)
    {
        const auto diameter = std::max (style.dotDiameter, 0.0f);
        // Next to a bar the dot sits at the left edge, in the space cut off above; alone it is
        // centred. Its diameter is not limited to the band, so a large dot reaches past it.
        const auto x = style.showLevelBar ? content.getX() : content.getCentreX() - diameter * 0.5f;
        layout.dot = { x, lower.getCentreY() - diameter * 0.5f, diameter, diameter };
    }
    return layout;
}

// The highlighted and down flags are ignored: hover comes from the hovered member, and a press has
// no look of its own.
void InlineToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (on ? style.backgroundColourOn : style.backgroundColourOff);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    if (hovered)
    {
        g.setColour (style.hoverFillColour.withAlpha (style.hoverFillAlpha));
        g.fillRoundedRectangle (bounds, style.cornerRadius);
        if (style.hoverOutlineWidth > 0.0f)
        {
            // Inset by half the line so the whole outline stays inside the button.
            g.setColour (style.hoverOutlineColour.withAlpha (style.hoverOutlineAlpha));
            g.drawRoundedRectangle (bounds.reduced (style.hoverOutlineWidth * 0.5f), style.cornerRadius, style.hoverOutlineWidth);
        }
    }

    const auto layout = computeLayout();

    // The caption is laid out on style and size changes; this only catches a new button text (the
    // button has no hook for it) and costs a comparison otherwise.
    layOutCaption();
    g.setColour (style.textColour);
    caption.draw (g);

    if (style.showDot)
        paintDot (g, layout.dot, on);

    if (style.showLevelBar && layout.bar.getWidth() > 1.0f)
    {
        // A paint of part of the bar leaves the rest as drawn before: only a whole one is what
        // the next change is measured against.
        if (g.getClipBounds().contains (layout.bar.getSmallestIntegerContainer()))
            shownLevel = level;
        drawPillTrack (g, layout.bar, level, on, barLook, &barOutline);
    }
}

void InlineToggleButton::paintDot (juce::Graphics& g, juce::Rectangle<float> circle, bool on) const
{
    const auto fill = on ? style.dotColourOn : style.dotColourOff;
    if (style.dotOutlineWidth > 0.0f)
    {
        // An outline without a colour takes the fill's, for the on and off states separately.
        g.setColour (orFallback (on ? style.dotOutlineColourOn : style.dotOutlineColourOff, fill));
        g.drawEllipse (circle.reduced (style.dotOutlineWidth * 0.5f), style.dotOutlineWidth);
    }
    // The fill clears both the outline and the inset: a circle of 10 with outline 1 and inset 2
    // loses 3 on each side and is filled 4 wide.
    const auto fillInset = std::max (style.dotInset, 0.0f) + std::max (style.dotOutlineWidth, 0.0f);
    g.setColour (fill);
    g.fillEllipse (circle.reduced (fillInset));
}

void InlineToggleButton::resized()
{
    layOutCaption();
}

void InlineToggleButton::layOutCaption()
{
    // Reads the current text, style and size, so callers must have changed those beforehand.
    caption.layOut (getButtonText(), style.font, computeLayout().caption, juce::Justification::centred);
}

void InlineToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    // juce::Button tracks its own over and down state in these handlers, so the base call has to
    // stay.
    juce::ToggleButton::mouseEnter (e);
}

void InlineToggleButton::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::ToggleButton::mouseExit (e);
}

} // namespace ui_core
