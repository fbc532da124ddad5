// The processor's state as the host stores it, and the automation slots that travel in it.

#include "plugin/PluginAudioProcessor.h"

#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateReading.h"
#include "dsp_core/MessageThreadCheck.h"
#include "ui_core/ParameterIds.h"
#include "plugin/PluginStateKeys.h"
#include "plugin/PluginStateSerializer.h"

#include <optional>

namespace
{
namespace keys = plugin_core::state_keys;
namespace codec = dsp_core::lane_mixer_codec;
namespace serializer = plugin_core::PluginStateSerializer;

using dsp_core::isMessageThread; // lock-free: the lane-change listener runs on the audio thread too

/**
    Every parameter of the tree that a state leaves out, or gives no value, takes its default in
    the state itself: the restore then sets each parameter once, to the value it ends with, and
    leaves alone one that keeps its value. Setting every parameter to its default first would let
    the audio thread play blocks with the defaults in the middle of a restore, so that the state in
    force, sent again, would change the sound.
*/
void giveMissingParametersTheirDefaults (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || parameters.getParameter (ranged->paramID) != ranged)
            continue; // not one of the tree's (the automation slots travel apart)

        auto child = tree.getChildWithProperty (keys::id, ranged->paramID);
        if (child.isValid() && child.hasProperty (keys::value))
            continue;
        if (! child.isValid())
        {
            child = juce::ValueTree (keys::param);
            child.setProperty (keys::id, ranged->paramID, nullptr);
            tree.appendChild (child, nullptr);
        }
        child.setProperty (keys::value, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
    }
}

/**
    Whether the trees a host-thread restore published still hold the bindings, editing mode and
    preset in force a save built now would hold (all cheap to build): then they need not be built
    again from the lanes the restore handed over, which would cost as much as the rest of the
    restore's share. `presetInForce` holds the preset properties a save writes.
*/
bool restoredTreesStillHold (const plugin_core::LaneStatePublisher& publisher, const plugin_core::AutomationSlotBank& slots,
                             int editingMode, const juce::ValueTree& presetInForce)
{
    if (! publisher.isRestorePending())
        return false;

    const auto published = publisher.read();
    if (! published.mappings.isEquivalentTo (slots.createMappingsTree()))
        return false;
    if (published.laneMixer[keys::editingMode] != juce::var (editingMode))
        return false;
    for (const auto& key : { keys::currentPresetPath, keys::currentPresetName, keys::currentPresetArtist, keys::currentPresetDescription,
                             keys::currentPresetCreditKept })
        if (published.laneMixer.hasProperty (key) != presetInForce.hasProperty (key) || published.laneMixer[key] != presetInForce[key])
            return false;
    return true;
}
} // namespace

//==============================================================================
// Automation slots

void PluginAudioProcessor::createAutomationSlots()
{
    automationSlots.createSlots (*this);
}

void PluginAudioProcessor::bindAutomationSlotGroup (AutomationSlot::Kind kind)
{
    automationSlots.bindGroup (kind, transferFunction->laneMixer, transferFunction->getRenderer());
}

void PluginAudioProcessor::subscribeAutomationToControllerEvents()
{
    automationSlots.subscribeTo (*controller, [this] { refreshAutomationSlotNames(); });
}

