#pragma once

#include <juce_core/juce_core.h>

class PluginAudioProcessor;

namespace Service
{
class PresetManager;
}

namespace plugin_core
{

/**
    Whole plug-in presets (".plvpreset") in and out of the processor. A load restores lanes,
    automation bindings, parameters and settings as one undo step "Load Plugin Preset: " + name;
    a file that fails validation changes nothing and records nothing, and a load that changes
    nothing records nothing. Message thread only.
*/
class PluginPresetLoader
{
public:
    explicit PluginPresetLoader (PluginAudioProcessor& processor);

    void setPluginPresetManager (Service::PresetManager* manager) noexcept { pluginPresets = manager; }

    /** The current state as a preset, keeping the description and tags of the current preset
        file; empty on failure. */
    void save (juce::MemoryBlock& out) const;

    /** An empty name shows the file name without extension. */
    bool load (const void* data, int size, const juce::File& file, const juce::String& name);

private:
    PluginAudioProcessor& processor;
    Service::PresetManager* pluginPresets = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PluginPresetLoader)
};

} // namespace plugin_core
