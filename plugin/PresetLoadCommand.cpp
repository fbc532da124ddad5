/*
 * Makes a preset load one undo step. The step pairs two state snapshots with two side states,
 * which hold what is kept beside them: hysteresis, editing mode, credit, unsaved name and lane
 * naming. Recording puts an already applied load into the undo history; undo and redo then switch
 * the snapshot first and the side state second, and tell the editor once at the end.
 */
#include "plugin/PresetLoadCommand.h"

#include "plugin/PluginAudioProcessor.h"
#include "service/PresetManager.h"

namespace plugin_undo
{

PresetSideState PresetSideState::capture (const PluginAudioProcessor& processor, const Service::PresetManager* pluginPresets)
{
    PresetSideState side;
    side.hysteresis = processor.settings.hysteresis;
    side.editingMode = processor.editingMode;

    // Without a preset manager the credit and the unsaved name and slug keep their defaults, and
    // apply skips the credit in the same way.
    if (pluginPresets != nullptr)
    {
        side.artist = pluginPresets->currentArtist;
        side.description = pluginPresets->currentDescription;
        side.unsavedName = pluginPresets->unsavedName;
        side.unsavedSlug = pluginPresets->unsavedSlug;
    }

    const auto& mixer = processor.transferFunction->laneMixer;
    for (int k = 0; k < mixer.numLanes; ++k)
        side.laneNames.add (mixer.lanes[(size_t) k].customName);
    side.nextLaneId = mixer.nextLaneId;

    return side;
}

void PresetSideState::apply (PluginAudioProcessor& processor, Service::PresetManager* pluginPresets) const
{
    if (processor.settings.hysteresis != hysteresis)
        processor.setHysteresisEnabled (hysteresis);

    processor.editingMode = editingMode;

    if (pluginPresets != nullptr)
    {
        pluginPresets->currentArtist = artist;
        pluginPresets->currentDescription = description;
    }
    // The path is not part of the side state: the one the processor holds at this moment is passed
    // on, so whatever changes it has to run before this.
    processor.setPresetInForce (processor.currentPresetPath, unsavedName, unsavedSlug);

    auto& mixer = processor.transferFunction->laneMixer;
    // Names go by lane position, and the two counts may differ: with three names and two lanes the
    // third name is ignored, and lanes beyond the list keep their names.
    for (int k = 0; k < juce::jmin (mixer.numLanes, laneNames.size()); ++k)
        mixer.lanes[(size_t) k].customName = laneNames[k]; // names do not reach the sound

    // Never below an id in use, so a later lane cannot get an id twice.
    int next = nextLaneId;
    // With a captured next id of 5 and a lane that has id 7, the result is 8.
    for (int k = 0; k < mixer.numLanes; ++k)
        next = juce::jmax (next, mixer.lanes[(size_t) k].laneId + 1);
    mixer.nextLaneId = next;
}

bool operator== (const PresetSideState& a, const PresetSideState& b)
{
    // recordPresetLoad relies on this to spot a load that changed nothing, so a field added to the
    // side state belongs here too, or a change in it alone would leave no undo step.
    return a.hysteresis == b.hysteresis && a.editingMode == b.editingMode && a.artist == b.artist
           && a.description == b.description && a.unsavedName == b.unsavedName && a.unsavedSlug == b.unsavedSlug
           && a.laneNames == b.laneNames && a.nextLaneId == b.nextLaneId;
}

//==============================================================================
PresetLoadCommand::PresetLoadCommand (PluginAudioProcessor& owner, Service::PresetManager* presets,
                                      StateSnapshot before, StateSnapshot after,
                                      PresetSideState before2, PresetSideState after2, const juce::String& name)
    : processor (&owner),
      pluginPresets (presets),
      snapshots (*owner.undoCoordinator, std::move (before), std::move (after), name),
      sideBefore (std::move (before2)),
      sideAfter (std::move (after2))
{
}

bool PresetLoadCommand::perform()
{
    // UndoManager calls perform as soon as it is given the action. Only that call is skipped;
    // later ones are redos and do the switch.
    if (firstPerform)
    {
        firstPerform = false; // the load itself applied everything
        return true;
    }

    if (processor == nullptr)
        return false;

    switchTo (true);
    return true;
}

bool PresetLoadCommand::undo()
{
    // Fails before the snapshots are used, since they were built on the processor's
    // undoCoordinator. JUCE's UndoManager clears its history when a step returns false.
    if (processor == nullptr)
        return false;

    switchTo (false);
    return true;
}

// Requires a live processor, which both callers check. The inner block must close before the
// callback is used below, because the setter puts the real one back only when it goes out of
// scope.
void PresetLoadCommand::switchTo (bool after)
{
    {
        // The editor hears of the switch once, when the side state is in place too.
        const juce::ScopedValueSetter<std::function<void()>> holdBack (processor->onPresetLoaded, {});
        if (after)
            snapshots.perform();
        else
            snapshots.undo();
    }

    (after ? sideAfter : sideBefore).apply (*processor, pluginPresets);

    if (processor->onPresetLoaded)
        processor->onPresetLoaded();
}

bool recordPresetLoad (PluginAudioProcessor& processor, Service::PresetManager* pluginPresets,
                       StateSnapshot before, StateSnapshot after,
                       PresetSideState sideBefore, PresetSideState sideAfter, const juce::String& name)
{
    // Has to come before the moves below, which empty the states being compared.
    if (before == after && sideBefore == sideAfter)
        return false;

    auto& undoManager = processor.undoCoordinator->getUndoManager();
    // Starts a transaction of its own so that the load does not join the edit before it; the
    // second call below keeps the next edit from joining the load.
    undoManager.beginNewTransaction (name);
    // The undo manager takes ownership of the command.
    undoManager.perform (new PresetLoadCommand (processor, pluginPresets, std::move (before), std::move (after),
                                                std::move (sideBefore), std::move (sideAfter), name));
    undoManager.beginNewTransaction();

    if (processor.controller != nullptr)
        processor.controller->notifyUndoStateChanged();

    return true;
}

// Does nothing when there is no controller or no transaction is open.
void cancelOpenEdit (PluginAudioProcessor& processor)
{
    if (auto* controller = processor.controller.get(); controller != nullptr && controller->isTransactionOpen())
        controller->cancelTransaction();
}

} // namespace plugin_undo
