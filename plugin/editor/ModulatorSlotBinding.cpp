/*
 * Builds one slot's panel, ties its controls to parameters in the processor's tree and turns the
 * user's edits into undo steps. Attachments are made first, then the drag listeners and pick hooks
 * that push the undo steps, then the watchers. Each watcher reports once while the constructor
 * still runs, so the panel exists by then, and callbacks fire before the owner holds the finished
 * object. A parameter the tree lacks leaves its attachment or watcher null, and the code after it
 * tests for that.
 */
#include "plugin/editor/ModulatorSlotBinding.h"

#include "ui_core/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorWidgets.h"

namespace
{
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachIfPresent (juce::AudioProcessorValueTreeState& tree, const char* id, Control& control)
{
    // An id the tree does not hold leaves the control unbound.
    if (tree.getParameter (id) == nullptr)
        return nullptr;
    return std::make_unique<Attachment> (tree, id, control);
}
} // namespace

ModulatorSlotBinding::ModulatorSlotBinding (PluginAudioProcessor& p, int slotIndex, Callbacks cb)
    : processor (p), slot (slotIndex), callbacks (std::move (cb))
{
    const auto& ids = plugin_core::ParameterIds::slots[(size_t) slot];
    auto& tree = processor.parameters;
    // Slot numbers count from 1 in the undo text: slot 0 with "LFO Rate" gives "Adjust Slot 1 LFO
    // Rate".
    const auto stepName = [this] (const char* suffix) { return "Adjust Slot " + juce::String (slot + 1) + " " + suffix; };

    panel = std::make_unique<ui_panels::ModulatorSlotPanel>();
    panel->setStyle (editor_widgets::makeControlPanelStyle());
    panel->setAlwaysOnTop (true);
    panel->setVisible (false);

    auto& env = panel->getEnvelopePanel();
    auto& lfo = panel->getLfoPanel();

    envGain = attachIfPresent<SliderAttachment> (tree, ids.envGain, env.gainBox);
    envAttack = attachIfPresent<SliderAttachment> (tree, ids.envAttack, env.riseBox);
    envRelease = attachIfPresent<SliderAttachment> (tree, ids.envRelease, env.fallBox);
    envInput = attachIfPresent<ui_panels::InlineComboBoxAttachment> (tree, ids.envInput, env.inputCombo);
    envHpf = attachIfPresent<SliderAttachment> (tree, ids.envHpfHz, env.hpfBox);
    lfoShape = attachIfPresent<ui_panels::InlineComboBoxAttachment> (tree, ids.lfoShape, lfo.shapeCombo);
    lfoRate = attachIfPresent<SliderAttachment> (tree, ids.lfoRate, lfo.rateBox);
    lfoUnits = attachIfPresent<ui_panels::InlineComboBoxAttachment> (tree, ids.lfoUnits, lfo.unitsCombo);
    // One combo drives two parameters here, so it is bound only when the tree holds both;
    // attachIfPresent checks a single id.
    if (tree.getParameter (ids.lfoDiv) != nullptr && tree.getParameter (ids.lfoFlavor) != nullptr)
        lfoDivFlavor = std::make_unique<ui_panels::LfoDivFlavorAttachment> (tree, ids.lfoDiv, ids.lfoFlavor, lfo.divisionCombo);
    lfoPhase = attachIfPresent<SliderAttachment> (tree, ids.lfoPhase, lfo.phaseBox);

    // Paired by index with numberBoxes() and dragListeners, so the order must match: entry 3 is
    // "Env HPF" and box 3 is hpfBox. A swap would record a drag under another parameter.
    const std::array<std::pair<const char*, const char*>, 6> boxSteps { { { ids.envGain, "Env Gain" },
                                                                          { ids.envAttack, "Env Rise" },
                                                                          { ids.envRelease, "Env Fall" },
                                                                          { ids.envHpfHz, "Env HPF" },
                                                                          { ids.lfoRate, "LFO Rate" },
                                                                          { ids.lfoPhase, "LFO Phase" } } };
    const auto boxes = numberBoxes();
    for (size_t i = 0; i < boxSteps.size(); ++i)
    {
        dragListeners[i] = std::make_unique<ParameterDragListener> (processor, boxSteps[i].first, stepName (boxSteps[i].second));
        boxes[i]->addListener (dragListeners[i].get()); // after the attachment, as on the knobs
    }

    // The returned hook copies the id and the step name, because it runs on later picks, when this
    // constructor's locals are gone.
    const auto pickHook = [this] (const char* id, juce::String name) {
        return [this, id = juce::String (id), name] (float before, float after) {
            processor.pushApvtsParamUndo (id, before, after, name);
        };
    };
    if (envInput != nullptr)
        envInput->onUserChange = pickHook (ids.envInput, stepName ("Env Input"));
    if (lfoShape != nullptr)
        lfoShape->onUserChange = pickHook (ids.lfoShape, stepName ("LFO Shape"));
    if (lfoUnits != nullptr)
        lfoUnits->onUserChange = pickHook (ids.lfoUnits, stepName ("LFO Units"));
    if (lfoDivFlavor != nullptr)
    {
        lfoDivFlavor->onDivisionUserChange = pickHook (ids.lfoDiv, stepName ("LFO Division"));
        lfoDivFlavor->onFlavorUserChange = pickHook (ids.lfoFlavor, stepName ("LFO Flavor"));
    }

    // The panel and the stored choice are updated before the callback, so a callback that asks
    // getEnvInputChoice() gets the new value.
    envInputWatcher = makeWatcher (ids.envInput, [this] (int choice) {
        panel->getEnvelopePanel().setInputChoice (choice);
        envInputChoice = choice;
        if (callbacks.envInputChanged)
            callbacks.envInputChanged (choice);
    });
    lfoUnitsWatcher = makeWatcher (ids.lfoUnits, [this] (int choice) { panel->getLfoPanel().setUnitsChoice (choice); });
    lfoShapeWatcher = makeWatcher (ids.lfoShape, [this] (int choice) {
        panel->getLfoPanel().setShapeChoice (choice);
        lfoShapeChoice = choice;
        if (callbacks.lfoShapeChanged)
            callbacks.lfoShapeChanged (choice);
    });
    // The type is only passed on, not stored: the owner keeps it and switches the panel between
    // envelope and LFO.
    typeWatcher = makeWatcher (ids.type, [this] (int choice) {
        if (callbacks.typeChanged)
            callbacks.typeChanged (choice);
    });
}

