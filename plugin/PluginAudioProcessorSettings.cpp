// The processor's settings, plain and as undo steps, the mixer mode and Morph routing, the
// curve editor's hooks, "Initialize Preset" and whole-state undo.

#include "plugin/PluginAudioProcessor.h"

#include "plugin/MixerModeConversion.h"
#include "ui_core/ParameterIds.h"
#include "plugin/ParameterReset.h"
#include "ui_panels/ParameterValueEquality.h"
#include "plugin/PluginSettingsCommands.h"
#include "plugin/PluginStateKeys.h"
#include "plugin/PresetLoadCommand.h"
#include "plugin/UserGesture.h"

namespace
{
namespace ids = plugin_core::ParameterIds;
namespace keys = plugin_core::state_keys;
using MixerMode = dsp_core::LaneMixer::MixerMode;

std::vector<double> liveLaneAmplitudes (const dsp_core::LaneMixer& mixer)
{
    std::vector<double> amplitudes;
    for (int k = 0; k < mixer.numLanes; ++k)
        amplitudes.push_back (mixer.lanes[(size_t) k].amplitude.load());
    return amplitudes;
}
} // namespace

//==============================================================================
// Plain setters

void PluginAudioProcessor::settingsChanged()
{
    changeBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::setDCBlockingEnabled (bool enabled)
{
    settings.dcBlocking = enabled;
    settingsChanged();
}

void PluginAudioProcessor::setHysteresisEnabled (bool enabled)
{
    settings.hysteresis = enabled;
    settingsChanged();
}

void PluginAudioProcessor::setAutoNormalizeEnabled (bool enabled)
{
    settings.autoNormalize = enabled;
    autoLevel.enabled = enabled;
    settingsChanged();
}

void PluginAudioProcessor::setOverflowMode (OverflowMode mode)
{
    settings.overflowMode = mode;
    applyOverflowModeToLaneMixer();
    settingsChanged();
}

void PluginAudioProcessor::setGainLinkEnabled (bool enabled)
{
    // At the moment the link is switched on, the output plays what Output Gain holds.
    setGainLinkEnabled (enabled, enabled ? gainLink.referenceAt (plugin_core::read (handles.inputGain.base))
                                         : settings.gainLinkReference.get());
}

void PluginAudioProcessor::setGainLinkEnabled (bool enabled, float reference)
{
    settings.switchGainLink (enabled, reference);
    settingsChanged();
}

void PluginAudioProcessor::restoreGainLinkReference (std::optional<float> stored, float restoredInputReference)
{
    settings.gainLinkReference = stored.value_or (restoredInputReference);
}

float PluginAudioProcessor::gainLinkReferenceIn (const juce::ValueTree& parameterTree) const
{
    // A clean tree holds a finite number or nothing; nothing leaves Input Gain at the default the
    // restore starts from.
    const auto* value = parameterTree.getChildWithProperty (keys::id, ids::inputGain).getPropertyPointer (keys::value);
    return value != nullptr ? gainLink.referenceAt (static_cast<float> (static_cast<double> (*value))) : defaultGainLinkReference();
}

float PluginAudioProcessor::defaultGainLinkReference() const noexcept
{
    return inputGainParameter.getDefaultValue();
}

void PluginAudioProcessor::applyMorphToLaneMixer()
{
    if (morphValue == nullptr)
        return;

    routeMorphToLaneMixer (transferFunction->laneMixer, static_cast<double> (morphValue->load()));
}

void PluginAudioProcessor::setMixerMode (MixerMode mode)
{
    auto& mixer = transferFunction->laneMixer;
    mixer.setMixerMode (mode);

    switch (mode)
    {
        case MixerMode::Blend:
            // The next block pushes Morph into the blend amount again.
            mixer.setBlendAmount (0.0);
            break;
        case MixerMode::Series:
            mixer.setScanPosition (0.0);
            applyMorphToLaneMixer();
            break;
        case MixerMode::Scan:
        default:
            applyMorphToLaneMixer();
            break;
    }

    if (onMixerModeChanged)
        onMixerModeChanged (mode);
}

//==============================================================================
// Undo steps

void PluginAudioProcessor::recordSettingsStep (const juce::String& name, std::function<void()> apply, std::function<void()> revert)
{
    apply();

    auto& undoManager = undoCoordinator->getUndoManager();
    undoManager.beginNewTransaction (name);
    // The undo manager performs it at once, which applies the value a second time, harmlessly.
    undoManager.perform (new Commands::PluginSettingsCommand (name,
                                                              [apply] (bool) { apply(); },
                                                              [revert] (bool) { revert(); }));
}

void PluginAudioProcessor::setOversamplingIndexWithUndo (int index)
{
    const int next = juce::jlimit (0, PluginSettings::maxOversamplingIndex, index);
    const int previous = settings.oversampling;
    if (next == previous)
        return;

    recordSettingsStep ("Change Oversampling", [this, next] { setOversamplingIndex (next); },
                        [this, previous] { setOversamplingIndex (previous); });
}

void PluginAudioProcessor::setDCBlockingEnabledWithUndo (bool enabled)
{
    if (enabled == settings.dcBlocking)
        return;

    recordSettingsStep (enabled ? "Enable DC Block" : "Disable DC Block", [this, enabled] { setDCBlockingEnabled (enabled); },
                        [this, enabled] { setDCBlockingEnabled (! enabled); });
}

void PluginAudioProcessor::setOverflowModeWithUndo (OverflowMode mode)
{
    const auto previous = settings.overflowMode.get();
    if (mode == previous)
        return;

    recordSettingsStep ("Change Overflow Mode", [this, mode] { setOverflowMode (mode); },
                        [this, previous] { setOverflowMode (previous); });
}

void PluginAudioProcessor::setAutoEnabledWithUndo (bool enabled)
{
    if (enabled == settings.autoNormalize)
        return;

    recordSettingsStep (enabled ? "Enable Auto" : "Disable Auto", [this, enabled] { setAutoNormalizeEnabled (enabled); },
                        [this, enabled] { setAutoNormalizeEnabled (! enabled); });
}

void PluginAudioProcessor::setHysteresisEnabledWithUndo (bool enabled)
{
    if (enabled == settings.hysteresis)
        return;

    recordSettingsStep (enabled ? "Enable Hysteresis" : "Disable Hysteresis", [this, enabled] { setHysteresisEnabled (enabled); },
                        [this, enabled] { setHysteresisEnabled (! enabled); });
}

void PluginAudioProcessor::setGainLinkEnabledWithUndo (bool enabled)
{
    if (enabled == settings.gainLink)
        return;

    // Undo and redo switch the link with the reference it had, wherever the input gain stands by then.
    const auto switchLink = [this] (bool on, float reference)
    {
        settings.switchGainLink (on, reference);
        settingsChanged();
    };

    if (enabled)
    {
        setGainLinkEnabled (true);
        const float reference = settings.gainLinkReference;
        recordSettingsStep ("Link Gain", [switchLink, reference] { switchLink (true, reference); },
                            [switchLink, reference] { switchLink (false, reference); });
        return;
    }

    // The level heard stays: Output Gain takes the linked value, as the user's edit (one gesture),
    // in this step. The switch and Output Gain's value go out together, there and in undo and
    // redo: no grid point plays one without the other.
    const float reference = settings.gainLinkReference;
    const float before = outputGainParameter.getValue();
    const auto apply = [this, reference] (bool on, float output)
    {
        publishGainLinkAndOutputGain ([this, on, reference, output]
        {
            settings.switchGainLink (on, reference);
            plugin_core::setAsUserGesture (outputGainParameter, output);
        });
        settingsChanged();
    };
    apply (false, outputGainParameter.convertTo0to1 (playedOutputGain()));
    // The value the parameter took (it may snap), so that a redo lands where the edit did.
    const float after = outputGainParameter.getValue();

    // The undo manager performs it at once, which finds everything in place.
    auto& undoManager = undoCoordinator->getUndoManager();
    undoManager.beginNewTransaction ("Unlink Gain");
    undoManager.perform (new Commands::PluginSettingsCommand ("Unlink Gain", [apply, after] (bool) { apply (false, after); },
                                                              [apply, before] (bool) { apply (true, before); }));
}

void PluginAudioProcessor::publishGainLinkAndOutputGain (const std::function<void()>& writes)
{
    // A sequence count, odd while the writes are under way: a reader that sees it odd, or sees it
    // change around its reads, plays the level that played before (see `playedOutputGain`).
    gainLinkEditHold.store (playedOutputGain(), std::memory_order_relaxed);
    gainLinkEdits.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);
    writes();
    gainLinkEdits.fetch_add (1, std::memory_order_release);
}

