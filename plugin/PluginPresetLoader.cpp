#include "plugin/PluginPresetLoader.h"

#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateReading.h"
#include "gui/ArtistSettings.h"
#include "ui_core/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/PluginStateKeys.h"
#include "plugin/PluginStateSerializer.h"
#include "plugin/PresetLoadCommand.h"
#include "service/PluginPresetSerializer.h"
#include "service/FileLookups.h"
#include "service/PresetFileLimits.h"

#include <new>

namespace plugin_core
{

namespace
{
namespace plv = Service::PluginPresetSerializer;
namespace keys = plugin_core::state_keys;
namespace codec = dsp_core::lane_mixer_codec;
using MixerMode = dsp_core::LaneMixer::MixerMode;

/** Ids of the parameter tree's parameters (the automation slots live outside it). */
juce::StringArray treeParameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && dynamic_cast<AutomationSlot*> (parameter) == nullptr)
            ids.add (ranged->paramID);
    return ids;
}
} // namespace

PluginPresetLoader::PluginPresetLoader (PluginAudioProcessor& owner) : processor (owner) {}

void PluginPresetLoader::save (juce::MemoryBlock& out) const
{
    const auto artist = ArtistSettings::readArtistName();
    const auto [description, tags] = wordsOfPresetInForce();
    lastSaved = { description, tags };

    auto written = plv::serialize (processor.transferFunction->laneMixer, processor.parameters.copyState(),
                                   plv::settingsValuesOf (processor.settings), artist, description, tags);
    if (written.ok)
        out = std::move (written.data);
}

void PluginPresetLoader::savedAs (const juce::String& path)
{
    kept = { path, lastSaved.description, lastSaved.tags };
}

PluginPresetLoader::Words PluginPresetLoader::wordsOfPresetInForce() const
{
    const auto path = processor.currentPresetPath;
    if (path.isEmpty())
        return {};
    if (path == kept.path)
        return { kept.description, kept.tags };

    // Put in force otherwise (a host's restore): its file may lie on a share that does not
    // answer, so it is read off the message thread, and what a read that ended found is taken;
    // until one has, the description the strip credits stands in and the tags stay empty.
    const juce::File file (path);
    const auto read = Service::FileLookups::read (
        "preset words:" + path, file,
        [file]
        {
            juce::MemoryBlock bytes;
            if (! Service::readPresetFile (file, bytes))
                return std::any (Words {});
            const auto meta = plv::readMetadata (bytes.getData(), (int) bytes.getSize());
            return std::any (Words { meta.description, meta.tags });
        },
        [] (const std::any& a, const std::any& b)
        {
            const auto& x = std::any_cast<const Words&> (a);
            const auto& y = std::any_cast<const Words&> (b);
            return x.description == y.description && x.tags == y.tags;
        },
        nullptr);
    if (read.has_value())
        return std::any_cast<Words> (*read);
    return { pluginPresets != nullptr ? pluginPresets->currentDescription : juce::String(), {} };
}

