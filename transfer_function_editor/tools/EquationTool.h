#pragma once

#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/events/SubscriptionToken.h"
#include "ui_core/ErrorOverlayPanel.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/TextEditor.h"

#include <cstdint>
#include <memory>

namespace transfer_function_editor
{

// The strip of an equation lane: the expression field, applied on Return as one undo step, and
// the "norm" toggle that scales the result into [-1, 1]. The language and its checks are the
// controller's; a rejected expression is shown as an error card over the curve display that the
// user clicks away (its OK button, a click anywhere on it, or Escape in the field); it also goes
// as soon as a valid expression is in force again (applied, undone to, loaded). The field shows
// the selected lane's expression, empty for a lane that has none; a refused text stays in it, to
// be mended, marked "not in force" beside it while the curve keeps what plays. Undo keys in the
// field undo its typing only.
class EquationTool : public EditingToolBase
{
public:

    explicit EquationTool (Controllers::CurveEditorController& controllerToUse);
    ~EquationTool() override;

    void resized() override;
    // Shows the lane's expression and follows undo, redo and loads of it while active.
    void activate (const Snapshot& before) override;
    // Keeps the text; the field stops taking input.
    void deactivate() override;

    void applyExpression();
    // Replaces any card still shown by a new one titled "Invalid Expression". The card is about
    // the selected lane: it goes once another lane is selected or lanes are added or removed.
    void showError (const juce::String& message);
    // Removes the card on a later turn of the message loop: it is called from the card's own click.
    void dismissErrorOverlay();

    ui_core::TextEditor& getExpressionEditor() noexcept { return expressionEditor; }
    ui_core::InlineToggleButton& getNormalizeToggle() noexcept { return normalizeToggle; }
    ui_core::ErrorOverlayPanel* getErrorOverlay() const noexcept { return errorOverlay.get(); }
    // Shown beside the field while it holds a text that was refused and nothing has replaced it.
    const juce::Label& getNotInForceMark() const noexcept { return notInForceMark; }
    bool showsRefusedText() const noexcept { return notInForceMark.isVisible(); }

    // Where error cards go: over this component (the curve display) when set, else over the
    // whole overlay host.
    void setErrorArea (juce::Component* area) noexcept { errorArea = area; }

private:
    // The selected lane's expression when it is an equation lane, else empty.
    juce::String laneExpression() const;
    void showLaneExpression();
    // Takes the card off at once, when the field holds a valid expression again.
    void withdrawErrorOverlay();
    void markRefusedText (bool refused);

    ui_core::TextEditor expressionEditor { "TextEditor" };
    juce::Component::SafePointer<juce::Component> errorArea;
    ui_core::InlineToggleButton normalizeToggle { "norm" };
    juce::Label notInForceMark { "notInForce", "not in force" };
    // The lane a refused text was typed for and what was in force there then: a refresh keeps the
    // text while both still hold.
    int refusedLane = -1;
    juce::String expressionAtRefusal;
    tfe::SubscriptionToken equationTextToken;
    // Held while a card is shown: the lane changes that take it away.
    tfe::SubscriptionToken cardLaneSelectionToken, cardLaneCountToken;
    std::unique_ptr<ui_core::ErrorOverlayPanel> errorOverlay;
    // Counts the cards shown, so a deferred dismissal removes only the card it was asked for.
    std::uint64_t overlayGeneration = 0;
};

} // namespace transfer_function_editor
