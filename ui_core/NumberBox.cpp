/*
 * Shows a slider's value as text under a caption and edits it by vertical dragging or by typing
 * into a temporary text editor. mouseDown records a starting point, mouseDrag begins a drag once
 * the pointer has moved far enough, and mouseUp either ends that drag or opens the entry. The
 * `editing` and `dragging` flags keep the two apart and pick the colours in paint. Both ways end
 * in setValue, bracketed as one slider drag. A finished editor is parked in `retiredEditors` and
 * deleted by a later message.
 */
#include "ui_core/NumberBox.h"

#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core
{
namespace
{
// Just under 1, so an interval of 1 that falls short by a rounding error still counts as whole
// numbers.
constexpr double integerIntervalThreshold = 0.999999999;
constexpr int dragThresholdPixels = 2;

void clearCallbacks (juce::TextEditor& editor)
{
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
    editor.onFocusLost = nullptr;
}
} // namespace

NumberBox::NumberBox (const juce::String& labelText)
    : label (labelText), upperCaseLabel (labelText.toUpperCase())
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1024.0, 1.0);
    setValue (0.0, juce::dontSendNotification);
    setSize (80, 40);
}

NumberBox::~NumberBox()
{
    // A drag cut short by the box's end still ends, so nobody is left inside a gesture.
    endUserEdit();
    // Deleting a focused editor may report a focus loss: nothing may call back into this box now.
    if (textEditor != nullptr)
        clearCallbacks (*textEditor);
    textEditor.reset();
    retiredEditors.clear();
}

void NumberBox::setStyle (const NumberBoxStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    displaySuffix = style.suffix;
    repaint();
}

bool NumberBox::isIntegerBox() const
{
    return getInterval() >= integerIntervalThreshold;
}

juce::Rectangle<int> NumberBox::innerArea() const
{
    // Shared by the painted text and the editor. Padding wider than the box gives a size of 0, not
    // a negative one.
    return { style.paddingX, style.paddingY, juce::jmax (0, getWidth() - 2 * style.paddingX),
             juce::jmax (0, getHeight() - 2 * style.paddingY) };
}

juce::String NumberBox::getValueText() const
{
    const auto value = getValue();
    // A custom formatter supplies the whole text; the suffix is not added to it.
    if (valueToText)
        return valueToText (value);

    if (isIntegerBox())
        return juce::String (juce::roundToInt (value)) + displaySuffix;

    // One decimal from 1 up; below 1, enough to show the first two significant digits.
    const auto magnitude = std::abs (value);
    // 0.25 has a log10 of about -0.6, floored to -1, so it gets 2 decimals; 0.0042 floors to -3
    // and gets 4. Zero is tested first because its logarithm is minus infinity, which has no int
    // value.
    const auto decimals = (magnitude == 0.0 || magnitude >= 1.0)
                              ? 1
                              : juce::jmin (9, 1 - (int) std::floor (std::log10 (magnitude)));
    return juce::String (value, decimals) + displaySuffix;
}

