/*
 * Turns preset data into lane curves by two routes, each ending in one undo step. The first checks
 * the data during the call and posts the change to the message thread, where only the first lane
 * gets a new curve and the others are silenced. The second rebuilds the lanes at once, resets
 * parameters and settings, and records the whole state from before and after. On both routes the
 * data is checked before the first change, so refused data alters nothing. Saving goes the other
 * way, rendering the mixer into a single table.
 */
#include "plugin/TransferFunctionPresetLoader.h"

#include "gui/ArtistSettings.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/PluginSettingsCommands.h"
#include "plugin/PresetLoadCommand.h"
#include "service/PresetFileLimits.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"

namespace plugin_core
{

namespace
{
namespace tfunc = Service::TransferFunctionPresetSerializer;
using MixerMode = dsp_core::LaneMixer::MixerMode;

const juce::Identifier presetNameId { "presetName" };
// editingMode is set and compared as a bare number, so these must stay equal to the enumerators
// named beside them.
constexpr int presetEditingMode = 4;   // transfer_function_editor::EditingTool::Preset
constexpr int harmonicEditingMode = 1; // transfer_function_editor::EditingTool::Harmonic

// The lane is named by its file through presetSourcePath (dsp_core/LaneNames.h), so its name
// follows when another curve is loaded into it.
void makePresetLane (dsp_core::LaneMixer& mixer, int index, const std::vector<double>& table, const juce::String& path)
{
    // Held across the curve, its labels and the amplitude, so that another holder of this lock
    // doesn't meet the new curve under the old path.
    const auto lock = mixer.lockContent();
    mixer.setLaneCurve (index, table);
    auto& lane = mixer.lanes[(size_t) index];
    lane.contentType = dsp_core::LaneMixer::Preset;
    lane.presetSourcePath = path;
    lane.contentName = {};
    // The curve is the file's as it is; symmetry enforcement would change it.
    lane.oddSymmetryEnabled = false;
    mixer.setLaneAmplitude (index, 1.0);
    mixer.notifyContentChanged();
}
} // namespace

TransferFunctionPresetLoader::TransferFunctionPresetLoader (PluginAudioProcessor& owner) : processor (owner) {}

TransferFunctionPresetLoader::~TransferFunctionPresetLoader()
{
    // A posted restore may still be waiting with a weak reference to this object; once cleared it
    // reads as null and the callback does nothing.
    masterReference.clear();
}

bool TransferFunctionPresetLoader::isExistingFile (const juce::File& file)
{
    // A default-constructed File has an empty path and counts as no file; a folder fails the
    // second test.
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

juce::String TransferFunctionPresetLoader::presetNameOf (const juce::ValueTree& presetTree, const juce::File& file)
{
    // The name stored in the tree wins. Without one, "Warm.tfunc" gives "Warm", and data that came
    // from no file gives "Preset".
    if (presetTree.isValid())
        if (const auto name = presetTree.getProperty (presetNameId).toString(); name.isNotEmpty())
            return name;

    if (file.getFullPathName().isEmpty())
        return "Preset";

    return file.getFileNameWithoutExtension();
}

//==============================================================================
void TransferFunctionPresetLoader::serialize (juce::MemoryBlock& out) const
{
    // Emptied first, so a failed serialization leaves an empty block and not the caller's old
    // bytes.
    out.reset();

    // renderByMode gets a bare pointer, so the table must have its full length beforehand. What is
    // saved is this one rendered curve, not the separate lanes.
    std::vector<double> table ((size_t) tableSize, 0.0);
    processor.transferFunction->laneMixer.renderByMode (table.data());

    auto written = tfunc::serialize (table, ArtistSettings::readArtistName());
    if (written.ok)
        out = std::move (written.data);
}

//==============================================================================
// The ".tfunc" manager's load: the first lane only, a controller-level undo step

bool TransferFunctionPresetLoader::restoreWithUndo (const void* data, int size, const juce::File& file)
{
    if (data == nullptr || size <= 0)
        return false;

    // Every version the reader accepts (3 to 5) is applied; anything else is refused here, before
    // anything is posted, so it changes nothing and records nothing.
    const auto tree = tfunc::parseTree (data, size);
    auto read = tfunc::fromValueTree (tree, tableSize);
    if (! read.ok)
        return false;

    // The request owns all it needs, so `data` may go once this call returns. The path in force is
    // noted now, and is the one the undo step carries as the previous path.
    PendingRestore request { tree, std::move (read.table), file.getFullPathName(), processor.currentPresetPath };

    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<TransferFunctionPresetLoader> (this),
                                      request = std::move (request)]
    {
        if (auto* loader = weakThis.get())
            loader->performRestore (request);
    });

