#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ui_core
{

/** Look of the typed value entry. Copying shares the font (JUCE fonts are reference-counted). */
struct SliderTextEntryStyle
{
    juce::Font font { 14.0f };
    juce::Colour textColour { juce::Colours::white };
    juce::Colour caretColour { juce::Colours::white };
    juce::Colour backdropColour { 0xB2000000 };
    float cornerRadius = 4.0f;

    bool operator== (const SliderTextEntryStyle&) const = default;
};

/**
    A small text field opened over a slider (knob or fader) in which the user types a value:
    Return or leaving the field commits, Escape cancels.

    The entry is usually closed from one of its own editor's callbacks. Destroying the editor there
    would destroy the callback that is running, so a closed editor is detached from the owner,
    hidden and deleted later from the message loop (or with the entry, whichever comes first).
*/
class SliderTextEntry
{
public:
    static constexpr int wholeNumberMaximumLength = 6;
    static constexpr int decimalMaximumLength = 8;
    static constexpr const char* allowedCharacters = "-0123456789.";

    explicit SliderTextEntry (juce::Slider& ownerToEdit);
    ~SliderTextEntry();

    /** Opens the entry over the owner; false, doing nothing, when it is already open. */
    bool tryStart();

    /** Closes the entry, committing the typed value first when `commit` is true. Does nothing when
        the entry is closed, so a value is committed at most once per opening. A committed value
        that differs from the owner's reaches it inside one slider drag notification. */
    void finish (bool commit);

    /** Re-centres the open editor in the owner; the owner calls it from `resized`. */
    void layoutEditor();

    /** Draws the rounded backdrop behind the open editor; the owner calls it last in `paint`. */
    void paintBackdrop (juce::Graphics& g) const;

    bool isActive() const noexcept { return active; }

    /** The open editor, null while closed. */
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    /** True when the owner's step makes the entry accept whole numbers only. */
    bool isWholeNumberMode() const;

    /** Where the editor sits in the owner: at least 50 x 24, centred, overhanging a small owner. */
    juce::Rectangle<int> editorBounds() const;

    /** The value a typed text commits to: its leading number, snapped to the owner's step and
        clamped into the owner's range. Text that is not a number gives 0 (then clamped). */
    double valueForText (const juce::String& text) const;

    /** Replaced whole by owners and the theme. */
    SliderTextEntryStyle style;

private:
    void finishFrom (const juce::TextEditor* source, bool commit);
    void retire (std::unique_ptr<juce::TextEditor> closing);
    void deleteRetired (const juce::TextEditor* closing);

    juce::Slider& owner;
    std::unique_ptr<juce::TextEditor> editor;
    std::vector<std::unique_ptr<juce::TextEditor>> retired; // closed editors awaiting deletion
    bool active = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderTextEntry)
    JUCE_DECLARE_NON_COPYABLE (SliderTextEntry)
};

} // namespace ui_core