void PluginAudioProcessor::applyMixerModeAndAmplitudes (MixerMode mode, const std::vector<double>& amplitudes)
{
    setMixerMode (mode);

    auto& mixer = transferFunction->laneMixer;
    const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
    const int count = std::min (static_cast<int> (amplitudes.size()), mixer.numLanes);
    const auto setAmplitudes = [&]
    {
        for (int k = 0; k < count; ++k)
        {
            if (mixer.lanes[(size_t) k].amplitude.load() == amplitudes[(size_t) k])
                continue;

            // Through the editor's setter, so the lane's amount slot tells the host too.
            if (controller != nullptr)
                controller->setLaneAmplitude (k, amplitudes[(size_t) k]);
            else
                mixer.setLaneAmplitude (k, amplitudes[(size_t) k]);
        }
    };

    // The user's mode change (or its undo or redo): each amount it moves is a gesture for the host.
    if (controller != nullptr)
        controller->runAsUserEdit (setAmplitudes);
    else
        setAmplitudes();
}

void PluginAudioProcessor::setMixerModeWithUndo (MixerMode mode)
{
    auto& mixer = transferFunction->laneMixer;
    const auto previous = static_cast<MixerMode> (mixer.mixerMode.load());
    if (mode == previous)
        return;

    const auto amplitudesBefore = liveLaneAmplitudes (mixer);
    const double scanPosition = mixer.scanPosition.load();

    const auto adjusted = plugin_core::amplitudesAfterModeChange (previous, mode, amplitudesBefore, scanPosition);
    applyMixerModeAndAmplitudes (mode, adjusted.value_or (amplitudesBefore));
    const auto amplitudesAfter = liveLaneAmplitudes (mixer);

    auto& undoManager = undoCoordinator->getUndoManager();
    undoManager.beginNewTransaction ("Change Mixer Mode");
    undoManager.perform (new Commands::PluginSettingsCommand (
        "Change Mixer Mode",
        [this, mode, amplitudesAfter] (bool) { applyMixerModeAndAmplitudes (mode, amplitudesAfter); },
        [this, previous, amplitudesBefore] (bool) { applyMixerModeAndAmplitudes (previous, amplitudesBefore); }));
}