bool PluginPresetLoader::load (const void* data, int size, const juce::File& file, const juce::String& name,
                               const Service::PresetManager::LoadMetadata* credit, const juce::String& remoteSlug)
{
    if (data == nullptr || size <= 0)
        return false;

    const auto read = plv::deserialize (data, size);
    if (! read.ok)
        return false;

    const auto oneReplacementAtATime = processor.lockStateReplacement();

    auto& coordinator = *processor.undoCoordinator;
    auto& mixer = processor.transferFunction->laneMixer;
    const auto path = file.getFullPathName();

    plugin_undo::cancelOpenEdit (processor);
    auto before = coordinator.captureSnapshot();
    before.label = "Before Plugin Preset Load";
    before.presetPath = processor.currentPresetPath;
    auto sideBefore = plugin_undo::PresetSideState::capture (processor, pluginPresets);

    // The lanes are read once, equation and spline lanes drawn straight for the preset's Morph:
    // the read's limits and its shared equation budget hold for the whole load, as they do for a
    // host state.
    const auto parameterTree = PluginStateSerializer::sanitiseParameterTree (read.parameters, treeParameterIds (processor));
    const auto morphChild = parameterTree.getChildWithProperty (keys::id, ParameterIds::morph);
    const auto morph = juce::jlimit (0.0, 1.0, codec::readDouble (morphChild, keys::value, 0.0));
    // Lanes that cannot be read (no memory for them) refuse the preset as a damaged one is
    // refused: the lanes and the parameters stay as they were. A read keeps whatever the tree
    // does not name, so the preset is read into empty slots aside: it sounds the same whatever
    // was loaded before it.
    try
    {
        dsp_core::LaneMixer lanes (mixer.harmonicBasis);
        dsp_core::emptyLaneSlots (lanes);
        if (! dsp_core::readLaneMixerAtMorph (lanes, read.laneMixer, morph))
            return false;
        lanes.scanPosition.store (mixer.scanPosition.load()); // Morph steers it, not the preset's lanes
        dsp_core::adoptLaneMixerContent (mixer, lanes);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // Amount slots are bound again in lane order; depth slots keep following their lane ids.
    processor.getAutomationSlots().unbindGroup (AutomationSlot::Amount);
    processor.refreshAutomationSlotNames();

    // Parameters: defaults first, so one the preset does not mention ends at its default.
    processor.resetParametersToDefaults();
    const float restoredInputReference = processor.gainLinkReferenceIn (parameterTree);
    processor.parameters.replaceState (parameterTree);
    plugin_undo::UndoCoordinator::restoreParameters (processor, processor.parameters);

    // The link's reference comes with the preset; a preset without one (saved before the link
    // kept it, or without settings while the link stays on) plays its Output Gain as saved.
    bool linkOn = processor.settings.gainLink;
    std::optional<float> reference;
    if (read.pluginSettings.isValid())
    {
        const auto restored = PluginStateSerializer::readSettingsTree (read.pluginSettings);
        processor.settings.oversampling = restored.oversampling;
        processor.settings.dcBlocking = restored.dcBlocking;
        processor.settings.hysteresis = restored.hysteresis;
        processor.settings.autoNormalize = restored.autoNormalize;
        processor.getAutoLevelState().enabled = restored.autoNormalize;
        processor.updateLatency();
        processor.setOverflowMode (restored.overflowMode); // also the lane mixer's table settings
        linkOn = restored.gainLink;
        reference = restored.gainLinkReference;
    }
    processor.restoreGainLinkReference (reference, restoredInputReference);
    if (linkOn != processor.settings.gainLink)
    {
        processor.settings.switchGainLink (linkOn, processor.settings.gainLinkReference);
        processor.changeBroadcaster.sendChangeMessage();
    }

    processor.transferFunction->renderSynchronously();

    if (processor.controller != nullptr)
    {
        processor.controller->setSelectedLane (-1);
        processor.controller->noteLanesDrawnForMorph (morph);
    }

    const auto displayName = name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
    const auto label = "Load Plugin Preset: " + displayName;

    // What the strip names from now on, and what undo takes back with the sound.
    processor.setPresetInForce (path, path.isEmpty() ? displayName : juce::String(), path.isEmpty() ? remoteSlug : juce::String());
    const auto own = plv::readMetadata (data, size);
    kept = { path, own.description, own.tags };
    if (pluginPresets != nullptr)
    {
        pluginPresets->currentArtist = credit != nullptr ? credit->artist : own.artist;
        pluginPresets->currentDescription = credit != nullptr ? credit->description : own.description;
    }

    auto after = coordinator.captureSnapshot();
    after.label = label;
    after.presetPath = path;
    plugin_undo::recordPresetLoad (processor, pluginPresets, std::move (before), std::move (after), std::move (sideBefore),
                                   plugin_undo::PresetSideState::capture (processor, pluginPresets), label);

    processor.applyMorphToLaneMixer();
    if (processor.onMixerModeChanged)
        processor.onMixerModeChanged (static_cast<MixerMode> (mixer.mixerMode.load()));
    if (processor.onPresetLoaded)
        processor.onPresetLoaded();
    return true;
}

} // namespace plugin_core
