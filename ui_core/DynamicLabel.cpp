/*
 * Shows one line of text whose layout is kept between paints. Changes of text, style or size redo
 * that layout, and painting only picks the colour and draws it.
 */
#include "ui_core/DynamicLabel.h"

namespace ui_core
{

DynamicLabel::DynamicLabel() = default;
DynamicLabel::~DynamicLabel() = default;

void DynamicLabel::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    layOutText();
    repaint();
}

void DynamicLabel::setStyle (juce::Colour newNormalColour, juce::Colour newActiveColour, const juce::Font& newFont,
                             juce::Justification newJustification)
{
    if (newNormalColour == normalColour && newActiveColour == activeColour && newFont == font
        && newJustification == justification)
        return;
    normalColour = newNormalColour;
    activeColour = newActiveColour;
    font = newFont;
    justification = newJustification;
    layOutText();
    repaint();
}

// Only the colour depends on this state, so a repaint is enough and the layout stays.
void DynamicLabel::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    repaint();
}

void DynamicLabel::paint (juce::Graphics& g)
{
    g.setColour (currentColour());
    line.draw (g);
}

void DynamicLabel::resized()
{
    // The layout uses the local bounds, so text set before the label had a size gets its place
    // here.
    layOutText();
}

void DynamicLabel::layOutText()
{
    line.layOut (text, font, getLocalBounds().toFloat(), justification);
}

} // namespace ui_core