void PluginAudioProcessor::pushApvtsParamUndo (const juce::String& parameterId, float oldValue, float newValue,
                                               const juce::String& actionName) const
{
    if (plugin_core::parameterValuesEqual (oldValue, newValue))
        return;

    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    auto& undoManager = undoCoordinator->getUndoManager();
    undoManager.beginNewTransaction (actionName);
    undoManager.perform (new Commands::PluginSettingsCommand (
        actionName,
        [parameter, newValue] (bool) { plugin_core::setAsUserGesture (*parameter, newValue); },
        [parameter, oldValue] (bool) { plugin_core::setAsUserGesture (*parameter, oldValue); }));
}

void PluginAudioProcessor::clearModulationDestinationsWithUndo (int slot)
{
    if (slot < 0 || slot >= (int) plugin_core::ParameterIds::depths.size())
        return;

    const auto& ids = plugin_core::ParameterIds::depths[(size_t) slot];
    struct Reset
    {
        juce::RangedAudioParameter* parameter;
        float before, after;
    };
    std::vector<Reset> resets;
    for (const char* id : { ids.morph, ids.surgeDuration, ids.coercivity, ids.inputGain, ids.outputGain, ids.dryWetMix })
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;
        const float zero = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (0.0f));
        const float current = parameter->getValue();
        if (current == zero)
            continue;
        // The host sees each reset as a gesture of its own.
        plugin_core::setAsUserGesture (*parameter, zero);
        resets.push_back ({ parameter, current, zero });
    }

    // The parameters' half of the step: the lanes' half is the controller's own snapshot.
    std::unique_ptr<juce::UndoableAction> parameterResets;
    if (! resets.empty())
        parameterResets = std::make_unique<Commands::PluginSettingsCommand> (
            "Clear All Modulation Destinations",
            [resets] (bool) { for (const auto& r : resets) plugin_core::setAsUserGesture (*r.parameter, r.after); },
            [resets] (bool) { for (const auto& r : resets) plugin_core::setAsUserGesture (*r.parameter, r.before); });

    if (controller != nullptr)
    {
        controller->clearAllLaneModulationDepths (slot, std::move (parameterResets));
        return;
    }
    if (parameterResets != nullptr)
    {
        auto& undoManager = undoCoordinator->getUndoManager();
        undoManager.beginNewTransaction ("Clear All Modulation Destinations");
        undoManager.perform (parameterResets.release());
        undoManager.beginNewTransaction();
    }
}

//==============================================================================
// Initialize Preset and whole-state undo

void PluginAudioProcessor::resetParametersToDefaults()
{
    plugin_core::resetParametersToDefaults (*this);
}