    // True means accepted and posted, not yet applied: performRestore still does nothing if the
    // controller is gone by then.
    return true;
}

void TransferFunctionPresetLoader::applyTableToFirstLane (const std::vector<double>& table, const juce::String& filePath)
{
    auto& mixer = processor.transferFunction->laneMixer;
    if (mixer.numLanes <= 0)
        return;

    // Must not be null, since setAmplitude calls through it; performRestore checks this before
    // calling.
    auto* controller = processor.controller.get();
    const auto setAmplitude = [&] (int lane, double value)
    {
        // Through the editor's setter, so the lane's amount slot tells the host.
        if (mixer.lanes[(size_t) lane].amplitude.load() != value)
            controller->setLaneAmplitude (lane, value);
    };

    // Lives until the function returns, so the curve, its labels and all the amplitudes fall
    // within one batch.
    const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
    mixer.setLaneCurve (0, table);
    // A lane left Harmonic would be regenerated from its harmonic by the first snapshot restore
    // (undo, redo, the restore below), losing the loaded curve.
    {
        const auto lock = mixer.lockContent();
        auto& lane = mixer.lanes[0];
        lane.contentType = dsp_core::LaneMixer::Preset;
        lane.presetSourcePath = filePath;
        lane.contentName = {}; // the file names the lane now
    }
    mixer.notifyContentChanged();

    // The other lanes keep their curves and are only silenced: amplitudes 0.8, 0.5, 0 become 1, 0,
    // 0, and the third, already at 0, isn't set again.
    setAmplitude (0, 1.0);
    for (int k = 1; k < mixer.numLanes; ++k)
        setAmplitude (k, 0.0);
}

void TransferFunctionPresetLoader::performRestore (const PendingRestore& request)
{
    auto* controller = processor.controller.get();
    if (controller == nullptr)
        return;

    // Comes before the capture, so that a half-made edit doesn't become part of the state that
    // undo returns to.
    plugin_undo::cancelOpenEdit (processor);
    auto before = controller->captureSnapshot();
    before.name = "Before Preset Load";

    applyTableToFirstLane (request.table, request.filePath);
    controller->setSelectedLane (-1);

    // Symmetry is switched off in this copy, for every lane, and reaches the mixer through the
    // restore below. The same snapshot then goes into the undo step, so redo has the flags cleared
    // too.
    auto after = controller->captureSnapshot();
    for (auto& lane : after.lanes)
        lane.oddSymmetryEnabled = false;

    const auto label = "Load Preset: " + presetNameOf (request.presetTree, juce::File (request.filePath));
    after.name = label;
    controller->restoreSnapshot (after, plugin_core::ApplyReason::PresetLoad);

    // The command keeps this callback in the undo history, so it holds the processor weakly and
    // does nothing once that is deleted.
    auto onNameChanged = [weakProcessor = juce::WeakReference<PluginAudioProcessor> (&processor)] (const juce::String& path)
    {
        auto* owner = weakProcessor.get();
        if (owner == nullptr)
            return;

        owner->setPresetInForce (path);
        // The Preset tool stays chosen; any other tool gives way to Harmonic.
        if (owner->editingMode != presetEditingMode)
            owner->editingMode = harmonicEditingMode;
        if (owner->onPresetLoaded)
            owner->onPresetLoaded();
    };

    // Recorded even when the curve was there already: the step carries the preset path, and undo
    // gives the previous one back.
    auto& undoManager = processor.undoCoordinator->getUndoManager();
    // Starts a transaction of its own, so the load doesn't join the user's previous edit in one
    // undo step.
    undoManager.beginNewTransaction (label);
    // The undo manager takes ownership of the command. Both snapshots are moved into it and must
    // not be read afterwards.
    undoManager.perform (new Commands::PresetSnapshotCommand (*controller, std::move (before), std::move (after),
                                                              request.previousPresetPath, request.filePath,
                                                              std::move (onNameChanged), true));
    // Closes the step, so that the next edit isn't added to the load.
    undoManager.beginNewTransaction();
    controller->notifyUndoStateChanged();

    if (onRestoreApplied)
        onRestoreApplied();
}

