/*
 * Draws input gain, output gain and mix as three captioned columns on a plate, with a highlight
 * that linked controls can hold on. parameterChanged stores a value, raises valuesChanged and
 * requests an update; refreshValues later takes the flag, rebuilds the texts and repaints if one
 * of them differs. Texts, widths and the plate are prepared ahead, so paint measures none of them.
 * Entering the display or forcing the highlight starts a timer that keeps checking whether the
 * pointer or a linked control still holds it.
 */
#include "ui_core/MixerDisplay.h"

#include "ui_core/ParameterIds.h"
#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core
{
namespace
{
namespace ids = plugin_core::ParameterIds;

// The width of this sample is the least a gain's slot takes; a wider value widens its slot in
// drawValueWithUnit.
constexpr const char* gainTemplate = "-36.0";
constexpr const char* mixTemplate = "188";
// Must match the length of mixTemplate: the slot width divided by it gives the average digit width
// that places the mix value.
constexpr int mixTemplateLength = 3;

// Made once: painting draws them many times a second.
const juce::String& unitText (bool isMix)
{
    static const juce::String decibels ("dB"), percent ("%");
    return isMix ? percent : decibels;
}

const juce::String& captionText (size_t column)
{
    static const juce::String captions[] = { "IN", "OUT", "MIX" };
    // The index is not checked, so column must be 0 to 2.
    return captions[column];
}

float currentValueOr (juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    // The tree returns null for an ID it does not hold, and the fallback is used then.
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}
} // namespace

juce::String formatGainText (float gainDb)
{
    // A gain of 0.25 becomes 2.5, rounds to 3 and shows as 0.3. A gain of -0.04 becomes -0.4 and
    // rounds to -0.0, which compares equal to 0.0 and so loses its sign below.
    auto rounded = std::round ((double) gainDb * 10.0) / 10.0;
    if (rounded == 0.0)
        rounded = 0.0; // turns -0.0 into 0.0
    return juce::String (rounded, 1);
}

juce::String formatMixText (float percent)
{
    // 12.5 gives 12 and 13.5 gives 14.
    return juce::String (juce::roundToInt (percent));
}

MixerDisplay::MixerDisplay (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    // A listener hears only of later changes, so the starting values are read from the tree.
    inputGain = currentValueOr (parameters, ids::inputGain, 0.0f);
    outputGain = currentValueOr (parameters, ids::outputGain, 0.0f);
    mix = currentValueOr (parameters, ids::dryWetMix, 100.0f);

    parameters.addParameterListener (ids::inputGain, this);
    parameters.addParameterListener (ids::outputGain, this);
    parameters.addParameterListener (ids::dryWetMix, this);

    measureFixedTexts();
    rebuildTexts();
    // Setting the size calls resized, which builds the first plate.
    setSize (152, 40);
}

MixerDisplay::~MixerDisplay()
{
    stopTimer();
    // The refresher calls refreshValues through a reference to this display, so it has to stop
    // before the members are destroyed.
    valueRefresher.stopDeliveries();
    parameters.removeParameterListener (ids::inputGain, this);
    parameters.removeParameterListener (ids::outputGain, this);
    parameters.removeParameterListener (ids::dryWetMix, this);
}

void MixerDisplay::setStyle (const MixerDisplayStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // The fonts decide the widths and the corner radius decides the plate, so both are renewed
    // before the repaint.
    measureFixedTexts();
    rebuildTexts();
    rebuildPlate();
    repaint();
}

void MixerDisplay::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ids::inputGain)
        inputGain.store (newValue, std::memory_order_relaxed);
    else if (parameterID == ids::outputGain)
        outputGain.store (newValue, std::memory_order_relaxed);
    else if (parameterID == ids::dryWetMix)
        mix.store (newValue, std::memory_order_relaxed);
    else
        return;
    // Raised after the value is stored: this release pairs with the acquire in refreshValues, so a
    // reader that sees the flag also sees the value, although the value itself is stored relaxed.
    valuesChanged.store (true, std::memory_order_release);
    // A flag for the shared poll even on the message thread: this runs under the parameter's
    // listener lock (an undo, a drag), where a post would keep the audio thread waiting.
    valueRefresher.requestAsyncUpdate();
}

void MixerDisplay::valuesMayHaveChanged()
{
    // Without the flag refreshValues would return early, as no parameter change has raised it.
    valuesChanged.store (true, std::memory_order_release);
    valueRefresher.requestAsyncUpdate();
}

