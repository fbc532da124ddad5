#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

class PluginAudioProcessor;

namespace Service
{
class PresetManager;
}

namespace plugin_core
{

/**
    Curve presets (".tfunc") in and out of the processor, each load one undo step:
    - a single file becomes the whole transfer function ("Load Transfer Function: " + name),
      with the settings back at their defaults;
    - several dropped files become one lane each ("Load N Transfer Functions"), all or nothing;
    - the ".tfunc" preset manager's load replaces the first lane's curve ("Load Preset: " + name);
    - the manager's save writes the current mix.

    A file that fails validation changes nothing and records nothing. A manager load is recorded
    even when it changes nothing; an editor load that changes nothing records nothing. No load
    gives a lane a name of its own: a preset lane reads its file's name while it plays that file
    (dsp_core/LaneNames.h). Message thread only. Work posted for later does nothing once the
    loader (with its processor) is gone.
*/
class TransferFunctionPresetLoader
{
public:
    static constexpr int tableSize = 16384;
    static constexpr int maxFilesPerDrop = 100;

    explicit TransferFunctionPresetLoader (PluginAudioProcessor& processor);
    ~TransferFunctionPresetLoader();

    /** Told after a posted manager load has been applied. */
    std::function<void()> onRestoreApplied;

    /** Where the current artist and description shown with plug-in presets live; may be null. */
    void setPluginPresetManager (Service::PresetManager* manager) noexcept { pluginPresets = manager; }

    /** The current mix as a ".tfunc" file; empty on failure. */
    void serialize (juce::MemoryBlock& out) const;

    /** The manager's load: checks the bytes now and applies them to the first lane from a call
        posted to the message thread. False (nothing posted) for bytes that fail validation. */
    bool restoreWithUndo (const void* data, int size, const juce::File& file);

    bool loadFile (const juce::File& file);
    bool loadWithUndo (const void* data, int size, const juce::File& file, const juce::String& name);
    bool loadIntoLanes (const juce::Array<juce::File>& files);
    /** The same with the files' bytes already read (off the message thread). */
    bool loadIntoLanes (const std::vector<std::pair<juce::File, juce::MemoryBlock>>& files);

    /** The tree's "presetName", else the file name without extension, else "Preset". */
    static juce::String presetNameOf (const juce::ValueTree& presetTree, const juce::File& file);

private:
    struct PendingRestore
    {
        juce::ValueTree presetTree;
        std::vector<double> table;
        juce::String filePath;
        juce::String previousPresetPath;
    };

    struct LoadedTransferFunction
    {
        std::vector<double> table;
        juce::String filePath; // also names the lane
    };

    void performRestore (const PendingRestore& request);
    void applyTableToFirstLane (const std::vector<double>& table, const juce::String& filePath);
    void resetSettingsForCurveLoad();
    static bool isExistingFile (const juce::File& file);

    PluginAudioProcessor& processor;
    Service::PresetManager* pluginPresets = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransferFunctionPresetLoader)
    JUCE_DECLARE_NON_COPYABLE (TransferFunctionPresetLoader)
};

} // namespace plugin_core
