/*
 * Draws a two-line button whose look comes from one of two complete styles, picked by the active
 * flag. Setters ignore a value equal to the stored one; those that affect the text go through
 * layOutText, which prepares both lines for paintButton, while the others only repaint. The level
 * takes a narrower path: setLevel compares it with `shownLevel` and repaints just the changed part
 * of the meter. Layout, painting and that partial repaint all take their areas from computeLines,
 * so they agree on where the meter lies.
 */
#include "ui_core/ModSourceChip.h"


namespace ui_core
{
namespace
{
PillTrackLook meterLookOf (const ModSourceChipStyle& s)
{
    // The list is positional and holds runs of equal types, so a swapped pair would still compile;
    // keep it in the order PillTrackLook expects.
    return { s.meterHeight,         s.meterBorderWidth, s.meterInset,          s.meterRadius,    s.meterFillColour,
             s.meterFillOnColour,   s.meterBorderColour, s.meterBorderOnColour, s.meterTrackColour };
}
} // namespace

ModSourceChip::ModSourceChip (const juce::String& componentName) : juce::Button (componentName)
{
    setButtonText (componentName);
}

ModSourceChip::~ModSourceChip() = default;

void ModSourceChip::setStyle (const ModSourceChipStyle& newStyle)
{
    if (newStyle == activeStyle)
        return;
    activeStyle = newStyle;
    // While inactive, the new style is only stored; setActive lays the text out when it comes into
    // use.
    if (active)
    {
        layOutText();
        repaint();
    }
}

void ModSourceChip::setInactiveStyle (const ModSourceChipStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // Runs even while active: layOutText reads currentStyle(), so the active look is kept.
    layOutText();
    repaint();
}

void ModSourceChip::setValueText (const juce::String& newText)
{
    if (newText == valueText)
        return;
    valueText = newText;
    layOutText();
    repaint();
}

void ModSourceChip::setOn (bool shouldBeOn)
{
    if (shouldBeOn == on)
        return;
    // `on` only picks colours during painting, so the laid-out text still holds.
    on = shouldBeOn;
    repaint();
}

void ModSourceChip::setSelected (bool shouldBeSelected)
{
    if (shouldBeSelected == selected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void ModSourceChip::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    layOutText();
    repaint();
}

void ModSourceChip::setLevel (float newLevel)
{
    if (! storeLevel (level, newLevel))
        return;
    const auto& s = currentStyle();
    const auto meterArea = computeLines().value;
    const auto look = meterLookOf (s);
    // `shownLevel` moves only here and in a paint of the whole meter, so a run of small changes is
    // measured from what was last shown, not from the previous call. Without a meter the span
    // passed is 0.
    if (pillFillMoved (shownLevel, level, s.showMeter ? pillFillSpan (meterArea, look) : 0.0f))
    {
        // Only the meter's fill edge moved: the rest of the chip would be drawn as it is.
        repaint (pillFillChangeArea (meterArea, shownLevel, level, look).getIntersection (getLocalBounds()));
        shownLevel = level;
    }
}

ModSourceChip::Lines ModSourceChip::computeLines() const
{
    const auto& s = currentStyle();
    const auto innerWidth = std::max (getWidth() - 2 * s.marginX, 0);
    const auto innerHeight = std::max (getHeight() - 2 * s.marginY, 0);
    // With 32 px inside and a gap of 2, the lines get 15 each; with 33, the second takes the odd
    // pixel. The limits keep heights from going negative: 1 px inside gives 0, a gap of 1 and 0.
    const auto firstHeight = std::max (0, std::min (innerHeight, (innerHeight - s.lineGap) / 2));
    const auto gap = std::max (0, std::min (innerHeight - firstHeight, s.lineGap));
    return { juce::Rectangle<int> (s.marginX, s.marginY, innerWidth, firstHeight).toFloat(),
             juce::Rectangle<int> (s.marginX, s.marginY + firstHeight + gap, innerWidth, innerHeight - firstHeight - gap).toFloat() };
}

void ModSourceChip::layOutText()
{
    const auto& s = currentStyle();
    const auto lines = computeLines();
    laidOutButtonText = getButtonText();
    titleLine.layOut (laidOutButtonText.toUpperCase(), s.titleFont, lines.title, juce::Justification::centred);
    // A meter takes the value's place, so the text is laid out empty; `valueText` keeps it for a
    // style without one.
    valueLine.layOut (s.showMeter ? juce::String() : valueText, s.valueFont, lines.value, juce::Justification::centred);
}

void ModSourceChip::resized()
{
    layOutText();
}

void ModSourceChip::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& s = currentStyle();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (s.backgroundColour);
    g.fillRoundedRectangle (bounds, s.cornerRadius);

    if (hovered || selected)
    {
        g.setColour (s.hoverColour.withAlpha (s.hoverAlpha));
        g.fillRoundedRectangle (bounds, s.cornerRadius);
        g.setColour (s.hoverBorderColour.withAlpha (s.hoverBorderAlpha));
        // Inset by half the line so the whole outline stays inside the chip.
        g.drawRoundedRectangle (bounds.reduced (s.borderThickness * 0.5f), s.cornerRadius, s.borderThickness);
    }

    // Laid out on every change the chip is told of; this catches a new button text only (the
    // button has no hook for it), at the cost of a comparison while it stays.
    if (getButtonText() != laidOutButtonText)
        layOutText();

    g.setColour (s.titleColour);
    titleLine.draw (g);

    if (s.showMeter)
    {
        // A paint of part of the meter leaves the rest as drawn before: only a whole one is what
        // the next change is measured against.
        const auto meterArea = computeLines().value;
        if (g.getClipBounds().contains (meterArea.getSmallestIntegerContainer()))
            shownLevel = level;
        drawPillTrack (g, meterArea, level, on, meterLookOf (s), &meterOutline);
    }
    else
    {
        g.setColour (on ? s.valueOnColour : s.valueColour);
        valueLine.draw (g);
    }
}

void ModSourceChip::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::Button::mouseEnter (e);
}

void ModSourceChip::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::Button::mouseExit (e);
}

void ModSourceChip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        // The base class does not hear of this press, so no click follows on release.
        return;
    }
    juce::Button::mouseDown (e);
}

} // namespace ui_core