void MixerDisplay::refreshValues()
{
    // The flag is cleared before the values are read, so a change arriving during the rebuild
    // raises it again for the next refresh. Several changes before one call cost a single rebuild.
    if (! valuesChanged.exchange (false, std::memory_order_acquire))
        return;
    const auto previous = valueTexts;
    rebuildTexts();
    // A change too small to show, such as 1.01 to 1.02 dB, leaves the texts equal and needs no
    // repaint.
    if (valueTexts != previous)
        repaint();
}

void MixerDisplay::measureFixedTexts()
{
    gainTemplateWidth = painting::glyphWidth (style.valueFont, gainTemplate);
    mixTemplateWidth = painting::glyphWidth (style.valueFont, mixTemplate);
    decibelWidth = painting::glyphWidth (style.unitFont, unitText (false));
    percentWidth = painting::glyphWidth (style.unitFont, unitText (true));
}

void MixerDisplay::rebuildTexts()
{
    valueTexts = { formatGainText (inputGain.load (std::memory_order_relaxed)),
                   formatGainText (playedOutputGain ? playedOutputGain() : outputGain.load (std::memory_order_relaxed)),
                   formatMixText (mix.load (std::memory_order_relaxed)) };
    for (size_t i = 0; i < valueTexts.size(); ++i)
        valueWidths[i] = painting::glyphWidth (style.valueFont, valueTexts[i]);
}

void MixerDisplay::rebuildPlate()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Each radius is held to half its side so the two bottom corners cannot overlap: at width 6 a
    // radius of 4 becomes 3.
    const auto rx = juce::jmin (w / 2.0f, style.cornerRadius);
    const auto ry = juce::jmin (h / 2.0f, style.cornerRadius);

    // Square top corners, rounded bottom corners: the display hangs from the strip above it.
    plate.clear();
    plate.startNewSubPath (0.0f, 0.0f);
    plate.lineTo (w, 0.0f);
    plate.lineTo (w, h - ry);
    // The control points lie 0.45 of a radius from the corner, which comes close to a quarter
    // circle.
    plate.cubicTo (w, h - 0.45f * ry, w - 0.45f * rx, h, w - rx, h);
    plate.lineTo (rx, h);
    plate.cubicTo (0.45f * rx, h, 0.0f, h - 0.45f * ry, 0.0f, h - ry);
    plate.closeSubPath();
}

void MixerDisplay::resized()
{
    rebuildPlate();
}

void MixerDisplay::updateHighlight()
{
    const auto position = getMouseXYRelative();
    // The right and bottom edges count as outside: at width 152, x 151 is inside and 152 is not.
    updateHighlight (position.x >= 0 && position.y >= 0 && position.x < getWidth() && position.y < getHeight());
}

void MixerDisplay::updateHighlight (bool pointerInside)
{
    // Every predicate is asked every time, whatever the others answer.
    const auto overPopup = isPopupHovered && isPopupHovered();
    const auto overIndicator = isIndicatorHovered && isIndicatorHovered();
    const auto overPopupControl = isPopupControlHovered && isPopupControlHovered();
    const auto shouldHighlight = pointerInside || overPopup || overIndicator || overPopupControl;

    // Returning here keeps the poll from calling the callbacks again while the state stands still.
    if (shouldHighlight == highlighted)
        return;
    // Stored before the callbacks run, so one that asks isHighlighted gets the new state.
    highlighted = shouldHighlight;
    if (highlighted && onHighlightStart)
        onHighlightStart();
    else if (! highlighted && onHighlightEnd)
        onHighlightEnd();
    repaint();
}