ModulatorSlotBinding::~ModulatorSlotBinding()
{
    // Listeners first, then watchers and attachments, the panel last.
    detachDragListeners();
    // The watchers' lambdas reach into the panel or the owner's callbacks, so they go before
    // either can disappear.
    typeWatcher.reset();
    lfoShapeWatcher.reset();
    lfoUnitsWatcher.reset();
    envInputWatcher.reset();
    // These were built on controls that live inside the panel, so they are released while those
    // controls still exist.
    lfoPhase.reset();
    lfoDivFlavor.reset();
    lfoUnits.reset();
    lfoRate.reset();
    lfoShape.reset();
    envHpf.reset();
    envInput.reset();
    envRelease.reset();
    envAttack.reset();
    envGain.reset();
    panel.reset();
}

// Returns null for an id the tree lacks; onChoice then never runs and a stored choice keeps its
// initial 0.
std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> ModulatorSlotBinding::makeWatcher (const char* parameterId,
                                                                              std::function<void (int)> onChoice)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return nullptr;
    // The parameter's float is rounded, not cut off, to the choice index: 0.9999 gives 1, where a
    // plain cast would give 0.
    auto watcher = std::make_unique<ui_panels::RealtimeSafeParameterAttachment> (
        *parameter, [onChoice] (float value) { onChoice (juce::roundToInt (value)); });
    // Runs onChoice before this method returns, so the caller's watcher member is still null
    // during that first report.
    watcher->sendInitialUpdate();
    return watcher;
}

std::array<ui_core::NumberBox*, 6> ModulatorSlotBinding::numberBoxes()
{
    auto& env = panel->getEnvelopePanel();
    auto& lfo = panel->getLfoPanel();
    return { &env.gainBox, &env.riseBox, &env.fallBox, &env.hpfBox, &lfo.rateBox, &lfo.phaseBox };
}

// Runs from the owner's teardown and again from the destructor; the second run finds null
// listeners and changes nothing.
void ModulatorSlotBinding::detachDragListeners()
{
    if (panel != nullptr)
    {
        const auto boxes = numberBoxes();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (dragListeners[i] != nullptr)
                boxes[i]->removeListener (dragListeners[i].get());
    }
    // Deleted only after the loop above has taken them off the boxes, so no box keeps a pointer to
    // a dead listener.
    for (auto& listener : dragListeners)
        listener.reset();
}
