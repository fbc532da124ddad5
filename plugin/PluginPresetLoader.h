#pragma once

#include "service/PresetManager.h"

#include <juce_core/juce_core.h>

class PluginAudioProcessor;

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

    /** The current state as a preset, keeping the description and tags of the preset in force
        (never asking its file on this thread); empty on failure. */
    void save (juce::MemoryBlock& out) const;
    /** A save landed in this file, now the preset in force: its words are those saved. */
    void savedAs (const juce::String& path);

    /** An empty name shows the file name without extension. The preset in force becomes the
        file, or, without one, the preset's name and `remoteSlug` (a preview); the strip credits
        it to `credit`, or to the preset's own artist and description when that is null. */
    bool load (const void* data, int size, const juce::File& file, const juce::String& name,
               const Service::PresetManager::LoadMetadata* credit = nullptr, const juce::String& remoteSlug = {});

private:
    struct Words
    {
        juce::String description, tags;
    };
    /** The description and tags of the preset in force: those of the preset last loaded, or what
        a read of its file off the message thread found. */
    Words wordsOfPresetInForce() const;

    PluginAudioProcessor& processor;
    /** The words of the preset last loaded, with its path. */
    struct KeptWords
    {
        juce::String path, description, tags;
    } kept;
    /** The words the last save wrote. */
    mutable Words lastSaved;
    Service::PresetManager* pluginPresets = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PluginPresetLoader)
};

} // namespace plugin_core