void NumberBox::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    auto fill = style.fillColour.withAlpha (style.fillAlpha);
    auto fillAlpha = style.fillAlpha;
    auto outline = style.borderColour.withAlpha (style.borderAlpha);
    auto outlineAlpha = style.borderAlpha;
    if (enabled && editing)
    {
        // The alpha is assigned inside the call so that the test before drawing sees the chosen
        // state's value; an alpha of 0 skips the shape.
        fill = style.editFillColour.withAlpha (fillAlpha = style.editFillAlpha);
        outline = style.editBorderColour.withAlpha (outlineAlpha = style.editBorderAlpha);
    }
    else if (enabled && (dragging || hovered))
    {
        if (dragging)
            fill = style.dragFillColour.withAlpha (fillAlpha = style.dragFillAlpha);
        else
            fill = style.hoverFillColour.withAlpha (fillAlpha = style.hoverFillAlpha);
        outline = style.hoverBorderColour.withAlpha (outlineAlpha = style.hoverBorderAlpha);
    }

    const auto bounds = getLocalBounds().toFloat();
    if (fillAlpha > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, style.cornerRadius);
    }
    if (outlineAlpha > 0.0f)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, style.cornerRadius, style.borderWidth);
    }

    if (editing)
        return; // the text editor shows the text

    const auto factor = painting::enabledFactor (*this);
    const auto inner = innerArea().toFloat();
    // Caption and value split what the gap leaves: 32 px inside with a gap of 2 gives 15 each. The
    // caption's share stays reserved when the label is empty.
    const auto captionHeight = juce::jmin (inner.getHeight(), (inner.getHeight() - (float) style.labelGap) * 0.5f);
    const auto gap = juce::jmin (inner.getHeight() - captionHeight, (float) style.labelGap);
    const juce::Justification justification (style.justification);

    if (label.isNotEmpty())
    {
        g.setFont (style.labelFont);
        g.setColour (painting::multiplyAlpha (style.labelColour, factor));
        g.drawText (upperCaseLabel, inner.withHeight (captionHeight), justification, true);
    }

    g.setFont (style.valueFont);
    g.setColour (painting::multiplyAlpha (style.valueColour, factor));
    g.drawText (getValueText(), inner.withTrimmedTop (captionHeight + gap), justification, true);
}

void NumberBox::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NumberBox::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NumberBox::beginDragMeasure (int y, bool fine)
{
    dragStartY = y;
    // Each move is computed from this fixed start, not from the last value, so rounding to the
    // interval does not add up over a slow drag.
    dragStartValue = getValue();
    fineMode = fine;
}

void NumberBox::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || editing)
        return;
    beginDragMeasure (e.y, e.mods.isShiftDown());
    dragging = false;
    pressMovement.pressed();
    repaint();
}

void NumberBox::mouseDrag (const juce::MouseEvent& e)
{
    if (editing || ! isEnabled())
        return;

    pressMovement.track (e);

    // Toggling Shift mid-drag starts a new measure from the current value, so nothing jumps.
    const auto shift = e.mods.isShiftDown();
    if (dragging && shift != fineMode)
        beginDragMeasure (e.y, shift);

    const auto delta = dragStartY - e.y; // positive upwards
    if (! dragging)
    {
        if (std::abs (delta) <= dragThresholdPixels)
            return; // a press that wobbles is still a click
        dragging = true;
        // Opened before the first setValue, so that change falls inside the gesture. `dragStartY`
        // stays as it was, so the pixels spent on the threshold count towards the value.
        beginUserEdit();
        repaint();
    }

    // Fine mode needs ten times the travel. At 2 px per percent, 50 px up is a quarter of the
    // range: 0 becomes 256 of 1024 without skew. With Shift it is 2.5 percent, 25.6, which an
    // interval of 1 rounds to 26.
    const auto pixelsPerPercent = (double) style.dragPixelsPerPercent / (fineMode ? 0.1 : 1.0);
    const auto minimum = getMinimum();
    const auto maximum = getMaximum();
    auto newValue = dragStartValue;
    if (maximum - minimum > 0.0)
    {
        const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (dragStartValue)
                                                            + (double) delta / (pixelsPerPercent * 100.0));
        newValue = proportionOfLengthToValue (proportion);
    }
    newValue = juce::jlimit (minimum, maximum, newValue);
    if (const auto interval = getInterval(); interval > 0.0)
        newValue = interval * std::round (newValue / interval);

    setValue (newValue, juce::sendNotificationSync);
}

// Ending the edit depends on `dragging` alone, so a box disabled in mid-drag still closes its
// gesture.
void NumberBox::mouseUp (const juce::MouseEvent& e)
{
    if (editing)
        return;
    // A press held still opens the entry however long it lasted; only movement cancels it.
    if (! dragging && isEnabled() && pressMovement.isClick (e))
        startTextEditing();
    else if (dragging)
        endUserEdit();
    dragging = false;
    repaint();
}

