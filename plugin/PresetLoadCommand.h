#pragma once

#include "plugin/CompositeSnapshotCommand.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class PluginAudioProcessor;

namespace Service
{
class PresetManager;
}

namespace plugin_undo
{

/**
    What a preset load changes besides the whole-state snapshot: the hysteresis switch, the
    editing mode, the artist and description the preset panel shows, and the lane names (which
    editing snapshots leave out, so that a load reusing lane ids would otherwise hand the loaded
    names to the lanes brought back by undo) and the lane mixer's next lane id.
*/
struct PresetSideState
{
    bool hysteresis = false;
    int editingMode = 1;
    juce::String artist;
    juce::String description;
    juce::String unsavedName; // a preview's, which has no path in the snapshot
    juce::String unsavedSlug;
    juce::StringArray laneNames; // by lane index
    int nextLaneId = 0;          // snapshot restores add lanes with fresh ids and move it on

    static PresetSideState capture (const PluginAudioProcessor& processor, const Service::PresetManager* pluginPresets);
    void apply (PluginAudioProcessor& processor, Service::PresetManager* pluginPresets) const;

    friend bool operator== (const PresetSideState& a, const PresetSideState& b);
    friend bool operator!= (const PresetSideState& a, const PresetSideState& b) { return ! (a == b); }
};

/**
    One preset load as one undo step: the whole-state switch, then the side state of the same
    moment, so that the names and switches restored last are the ones that belong to it. Created
    after the load was applied; the undo manager's first perform does nothing.
*/
class PresetLoadCommand final : public juce::UndoableAction
{
public:
    PresetLoadCommand (PluginAudioProcessor& processor, Service::PresetManager* pluginPresets,
                       StateSnapshot before, StateSnapshot after,
                       PresetSideState sideBefore, PresetSideState sideAfter, const juce::String& name);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return snapshots.getSizeInUnits(); }

private:
    // The whole-state switch, then the side state of the same moment.
    void switchTo (bool after);

    juce::WeakReference<PluginAudioProcessor> processor;
    Service::PresetManager* pluginPresets;
    CompositeSnapshotCommand snapshots;
    PresetSideState sideBefore, sideAfter;
    bool firstPerform = true;
};

/** Records a load that is already applied as the one step named name, when anything it covers
    differs; true when a step was recorded. The transaction is opened here and closed again, so
    a later action never joins it. */
bool recordPresetLoad (PluginAudioProcessor& processor, Service::PresetManager* pluginPresets,
                       StateSnapshot before, StateSnapshot after,
                       PresetSideState sideBefore, PresetSideState sideAfter, const juce::String& name);

// A load replaces the whole editing state: a gesture still in progress (mid-stroke, mid-drag) is
// dropped first, so it neither joins the load's undo step nor comes back after it.
void cancelOpenEdit (PluginAudioProcessor& processor);

} // namespace plugin_undo