void PluginAudioProcessor::refreshAutomationSlotNames()
{
    if (! automationSlots.reconcileAll (transferFunction->laneMixer, transferFunction->getRenderer()))
        return;

    if (lanePublisher != nullptr)
        lanePublisher->publish(); // the bindings are part of the saved state
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

void PluginAudioProcessor::writeAutomationMappings (juce::ValueTree& parent, AutomationSlot::Kind kind) const
{
    automationSlots.writeMappings (parent, kind);
}

void PluginAudioProcessor::postToMessageThread (std::function<void (PluginAudioProcessor&)> work)
{
    // The processor may be gone before the message thread gets to the call. The destructor clears
    // the token while it holds the message thread, so a processor found alive here stays alive
    // until the call returns.
    juce::MessageManager::callAsync ([token = alive, processor = this, work = std::move (work)]
    {
        if (token->load())
            work (*processor);
    });
}

void PluginAudioProcessor::listenToLaneChanges()
{
    // The engine's listener stays first. A content change made on the message thread is
    // published once the message that made it is done, so the copy's lanes and bindings agree;
    // weight changes (the only changes other threads make) are read live by the save itself.
    auto& mixer = transferFunction->laneMixer;
    mixer.setChangeListener ([engine = mixer.changeListener.get(), this]
    {
        if (engine)
            engine();
        if (isMessageThread() && lanePublisher->contentChangedSinceCopy() && ! lanePublicationPosted.exchange (true))
            postToMessageThread ([] (PluginAudioProcessor& processor)
            {
                processor.lanePublicationPosted = false;
                // A restore's end may have published these very lanes meanwhile.
                if (processor.lanePublisher->contentChangedSinceCopy())
                    processor.lanePublisher->publish();
            });
    });
}

//==============================================================================
// Saving

plugin_core::MessageThreadTrees PluginAudioProcessor::buildMessageThreadTrees()
{
    auto lanes = transferFunction->laneMixer.toValueTree();
    lanes.setProperty (keys::editingMode, editingMode, nullptr);
    writePresetInForce (lanes);

    juce::ValueTree mappings (keys::automationMappings);
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        writeAutomationMappings (mappings, kind);

    return { lanes, mappings };
}

void PluginAudioProcessor::setEditingMode (int mode)
{
    editingMode = mode;
    // One property of the copy a host thread's save takes: set in the copy, the lanes' trees are
    // not written again.
    if (lanePublisher != nullptr)
        lanePublisher->publishProperty (keys::editingMode, mode);
}

void PluginAudioProcessor::writePresetInForce (juce::ValueTree& laneMixerTree) const
{
    laneMixerTree.setProperty (keys::currentPresetPath, currentPresetPath, nullptr);
    // A preview has no file to read its name and credit from again. A file's credit is kept too,
    // once known, so that a restore need not read the file for it (the file may lie on a disk
    // that does not answer).
    const bool preview = currentPresetPath.isEmpty() && pluginPresets != nullptr && pluginPresets->unsavedName.isNotEmpty();
    const bool fileCreditKnown = currentPresetPath.isNotEmpty() && pluginPresets != nullptr && presetCreditAwaitedFor != presetInForceChanges;
    const bool creditKept = preview || fileCreditKnown;
    const std::pair<juce::Identifier, juce::String> shown[] = {
        { keys::currentPresetName, preview ? pluginPresets->unsavedName : juce::String() },
        { keys::currentPresetArtist, creditKept ? pluginPresets->currentArtist : juce::String() },
        { keys::currentPresetDescription, creditKept ? pluginPresets->currentDescription : juce::String() },
    };
    if (fileCreditKnown)
        laneMixerTree.setProperty (keys::currentPresetCreditKept, true, nullptr);
    else
        laneMixerTree.removeProperty (keys::currentPresetCreditKept, nullptr);
    for (const auto& [key, text] : shown)
    {
        if (text.isNotEmpty())
            laneMixerTree.setProperty (key, text, nullptr);
        else
            laneMixerTree.removeProperty (key, nullptr);
    }
}

void PluginAudioProcessor::restorePresetInForce (const juce::ValueTree& laneMixerTree)
{
    const auto path = laneMixerTree[keys::currentPresetPath].toString();
    dropPendingPresetPick(); // the restored state says what plays
    setPresetInForce (path, laneMixerTree[keys::currentPresetName].toString());

    // The curve tools follow a curve preset that is the whole transfer function; a plug-in
    // preset is no curve preset of theirs.
    if (controller != nullptr)
        controller->setPresetSourcePath (juce::File (path).hasFileExtension ("tfunc") ? path : juce::String());

    // The strip credits a preview, and a file whose credit the state kept, as the state kept it.
    // An older state's file is credited as a load of it does, once the file has answered: until
    // then it shows no credit, as for a file without one.
    const bool preview = path.isEmpty() && laneMixerTree[keys::currentPresetName].toString().isNotEmpty();
    const bool creditKept = path.isNotEmpty() && codec::readBool (laneMixerTree, keys::currentPresetCreditKept, false);
    if (pluginPresets != nullptr)
    {
        pluginPresets->currentArtist = preview || creditKept ? laneMixerTree[keys::currentPresetArtist].toString() : juce::String();
        pluginPresets->currentDescription = preview || creditKept ? laneMixerTree[keys::currentPresetDescription].toString() : juce::String();
    }
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        lookAtPresetInForce (juce::File (path), creditKept);
}

void PluginAudioProcessor::lookAtPresetInForce (const juce::File& file, bool creditKept)
{
    if (pluginPresets == nullptr)
        return;

    // The path comes from a saved state and may lie on a file system that does not answer: the
    // message thread asks it nothing until a look off this thread has come back. With the credit
    // kept, the look only finds out what stands there (nothing is opened for reading).
    pluginPresets->currentFileUnanswered = true;
    if (! creditKept)
        presetCreditAwaitedFor = presetInForceChanges;
    using Look = plugin_core::PresetCreditReader::Look;
    presetCreditReader.read (file, creditKept ? Look::kind : Look::credit,
                             [processor = juce::WeakReference<PluginAudioProcessor> (this),
                              lookFor = presetInForceChanges] (const plugin_core::PresetCreditReader::Answer& answer)
    {
        if (auto* owner = processor.get())
            owner->takeAnswerOfPresetInForce (lookFor, answer);
    });
}

void PluginAudioProcessor::takeAnswerOfPresetInForce (std::uint64_t lookFor, const plugin_core::PresetCreditReader::Answer& answer)
{
    // A load, an undo, Init or another restore since the look began set a preset in force of its own.
    if (lookFor != presetInForceChanges || pluginPresets == nullptr)
        return;

    pluginPresets->currentFileUnanswered = false;
    if (presetCreditAwaitedFor == lookFor)
    {
        presetCreditAwaitedFor.reset();
        pluginPresets->currentArtist = answer.credit.artist;
        pluginPresets->currentDescription = answer.credit.description;
        // Saves from other threads take the published copy: it holds the credit now.
        if (lanePublisher != nullptr && ! lanePublisher->isRestorePending())
            lanePublisher->publish();
    }
    if (answer.refusal.has_value())
        presetInForceRefusal.emplace (lookFor, *answer.refusal);
    else if (answer.outcome == Service::FileReadOutcome::missing)
        presetInForceRefusal.emplace (lookFor, Service::PresetLoadFailure::missing); // its sound plays from the state alone
    if (onPresetFileAnswered)
        onPresetFileAnswered();
}

std::optional<Service::PresetLoadFailure> PluginAudioProcessor::refusalOfPresetInForce() const
{
    if (presetInForceRefusal.has_value() && presetInForceRefusal->first == presetInForceChanges)
        return presetInForceRefusal->second;
    return std::nullopt;
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    plugin_core::StateTrees trees;

    // Under the parameter tree's lock: the values flushed into it and the tree deeply copied.
    trees.parameters = parameters.copyState();
    if (! trees.parameters.hasType (keys::parameters))
    {
        // Never expected (restores only ever install "PARAMETERS" trees), but a save must always
        // write all four trees.
        trees.parameters = juce::ValueTree (keys::parameters);
        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || dynamic_cast<AutomationSlot*> (parameter) != nullptr)
                continue;

            juce::ValueTree child (keys::param);
            child.setProperty (keys::id, ranged->paramID, nullptr);
            child.setProperty (keys::value, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            trees.parameters.appendChild (child, nullptr);
        }
    }

    trees.settings = serializer::createSettingsTree (settings);

    // The message thread edits the lanes and bindings without a lock: it builds them itself, any
    // other thread takes the copy it published last (as does the message thread while a restore
    // from a host thread still waits for it).
    const bool buildHere = lanePublisher == nullptr || (isMessageThread() && ! lanePublisher->isRestorePending());
    const auto own = buildHere ? buildMessageThreadTrees() : lanePublisher->read();
    trees.laneMixer = own.laneMixer;
    trees.mappings = own.mappings;
    // What the slots report now: the values of unbound slots, and host writes that wait for a
    // restore's message-thread share.
    automationSlots.addLiveValues (trees.laneMixer, trees.mappings);

    serializer::appendTrees (destData, trees);
}

