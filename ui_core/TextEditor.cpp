/*
 * Applies a style record to a JUCE text editor and turns certain unmodified keys and the loss of
 * focus into callbacks. A key press is first matched to a callback, then checked as an undo or
 * redo key, and otherwise goes to the base editor. Since a callback may delete the editor, calling
 * it is the last thing done with the object on each of these paths.
 */
#include "ui_core/TextEditor.h"

#include "ui_core/PaintHelpers.h"

namespace ui_core
{

namespace
{
// Runs a callback from a copy: the owner may delete the editor, and with it the stored callable,
// while the callback runs.
void invokeDetached (const std::function<void()>& callback)
{
    // Callers check that the callback is set, as calling an empty std::function throws.
    const auto running = callback;
    running();
}

bool isUndoOrRedoKey (const juce::KeyPress& key)
{
    // JUCE's command modifier is Ctrl on Windows and Linux and Command on macOS. The text
    // character 0 makes the comparison ignore the typed character.
    const auto command = juce::ModifierKeys::commandModifier;
    return key == juce::KeyPress ('z', command, 0) || key == juce::KeyPress ('y', command, 0)
           || key == juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0);
}

// Searches all levels, because the editor's scroll bars sit inside its viewport and are not direct
// children.
void colourScrollBars (juce::Component& parent, juce::Colour thumb)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            bar->setColour (juce::ScrollBar::thumbColourId, thumb);
        colourScrollBars (*child, thumb);
    }
}
} // namespace

TextEditor::TextEditor (const juce::String& componentName) : juce::TextEditor (componentName, 0)
{
    // Needed here because setStyle returns early for a record equal to the default one, which
    // would then never be applied.
    applyStyle();
}

TextEditor::~TextEditor() = default;

void TextEditor::setStyle (const TextEditorStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    applyStyle();
}

void TextEditor::applyStyle()
{
    // Restyles text already in the field as well; setFont would affect only text added later.
    applyFontToAllText (style.font);

    const juce::Justification justification (style.justification);
    if (justification != getJustificationType())
        setJustification (justification);

    setColour (juce::CaretComponent::caretColourId, style.caretColour);
    setColour (textColourId, style.textColour);
    // The separate alpha replaces the one in the colour: 0xFF555555 with 0.8 is drawn with alpha
    // 204. The caret, text and scroll bar colours keep their own.
    setColour (backgroundColourId, withStyleAlpha (style.backgroundColour, style.backgroundAlpha));
    setColour (highlightColourId, withStyleAlpha (style.highlightColour, style.highlightAlpha));
    setColour (outlineColourId, withStyleAlpha (style.outlineColour, style.outlineAlpha));
    setColour (focusedOutlineColourId, withStyleAlpha (style.focusedOutlineColour, style.focusedOutlineAlpha));
    setColour (shadowColourId, withStyleAlpha (style.shadowColour, style.shadowAlpha));
    setColour (juce::ScrollBar::thumbColourId, style.scrollBarThumbColour);
    colourScrollBars (*this, style.scrollBarThumbColour);

    setMultiLine (style.multiLine, style.multiLine);
    setReadOnly (style.readOnly);

    if (style.indentX != getLeftIndent() || style.indentY != getTopIndent())
        setIndents (style.indentX, style.indentY);
    repaint();
}

// Returns a pointer to the member, so the caller can tell an unset callback from a set one. It is
// valid only as long as the editor.
const std::function<void()>* TextEditor::callbackForKey (const juce::KeyPress& key) const
{
    const auto mods = key.getModifiers();
    // Combinations such as Shift+Return or Shift+Home stay with the base editor.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return nullptr;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        return &onReturnPressed;
    if (code == juce::KeyPress::escapeKey)
        return &onEscapePressed;
    if (code == juce::KeyPress::upKey)
        return &onUpPressed;
    if (code == juce::KeyPress::downKey)
        return &onDownPressed;
    // An empty field has no caret to move to its start or end: the keys are free for a list.
    if (code == juce::KeyPress::homeKey && getText().isEmpty())
        return &onHomePressedWhenEmpty;
    if (code == juce::KeyPress::endKey && getText().isEmpty())
        return &onEndPressedWhenEmpty;
    return nullptr;
}

bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    // A key whose callback is unset falls through and keeps its normal editing behaviour.
    if (const auto* callback = callbackForKey (key); callback != nullptr && *callback)
    {
        invokeDetached (*callback);
        return true;
    }

    // The base's result is ignored so that the key counts as handled even with nothing to undo. A
    // read-only field does not hold these keys back.
    if (undoKeysStayInField && ! isReadOnly() && isUndoOrRedoKey (key))
    {
        juce::TextEditor::keyPressed (key);
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

void TextEditor::focusLost (FocusChangeType cause)
{
    // The base goes first, since the editor may no longer exist after the callback.
    juce::TextEditor::focusLost (cause);
    if (onEditorFocusLost)
        invokeDetached (onEditorFocusLost);
}

} // namespace ui_core