//==============================================================================
// The editor's loads: the whole transfer function, a whole-state undo step

void TransferFunctionPresetLoader::resetSettingsForCurveLoad()
{
    // The reset writes both gains; a live link would move one after the other. Switching the
    // link back on re-bases it on the default gains (not on the live Input Gain, which a host's
    // lane may already have moved on).
    const bool linked = processor.settings.gainLink;
    if (linked)
        processor.setGainLinkEnabled (false);

    processor.resetParametersToDefaults();

    if (linked)
        processor.setGainLinkEnabled (true, processor.defaultGainLinkReference());

    // These are set whatever was in force before, so a loaded curve starts from the same settings
    // each time.
    processor.setHysteresisEnabled (false);
    processor.setOverflowMode (OverflowMode::Hard);
    processor.setOversamplingIndex (0);
    processor.setDCBlockingEnabled (true);
}

bool TransferFunctionPresetLoader::loadFile (const juce::File& file)
{
    if (! isExistingFile (file))
        return false;

    juce::MemoryBlock bytes;
    if (! Service::readPresetFile (file, bytes) || bytes.isEmpty())
        return false;

    // The step is named after the file on disk; a preset name stored inside it isn't looked at on
    // this route.
    return loadWithUndo (bytes.getData(), (int) bytes.getSize(), file, file.getFileNameWithoutExtension());
}

bool TransferFunctionPresetLoader::loadWithUndo (const void* data, int size, const juce::File& file, const juce::String& name)
{
    auto* controller = processor.controller.get();
    if (data == nullptr || size <= 0 || controller == nullptr)
        return false;

    // Done ahead of the lock and of every change, so data that can't be read leaves the lanes, the
    // settings and the undo history alone.
    auto read = tfunc::deserialize (data, size, tableSize);
    if (! read.ok)
        return false;

    // It resets the parameters and settings too: no host restore in between.
    const auto oneReplacementAtATime = processor.lockStateReplacement();
    auto& coordinator = *processor.undoCoordinator;
    auto& mixer = processor.transferFunction->laneMixer;
    const auto label = "Load Transfer Function: " + name;
    const auto path = file.getFullPathName();

    plugin_undo::cancelOpenEdit (processor);
    auto before = coordinator.captureSnapshot();
    before.label = "Before Load Transfer Function";
    before.presetPath = processor.currentPresetPath;
    // Captured before pluginPresets and the processor are altered, and again at the end; the undo
    // step gets both beside the two snapshots.
    auto sideBefore = plugin_undo::PresetSideState::capture (processor, pluginPresets);

    {
        const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
        mixer.resetToDefault();
        // Removes from the end, so lane 0 stays in place to take the curve: four lanes lose 3,
        // then 2, then 1.
        while (mixer.numLanes > 1)
            mixer.removeLane (mixer.numLanes - 1);
        makePresetLane (mixer, 0, read.table, path);
    }
    processor.setMixerMode (MixerMode::Scan);

    controller->setSelectedLane (-1);
    controller->setPresetSourcePath (path);
    // The lanes already hold these values; restoring them passes the new state through the
    // controller with PresetLoad as the reason.
    auto editing = controller->captureSnapshot();
    editing.name = label;
    controller->restoreSnapshot (editing, plugin_core::ApplyReason::PresetLoad);

    resetSettingsForCurveLoad();
    // A separate name is given only when no path can supply one: data without a file passes its
    // `name`, a file passes its path and an empty name.
    processor.setPresetInForce (path, path.isEmpty() ? name : juce::String());

    // deserialize was used for the table alone, so the same bytes are read again for artist and
    // description. Both are assigned even when blank, so the previous preset's don't linger.
    const auto meta = tfunc::readMetadata (data, size);
    if (pluginPresets != nullptr)
    {
        pluginPresets->currentArtist = meta.artist;
        pluginPresets->currentDescription = meta.description;
    }

    processor.editingMode = presetEditingMode;
    processor.refreshAutomationSlotNames();

    // Must follow every change above, since this is the state that redo returns to. The path is
    // added by hand and takes part in comparing snapshots, so two that differ only in it are
    // unequal.
    auto after = coordinator.captureSnapshot();
    after.label = label;
    after.presetPath = path;
    plugin_undo::recordPresetLoad (processor, pluginPresets, std::move (before), std::move (after), std::move (sideBefore),
                                   plugin_undo::PresetSideState::capture (processor, pluginPresets), label);

    if (processor.onPresetLoaded)
        processor.onPresetLoaded();
    return true;
}

