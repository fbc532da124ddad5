// The processor's state as the host stores it, and the automation slots that travel in it.

#include "plugin/PluginAudioProcessor.h"

#include "dsp_core/LaneMixerStateCodec.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginStateKeys.h"
#include "plugin/PluginStateSerializer.h"

namespace
{
namespace keys = plugin_core::state_keys;
namespace codec = dsp_core::lane_mixer_codec;
namespace serializer = plugin_core::PluginStateSerializer;

bool isMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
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
    if (automationSlots.reconcileAll (transferFunction->laneMixer, transferFunction->getRenderer()))
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

void PluginAudioProcessor::writeAutomationMappings (juce::ValueTree& parent, AutomationSlot::Kind kind) const
{
    automationSlots.writeMappings (parent, kind);
}

bool PluginAudioProcessor::restoreAutomationMappings (const juce::ValueTree& tree)
{
    if (! automationSlots.restoreMappings (tree, transferFunction->laneMixer, transferFunction->getRenderer()))
        return false;

    postHostDisplayUpdate();
    return true;
}

void PluginAudioProcessor::unbindAutomationSlotGroup (AutomationSlot::Kind kind)
{
    automationSlots.unbindGroup (kind);
}

void PluginAudioProcessor::bindFreeLanesToSlotGroup (AutomationSlot::Kind kind)
{
    automationSlots.bindFreeLanes (kind, transferFunction->laneMixer, transferFunction->getRenderer());
}

void PluginAudioProcessor::postHostDisplayUpdate()
{
    postToMessageThread ([] (PluginAudioProcessor& processor)
    {
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    });
}

void PluginAudioProcessor::postToMessageThread (std::function<void (PluginAudioProcessor&)> work)
{
    // The processor may be gone before the message thread gets to the call.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<PluginAudioProcessor> (this), work = std::move (work)]
    {
        if (auto* processor = weakThis.get())
            work (*processor);
    });
}

//==============================================================================
// Saving

plugin_core::MessageThreadTrees PluginAudioProcessor::buildMessageThreadTrees()
{
    auto lanes = transferFunction->laneMixer.toValueTree();
    lanes.setProperty (keys::editingMode, editingMode, nullptr);
    if (controller != nullptr)
        lanes.setProperty (keys::currentPresetPath, controller->getPresetSourcePath(), nullptr);

    juce::ValueTree mappings (keys::automationMappings);
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        writeAutomationMappings (mappings, kind);

    return { lanes, mappings };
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

    // The lanes and bindings are copied on the message thread, which edits them without a lock.
    const auto own = stateReader != nullptr ? stateReader->read() : buildMessageThreadTrees();
    trees.laneMixer = own.laneMixer;
    trees.mappings = own.mappings;

    serializer::appendTrees (destData, trees);
}

//==============================================================================
// Restoring

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto trees = serializer::readBlock (data, static_cast<size_t> (sizeInBytes));

    // Not a state of ours (empty, foreign or damaged at the start): keep everything as it is.
    if (! trees.parameters.isValid())
        return;

    {
        // Both gains come from the state; the link must not move one after the other.
        const plugin_core::GainLink::ScopedSuspend quiet (gainLink);
        resetParametersToDefaults();
        parameters.replaceState (serializer::sanitiseParameterTree (trees.parameters, treeParameterIds()));
        plugin_undo::UndoCoordinator::restoreParameters (*this, parameters);
    }

    // A link that stays on (the block holds no settings) starts from the restored gains too.
    if (settings.gainLink)
        gainLink.rebase();

    if (trees.settings.isValid())
    {
        const auto restored = serializer::readSettingsTree (trees.settings);
        settings.oversampling = restored.oversampling;
        settings.dcBlocking = restored.dcBlocking;
        settings.overflowMode = restored.overflowMode;
        settings.gainLink = restored.gainLink;
        settings.hysteresis = restored.hysteresis;
        settings.autoNormalize = restored.autoNormalize;

        if (restored.gainLink)
            gainLink.rebase(); // from the gains restored above, as switching the link on does
        autoLevel.enabled = restored.autoNormalize;
        updateLatency();

        // The mixer's table settings are plain fields the message thread reads while rendering.
        if (isMessageThread())
            applyOverflowModeToLaneMixer();
        else
            postToMessageThread ([] (PluginAudioProcessor& processor) { processor.applyOverflowModeToLaneMixer(); });

        changeBroadcaster.sendChangeMessage();
    }

    if (! trees.laneMixer.isValid())
        return;

    PendingStateRestore request { *this, trees.laneMixer, trees.laneMixer.hasType (keys::laneMixer), trees.mappings,
                                  codec::readInt (trees.laneMixer, keys::editingMode, 1) };

    if (isMessageThread())
    {
        restoreStateOnMessageThread (request);
        return;
    }

    postToMessageThread ([laneMixerTree = request.laneMixerTree, isLaneMixerTree = request.isLaneMixerTree,
                          mappingsTree = request.automationMappingsTree, mode = request.editingMode] (PluginAudioProcessor& processor)
    {
        processor.restoreStateOnMessageThread ({ processor, laneMixerTree, isLaneMixerTree, mappingsTree, mode });
    });
}

void PluginAudioProcessor::restoreStateOnMessageThread (const PendingStateRestore& request)
{
    auto& mixer = transferFunction->laneMixer;
    editingMode = request.editingMode;

    if (request.isLaneMixerTree)
        mixer.fromValueTree (request.laneMixerTree);
    else
        restoreLegacyTransferFunction (request.laneMixerTree);

    const auto morphChild = parameters.state.getChildWithProperty (keys::id, plugin_core::ParameterIds::morph);
    const double morph = juce::jlimit (0.0, 1.0, codec::readDouble (morphChild, keys::value, 0.0));
    mixer.rerenderMorphDependentLanes (morph);
    transferFunction->renderSynchronously();

    if (controller != nullptr && request.laneMixerTree.hasProperty (keys::currentPresetPath))
        controller->setPresetSourcePath (request.laneMixerTree[keys::currentPresetPath].toString());

    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        unbindAutomationSlotGroup (kind);
    const bool mapped = restoreAutomationMappings (request.automationMappingsTree);
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        bindFreeLanesToSlotGroup (kind);

    // Without mappings the slots were still bound anew, in lane order, and may carry other names
    // than before: the host must hear of that too.
    if (! mapped)
        postHostDisplayUpdate();

    applyMorphToLaneMixer();

    if (stateReader != nullptr)
        stateReader->refresh();

    if (onMixerModeChanged)
        onMixerModeChanged (static_cast<dsp_core::LaneMixer::MixerMode> (mixer.mixerMode.load()));
    if (onPresetLoaded)
        onPresetLoaded();
}

juce::StringArray PluginAudioProcessor::treeParameterIds() const
{
    juce::StringArray result;
    for (const auto& child : parameters.state)
        if (parameters.getParameter (child.getProperty (keys::id).toString()) != nullptr)
            result.add (child.getProperty (keys::id).toString());
    return result;
}

void PluginAudioProcessor::restoreLegacyTransferFunction (const juce::ValueTree& tree)
{
    transferFunction->laneMixer.importLayeredTransferFunction (tree, editingMode == 1,
                                                               codec::readBool (tree, keys::oddSymmetryEnabled, false));
}

void PluginAudioProcessor::applyOverflowModeToLaneMixer()
{
    const auto behaviour = behaviourOf (settings.overflowMode);
    auto& mixer = transferFunction->laneMixer;
    mixer.setExtrapolationMode (behaviour.extrapolation);
    mixer.setSoftClipEnabled (behaviour.softClip);
}