void NumberBox::beginUserEdit()
{
    if (! userEdit.has_value())
        userEdit.emplace (*this);
}

void NumberBox::endUserEdit()
{
    // Does nothing when no edit is open, so the destructor can call it without asking.
    userEdit.reset();
}

void NumberBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled() && ! editing)
        startTextEditing();
}

void NumberBox::valueChanged()
{
    // The callback gets an int, cut towards zero: 2.7 arrives as 2 and -0.5 as 0. getValue() has
    // the fraction.
    if (onValueChange)
        onValueChange ((int) getValue());
    repaint();
}

void NumberBox::startTextEditing()
{
    if (editing)
        return;
    editing = true;

    if (textEditor != nullptr)
        retireEditor();
    textEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    auto& editor = *textEditor;
    editor.setFont (style.valueFont);
    editor.setColour (juce::TextEditor::textColourId, style.editorTextColour);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setJustification (juce::Justification::centred);

    const auto allowsNegative = getMinimum() < 0.0;
    // With decimals, 7 characters just hold "1024.00"; a range below zero gets one more for the
    // minus sign.
    const auto maximumLength = (isIntegerBox() ? 5 : 7) + (allowsNegative ? 1 : 0);
    editor.setInputRestrictions (maximumLength, allowsNegative ? "0123456789.-" : "0123456789.");

    const auto value = getValue();
    editor.setText (isIntegerBox() ? juce::String (juce::roundToInt (value)) : juce::String (value, 2), false);
    editor.selectAll();

    editor.onReturnKey = [this] { finishTextEditing (true); };
    editor.onFocusLost = [this] { finishTextEditing (true); };
    editor.onEscapeKey = [this] { finishTextEditing (false); };

    editor.setBounds (innerArea());
    addAndMakeVisible (editor);
    // Keyboard focus needs a component that is showing, so this follows addAndMakeVisible.
    editor.grabKeyboardFocus();
    repaint();
}

void NumberBox::finishTextEditing (bool commit)
{
    // Return, Escape and a focus loss can arrive for the same entry; the first to get here wins.
    if (! editing || textEditor == nullptr)
        return;

    // Read before retireEditor, which moves the editor away and leaves `textEditor` null.
    const auto typed = textEditor->getText();
    // Leave the editing state before anything can call back (hiding the editor reports a focus
    // loss; the value notification runs the owner's code).
    editing = false;
    retireEditor();

    if (commit)
    {
        auto newValue = typed.getDoubleValue(); // text that is not a number reads as 0
        if (const auto interval = getInterval(); interval > 0.0)
            newValue = interval * std::round (newValue / interval);
        // Clamped after rounding, so the result stays in range: 5000 typed into 0 to 1024 gives
        // 1024.
        newValue = juce::jlimit (getMinimum(), getMaximum(), newValue);
        // A typed value is an edit like a drag: one bracketed change, none when nothing changes.
        if (newValue != getValue())
        {
            const juce::Slider::ScopedDragNotification edit (*this);
            setValue (newValue, juce::sendNotificationSync);
        }
    }
    repaint();
}

// Reached from within the editor's own callbacks, where deleting it would destroy an object whose
// code is still running. It is hidden and parked instead, which also frees `textEditor` for a new
// entry. Callers make sure that `textEditor` is not null.
void NumberBox::retireEditor()
{
    clearCallbacks (*textEditor);
    textEditor->setVisible (false);
    retiredEditors.push_back (std::move (textEditor));
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<NumberBox> (this)]
    {
        // Null when the box was deleted before the message ran.
        if (safeThis != nullptr)
            safeThis->retiredEditors.clear();
    });
}

void NumberBox::resized()
{
    if (editing && textEditor != nullptr)
        textEditor->setBounds (innerArea());
}

} // namespace ui_core
