// The processor's preset managers and preset loads: curve presets (".tfunc") and whole plug-in
// presets (".plvpreset"), each load one undo step.

#include "plugin/PluginAudioProcessor.h"

#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"

//==============================================================================
// Managers

namespace
{
void restoreShownMetadata (Service::PresetManager& manager, const Service::PresetManager::LoadMetadata& shown)
{
    manager.currentArtist = shown.artist;
    manager.currentDescription = shown.description;
}
} // namespace

void PluginAudioProcessor::setupTransferFunctionManagers()
{
    curvePresetLoader = std::make_unique<plugin_core::TransferFunctionPresetLoader> (*this);
    curvePresetLoader->onRestoreApplied = [this] { presetLoaded(); };

    // Until the controller exists the path callbacks see none and report an empty path.
    transferFunctionPresets = std::make_unique<Service::PresetManager> (
        [this] (juce::MemoryBlock& out) { serializeTransferFunctionPreset (out); },
        [this] (const void* data, int size, const juce::File& file)
        {
            if (restoreTransferFunctionWithUndo (data, size, file))
                return true;
            restoreShownMetadata (*transferFunctionPresets, curveMetadataBeforeLoad);
            return false;
        },
        [this] { return controller != nullptr ? controller->getPresetSourcePath() : juce::String(); },
        [this] (const juce::String& path)
        {
            if (controller != nullptr)
                controller->setPresetSourcePath (path);
        },
        "tfunc", Service::AppDataPaths::factoryTransferFunctionPresets(), Service::AppDataPaths::userTransferFunctionPresets());

    // Called by the manager right before it shows the new file's metadata.
    transferFunctionPresets->metadataLoader = [this] (const void* data, int size)
    {
        curveMetadataBeforeLoad = { transferFunctionPresets->currentArtist, transferFunctionPresets->currentDescription };
        const auto meta = Service::TransferFunctionPresetSerializer::readMetadata (data, size);
        return Service::PresetManager::LoadMetadata { meta.artist, meta.description };
    };
}

void PluginAudioProcessor::setupPluginPresetManager()
{
    pluginPresetLoader = std::make_unique<plugin_core::PluginPresetLoader> (*this);

    pluginPresets = std::make_unique<Service::PresetManager> (
        [this] (juce::MemoryBlock& out) { savePluginPreset (out); },
        [this] (const void* data, int size, const juce::File& file)
        {
            // The manager shows the file's credit before it hands the bytes over; the load sets
            // it again once the state before it is recorded, so undo gives the old one back.
            const Service::PresetManager::LoadMetadata credit { pluginPresets->currentArtist, pluginPresets->currentDescription };
            restoreShownMetadata (*pluginPresets, pluginMetadataBeforeLoad);
            return loadPluginPreset (data, size, file, {}, credit);
        },
        [this] { return currentPresetPath; },
        [this] (const juce::String& path)
        {
            setPresetInForce (path); // a save: nothing else changed that would publish it
            pluginPresetLoader->savedAs (path);
            presetLoaded();
        },
        "plvpreset", Service::AppDataPaths::factoryPluginPresets(), Service::AppDataPaths::userPluginPresets());

    pluginPresets->metadataLoader = [this] (const void* data, int size)
    {
        pluginMetadataBeforeLoad = { pluginPresets->currentArtist, pluginPresets->currentDescription };
        const auto meta = Service::PluginPresetSerializer::readMetadata (data, size);
        return Service::PresetManager::LoadMetadata { meta.artist, meta.description };
    };

    curvePresetLoader->setPluginPresetManager (pluginPresets.get());
    pluginPresetLoader->setPluginPresetManager (pluginPresets.get());
}

void PluginAudioProcessor::presetLoaded()
{
    // A load of any kind is something the user did: a pick still on its way no longer lands.
    if (userChanges != nullptr)
        userChanges->note();
    // The copy a host thread's save takes.
    if (lanePublisher != nullptr)
        lanePublisher->publish();
}

//==============================================================================
// Curve presets

void PluginAudioProcessor::serializeTransferFunctionPreset (juce::MemoryBlock& out)
{
    out.reset();
    if (curvePresetLoader != nullptr)
        curvePresetLoader->serialize (out);
}

bool PluginAudioProcessor::restoreTransferFunctionWithUndo (const void* data, int size, const juce::File& file)
{
    return curvePresetLoader != nullptr && curvePresetLoader->restoreWithUndo (data, size, file);
}

bool PluginAudioProcessor::loadTransferFunctionFile (const juce::File& file)
{
    if (curvePresetLoader == nullptr || ! curvePresetLoader->loadFile (file))
        return false;
    presetLoaded();
    return true;
}

