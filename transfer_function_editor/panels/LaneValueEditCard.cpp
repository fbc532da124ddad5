/*
 * Lets the user type two values for one lane in a pop-up card. show() loads the lane and places
 * the card; Return, a lost focus or a press outside then sends the text through commit(),
 * commitField() and parseValue(), where it is parsed, clamped and compared before the owner's
 * callback runs. The lane index doubles as the open flag: hide() sets it to -1 and commit() then
 * does nothing, so text that is to be kept must be committed before hiding. Layout and mouse
 * positions can use the parent's coordinates because the component covers the parent from its top
 * left corner.
 */
#include "transfer_function_editor/panels/LaneValueEditCard.h"

#include "ui_core/theme/ThemePalette.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace transfer_function_editor
{

namespace
{
constexpr int closeSize = 14;
constexpr int fieldWidth = (LaneValueEditCard::cardWidth - 32) / 2; // 78
constexpr int fieldHeight = 28;
constexpr float cornerRadius = 8.0f;

juce::String threeDecimals (double value)
{
    return juce::String (value + 0.0, 3); // + 0.0 turns -0 into 0
}

ui_core::TextEditorStyle fieldStyle()
{
    const auto& palette = ui_core::theme::palette();
    ui_core::TextEditorStyle style;
    style.font = juce::Font (13.0f);
    style.justification = juce::Justification::centred;
    style.textColour = palette[30];
    style.highlightColour = palette[34];
    style.caretColour = palette[7];
    style.backgroundColour = palette[29];
    style.backgroundAlpha = 1.0f;
    style.outlineColour = palette[32];
    style.outlineAlpha = 1.0f;
    style.focusedOutlineColour = palette[33];
    style.focusedOutlineAlpha = 1.0f;
    style.indentX = 6;
    style.indentY = 4;
    return style;
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// The decimal number at the start of `text` (sign, digits, point, exponent); 0 when none.
double leadingNumber (const std::string& text)
{
    const size_t n = text.size();
    size_t i = 0;
    bool negative = false;
    // The sign is taken off here and applied again on return, because std::from_chars rejects a
    // leading '+'.
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    std::string number;
    bool anyDigit = false;
    for (; i < n && isDigit (text[i]); ++i, anyDigit = true)
        number += text[i];
    if (i < n && text[i] == '.')
    {
        number += text[i++];
        for (; i < n && isDigit (text[i]); ++i, anyDigit = true)
            number += text[i];
    }
    if (! anyDigit)
        return 0.0;

    // An exponent counts only when digits follow it ("5e" is 5).
    bool exponentPositive = true;
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        std::string exponent;
        if (j < n && (text[j] == '+' || text[j] == '-'))
        {
            exponentPositive = text[j] == '+';
            exponent += text[j++];
        }
        if (j < n && isDigit (text[j]))
        {
            for (; j < n && isDigit (text[j]) && exponent.size() < 8; ++j)
                exponent += text[j];
            number += 'e' + exponent;
        }
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value);
    juce::ignoreUnused (end);
    // from_chars leaves the value untouched when the number is out of range, so the exponent's
    // sign picks the result: "1e999" becomes infinity, which commitField() clamps to the maximum,
    // and "1e-999" becomes 0.
    if (error == std::errc::result_out_of_range)
        value = exponentPositive ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}
} // namespace

LaneValueEditCard::LaneValueEditCard()
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setVisible (false);

    for (auto* editor : { &baseEditor, &depthEditor })
    {
        editor->setStyle (fieldStyle());
        editor->setMultiLine (false);
        editor->setSelectAllWhenFocused (true);
        editor->setInputRestrictions (12, "0123456789.-+eE");
        addAndMakeVisible (*editor);
    }

    // Return commits just the field it was pressed in, while Escape hides straight away and so
    // drops the typed text.
    baseEditor.onReturnPressed = [this] { commit (true, false); hide(); };
    depthEditor.onReturnPressed = [this] { commit (false, true); hide(); };
    baseEditor.onEscapePressed = [this] { hide(); };
    depthEditor.onEscapePressed = [this] { hide(); };
    setFieldCallbacks (true);
}

LaneValueEditCard::~LaneValueEditCard()
{
    // Losing the focus while the card goes away must not report anything.
    setFieldCallbacks (false);
}

// Switches the focus-loss handlers alone; Return and Escape stay connected.
void LaneValueEditCard::setFieldCallbacks (bool withFocusLoss)
{
    baseEditor.onEditorFocusLost = withFocusLoss ? std::function<void()> ([this] { commit (true, false); }) : nullptr;
    depthEditor.onEditorFocusLost = withFocusLoss ? std::function<void()> ([this] { commit (false, true); }) : nullptr;
}

