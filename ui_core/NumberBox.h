#pragma once

#include "ui_core/PressMovement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui_core
{

struct NumberBoxStyle
{
    juce::Font valueFont { 14.0f };
    juce::Font labelFont { 14.0f };
    int justification = juce::Justification::centred;
    juce::Colour labelColour { 0xFF808080 };
    juce::Colour valueColour { 0xFFFFFFFF };
    juce::Colour editorTextColour { 0xFFFFFFFF };
    int labelGap = 2;
    juce::Colour fillColour { 0x00000000 };
    float fillAlpha = 0.0f;
    juce::Colour hoverFillColour { 0x00000000 };
    float hoverFillAlpha = 0.05f;
    juce::Colour dragFillColour { 0x00000000 };
    float dragFillAlpha = 0.1f;
    juce::Colour editFillColour { 0xFF000000 };
    float editFillAlpha = 0.3f;
    juce::Colour borderColour { 0x00000000 };
    float borderAlpha = 0.0f;
    juce::Colour hoverBorderColour { 0xFFD3D3D3 };
    float hoverBorderAlpha = 0.8f;
    juce::Colour editBorderColour { 0xFFFFFFFF };
    float editBorderAlpha = 0.5f;
    float borderWidth = 1.0f;
    float cornerRadius = 4.0f;
    int paddingX = 10;
    int paddingY = 6;
    float dragPixelsPerPercent = 4.0f; // vertical travel that moves the value by 1 % of its range
    juce::String suffix { " samples" };

    bool operator== (const NumberBoxStyle&) const = default;
};

// A compact numeric field: a caption over a value, changed by dragging vertically (ten times finer
// with Shift) or by clicking and typing. Range, interval and value are the slider's; the box draws
// everything itself and replaces the slider's mouse handling.
//
// Each user edit, a drag or a committed typed value, is reported as one slider drag (the slider's
// listeners, `startedDragging`, `onDragStart` and their ends) around its value changes, so a
// parameter attachment brackets it as one host gesture and an undo listener sees one edit.
class NumberBox : public juce::Slider
{
public:
    explicit NumberBox (const juce::String& label);
    ~NumberBox() override;

    // Called with the value truncated toward zero after every change.
    std::function<void (int)> onValueChange;
    // Formats the value instead of the built-in rule (then no suffix is added).
    std::function<juce::String (double)> valueToText;

    // Appended to the built-in value text; the style's suffix is copied here by setStyle.
    juce::String displaySuffix;

    void setStyle (const NumberBoxStyle& newStyle);
    const NumberBoxStyle& getStyle() const noexcept { return style; }

    void startTextEditing();
    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }
    // The typed-entry editor while editing, else null.
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }

    // The value as drawn.
    juce::String getValueText() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged() override;

private:
    bool isIntegerBox() const;
    juce::Rectangle<int> innerArea() const;
    void finishTextEditing (bool commit);
    // Hides the editor now and deletes it on a later message: it may be inside its own callback.
    void retireEditor();
    void beginDragMeasure (int y, bool fine);
    void beginUserEdit();
    void endUserEdit();

    NumberBoxStyle style;
    juce::String label;
    juce::String upperCaseLabel;
    bool hovered = false;
    bool dragging = false;
    PressMovement pressMovement;
    bool editing = false;
    int dragStartY = 0;
    double dragStartValue = 0.0;
    bool fineMode = false;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::vector<std::unique_ptr<juce::TextEditor>> retiredEditors;
    std::optional<juce::Slider::ScopedDragNotification> userEdit; // engaged during a drag

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
};

} // namespace ui_core
