#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

struct TextEditorStyle
{
    juce::Font font { 14.0f };
    int justification = juce::Justification::centredLeft;
    juce::Colour textColour { juce::Colours::white };
    juce::Colour highlightColour { 0xFFADD8E6 };
    juce::Colour caretColour { juce::Colours::white };
    juce::Colour backgroundColour { 0xFF555555 };
    juce::Colour outlineColour { 0xFF808080 };
    juce::Colour focusedOutlineColour { 0xFFADD8E6 };
    juce::Colour shadowColour {};
    juce::Colour scrollBarThumbColour { 0x4C808080 };
    float backgroundAlpha = 0.8f;
    float highlightAlpha = 0.3f;
    float outlineAlpha = 0.7f;
    float focusedOutlineAlpha = 0.8f;
    float shadowAlpha = 0.5f;
    int indentX = 8;
    int indentY = 4;
    bool multiLine = false; // with word wrap
    bool readOnly = false;

    bool operator== (const TextEditorStyle&) const = default;
};

/**
    A text editor styled from one record, with plain-key callbacks for Return, Escape, Up and Down
    and a synchronous focus-lost callback.

    Owners often end the editor from one of these callbacks; each runs from a copy, so deleting the
    editor inside it never destroys the callable that is running, and nothing of the editor is
    touched once it returns.
*/
class TextEditor : public juce::TextEditor
{
public:
    explicit TextEditor (const juce::String& componentName = {});
    ~TextEditor() override;

    void setStyle (const TextEditorStyle& newStyle);
    const TextEditorStyle& getStyle() const noexcept { return style; }

    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;

    std::function<void()> onReturnPressed;
    std::function<void()> onEscapePressed;
    std::function<void()> onUpPressed;
    std::function<void()> onDownPressed;
    // Home and End while the field is empty (with text they move the caret).
    std::function<void()> onHomePressedWhenEmpty;
    std::function<void()> onEndPressedWhenEmpty;
    std::function<void()> onEditorFocusLost;

    /** Undo and redo keys (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z) act on the field's typing only, also
        when it has nothing left to undo, instead of going on to the window's own undo. */
    void keepUndoKeysInField (bool shouldKeep) noexcept { undoKeysStayInField = shouldKeep; }

private:
    void applyStyle();
    const std::function<void()>* callbackForKey (const juce::KeyPress& key) const;

    TextEditorStyle style;
    bool undoKeysStayInField = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditor)
};

} // namespace ui_core