void PluginAudioProcessor::initializePreset()
{
    const auto oneReplacementAtATime = lockStateReplacement();
    auto& coordinator = *undoCoordinator;
    coordinator.getUndoManager().beginNewTransaction ("Initialize Preset");

    auto before = coordinator.captureSnapshot();
    before.label = "Before Initialize Preset";
    before.presetPath = currentPresetPath;
    // What the snapshots leave out (the hysteresis switch, the editing mode, the shown artist and
    // description, lane names) is undone with them, as after a preset load.
    auto sideBefore = plugin_undo::PresetSideState::capture (*this, pluginPresets.get());

    dropPendingPresetPick();
    setPresetInForce ({});
    if (pluginPresets != nullptr)
    {
        pluginPresets->currentArtist = {};
        pluginPresets->currentDescription = {};
    }

    // Its own step, when the editing state changed, lands in the transaction opened above.
    if (controller != nullptr)
        controller->initializePreset();

    resetParametersToDefaults();
    // A link that stays on starts again from the default gains: the output plays its default.
    if (settings.gainLink)
        settings.switchGainLink (true, defaultGainLinkReference());

    setHysteresisEnabled (false);
    setOverflowMode (OverflowMode::Hard);
    setOversamplingIndex (0);
    setDCBlockingEnabled (true);
    editingMode = 1; // Harmonic

    auto after = coordinator.captureSnapshot();
    after.label = "Initialize Preset";
    auto sideAfter = plugin_undo::PresetSideState::capture (*this, pluginPresets.get());

    // Into the transaction opened above, which may already hold the editor's own step.
    if (before != after || sideBefore != sideAfter)
        coordinator.getUndoManager().perform (new plugin_undo::PresetLoadCommand (*this, pluginPresets.get(), std::move (before), std::move (after),
                                                                                  std::move (sideBefore), std::move (sideAfter), "Initialize Preset"));
    coordinator.getUndoManager().beginNewTransaction();
    if (lanePublisher != nullptr)
        lanePublisher->publish();

    if (controller != nullptr)
        controller->notifyUndoStateChanged();
    if (onPresetLoaded)
        onPresetLoaded();
}

void PluginAudioProcessor::onSnapshotApplied (const juce::String& presetPath)
{
    // A step back to a preview has no path: its name comes with the step's side state.
    dropPendingPresetPick();
    setPresetInForce (presetPath, pluginPresets != nullptr ? pluginPresets->unsavedName : juce::String(),
                      pluginPresets != nullptr ? pluginPresets->unsavedSlug : juce::String());
    applyMorphToLaneMixer();
    if (onMixerModeChanged)
        onMixerModeChanged (static_cast<MixerMode> (transferFunction->laneMixer.mixerMode.load()));
    transferFunction->renderSynchronously();
    if (onPresetLoaded)
        onPresetLoaded();
}

//==============================================================================
// The curve editor's hooks

void PluginAudioProcessor::wireControllerHooks()
{
    auto& mixer = transferFunction->laneMixer;

    controller->mixerModeGetter = [&mixer] { return static_cast<MixerMode> (mixer.mixerMode.load()); };
    controller->mixerModeSetter = [this] (MixerMode mode) { setMixerMode (mode); };
    // A restore from a host thread draws its lanes for its Morph before the message thread takes
    // them over: redrawing the lanes they replace would be wasted.
    controller->lanesAwaitRestore = [this] { return lanePublisher != nullptr && lanePublisher->isRestorePending(); };
    // Under the lanes' content lock, as every edit: offline processing copies them meanwhile.
    controller->runMorphRedraw = [this] (const std::function<void()>& redraw)
    {
        transferFunction->morphLanes.runEditorRedraw (redraw);
        return true;
    };

    controller->onLaneRemoved = [this, &mixer] (int laneCount)
    {
        // Blending a single lane means nothing; scanning it plays it.
        if (laneCount != 1 || mixer.mixerMode != MixerMode::Blend)
            return;

        mixer.setMixerMode (MixerMode::Scan);
        applyMorphToLaneMixer();
        if (onMixerModeChanged)
            onMixerModeChanged (MixerMode::Scan);
    };

    controller->onScanPositionChanged = [this, &mixer] (double position)
    {
        if (mixer.mixerMode != MixerMode::Scan)
            return;
        // The user's duplicate moved the scan: the host hears Morph follow as one gesture.
        if (auto* morph = parameters.getParameter (ids::morph))
        {
            morph->beginChangeGesture();
            morph->setValueNotifyingHost (static_cast<float> (position));
            morph->endChangeGesture();
        }
    };
}