//==============================================================================
// Restoring

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto oneReplacementAtATime = lockStateReplacement();

    const auto trees = serializer::readBlock (data, static_cast<size_t> (sizeInBytes));

    // Not a state of ours (empty, foreign or damaged at the start): keep everything as it is.
    if (! trees.parameters.isValid())
        return;

    // The lanes are read aside before anything changes: lanes that cannot be read (the memory
    // for them is not to be had) refuse the state as a damaged block is refused.
    auto parameterTree = serializer::sanitiseParameterTree (trees.parameters, treeParameterIds());
    giveMissingParametersTheirDefaults (parameterTree, parameters);
    std::optional<PendingStateRestore> request;
    if (trees.laneMixer.isValid())
    {
        request.emplace (PendingStateRestore { *this, trees.laneMixer, trees.laneMixer.hasType (keys::laneMixer), trees.mappings,
                                               codec::readInt (trees.laneMixer, keys::editingMode, 1), restoredMorph (parameterTree) });
        if (! decodeLanesAside (*request))
            return;
    }

    const float restoredInputReference = gainLinkReferenceIn (parameterTree);
    parameters.replaceState (parameterTree);
    plugin_undo::UndoCoordinator::restoreParameters (*this, parameters);

    // A link that stays on (the block holds no settings) plays the restored Output Gain.
    if (! trees.settings.isValid() && settings.gainLink)
        restoreGainLinkReference (std::nullopt, restoredInputReference);

    if (trees.settings.isValid())
    {
        const auto restored = serializer::readSettingsTree (trees.settings);
        settings.oversampling = restored.oversampling;
        settings.dcBlocking = restored.dcBlocking;
        settings.overflowMode = restored.overflowMode;
        restoreGainLinkReference (restored.gainLinkReference, restoredInputReference);
        settings.switchGainLink (restored.gainLink, settings.gainLinkReference);
        settings.hysteresis = restored.hysteresis;
        settings.autoNormalize = restored.autoNormalize;
        autoLevel.enabled = restored.autoNormalize;
        updateLatencyForRestore();

        // The mixer's table settings are plain fields the message thread reads while rendering.
        if (isMessageThread())
            applyOverflowModeToLaneMixer();
        else
            postToMessageThread ([] (PluginAudioProcessor& processor) { processor.applyOverflowModeToLaneMixer(); });

        changeBroadcaster.sendChangeMessage();
    }

    if (! request.has_value())
        return;

    if (isMessageThread())
    {
        // A restore from a host thread that still waits, and host writes kept for it, give way.
        const auto restore = lanePublisher->beginRestore ({ request->laneMixerTree, request->automationMappingsTree },
                                                          [this] { automationSlots.cancelRestore(); });
        restoreStateOnMessageThread (*request, restore);
        // The slot names may have changed; the host re-reads them after the restore.
        postToMessageThread ([] (PluginAudioProcessor& processor)
        {
            processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        });
        return;
    }

    const auto restore = showRestoreToHost (*request);
    postToMessageThread ([request = std::move (*request), restore] (PluginAudioProcessor& processor)
    {
        // A later restore replaces everything this one would do.
        if (processor.lanePublisher->isLatestRestore (restore))
            processor.restoreStateOnMessageThread ({ processor, request.laneMixerTree, request.isLaneMixerTree,
                                                     request.automationMappingsTree, request.editingMode, request.morph,
                                                     request.decodedLanes, request.shownToHost },
                                                   restore);
    });
}

