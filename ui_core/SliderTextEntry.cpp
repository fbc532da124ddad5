#include "ui_core/SliderTextEntry.h"

#include <cmath>

namespace ui_core
{

SliderTextEntry::SliderTextEntry (juce::Slider& ownerToEdit) : owner (ownerToEdit)
{
}

SliderTextEntry::~SliderTextEntry() = default;

bool SliderTextEntry::isWholeNumberMode() const
{
    return owner.getInterval() >= 0.999999999;
}

juce::Rectangle<int> SliderTextEntry::editorBounds() const
{
    const int width = owner.getWidth();
    const int height = owner.getHeight();
    const int editorWidth = juce::jmax (width, 50);
    const int editorHeight = juce::jmax (height, 24);
    return { (width - editorWidth) / 2, (height - editorHeight) / 2, editorWidth, editorHeight };
}

double SliderTextEntry::valueForText (const juce::String& text) const
{
    double value = text.getDoubleValue();
    const double step = owner.getInterval();
    if (step > 0.0)
        value = std::round (value / step) * step; // std::round takes halves away from zero
    return juce::jlimit (owner.getMinimum(), owner.getMaximum(), value);
}

bool SliderTextEntry::tryStart()
{
    if (active)
        return false;
    active = true;

    editor = std::make_unique<juce::TextEditor> (juce::String());
    editor->setFont (style.font);
    editor->setColour (juce::TextEditor::textColourId, style.textColour);
    editor->setColour (juce::CaretComponent::caretColourId, style.caretColour);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification (juce::Justification::centred);

    const bool wholeNumbers = isWholeNumberMode();
    editor->setInputRestrictions (wholeNumbers ? wholeNumberMaximumLength : decimalMaximumLength, allowedCharacters);

    const double value = owner.getValue();
    editor->setText (wholeNumbers ? juce::String (static_cast<juce::int64> (std::round (value)))
                                  : juce::String (value, 2),
                     false);
    editor->selectAll();

    // The callbacks may arrive after this editor was closed (a focus loss posted while it was being
    // detached) or after the entry is gone: they reach the entry through a weak reference and only
    // act for the editor that is currently open.
    const juce::WeakReference<SliderTextEntry> self (this);
    const juce::TextEditor* source = editor.get();
    editor->onReturnKey = [self, source] { if (auto* entry = self.get()) entry->finishFrom (source, true); };
    editor->onFocusLost = [self, source] { if (auto* entry = self.get()) entry->finishFrom (source, true); };
    editor->onEscapeKey = [self, source] { if (auto* entry = self.get()) entry->finishFrom (source, false); };

    editor->setBounds (editorBounds());
    owner.addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();

    owner.repaint();
    return true;
}

void SliderTextEntry::finishFrom (const juce::TextEditor* source, bool commit)
{
    if (source == editor.get())
        finish (commit);
}

void SliderTextEntry::finish (bool commit)
{
    if (! active || editor == nullptr)
        return;

    // Closed before anything else runs, so a listener of the owner or a late focus loss that asks
    // to close again finds the entry closed.
    active = false;
    auto closing = std::move (editor);
    const auto text = closing->getText();
    retire (std::move (closing));
    owner.repaint();

    if (! commit)
        return;

    // A typed value is an edit like a drag of the owner: reported as one slider drag around the
    // change (a parameter attachment makes it one host gesture, an undo listener one step), and
    // not at all when it leaves the value as it was.
    const double value = valueForText (text);
    if (value == owner.getValue())
        return;
    const juce::Slider::ScopedDragNotification edit (owner);
    owner.setValue (value, juce::sendNotificationSync);
}

void SliderTextEntry::retire (std::unique_ptr<juce::TextEditor> closing)
{
    closing->setVisible (false);
    if (auto* parent = closing->getParentComponent())
        parent->removeChildComponent (closing.get());

    const juce::TextEditor* key = closing.get();
    retired.push_back (std::move (closing));

    const juce::WeakReference<SliderTextEntry> self (this);
    juce::MessageManager::callAsync ([self, key] {
        if (auto* entry = self.get())
            entry->deleteRetired (key);
    });
}

void SliderTextEntry::deleteRetired (const juce::TextEditor* closing)
{
    // Moved out before it is destroyed, so the editor's destructor never runs inside the vector.
    for (auto it = retired.begin(); it != retired.end(); ++it)
    {
        if (it->get() == closing)
        {
            auto doomed = std::move (*it);
            retired.erase (it);
            return;
        }
    }
}

void SliderTextEntry::layoutEditor()
{
    if (active && editor != nullptr)
        editor->setBounds (editorBounds());
}

void SliderTextEntry::paintBackdrop (juce::Graphics& g) const
{
    if (! active || editor == nullptr)
        return;

    g.setColour (style.backdropColour);
    g.fillRoundedRectangle (editorBounds().toFloat().expanded (2.0f), style.cornerRadius);
}

} // namespace ui_core