bool TransferFunctionPresetLoader::loadIntoLanes (const juce::Array<juce::File>& files)
{
    std::vector<std::pair<juce::File, juce::MemoryBlock>> read;
    // Files past the limit are left out without being read, so a bad one there doesn't refuse the
    // drop; a bad one within the limit refuses all of it.
    const int count = juce::jmin (files.size(), maxFilesPerDrop);
    for (int i = 0; i < count; ++i)
    {
        const auto& file = files.getReference (i);
        juce::MemoryBlock bytes;
        if (! isExistingFile (file) || ! Service::readPresetFile (file, bytes) || bytes.isEmpty())
            return false;
        read.emplace_back (file, std::move (bytes));
    }
    // An empty list arrives here as an empty vector, which the overload refuses.
    return loadIntoLanes (read);
}

bool TransferFunctionPresetLoader::loadIntoLanes (const std::vector<std::pair<juce::File, juce::MemoryBlock>>& files)
{
    auto* controller = processor.controller.get();
    if (files.empty() || controller == nullptr)
        return false;

    // All or nothing: every file is checked before anything changes.
    std::vector<LoadedTransferFunction> loaded;
    // Limited again here, because this overload can also be called with blocks that didn't pass
    // through the one above.
    const int count = juce::jmin ((int) files.size(), maxFilesPerDrop);
    for (int i = 0; i < count; ++i)
    {
        const auto& [file, bytes] = files[(size_t) i];
        if (bytes.isEmpty())
            return false;

        auto read = tfunc::deserialize (bytes.getData(), (int) bytes.getSize(), tableSize);
        if (! read.ok)
            return false;

        loaded.push_back ({ std::move (read.table), file.getFullPathName() });
    }

    const auto oneReplacementAtATime = processor.lockStateReplacement();
    auto& coordinator = *processor.undoCoordinator;
    auto& mixer = processor.transferFunction->laneMixer;
    const int n = (int) loaded.size();
    const auto label = "Load " + juce::String (n) + " Transfer Functions";

    plugin_undo::cancelOpenEdit (processor);
    auto before = coordinator.captureSnapshot();
    before.label = "Before " + label;
    before.presetPath = processor.currentPresetPath;
    auto sideBefore = plugin_undo::PresetSideState::capture (processor, pluginPresets);

    {
        const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
        mixer.initializeDefaultLanes();
        mixer.notifyContentChanged();
        // Cut down to one lane and then grown to n, so the number of lanes doesn't depend on how
        // many the defaults bring: for three files, two are added.
        while (mixer.numLanes > 1)
            mixer.removeLane (mixer.numLanes - 1);
        // A negative result means no lane was added; without the break the loop would never end.
        // The next loop therefore stops at the lanes that exist.
        while (mixer.numLanes < n)
            if (mixer.addLane() < 0)
                break;

        for (int i = 0; i < juce::jmin (n, mixer.numLanes); ++i)
            makePresetLane (mixer, i, loaded[(size_t) i].table, loaded[(size_t) i].filePath);
    }
    processor.setMixerMode (MixerMode::Scan);

    controller->setSelectedLane (-1);
    // No single file stands for several lanes, so the controller's path and the preset in force
    // are cleared; each lane keeps its own file's path.
    controller->setPresetSourcePath ({});
    auto editing = controller->captureSnapshot();
    editing.name = label;
    controller->restoreSnapshot (editing, plugin_core::ApplyReason::PresetLoad);

    resetSettingsForCurveLoad();
    processor.setPresetInForce ({});
    if (pluginPresets != nullptr)
    {
        // Artist and description belong to one preset, so those of the earlier one are cleared and
        // not replaced from any of the files.
        pluginPresets->currentArtist = {};
        pluginPresets->currentDescription = {};
    }

    processor.editingMode = presetEditingMode;
    processor.refreshAutomationSlotNames();

    // Taken once lanes, parameters, settings and tool are final. Unlike the single load, no path
    // is added, since several files leave no one preset in force.
    auto after = coordinator.captureSnapshot();
    after.label = label;
    plugin_undo::recordPresetLoad (processor, pluginPresets, std::move (before), std::move (after), std::move (sideBefore),
                                   plugin_undo::PresetSideState::capture (processor, pluginPresets), label);

    if (processor.onPresetLoaded)
        processor.onPresetLoaded();
    return true;
}

} // namespace plugin_core
