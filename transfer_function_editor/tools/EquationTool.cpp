#include "transfer_function_editor/tools/EquationTool.h"

#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "dsp_core/LaneMixer.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

#include <algorithm>

namespace transfer_function_editor
{

namespace
{
    constexpr int sideMargin = 4;
    constexpr int toggleWidth = 48;
} // namespace

EquationTool::EquationTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse)
{
    const auto& colours = ui_core::theme::palette();

    auto editorStyle = ui_core::theme::makeTextEditorStyle();
    editorStyle.highlightColour = colours[49];
    editorStyle.focusedOutlineColour = colours[25];
    expressionEditor.setStyle (editorStyle);
    expressionEditor.onReturnPressed = [this] { applyExpression(); };
    expressionEditor.onEscapePressed = [this]
    {
        if (errorOverlay != nullptr)
            dismissErrorOverlay();
    };
    expressionEditor.setTextToShowWhenEmpty ("Enter f(x) or f(n)", colours[11]);
    // Ctrl+Z after a typing slip takes back typing, never the step before the field was used.
    expressionEditor.keepUndoKeysInField (true);

    notInForceMark.setFont (editorStyle.font.withHeight (editorStyle.font.getHeight() * 0.85f));
    notInForceMark.setColour (juce::Label::textColourId, colours[11]);
    notInForceMark.setJustificationType (juce::Justification::centred);
    notInForceMark.setInterceptsMouseClicks (false, false);
    addChildComponent (notInForceMark);

    normalizeToggle.setButtonText ("norm");
    normalizeToggle.setStyle (ui_core::theme::makeInlineToggleStyle());
    normalizeToggle.setToggleState (true, juce::dontSendNotification);
    normalizeToggle.setTooltip ("Normalize equation output to [-1, 1]");

    addAndMakeVisible (expressionEditor);
    addAndMakeVisible (normalizeToggle);
}

EquationTool::~EquationTool()
{
    equationTextToken.reset();
    cardLaneSelectionToken.reset();
    cardLaneCountToken.reset();
    errorOverlay.reset();
}

void EquationTool::resized()
{
    const int w = std::max (getWidth() - 2 * sideMargin, 0);
    const int h = getHeight();
    const int toggleW = std::min (w, toggleWidth);
    const int r = w - toggleW;
    // The mark takes what it needs from the field, never more than a third of it.
    const int fieldW = std::max (r - sideMargin, 0);
    const int markW = notInForceMark.isVisible()
                          ? std::min (fieldW / 3, notInForceMark.getFont().getStringWidth (notInForceMark.getText()) + 2 * sideMargin)
                          : 0;

    expressionEditor.setBounds (sideMargin, 0, fieldW - markW, h);
    notInForceMark.setBounds (sideMargin + fieldW - markW, 0, markW, h);
    normalizeToggle.setBounds (sideMargin + r, 0, toggleW, h);
}

juce::String EquationTool::laneExpression() const
{
    const auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();
    if (! mixer.isValidLaneIndex (lane))
        return {};
    const auto& data = mixer.lanes[(size_t) lane];
    return data.contentType == dsp_core::LaneMixer::Equation ? data.equationText : juce::String();
}

void EquationTool::showLaneExpression()
{
    markRefusedText (false);
    if (const auto text = laneExpression(); text != expressionEditor.getText())
        expressionEditor.setText (text, true);
}

void EquationTool::markRefusedText (bool refused)
{
    if (notInForceMark.isVisible() == refused)
        return;
    notInForceMark.setVisible (refused);
    notInForceMark.setTooltip (refused ? "The curve keeps what plays until Return applies a valid expression" : juce::String());
    resized();
}

void EquationTool::activate (const Snapshot&)
{
    if (! (showsRefusedText() && controller.getSelectedLane() == refusedLane && laneExpression() == expressionAtRefusal))
        showLaneExpression();
    expressionEditor.setEnabled (true);

    // A refresh activates again; assigning the token drops the earlier subscription. The event
    // comes after the lane changed (an undo, a load), so the lane says what is in force.
    equationTextToken = controller.equationTextChanged.subscribe ([this] (const tfe::events::EquationTextChanged&)
    {
        // An expression put in force (an undo, a load, an apply) replaces a refused text and
        // the error about it.
        if (errorOverlay != nullptr && laneExpression().isNotEmpty())
            withdrawErrorOverlay();
        if (errorOverlay == nullptr)
            showLaneExpression();
    });
}

void EquationTool::deactivate()
{
    equationTextToken.reset();
    expressionEditor.setEnabled (false);
}

void EquationTool::applyExpression()
{
    const auto text = expressionEditor.getText();
    const bool normalize = normalizeToggle.getToggleState();

    const auto result = controller.applyUnifiedExpression (text, normalize);
    if (result.success)
    {
        expressionEditor.setTooltip ({});
        markRefusedText (false);
        // The field holds a valid expression: an error about an earlier text is stale.
        if (errorOverlay != nullptr)
            withdrawErrorOverlay();
    }
    else
    {
        refusedLane = controller.getSelectedLane();
        expressionAtRefusal = laneExpression();
        markRefusedText (true);
        showError (result.message);
    }
}

void EquationTool::showError (const juce::String& message)
{
    expressionEditor.setTooltip (message);

    auto overlay = std::make_unique<ui_core::ErrorOverlayPanel>();
    overlay->setAlwaysOnTop (true);
    overlay->setStyle (ui_core::theme::makeErrorOverlayStyle());
    overlay->setTitle ("Invalid Expression");
    overlay->setMessage (message);
    overlay->onClick = [this] { dismissErrorOverlay(); };

    overlay->setButton ("OK", ui_core::theme::makeTextButtonStyle());

    errorOverlay = std::move (overlay);
    ++overlayGeneration;

    // A card over the curve display speaks of the lane it was typed for; once the display shows
    // another lane, or lanes come or go behind it, it would stand over a curve it is not about.
    cardLaneSelectionToken = controller.laneSelectionChanged.subscribe (
        [this, lane = controller.getSelectedLane()] (const tfe::events::LaneSelectionChanged& event)
        {
            if (errorOverlay != nullptr && event.laneIndex != lane)
                dismissErrorOverlay();
        });
    cardLaneCountToken = controller.laneCountChanged.subscribe ([this] (const tfe::events::LaneCountChanged&)
    {
        if (errorOverlay != nullptr)
            dismissErrorOverlay();
    });

    if (errorArea != nullptr)
        errorOverlay->showOverArea (*errorArea);
    else
        errorOverlay->showOver (*this);
}

void EquationTool::withdrawErrorOverlay()
{
    // Off the screen at once; deleted on a later turn, in case a call from the card led here.
    std::shared_ptr<ui_core::ErrorOverlayPanel> card (std::move (errorOverlay));
    ++overlayGeneration;
    cardLaneSelectionToken.reset();
    cardLaneCountToken.reset();
    expressionEditor.setTooltip ({});
    if (auto* parent = card->getParentComponent())
        parent->removeChildComponent (card.get());
    juce::MessageManager::callAsync ([card] {});
}

void EquationTool::dismissErrorOverlay()
{
    // Only the card shown now goes: one that replaces it before the call runs stays up.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<EquationTool> (this),
                                      shown = overlayGeneration]
    {
        if (safeThis != nullptr && safeThis->overlayGeneration == shown)
        {
            safeThis->errorOverlay.reset();
            safeThis->cardLaneSelectionToken.reset();
            safeThis->cardLaneCountToken.reset();
            // The refused text stays to be mended (still marked, its error in the tooltip); the
            // field's typing history stays with it.
        }
    });
}

} // namespace transfer_function_editor
