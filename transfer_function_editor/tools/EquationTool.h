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
// controller's; a rejected expression is shown as a full-window error card that the user clicks
// away.
class EquationTool : public EditingToolBase
{
public:
    static constexpr const char* defaultExpression = "tanh(2x)";

    explicit EquationTool (Controllers::CurveEditorController& controllerToUse);
    ~EquationTool() override;

    void resized() override;
    // Shows the lane's expression (or the default in an empty field) and follows undo and redo of
    // the text while active.
    void activate (const Snapshot& before) override;
    // Keeps the text; the field stops taking input.
    void deactivate() override;

    void applyExpression();
    // Replaces any card still shown by a new one titled "Invalid Expression".
    void showError (const juce::String& message);
    // Removes the card on a later turn of the message loop: it is called from the card's own click.
    void dismissErrorOverlay();

    ui_core::TextEditor& getExpressionEditor() noexcept { return expressionEditor; }
    ui_core::InlineToggleButton& getNormalizeToggle() noexcept { return normalizeToggle; }
    ui_core::ErrorOverlayPanel* getErrorOverlay() const noexcept { return errorOverlay.get(); }

private:
    ui_core::TextEditor expressionEditor { "TextEditor" };
    ui_core::InlineToggleButton normalizeToggle { "norm" };
    tfe::SubscriptionToken equationTextToken;
    std::unique_ptr<ui_core::ErrorOverlayPanel> errorOverlay;
    // Counts the cards shown, so a deferred dismissal removes only the card it was asked for.
    std::uint64_t overlayGeneration = 0;
};

} // namespace transfer_function_editor