double PluginAudioProcessor::restoredMorph (const juce::ValueTree& parameterTree)
{
    // As the parameter holds it once restored: a float in [0, 1].
    const auto morph = parameterTree.getChildWithProperty (keys::id, plugin_core::ParameterIds::morph);
    return juce::jlimit (0.0, 1.0, static_cast<double> (static_cast<float> (codec::readDouble (morph, keys::value, 0.0))));
}

bool PluginAudioProcessor::decodeLanesAside (PendingStateRestore& request)
{
    try
    {
        auto lanes = std::make_shared<dsp_core::LaneMixer>();
        if (request.isLaneMixerTree)
        {
            // A read keeps whatever the tree does not name: on empty slots the whole state comes
            // out the same whatever was there before.
            dsp_core::emptyLaneSlots (*lanes);
            if (! dsp_core::readLaneMixerAtMorph (*lanes, request.laneMixerTree, request.morph))
                return false;
        }
        else
        {
            lanes->importLayeredTransferFunction (request.laneMixerTree, request.editingMode == 1,
                                                  codec::readBool (request.laneMixerTree, keys::oddSymmetryEnabled, false));
            lanes->rerenderMorphDependentLanes (request.morph);
        }
        request.decodedLanes = std::move (lanes);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

std::uint64_t PluginAudioProcessor::showRestoreToHost (PendingStateRestore& request)
{
    // The lanes the restore leads to, read aside: they tell every slot its value and name, make
    // the state a save returns meanwhile, and the message thread takes them over.
    auto lanes = request.decodedLanes;
    request.shownToHost = true;
    routeMorphToLaneMixer (*lanes, request.morph);
    const auto plan = plugin_core::AutomationSlotBank::planRestore (*lanes, request.automationMappingsTree);

    // The lanes that come out as the block holds them are taken from it, not written a second time.
    auto source = request.laneMixerTree;
    plugin_core::MessageThreadTrees restored { request.isLaneMixerTree ? dsp_core::writeLaneMixerTreeTakingUnchangedLanes (*lanes, source)
                                                                       : lanes->toValueTree(),
                                               plugin_core::AutomationSlotBank::createMappingsTree (plan, *lanes) };
    restored.laneMixer.setProperty (keys::editingMode, request.editingMode, nullptr);
    // Without a path of its own the restore leaves the preset in force as it is.
    const auto& named = request.laneMixerTree.hasProperty (keys::currentPresetPath) ? request.laneMixerTree : lanePublisher->read().laneMixer;
    for (const auto& key : { keys::currentPresetPath, keys::currentPresetName, keys::currentPresetArtist, keys::currentPresetDescription,
                             keys::currentPresetCreditKept })
        if (named.hasProperty (key))
            restored.laneMixer.setProperty (key, named[key], nullptr);

    const auto restore = lanePublisher->beginRestore (restored, [&] { automationSlots.showRestored (plan, *lanes); });
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    return restore;
}

void PluginAudioProcessor::restoreStateOnMessageThread (const PendingStateRestore& request, std::uint64_t restore)
{
    auto& mixer = transferFunction->laneMixer;
    editingMode = request.editingMode;

    // The trees a host-thread restore published were written from these very lanes.
    std::optional<plugin_core::LaneStatePublisher::Counters> adopted;
    dsp_core::adoptLaneMixerContent (mixer, *request.decodedLanes);
    if (request.shownToHost)
        adopted = plugin_core::LaneStatePublisher::countersOf (mixer);
    transferFunction->renderSynchronously();

    if (request.laneMixerTree.hasProperty (keys::currentPresetPath))
        restorePresetInForce (request.laneMixerTree);

    automationSlots.applyRestore (plugin_core::AutomationSlotBank::planRestore (mixer, request.automationMappingsTree),
                                  mixer, transferFunction->getRenderer());
    applyMorphToLaneMixer();

    // The slots read their lanes again; a host write made since the restore began reaches them.
    const auto finishSlots = [this] { automationSlots.finishRestore(); };
    juce::ValueTree presetInForce (keys::laneMixer);
    writePresetInForce (presetInForce);
    if (adopted.has_value() && restoredTreesStillHold (*lanePublisher, automationSlots, editingMode, presetInForce))
        lanePublisher->finishRestoreAsPublished (restore, *adopted, finishSlots);
    else
        lanePublisher->finishRestore (restore, finishSlots);

    // Every equation and spline lane is drawn for the state's Morph: the Morph change that the
    // parameter restore announced must not draw them again.
    if (controller != nullptr)
        controller->noteLanesDrawnForMorph (request.morph);

    if (onMixerModeChanged)
        onMixerModeChanged (static_cast<dsp_core::LaneMixer::MixerMode> (mixer.mixerMode.load()));
    if (onPresetLoaded)
        onPresetLoaded();
    hostActivity();
}

juce::StringArray PluginAudioProcessor::treeParameterIds() const
{
    // From the parameters, not the live tree, which the tree's own timer writes on the message
    // thread meanwhile.
    juce::StringArray result;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && dynamic_cast<const AutomationSlot*> (parameter) == nullptr && parameters.getParameter (ranged->paramID) != nullptr)
            result.add (ranged->paramID);
    return result;
}

void PluginAudioProcessor::applyOverflowModeToLaneMixer()
{
    const auto behaviour = behaviourOf (settings.overflowMode);
    auto& mixer = transferFunction->laneMixer;
    mixer.setExtrapolationMode (behaviour.extrapolation);
    mixer.setSoftClipEnabled (behaviour.softClip);
}