// Changes the state without calling onHighlightStart or onHighlightEnd; while the poll runs, its
// next pass applies the pointer rule again.
void MixerDisplay::setHighlighted (bool shouldBeHighlighted)
{
    if (shouldBeHighlighted == highlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

void MixerDisplay::forceHighlight()
{
    setHighlighted (true);
    startTimer (highlightPollMs);
    updateHighlight();
}

void MixerDisplay::timerCallback()
{
    updateHighlight();
}

void MixerDisplay::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    startTimer (highlightPollMs);
    // Checked at once, so the highlight does not wait for the first poll.
    updateHighlight();
}

void MixerDisplay::mouseExit (const juce::MouseEvent&)
{
    // The highlight ends on the next poll, so moving onto a linked control keeps it on.
    hovered = false;
    repaint();
}

void MixerDisplay::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void MixerDisplay::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void MixerDisplay::paint (juce::Graphics& g)
{
    // A press outranks the lit state for the fill, but the border follows the lit state alone and
    // stays during a press.
    const auto lit = hovered || highlighted;
    if (pressed)
        g.setColour (style.backgroundPressedColour.withAlpha (style.backgroundPressedAlpha));
    else if (lit)
        g.setColour (style.backgroundHoverColour.withAlpha (style.backgroundHoverAlpha));
    else
        g.setColour (style.backgroundColour.withAlpha (style.backgroundAlpha));
    g.fillPath (plate);

    if (lit)
    {
        g.setColour (style.borderColour.withAlpha (style.borderAlpha));
        g.strokePath (plate, juce::PathStrokeType (style.borderThickness, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
    }

    const auto cw = juce::jmax (getWidth() - 2 * style.paddingX, 0);
    const auto ch = juce::jmax (getHeight() - 2 * style.paddingY, 0);
    // At height 40 with padding 5, ch is 30: the captions take 15 px from y 5, the gap 2, and the
    // values 13 px from y 22.
    const auto captionHeight = ch / 2;
    const auto gap = juce::jmin (ch - captionHeight, 2);
    const juce::Rectangle<int> captionRow (style.paddingX, style.paddingY, cw, captionHeight);
    const juce::Rectangle<int> valueRow (style.paddingX, style.paddingY + captionHeight + gap, cw, ch - captionHeight - gap);

    const auto columnsOf = [cw] (juce::Rectangle<int> row)
    {
        // The 8 is the two gaps of 4 px. With cw 142 the first two columns get 44 px each and the
        // last takes the remaining 46, including what the division dropped.
        const auto columnWidth = juce::jmax (0, (cw - 8) / 3);
        std::array<juce::Rectangle<int>, 3> columns;
        columns[0] = row.removeFromLeft (juce::jmin (columnWidth, row.getWidth()));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
        columns[1] = row.removeFromLeft (juce::jmin (columnWidth, row.getWidth()));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
        columns[2] = row;
        return columns;
    };

    const auto captionColumns = columnsOf (captionRow);
    g.setFont (style.labelFont);
    g.setColour (style.labelColour);
    for (size_t i = 0; i < 3; ++i)
        g.drawText (captionText (i), captionColumns[i], juce::Justification::centred, true);

    const auto valueColumns = columnsOf (valueRow);
    for (size_t i = 0; i < 3; ++i)
        drawValueWithUnit (g, valueColumns[i].toFloat(), (int) i);
}

void MixerDisplay::drawValueWithUnit (juce::Graphics& g, juce::Rectangle<float> column, int index) const
{
    const auto isMix = index == 2;
    const auto& valueText = valueTexts[(size_t) index];
    const auto valueWidth = valueWidths[(size_t) index];
    // With a slot of 30, a gap of 2 and a unit of 14, a gain's value ends 7 px right of the centre
    // (-23 + 30) and its unit starts at 9. A mix slot of 24 ends its value 8 px right of the
    // centre, one average digit, so a two-digit value sits about centred with the unit hanging
    // beside it.
    const auto slot = juce::jmax (isMix ? mixTemplateWidth : gainTemplateWidth, valueWidth);
    const auto unitWidth = isMix ? percentWidth : decibelWidth;
    const auto gap = 0.15f * style.unitFont.getHeight();
    const auto centreX = column.getX() + column.getWidth() / 2.0f;

    // Gains: value and unit centred together, the value right-aligned in a slot as wide as the
    // widest value, so the unit does not jump while the value changes.
    const auto right = isMix ? centreX + slot / (float) mixTemplateLength
                             : centreX - (slot + gap + unitWidth) / 2.0f + slot;
    // Centres the value font's ascent and descent on the column: an ascent of 11 and a descent of
    // 3 put the baseline 4 px below the middle. The unit shares this baseline even in another
    // font.
    const auto baseline = column.getY() + column.getHeight() / 2.0f
                        + (style.valueFont.getAscent() - style.valueFont.getDescent()) / 2.0f;

    g.setFont (style.valueFont);
    g.setColour (style.valueColour);
    g.drawSingleLineText (valueText, juce::roundToInt (right - valueWidth), juce::roundToInt (baseline));
    g.setFont (style.unitFont);
    g.setColour (style.unitColour);
    g.drawSingleLineText (unitText (isMix), juce::roundToInt (right + gap), juce::roundToInt (baseline));
}

} // namespace ui_core
