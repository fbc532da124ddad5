/*
 * Gathers the plug-in's curve editors, parameters, settings and mixer mode into one StateSnapshot,
 * puts such a snapshot back, and records a before and after pair as one undo step. Applying runs
 * in a fixed order: editors, parameters, settings, mixer mode, then the mixer's overflow
 * behaviour, which is worked out from the settings just written. The preset path is handed on
 * last, when the rest is in place. Parameters that a snapshot's tree lacks are filled in from
 * their current values on the way.
 */
#include "plugin/UndoCoordinator.h"

#include "dsp_core/LaneMixer.h"
#include "plugin/AutomationSlot.h"
#include "plugin/CompositeSnapshotCommand.h"
#include "plugin/PluginSettings.h"
#include "plugin/PluginStateKeys.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

namespace plugin_undo
{

namespace
{
namespace keys = plugin_core::state_keys;
}

UndoCoordinator::UndoCoordinator()
{
    // JUCE drops old transactions only while both limits are exceeded. Fifty steps of ten units
    // each stay although they total 500 units; the next step pushes out the oldest.
    undoManager.setMaxNumberOfStoredUnits (maxStoredUnits, minTransactionsKept);
}

// Leaves presetPath unset, so a caller that wants one restored has to fill it in.
StateSnapshot UndoCoordinator::captureSnapshot() const
{
    StateSnapshot snapshot;
    snapshot.timestamp = juce::Time::currentTimeMillis();

    for (const auto& [id, controller] : controllers)
        if (controller != nullptr)
            snapshot.controllers[id] = controller->captureSnapshot();

    if (parameterTree != nullptr)
    {
        // copyState takes the tree's lock, flushes the parameters into it and copies it deeply.
        snapshot.parameterTree = parameterTree->copyState();

        for (const auto& child : snapshot.parameterTree)
        {
            // The tree holds real values, while parameterValues holds normalised ones from 0 to 1.
            // A child whose id matches no parameter is left out of the map.
            const auto id = child.getProperty (keys::id).toString();
            if (auto* parameter = parameterTree->getParameter (id))
                snapshot.parameterValues[id] = parameter->getValue();
        }
    }

    if (settings != nullptr)
    {
        snapshot.oversampling = settings->oversampling;
        snapshot.dcBlocking = settings->dcBlocking;
        snapshot.overflowMode = static_cast<int> (settings->overflowMode.get());
        snapshot.gainLink = settings->gainLink;
        snapshot.gainLinkReference = settings->gainLinkReference;
        snapshot.autoNormalize = settings->autoNormalize;
        snapshot.hasSettings = true;
    }

    if (laneMixer != nullptr)
    {
        snapshot.mixerMode = laneMixer->mixerMode;
        snapshot.hasMixerMode = true;
    }

    return snapshot;
}

void UndoCoordinator::applySnapshot (const StateSnapshot& snapshot)
{
    // Declared outside the condition so that the lock lasts to the end of the function, callbacks
    // included. The mutex is recursive, so a callback on this thread may take it again.
    std::unique_lock<std::recursive_mutex> oneReplacementAtATime;
    if (stateReplacementLock != nullptr)
        oneReplacementAtATime = std::unique_lock (*stateReplacementLock);

    const auto presetPath = snapshot.presetPath;

    for (const auto& [id, editingState] : snapshot.controllers)
    {
        // An editor registered since the capture has no entry and keeps its state; an entry whose
        // editor has gone is skipped.
        const auto registered = controllers.find (id);
        if (registered != controllers.end() && registered->second != nullptr)
            registered->second->restoreSnapshot (editingState, plugin_core::ApplyReason::UndoRedo);
    }

    if (parameterTree != nullptr && snapshot.parameterTree.isValid())
    {
        if (onParametersApplying)
            onParametersApplying (true);

        // Replaced under the tree's own lock, so a host thread saving the state meanwhile reads
        // either the old tree or the new one. The tree's listeners push every value into its
        // parameter.
        // A parameter the snapshot lacks keeps its current value: the tree would otherwise reset
        // it to its default when it adds the missing child itself.
        auto replacement = snapshot.parameterTree.createCopy();
        // Filled on the copy, because ValueTree objects share their data: installing the
        // snapshot's own tree would let later parameter changes rewrite the stored step.
        addMissingParameters (parameterTree->processor, replacement);
        parameterTree->replaceState (replacement);
        restoreParameters (parameterTree->processor, *parameterTree);

        if (onParametersApplying)
            onParametersApplying (false);
    }

    if (settings != nullptr && snapshot.hasSettings)
    {
        settings->oversampling = juce::jlimit (0, PluginSettings::maxOversamplingIndex, snapshot.oversampling);
        settings->dcBlocking = snapshot.dcBlocking;
        settings->overflowMode = static_cast<OverflowMode> (snapshot.overflowMode);
        settings->switchGainLink (snapshot.gainLink, snapshot.gainLinkReference);
        settings->autoNormalize = snapshot.autoNormalize;

        if (onSettingsApplied)
            onSettingsApplied();
    }

    if (laneMixer != nullptr && snapshot.hasMixerMode)
        laneMixer->setMixerMode (snapshot.mixerMode);

    // The snapshot stores only the overflow mode, so this has to follow the settings block above.
    if (laneMixer != nullptr && settings != nullptr && snapshot.hasSettings)
    {
        const auto behaviour = behaviourOf (settings->overflowMode);
        laneMixer->setExtrapolationMode (behaviour.extrapolation);
        laneMixer->setSoftClipEnabled (behaviour.softClip);
    }

    if (onSnapshotApplied)
        onSnapshotApplied (presetPath);
}

void UndoCoordinator::restoreParameters (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree)
{
    addMissingParameters (processor, tree.state);
}

void UndoCoordinator::addMissingParameters (juce::AudioProcessor& processor, juce::ValueTree& state)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || dynamic_cast<AutomationSlot*> (parameter) != nullptr)
            continue;

        // A child that exists but has no value falls through and is completed in place instead of
        // being added twice.
        auto child = state.getChildWithProperty (keys::id, ranged->paramID);
        if (child.isValid() && child.hasProperty (keys::value))
            continue;

        // Turns the normalised value into the real one the tree stores. In a linear range of -24
        // to 24 with a step of 0.5, 0.51 converts to 0.48 and snaps to 0.5.
        const float normalised = juce::jlimit (0.0f, 1.0f, ranged->getValue());
        const auto& range = ranged->getNormalisableRange();
        const double value = range.snapToLegalValue (range.convertFrom0to1 (normalised));

        // The tree itself adds a child without a value for a parameter it lacks; give it one, or
        // a later save would store the parameter without a value and a restore reset it.
        if (! child.isValid())
        {
            child = juce::ValueTree (keys::param);
            child.setProperty (keys::id, ranged->paramID, nullptr);
            child.setProperty (keys::value, value, nullptr);
            state.appendChild (child, nullptr);
        }
        else
        {
            child.setProperty (keys::value, value, nullptr);
        }
    }
}

bool UndoCoordinator::recordAppliedStep (StateSnapshot before, StateSnapshot after, const juce::String& name)
{
    if (before == after)
        return false;

    auto command = std::make_unique<CompositeSnapshotCommand> (*this, std::move (before), std::move (after), name);
    // Must be set before perform, which runs the command at once although its change is already in
    // place. The undo manager then owns the command, hence the release.
    command->alreadyApplied = true;
    undoManager.perform (command.release());
    return true;
}

} // namespace plugin_undo