bool PluginAudioProcessor::loadTransferFunctionWithUndo (const void* data, int size, const juce::File& file, const juce::String& name)
{
    if (curvePresetLoader == nullptr || ! curvePresetLoader->loadWithUndo (data, size, file, name))
        return false;
    presetLoaded();
    return true;
}

bool PluginAudioProcessor::loadTransferFunctionsIntoLanes (const juce::Array<juce::File>& files)
{
    if (curvePresetLoader == nullptr || ! curvePresetLoader->loadIntoLanes (files))
        return false;
    presetLoaded();
    return true;
}

bool PluginAudioProcessor::loadTransferFunctionsIntoLanes (const std::vector<std::pair<juce::File, juce::MemoryBlock>>& files)
{
    if (curvePresetLoader == nullptr || ! curvePresetLoader->loadIntoLanes (files))
        return false;
    presetLoaded();
    return true;
}

void PluginAudioProcessor::setPresetInForce (const juce::String& path, const juce::String& unsavedName, const juce::String& unsavedSlug)
{
    const bool hasFile = path.isNotEmpty();
    const auto name = hasFile ? juce::String() : unsavedName;
    const auto slug = hasFile || name.isEmpty() ? juce::String() : unsavedSlug;
    const bool unsavedChanged = pluginPresets != nullptr && (pluginPresets->unsavedName != name || pluginPresets->unsavedSlug != slug);

    // Whatever sets the preset in force sets its credit too: a restore's read still on its way
    // is no longer the one to show.
    ++presetInForceChanges;
    if (pluginPresets != nullptr)
        pluginPresets->currentFileUnanswered = false;

    if (path == currentPresetPath && ! unsavedChanged)
        return;

    // The copy a host thread's save takes follows when the change that set it publishes (a load,
    // an undo that changes lanes, a restore's end), or below for a change of the name alone.
    currentPresetPath = path;
    if (pluginPresets != nullptr)
    {
        pluginPresets->unsavedName = name;
        pluginPresets->unsavedSlug = slug;
    }
}

bool PluginAudioProcessor::keepPreviewAs (const juce::File& file, const juce::String& remoteSlug)
{
    if (pluginPresets == nullptr || remoteSlug.isEmpty() || pluginPresets->unsavedSlug != remoteSlug
        || currentPresetPath.isNotEmpty() || ! file.existsAsFile())
        return false;

    setPresetInForce (file.getFullPathName());
    presetLoaded(); // the same sound, now under its file
    return true;
}

//==============================================================================
// Plug-in presets

void PluginAudioProcessor::savePluginPreset (juce::MemoryBlock& out)
{
    out.reset();
    if (pluginPresetLoader != nullptr)
        pluginPresetLoader->save (out);
}

bool PluginAudioProcessor::loadPluginPreset (const void* data, int size, const juce::File& file, const juce::String& name)
{
    if (pluginPresetLoader == nullptr || ! pluginPresetLoader->load (data, size, file, name))
        return false;
    presetLoaded();
    return true;
}

bool PluginAudioProcessor::loadPluginPreset (const void* data, int size, const juce::File& file, const juce::String& name,
                                             const Service::PresetManager::LoadMetadata& credit, const juce::String& remoteSlug)
{
    if (pluginPresetLoader == nullptr || ! pluginPresetLoader->load (data, size, file, name, &credit, remoteSlug))
        return false;
    presetLoaded();
    return true;
}

void PluginAudioProcessor::dropPendingPresetPick()
{
    presetPicks.supersede();
}

void PluginAudioProcessor::pickPresetFile (const juce::File& file, plugin_core::PresetPickReads::Done done,
                                           std::function<void()> notAnswering, const juce::String& name)
{
    const bool isCurve = file.hasFileExtension ("tfunc");
    if (! isCurve && pluginPresets != nullptr && pluginPresets->isCurrent (file))
    {
        presetPicks.supersede(); // what plays already: the pick before it is no longer wanted
        if (done)
            done ({ true, {} });
        return;
    }

    auto apply = [this, isCurve, name] (const void* data, int size, const juce::File& picked)
    {
        const auto shownAs = name.isNotEmpty() ? name : picked.getFileNameWithoutExtension();
        if (isCurve)
            return loadTransferFunctionWithUndo (data, size, picked, shownAs);
        // Credited with the file's own artist and description, as the manager's load does.
        return pluginPresets != nullptr && loadPluginPreset (data, size, picked, shownAs);
    };
    presetPicks.pick (file, std::move (apply), std::move (done), std::move (notAnswering));
}
