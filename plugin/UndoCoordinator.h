#pragma once

#include "plugin/StateSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <mutex>

struct PluginSettings;

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

namespace plugin_undo
{

/**
    Owner of the plug-in's one undo history, and of whole-state undo: it knows the parts a
    whole-state step covers (registered curve editors, the parameter tree, the settings, the lane
    mixer), captures them as a StateSnapshot and applies a snapshot back.

    Message thread only. Parts it has no pointer to are skipped.
*/
class UndoCoordinator
{
public:
    using Controller = transfer_function_editor::Controllers::CurveEditorController;

    static constexpr int maxStoredUnits = 50;
    static constexpr int minTransactionsKept = 50;

    UndoCoordinator();

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    StateSnapshot captureSnapshot() const;
    void applySnapshot (const StateSnapshot& snapshot);

    /** Gives every parameter of the processor that the tree's state lacks, or holds without a
        value (automation slots aside), a "PARAM" child holding its current value. */
    static void restoreParameters (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);
    /** The same for a parameter state tree that is not installed yet. */
    static void addMissingParameters (juce::AudioProcessor& processor, juce::ValueTree& state);

    /** When before and after differ, records one CompositeSnapshotCommand for a change that is
        already applied, into the transaction the caller opened. True when a step was recorded. */
    bool recordAppliedStep (StateSnapshot before, StateSnapshot after, const juce::String& name);

    //==============================================================================
    // Set by the owner

    /** Told the preset path of every applied snapshot (after undo and redo). */
    std::function<void (const juce::String&)> onSnapshotApplied;
    /** Called after applied settings were written, so the owner can bring latency and its
        listeners in line. */
    std::function<void()> onSettingsApplied;
    /** Called with true before an applied snapshot's parameters are written and with false
        after, so the owner can hold back reactions to single parameter changes meanwhile. */
    std::function<void (bool)> onParametersApplying;

    /** Held while a snapshot is applied: the owner's lock over every replacement of the whole
        state (a host's restore on another thread waits for the step). */
    std::recursive_mutex* stateReplacementLock = nullptr;

    std::map<juce::String, Controller*> controllers;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    PluginSettings* settings = nullptr;
    dsp_core::LaneMixer* laneMixer = nullptr;

private:
    juce::UndoManager undoManager;

    JUCE_DECLARE_NON_COPYABLE (UndoCoordinator)
};

} // namespace plugin_undo