void LaneValueEditCard::show (int laneIndex, bool focusDepth, juce::Rectangle<int> anchorBounds,
                              const juce::String& titleText, double base, double depth, bool depthIsEnabled)
{
    lane = laneIndex;
    title = titleText;
    baseValue = base;
    depthValue = depth;
    anchor = anchorBounds;
    depthEnabled = depthIsEnabled;

    // The new lane and values are already stored, so a focus loss caused by the next lines, such
    // as disabling a focused field, would otherwise commit leftover text to the wrong lane.
    setFieldCallbacks (false);
    baseEditor.setText (threeDecimals (base), false);
    depthEditor.setText (threeDecimals (depth), false);
    depthEditor.setEnabled (depthEnabled);
    depthEditor.setReadOnly (! depthEnabled);
    depthEditor.setAlpha (depthEnabled ? 1.0f : 0.5f);
    setFieldCallbacks (true);

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    const int width = getWidth();
    const int height = getHeight();

    // Centred on the anchor and 6 px above it: an anchor at y 200 puts the card at 90, while one
    // at y 100 gives -10 and so opens it below.
    int x = anchor.getX() + anchor.getWidth() / 2 - cardWidth / 2;
    int y = anchor.getY() - (cardHeight + 6);
    if (y < 2)
        y = anchor.getBottom() + 6; // no room above the slider: open below it
    // Keeps 2 px to the parent's edges: in a 400 px wide parent x is at most 210. The inner jmax
    // holds the limit at 2 when the parent is smaller than the card. The vertical clamp may move
    // the card over the anchor when neither side has room.
    x = x < 2 ? 2 : juce::jmin (x, juce::jmax (2, width - (cardWidth + 2)));
    y = y < 2 ? 2 : juce::jmin (y, juce::jmax (2, height - (cardHeight + 2)));

    cardBounds = { x, y, cardWidth, cardHeight };
    closeBounds = { x + cardWidth - 26, y + 12, closeSize, closeSize };
    baseEditor.setBounds (x + 12, y + 48, fieldWidth, fieldHeight);
    depthEditor.setBounds (x + 20 + fieldWidth, y + 48, fieldWidth, fieldHeight);

    setVisible (true);
    toFront (false);
    baseEditor.setVisible (true);
    depthEditor.setVisible (true);

    // Focus is requested after setVisible because JUCE gives no keyboard focus to a component that
    // is not showing. A disabled depth field falls back to the base field.
    auto& focusField = focusDepth && depthEnabled ? depthEditor : baseEditor;
    focusField.grabKeyboardFocus();
    focusField.selectAll();
    repaint();
}

void LaneValueEditCard::hide()
{
    if (! isVisible())
        return;

    // Closed before hiding: a field that loses the focus as it disappears then reports nothing.
    lane = -1;
    setVisible (false);
    baseEditor.setVisible (false);
    depthEditor.setVisible (false);
}

void LaneValueEditCard::commit (bool commitBase, bool commitDepth)
{
    if (lane < 0)
        return;

    if (commitBase)
        commitField (baseEditor, 0.0, 1.0, baseValue, onBaseChanged);
    if (commitDepth && depthEnabled)
        commitField (depthEditor, -1.0, 1.0, depthValue, onDepthChanged);
}

void LaneValueEditCard::commitField (ui_core::TextEditor& editor, double minimum, double maximum, double& accepted,
                                     const std::function<void (int, double)>& report)
{
    if (const auto parsed = parseValue (editor.getText()))
    {
        const double value = juce::jlimit (minimum, maximum, *parsed);
        if (value != accepted && report)
        {
            // The lane is copied and the accepted value stored before the call, since the callback
            // may close or reopen this card, and a commit made from inside it must compare with
            // the new value.
            const int reportedLane = lane;
            accepted = value;
            report (reportedLane, value);
        }
        editor.setText (threeDecimals (value), false);
        return;
    }

    editor.setText (threeDecimals (accepted), false);
}

std::optional<double> LaneValueEditCard::parseValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const double value = leadingNumber (trimmed.toStdString());
    // Zero can be a typed zero or the result of finding no number, so the first character decides:
    // "+e5" counts as 0, "abc" is rejected.
    if (value == 0.0)
    {
        const auto first = trimmed[0];
        const bool onlyZeroLike = trimmed.containsOnly ("0.-+ ");
        if (! onlyZeroLike && first != '+' && first != '-' && first != '.' && first != '0')
            return std::nullopt;
    }
    return value + 0.0;
}

void LaneValueEditCard::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();

    {
        juce::Graphics::ScopedSaveState state (g);
        // Cuts the card out of the clip so that the dimming, black at about 35 % opacity, covers
        // just its surroundings; the saved state restores the clip before the card is drawn.
        g.excludeClipRegion (cardBounds);
        g.fillAll (juce::Colour (0x59000000));
    }

    const auto card = cardBounds.toFloat();
    g.setColour (palette[6]);
    g.fillRoundedRectangle (card, cornerRadius);
    g.setColour (palette[18]);
    g.drawRoundedRectangle (card.reduced (juce::jmin (0.5f, card.getWidth() / 2.0f), juce::jmin (0.5f, card.getHeight() / 2.0f)),
                            cornerRadius, 1.0f);

    const int x = cardBounds.getX();
    const int y = cardBounds.getY();

    g.setColour (palette[8]);
    g.setFont (juce::Font (12.0f));
    // Taking 42 px off the width ends the title at x + 158, 4 px short of the close mark.
    g.drawText (title.isEmpty() ? juce::String ("Lane") : title, juce::Rectangle<int> (x + 12, y + 12, cardWidth - 42, 16),
                juce::Justification::centredLeft, true);

    g.setColour (palette[11]);
    g.setFont (juce::Font (14.0f));
    g.drawText ("x", closeBounds, juce::Justification::centred, false);

    g.setFont (juce::Font (11.0f));
    g.drawText ("Base", juce::Rectangle<int> (x + 12, y + 32, fieldWidth, 14), juce::Justification::centred, false);
    g.setColour (depthEnabled ? palette[11] : palette[12]);
    g.drawText ("Depth", juce::Rectangle<int> (x + 20 + fieldWidth, y + 32, fieldWidth, 14), juce::Justification::centred, false);
}

void LaneValueEditCard::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // Leaving this way keeps both entries, unlike Escape.
    if (closeBounds.contains (position) || ! cardBounds.contains (position))
    {
        commit (true, true);
        hide();
        return;
    }

    // A press on the card itself takes the focus from a field, which commits that field.
    grabKeyboardFocus();
}

bool LaneValueEditCard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Serves the case where the card itself holds the focus, as after a press on its background.
    // Other keys return false, so JUCE offers them to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        hide();
        return true;
    }
    return false;
}

} // namespace transfer_function_editor
