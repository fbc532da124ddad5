#include "plugin/PluginAudioProcessor.h"

#include "plugin/PlainValueParameters.h"
#include "plugin/MessageThreadHold.h"

#include "plugin/editor/PluginProcessorEditor.h"
#include "gui/ArtistSettings.h"
#include "service/FactoryOverrideStore.h"

#include "plugin/BlockParameterMath.h"
#include "ui_core/ParameterIds.h"
#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
namespace ids = plugin_core::ParameterIds;
using plugin_core::read;

constexpr int sidechainChoice = 2; // "Sidechain" of the envelope input choice
constexpr double morphPushThreshold = 0.0001;
constexpr double defaultBpm = 120.0;

// A sampled value of a choice or a skewed float, which the parameter computes itself. Kept out of
// line: the common unskewed case then needs no stack frame.
[[gnu::noinline]] void takeThroughParameter (plugin_core::PlainValueFloat* floatTarget,
                                             plugin_core::PlainValueChoice* choiceTarget, float normalisedValue) noexcept
{
    if (floatTarget != nullptr)
        floatTarget->takeSampledValue (normalisedValue);
    else
        choiceTarget->takeSampledValue (normalisedValue);
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// Whether a sample is NaN or infinite (its exponent bits all set), in a pass without a branch that
// the compiler vectorises: nearly every piece has none, and each is looked at twice.
bool hasNonFinite (const double* data, int n) noexcept
{
    // An exponent of all ones carries into the sign bit; no other does.
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint64_t bits;
        std::memcpy (&bits, data + i, sizeof (bits));
        carries |= (bits & 0x7ff0000000000000u) + 0x0010000000000000u;
    }
    return (carries >> 63) != 0;
}

// A NaN or infinite sample would stay in every recursive filter of the chain for good.
bool replaceNonFinite (juce::AudioBuffer<double>& buffer) noexcept
{
    bool replaced = false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        if (! hasNonFinite (data, buffer.getNumSamples()))
            continue;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (! std::isfinite (data[i]))
            {
                data[i] = 0.0;
                replaced = true;
            }
        }
    }
    return replaced;
}
} // namespace

//==============================================================================
PluginAudioProcessor::PluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      undoCoordinator (std::make_unique<plugin_undo::UndoCoordinator>()),
      contentStore (std::make_unique<transfer_function_editor::ContentStore>()),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      transferFunction (std::make_unique<dsp_core::SeamlessTransferFunction>()),
      handles (plugin_core::ParameterHandles::fromTree (parameters)),
      outputGainParameter (*parameters.getParameter (ids::outputGain)),
      inputGainParameter (*parameters.getParameter (ids::inputGain)),
      gainLink (inputGainParameter.getNormalisableRange(), outputGainParameter.getNormalisableRange())
{
    // The settings folder may lie on a share that does not answer: its files are read on threads
    // of their own from the start, and the editor shows what is known of them.
    editor_theme::readThemeSettingsEarly();
    ArtistSettings::readEarly();
    Service::FactoryOverrideStore::readEarly();

    createAutomationSlots();
    setupTransferFunctionManagers();
    buildPipeline();

    controller = std::make_unique<transfer_function_editor::Controllers::CurveEditorController> (
        transferFunction->laneMixer, &undoCoordinator->getUndoManager(), nullptr, nullptr, contentStore.get());
    setupUndoCoordinatorAfterController();

    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        bindAutomationSlotGroup (kind);
    subscribeAutomationToControllerEvents();
    wireControllerHooks();

    transferFunction->startSeamlessUpdates();
    automationSlots.setRendererOfBoundSlots (transferFunction->getRenderer());
    setMorphPositionTarget ([editor = controller.get()] (double morph) { editor->setMorphPosition (morph); });

    collectSampledValueTargets();
    morphValue = handles.morph.base;
    parameters.addParameterListener (ids::morph, this);
    addListener (&parameterActivity);
    userChanges = std::make_unique<plugin_core::UserChanges> (undoCoordinator->getUndoManager(), hostTransportPlaying);
    addListener (userChanges.get());
    presetPicks.userChanges = [this] { return userChanges->count(); };
    presetPicks.userEditing = [this] { return controller != nullptr && controller->isTransactionOpen(); };

    lanePublisher = std::make_unique<plugin_core::LaneStatePublisher> (transferFunction->laneMixer,
                                                                        [this] { return buildMessageThreadTrees(); });
    lanePublisher->publish();
    listenToLaneChanges();
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // Our message-thread work (posted calls, the engine's and the editor's asynchronous updates
    // and timers) runs inside message dispatch. A host may destroy the processor on a thread of
    // its own while that runs, so the message thread is held until every member is gone. On the
    // message thread itself nothing is waited for.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && ! messageManager->isThisTheMessageThread() && ! messageManager->hasStopMessageBeenSent())
        messageThreadHeldForDestruction = std::make_unique<MessageThreadHold>();

    // Posted restores, preset loads and host updates check these first.
    latencyReportPoll.stopDeliveries();
    alive->store (false);
    masterReference.clear();
    transferFunction->laneMixer.setChangeListener ({});
    curvePresetLoader.reset();
    pluginPresetLoader.reset();
    lanePublisher.reset();

    automationSlots.unsubscribe();
    parameters.removeParameterListener (ids::morph, this);
    removeListener (&parameterActivity);
    removeListener (userChanges.get());
    presetPicks.userChanges = nullptr;
    presetPicks.userEditing = nullptr;
    undoCoordinator->controllers.erase ("main");

    // The slots belong to the base class and outlive the lanes and the renderer they point at.
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        automationSlots.unbindGroup (kind);
    setMorphPositionTarget ({});
}

void PluginAudioProcessor::setupUndoCoordinatorAfterController()
{
    auto& coordinator = *undoCoordinator;
    coordinator.controllers["main"] = controller.get();
    coordinator.parameterTree = &parameters;
    coordinator.stateReplacementLock = &restoreLock;
    coordinator.settings = &settings;
    coordinator.laneMixer = &transferFunction->laneMixer;
    coordinator.onSnapshotApplied = [this] (const juce::String& path) { onSnapshotApplied (path); };
    coordinator.onSettingsApplied = [this]
    {
        autoLevel.enabled = settings.autoNormalize;
        updateLatency();
        changeBroadcaster.sendChangeMessage();
    };

    setupPluginPresetManager();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    return plugin_core::ParameterLayoutBuilder().build();
}

void PluginAudioProcessor::buildPipeline()
{
    chain = dsp_core::audio_pipeline::buildProcessorChain ({ *transferFunction, autoLevel, inputFifo,
                                                             &modulatorValues[0], &modulatorValues[1] });
    autoLevel.enabled = settings.autoNormalize;
    pipeline.addStage (std::move (chain.root), {});
}

//==============================================================================
bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();
    if (! isMonoOrStereo (mainOut) || layouts.getMainInputChannelSet() != mainOut)
        return false;

    if (layouts.inputBuses.size() <= 1)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // An instance the host means to play reads its account now, editor or not.
    if (! accountStoreRequested.exchange (true))
        postToMessageThread ([] (PluginAudioProcessor& processor) { processor.accountStore(); });
    const int blockSize = std::max (1, maximumBlockSize);
    const int mainChannels = getMainBusNumInputChannels();

    // A host's stop and start (a reactivation, with or without its reset) starts the sound from
    // rest, as a fresh instance starts. Only a reactivation with the set-up as it was while a factor
    // change the host was told of still plays (Ardour deactivates and reactivates the processor
    // after every latency change it hears of, switching processing off first, which resets) goes on
    // where it was, the change with it, and the reset is taken back; only the control grid starts
    // again, as the host's wrapper expects after a reactivation. Offline every render starts from
    // rest, so that two are the same.
    const auto setUp = playSetUp (sampleRate, blockSize);
    const bool reactivation = releasedSincePrepare.exchange (false) && preparedSetUp == setUp && ! setUp.offline;
    preparedSetUp = setUp;
    if (reactivation && factorChangePlays())
    {
        restartAtNextBlock.store (false, std::memory_order_release);
        restartControlGrid();
        return;
    }
    blocksSinceStart.store (false, std::memory_order_relaxed);
    factorRequestedWhilePlaying.store (false, std::memory_order_release);

    transferFunction->tables.setSampleRate (sampleRate);
    inputFifo.prepare (getTotalNumInputChannels());
    // The stages start in the settings in force, not switching from their defaults: a
    // waveshaper that took itself for on would fade its table in over the first blocks.
    if (chain.hysteresis != nullptr)
        chain.hysteresis->setEnabled (settings.hysteresis);
    if (chain.dcBlock != nullptr)
        chain.dcBlock->setEnabled (settings.dcBlocking);
    {
        // The factor first, so the chain is prepared at the right rate now rather than again by
        // the first block (which would cut the hysteresis warm-up started below).
        const std::scoped_lock reporting (latencyReportLock);
        requestedOversampling.store (settings.oversampling, std::memory_order_release);
        if (chain.oversampling != nullptr)
            chain.oversampling->setFactorIndex (settings.oversampling);
        // Every ramp starts at the settings in force, with the modulators at rest, wherever the
        // last run or the stages' defaults left it: every start plays alike.
        applyStartingTargets();
        pipeline.prepareToPlay (sampleRate, blockSize, mainChannels);
        // A host prepares again after a stop: nothing of the material before may ring on, and the
        // curve restored or edited meanwhile plays from the first sample.
        // The table first: the hysteresis models settle at rest on the curve that will play.
        // Offline that is the table of the first block's own Morph, with the modulators at rest,
        // rendered now: a render starts alike whatever an earlier one left.
        if (isNonRealtime())
        {
            auto& mixer = transferFunction->laneMixer;
            for (int slot = 0; slot < 2; ++slot)
                mixer.setModulationValue (slot, 0.0);
            const double morph = modulated (handles.morph);
            if (morphValue != nullptr)
                routeMorphToLaneMixer (mixer, morph);
            transferFunction->prepareBlock (true, morph);
        }
        transferFunction->tables.settle();
        pipeline.reset();
        // The factor now plays from rest: its latency holds from the first block.
        reportLatencyOf (settings.oversampling);
        restartAtNextBlock.store (false, std::memory_order_release);
    }

    // Every buffer the audio thread touches is sized here, once, for the largest block.
    workBuffer.setSize (std::max (1, mainChannels), blockSize);
    dryBuffer.setSize (std::max (1, getTotalNumInputChannels()), blockSize);
    fadeInPending = true;
    startFadePosition = 0;
    startFadeLength = startFadeSamples (sampleRate);
    // Read by the message thread's latency poll, which may run meanwhile.
    preparedSampleRate.store (sampleRate);
    preparedBlockSize.store (blockSize);
    restartControlGrid();
    transferFunction->setOffline (isNonRealtime());
    sidechainBuffer.setSize (2, blockSize);
    sidechainBuffer.clear();

    sidechainChannels = 0;
    sidechainFirstChannel = 0;
    if (auto* sidechain = getBus (true, 1); sidechain != nullptr && sidechain->isEnabled())
    {
        sidechainChannels = sidechain->getNumberOfChannels();
        sidechainFirstChannel = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    }

    startHysteresisWarmUp();
}

PluginAudioProcessor::PlaySetUp PluginAudioProcessor::playSetUp (double sampleRate, int blockSize) const
{
    PlaySetUp setUp { sampleRate, blockSize, getMainBusNumInputChannels(), getTotalNumInputChannels(), 0, isNonRealtime() };
    if (auto* sidechain = getBus (true, 1); sidechain != nullptr && sidechain->isEnabled())
        setUp.sidechainChannels = sidechain->getNumberOfChannels();
    return setUp;
}

void PluginAudioProcessor::releaseResources()
{
    releasedSincePrepare.store (true);
}

bool PluginAudioProcessor::factorChangePlays() noexcept
{
    // While not processing: the oversampler holds still. A change under way counts, and so does
    // one requested while blocks came, not taken up by a block yet or ended a moment ago: the host
    // answers the latency it was told once its own thread comes round (Ardour within about half a
    // second), by when a short glide may be over. It answers once: a later stop starts from rest.
    if (chain.oversampling == nullptr || preparedBlockSize.load() <= 0)
        return false;
    const bool answersRequest = factorRequestedWhilePlaying.exchange (false, std::memory_order_acq_rel);
    const auto& oversampling = *chain.oversampling;
    if (oversampling.isChanging())
        return true;
    if (! answersRequest)
        return false;
    return oversampling.getActiveFactorIndex() != requestedOversampling.load (std::memory_order_acquire)
        || juce::Time::getMillisecondCounter() - factorRequestedAtMs.load() < (juce::uint32) hostAnswerMilliseconds;
}

void PluginAudioProcessor::applyStartingTargets() noexcept
{
    for (auto& value : modulatorValues)
        value.store (0.0, std::memory_order_relaxed);
    applyStageTargets();
}

void PluginAudioProcessor::reset()
{
    // Taken at the next block: a host that switches processing off and then deactivates and
    // reactivates the processor as it was while a factor change plays takes it back with the
    // prepare call. That block plays the factor requested at once: the poll tells the host its
    // latency first.
    blocksSinceStart.store (false, std::memory_order_relaxed);
    restartAtNextBlock.store (true, std::memory_order_release);
    if (requestedOversampling.load (std::memory_order_acquire) != reportedOversampling.load (std::memory_order_acquire))
        latencyReportPoll.requestAsyncUpdate();
}

void PluginAudioProcessor::restartFromRest() noexcept
{
    // While not processing, or on the audio thread: every filter, oversampler and modulator
    // starts from rest, the latest curve plays without a crossfade, and the first block after
    // fades in from the dry signal. A factor requested meanwhile starts at once (its latency
    // reported by the poll when the host has not read it yet); the models settle on the curve
    // that will play.
    if (chain.oversampling != nullptr)
    {
        chain.oversampling->setHostLatencyFactor (reportedOversampling.load (std::memory_order_acquire), ! isNonRealtime());
        chain.oversampling->setFactorIndex (requestedOversampling.load (std::memory_order_acquire));
    }
    transferFunction->tables.settle();
    applyStartingTargets();
    pipeline.reset();
    if (chain.oversampling != nullptr && chain.oversampling->getFactorAwaitingHost() >= 0)
        latencyReportPoll.requestAsyncUpdate();
    fadeInPending = true;
    startFadePosition = 0;
    restartControlGrid();
    transferFunction->setOffline (isNonRealtime());
    startHysteresisWarmUp();
}

void PluginAudioProcessor::startHysteresisWarmUp() noexcept
{
    if (chain.hysteresis != nullptr && settings.hysteresis)
    {
        chain.hysteresis->setEnabled (true);
        chain.hysteresis->startWarmUp();
    }
}

void PluginAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    const bool wasNonRealtime = AudioProcessor::isNonRealtime();
    AudioProcessor::setNonRealtime (isNonRealtime);
    // Ending an offline render hands the table back to the message thread now, not at the next
    // block, which a standing transport may never send.
    transferFunction->setOffline (isNonRealtime);
    // Offline a change's delay moves at points counted in samples, not when the host has read
    // the latency: the latency of the factor requested is reported as the render starts. A host
    // switches with its set-up, and the prepare call that follows reports it; the host's wrapper
    // also passes the mode on in every process call, on the audio thread, which takes no lock:
    // a switch seen first there is reported by the message thread's poll.
    if (isNonRealtime && ! wasNonRealtime)
        latencyReportPoll.requestAsyncUpdate();
}

void PluginAudioProcessor::updateLatency()
{
    const std::scoped_lock reporting (latencyReportLock);
    const int target = settings.oversampling;
    auto* oversampling = chain.oversampling;
    // With the output's delay at rest, the host hears of the new latency now, in the call that
    // asked for it (on its UI thread it has the restart before this returns), and the request
    // reaches the audio thread only after the report: the delay moves from a block that begins
    // once the host could read it. Going up, it glides from that block; going down, the new factor
    // warms up alongside and fades in at the old delay, which then glides out. While a change is
    // still under way its delay moves toward the latency the host was told last: the new one is
    // reported once the delay is ready to move on (`collectLatencyReport`).
    const bool playing = oversampling != nullptr && preparedBlockSize.load() > 0 && ! isNonRealtime();
    const bool underWay = playing && oversampling->getSettledFactor() < 0;
    noteFactorRequest (target);
    if (! underWay)
        reportLatencyOf (target);
    requestedOversampling.store (target, std::memory_order_release);
    if (underWay)
    {
        // The report waits for the change under way; watched meanwhile: a host that runs no audio
        // (stopped, or holding its blocks) hears of it from the poll instead.
        hostBlocksSeen.store (hostBlocks.load (std::memory_order_acquire));
        hostBlocksSeenAtMs.store (juce::Time::getMillisecondCounter());
        latencyReportPoll.requestAsyncUpdate();
    }
}

void PluginAudioProcessor::updateLatencyForRestore()
{
    // The host reads the restored factor's latency as the restore returns, and hears of it within
    // the call, also while a change asked for earlier (a restore a few milliseconds before) is
    // still on its way to a latency the host read then. That change goes on as it is, never
    // starting again from rest: the output's delay moves on to the restored factor's once it ends,
    // without waiting for a report of the factor it passes through, which the host no longer reads.
    const std::scoped_lock reporting (latencyReportLock);
    const int target = settings.oversampling;
    auto* oversampling = chain.oversampling;
    const int reported = reportedOversampling.load (std::memory_order_acquire);
    const int requested = requestedOversampling.load (std::memory_order_acquire);
    const bool playing = oversampling != nullptr && preparedBlockSize.load() > 0 && ! isNonRealtime();
    const bool changeOnItsWay = playing && (requested != reported || oversampling->getSettledFactor() != reported);
    if (! changeOnItsWay || (target == reported && requested == reported))
    {
        updateLatency();
        return;
    }

    noteFactorRequest (target);
    reportLatencyOf (target);
    requestedOversampling.store (target, std::memory_order_release);
}

void PluginAudioProcessor::noteFactorRequest (int factorIndex)
{
    // Before the report: a host may reactivate the processor within the restart that tells it.
    if (factorIndex != requestedOversampling.load (std::memory_order_acquire))
    {
        factorRequestedAtMs.store (juce::Time::getMillisecondCounter());
        factorRequestedWhilePlaying.store (blocksSinceStart.load (std::memory_order_relaxed), std::memory_order_release);
    }
}

void PluginAudioProcessor::reportLatencyOf (int factorIndex)
{
    // Every report is made here, under the guard, so none made on one thread follows a newer one
    // made on another. Never on the audio thread.
    const std::scoped_lock reporting (latencyReportLock);
    const int latency = chain.oversampling != nullptr ? chain.oversampling->getLatencySamplesFor (factorIndex)
                                                      : pipeline.getLatencySamples();
    if (latency != getLatencySamples())
    {
        storeReportedLatency (latency); // before the report, whose restart the host may answer by reading it
        setLatencySamples (latency);
    }
    reportedOversampling.store (factorIndex, std::memory_order_release);
}

void PluginAudioProcessor::reportAwaitedLatency()
{
    // The factor awaited stays awaited until the host reads its latency, so the report is never
    // early; the delay moves from the first block that begins after it.
    if (chain.oversampling == nullptr)
        return;
    const std::scoped_lock reporting (latencyReportLock);
    const int reported = reportedOversampling.load (std::memory_order_acquire);
    const int requested = requestedOversampling.load (std::memory_order_acquire);
    // Offline nothing waits for the host: the latency of the factor requested holds. Nor after
    // a host's reset: its block plays the factor requested at once.
    if (isNonRealtime() || restartAtNextBlock.load (std::memory_order_acquire))
    {
        if (requested != reported)
            reportLatencyOf (requested);
        return;
    }
    // Once the host reads the latest request's latency (a restore told it at once), the delay
    // waits for no factor on the way there: the audio thread drops the wait at its next block.
    if (const int awaited = chain.oversampling->getFactorAwaitingHost(); awaited >= 0 && (awaited == requested || requested != reported))
    {
        if (awaited != reported)
            reportLatencyOf (awaited);
        return;
    }

    // A request whose report waits for the change under way. A host that runs no audio (stopped,
    // or holding its blocks while it restores) never lets that change reach the point where it is
    // reported: the host reads the request's latency now, and the change goes on from where it was
    // when blocks come again, the delay moving straight on to the request's.
    if (requested == reported)
        return;
    if (audioLooksStopped())
    {
        reportLatencyOf (requested);
        return;
    }
    latencyReportPoll.requestAsyncUpdate(); // still watching
}

bool PluginAudioProcessor::audioLooksStopped()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (const auto blocks = hostBlocks.load (std::memory_order_acquire); blocks != hostBlocksSeen.load())
    {
        hostBlocksSeen.store (blocks);
        hostBlocksSeenAtMs.store (now);
        return false;
    }
    // Three of the longest blocks the host announced, and room for a late callback.
    const double sampleRate = preparedSampleRate.load();
    const double blockMs = sampleRate > 0.0 ? 1000.0 * preparedBlockSize.load() / sampleRate : 0.0;
    return (double) (now - hostBlocksSeenAtMs.load()) >= 40.0 + 3.0 * blockMs;
}

void PluginAudioProcessor::setOversamplingIndex (int index)
{
    settings.oversampling = juce::jlimit (0, PluginSettings::maxOversamplingIndex, index);
    updateLatency();
    changeBroadcaster.sendChangeMessage();
}

//==============================================================================
void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

template <typename Sample>
void PluginAudioProcessor::processHostBlock (juce::AudioBuffer<Sample>& buffer)
{
    const int blockSize = preparedBlockSize.load (std::memory_order_relaxed);
    if (blockSize <= 0)
        return; // never prepared: pass through

    juce::ScopedNoDenormals noDenormals;
    readPlayHead();
    takeRequestedRestart();
    if (! blocksSinceStart.load (std::memory_order_relaxed))
        blocksSinceStart.store (true, std::memory_order_relaxed);
    if (chain.oversampling != nullptr)
    {
        chain.oversampling->setHostLatencyFactor (reportedOversampling.load (std::memory_order_acquire), ! isNonRealtime());
        chain.oversampling->setFactorIndex (requestedOversampling.load (std::memory_order_acquire));
    }

    constexpr bool singlePrecision = std::is_same_v<Sample, float>;
    int channels = std::min (getMainBusNumInputChannels(), buffer.getNumChannels());
    if constexpr (singlePrecision)
        channels = std::min (channels, workBuffer.getNumChannels());
    const int outputChannels = std::min (channels, getMainBusNumOutputChannels());
    const int total = buffer.getNumSamples();
    const bool soundIn = hasSound (buffer, channels);

    // The block goes through in pieces cut at the control grid's points (and at the prepared
    // size, for a block longer than prepared, outside the host contract), so no buffer is
    // overrun or resized here and every stage takes its targets at the same samples whatever
    // the host's block size.
    for (int start = 0; start < total;)
    {
        if (gridPosition == 0)
            updatePipelineParameters();

        const int n = nextPieceLength (std::min (blockSize, total - start));
        copySidechainToModulators (buffer, start, n);
        setLfoPositions (start);

        if (channels > 0)
        {
            if constexpr (singlePrecision)
            {
                for (int c = 0; c < channels; ++c)
                {
                    const float* in = buffer.getReadPointer (c, start);
                    double* work = workBuffer.getWritePointer (c);
                    for (int i = 0; i < n; ++i)
                        work[i] = static_cast<double> (in[i]);
                }

                juce::AudioBuffer<double> piece (workBuffer.getArrayOfWritePointers(), channels, n);
                processDoubleBlock (piece);

                for (int c = 0; c < outputChannels; ++c)
                {
                    const double* work = workBuffer.getReadPointer (c);
                    float* out = buffer.getWritePointer (c, start);
                    for (int i = 0; i < n; ++i)
                        out[i] = static_cast<float> (work[i]);
                }
            }
            else
            {
                juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), channels, start, n);
                processDoubleBlock (piece);
            }
        }

        gridPosition = (gridPosition + n) % controlGridSamples;
        samplesSinceGridStart += n;
        start += n;
    }

    // What the open editor follows moves only with sound at the input or a modulator that
    // moved: silence with the modulators at rest lets its tick sleep.
    const std::array<double, 2> modulators { getModulatorValue (0), getModulatorValue (1) };
    if (soundIn || modulators != modulatorsAtLastBlock)
        hostActivity();
    modulatorsAtLastBlock = modulators;

    // The new factor plays at the old delay: the message thread's poll reports its latency.
    if (chain.oversampling != nullptr && chain.oversampling->getFactorAwaitingHost() >= 0)
        latencyReportPoll.requestAsyncUpdate();
    hostBlocks.fetch_add (1, std::memory_order_release);
}

template <typename Sample>
bool PluginAudioProcessor::hasSound (const juce::AudioBuffer<Sample>& buffer, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const Sample* samples = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (samples[i] != Sample (0))
                return true;
    }
    return false;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PluginAudioProcessor::hostPosition() const
{
    auto* playHead = getPlayHead();
    return playHead != nullptr ? playHead->getPosition() : juce::nullopt;
}

void PluginAudioProcessor::readPlayHead()
{
    const auto position = hostPosition();
    if (! position.hasValue())
        return;

    bpm = position->getBpm().orFallback (defaultBpm);
    if (! std::isfinite (bpm))
        bpm = defaultBpm;
    ppqPosition = position->getPpqPosition().orFallback (0.0);
    isPlaying = position->getIsPlaying();
    hostTransportPlaying.store (isPlaying, std::memory_order_relaxed);
}

template <typename Sample>
void PluginAudioProcessor::copySidechainToModulators (const juce::AudioBuffer<Sample>& hostBuffer, int startSample, int numSamples)
{
    // The choices are those the last grid point's update read, which the followers' `active`
    // flags came from too.
    auto* slot1 = chain.modulator1;
    auto* slot2 = chain.modulator2;
    if (slot1 == nullptr || slot2 == nullptr)
        return;

    if (envInputChoice[0] != sidechainChoice && envInputChoice[1] != sidechainChoice)
    {
        slot1->getEnvelope().sidechain = nullptr;
        slot2->getEnvelope().sidechain = nullptr;
        return;
    }

    const int n = std::min (numSamples, sidechainBuffer.getNumSamples());
    sidechainBuffer.clear (0, n);

    const int available = std::max (0, hostBuffer.getNumChannels() - sidechainFirstChannel);
    const int channels = std::min ({ sidechainChannels, sidechainBuffer.getNumChannels(), available });
    for (int c = 0; c < channels; ++c)
    {
        const Sample* in = hostBuffer.getReadPointer (sidechainFirstChannel + c, startSample);
        double* out = sidechainBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<double> (in[i]);
    }

    // The follower reads exactly this block's samples, not the rest of the prepared buffer.
    sidechainView.setDataToReferTo (sidechainBuffer.getArrayOfWritePointers(), sidechainBuffer.getNumChannels(), n);
    slot1->getEnvelope().sidechain = envInputChoice[0] == sidechainChoice ? &sidechainView : nullptr;
    slot2->getEnvelope().sidechain = envInputChoice[1] == sidechainChoice ? &sidechainView : nullptr;
}

void PluginAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    replaceNonFinite (buffer);

    if (fadeInPending)
        for (int c = 0; c < std::min (channels, dryBuffer.getNumChannels()); ++c)
            dryBuffer.copyFrom (c, 0, buffer, c, 0, std::min (n, dryBuffer.getNumSamples()));

    // Offline, a grid step whose Morph, lane weights or modulation moved plays its own new table.
    if (gridPosition == 0)
        transferFunction->prepareBlock (isNonRealtime(), blockMorph);
    pipeline.process (buffer);

    // Should the chain ever blow up, the block is silenced where it did and the chain starts
    // again from rest instead of staying broken.
    if (replaceNonFinite (buffer))
        pipeline.reset();

    if (fadeInPending)
        applyStartFade (buffer);
}

void PluginAudioProcessor::applyStartFade (juce::AudioBuffer<double>& buffer)
{
    const int n = std::min ({ buffer.getNumSamples(), dryBuffer.getNumSamples(), startFadeLength - startFadePosition });
    const double length = static_cast<double> (startFadeLength);
    for (int c = 0; c < std::min (buffer.getNumChannels(), dryBuffer.getNumChannels()); ++c)
    {
        const double* dry = dryBuffer.getReadPointer (c);
        double* out = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const double w = static_cast<double> (startFadePosition + i) / length;
            out[i] = (1.0 - w) * dry[i] + w * out[i];
        }
    }

    startFadePosition += n;
    if (startFadePosition >= startFadeLength)
        fadeInPending = false;
}

int PluginAudioProcessor::startFadeSamples (double sampleRate) noexcept
{
    constexpr double fadeSeconds = 0.01;
    return std::max (1, static_cast<int> (sampleRate * fadeSeconds));
}

void PluginAudioProcessor::restartControlGrid() noexcept
{
    gridPosition = 0;
    samplesSinceGridStart = 0;
    renderRequestWindow = -1;
}

void PluginAudioProcessor::takeRequestedRestart() noexcept
{
    if (preparedBlockSize.load (std::memory_order_relaxed) > 0 && restartAtNextBlock.exchange (false, std::memory_order_acq_rel))
        restartFromRest();
}

int PluginAudioProcessor::samplesToFirstGridPoint() noexcept
{
    takeRequestedRestart();
    return gridPosition == 0 ? 0 : controlGridSamples - gridPosition;
}

int PluginAudioProcessor::nextPieceLength (int available) const noexcept
{
    // A piece that starts on a grid point follows its update. With the modulators at rest they
    // write zero, and the parameters hold still for the rest of the host's call: the updates
    // skipped at the grid points up to its end would change nothing. A call that starts between
    // grid points may bring new values, which wait for the next grid point.
    if (gridPosition == 0 && modulatorsRested)
        return available;
    return std::min (available, controlGridSamples - gridPosition);
}

void PluginAudioProcessor::setLfoPositions (int offset) noexcept
{
    // A tempo-locked LFO reads the position of its piece's first sample: the host's position of
    // the block moved on by the samples before the piece.
    const double sampleRate = preparedSampleRate.load (std::memory_order_relaxed);
    const double beatsPerSample = sampleRate > 0.0 ? bpm / (60.0 * sampleRate) : 0.0;
    const double position = ppqPosition + static_cast<double> (offset) * beatsPerSample;
    for (auto* stage : { chain.modulator1, chain.modulator2 })
        if (stage != nullptr)
            stage->getLfo().ppqPosition = position;
}

//==============================================================================
double PluginAudioProcessor::modulated (const plugin_core::ModulatedParameter& p) const noexcept
{
    return plugin_core::modulatedValue (read (p.base), read (p.depth1), getModulatorValue (0),
                                        read (p.depth2), getModulatorValue (1), p.minimum, p.maximum);
}

double PluginAudioProcessor::modulatedOutputGain() const noexcept
{
    // With the link on, the output plays offset by the input gain's move since the link was
    // switched on: a function of the two values at this grid point and the stored reference.
    const auto& p = handles.outputGain;
    return plugin_core::modulatedValue (static_cast<double> (playedOutputGain()), read (p.depth1), getModulatorValue (0), read (p.depth2),
                                        getModulatorValue (1), p.minimum, p.maximum);
}

float PluginAudioProcessor::playedOutputGain() const noexcept
{
    // While the message thread switches the link and moves Output Gain with it, the level that
    // played before holds: the two never play one without the other.
    if (const auto edits = gainLinkEdits.load (std::memory_order_acquire); (edits & 1u) == 0)
    {
        const float output = read (handles.outputGain.base);
        const auto reference = settings.gainLinkReferenceInForce();
        const float played = reference.has_value() ? gainLink.playedOutputGain (output, read (handles.inputGain.base), *reference) : output;
        std::atomic_thread_fence (std::memory_order_acquire);
        if (gainLinkEdits.load (std::memory_order_relaxed) == edits)
            return played;
    }
    (void) gainLinkEdits.load (std::memory_order_acquire); // the hold was stored before the count moved
    return gainLinkEditHold.load (std::memory_order_relaxed);
}

float PluginAudioProcessor::outputGainPlaying (float playedGain) const noexcept
{
    const auto reference = settings.gainLinkReferenceInForce();
    return reference.has_value() ? gainLink.outputGainFor (playedGain, read (handles.inputGain.base), *reference) : playedGain;
}

double PluginAudioProcessor::getModulatedParameterValue (const juce::String& id, const juce::String& depth1Id,
                                                         const juce::String& depth2Id, double minimum, double maximum) const
{
    const auto rawValue = [this] (const juce::String& parameterId)
    {
        const auto* value = parameters.getRawParameterValue (parameterId);
        return value != nullptr ? static_cast<double> (read (value)) : 0.0;
    };
    return plugin_core::modulatedValue (rawValue (id), rawValue (depth1Id), getModulatorValue (0),
                                        rawValue (depth2Id), getModulatorValue (1), minimum, maximum);
}

void PluginAudioProcessor::applyStageTargets() noexcept
{
    using namespace plugin_core;

    const double gin = modulated (handles.inputGain);
    const double gout = modulatedOutputGain();
    const double mix = modulated (handles.dryWetMix);
    const double width = modulated (handles.hysteresisWidth);
    const double surgeMs = modulated (handles.surgeDuration);

    chain.inputGain->setGainLinear (inputGainOfDecibels (gin));
    chain.outputGain->setGainLinear (outputGainOfDecibels (gout));
    chain.dryWet->setMix (std::clamp (mix / 100.0, 0.0, 1.0));

    const bool hysteresisOn = settings.hysteresis;
    chain.dcBlock->setEnabled (settings.dcBlocking);
    chain.hysteresis->setEnabled (hysteresisOn);
    chain.hysteresis->setReversibilityTarget (hysteresisReversibility (width));
    chain.hysteresis->setMakeupGainTarget (hysteresisMakeupGain (hysteresisOn, width));

    chain.surge->setDurationSeconds (surgeMs * 0.001);
    chain.surge->setEnabled (behaviourOf (settings.overflowMode).surge);

    autoLevel.enabled = settings.autoNormalize;
    autoLevel.targetLevel = targetLevelOfDecibels (static_cast<double> (read (handles.inputGain.base)) - 0.1);
}

void PluginAudioProcessor::updatePipelineParameters()
{
    using namespace plugin_core;

    const double morph = modulated (handles.morph);
    // The values this update used were zero and both slots are off now: they stay zero until
    // an update turns one on.
    const bool valuesWereZero = getModulatorValue (0) == 0.0 && getModulatorValue (1) == 0.0;

    applyStageTargets();

    for (size_t k = 0; k < envInputChoice.size(); ++k)
        envInputChoice[k] = choiceIndex (read (handles.slots[k].envInput));
    updateModulatorSlot (0);
    updateModulatorSlot (1);

    // A value the host or a modulator moves at every grid point wakes the renderer once per
    // table step, not at each point: each render would restart the table's crossfade.
    if (const auto window = samplesSinceGridStart / (controlGridSamples * tableGridSteps); window != renderRequestWindow)
    {
        renderRequestWindow = window;
        transferFunction->openRenderRequestWindow();
    }
    passModulationToTable (morph);
    // At rest only once the table holds the resting values too: a table step skipped while
    // resting would have nothing to pass on.
    modulatorsRested = valuesWereZero && chain.modulator1->isIdle() && chain.modulator2->isIdle()
                       && blockMorph == morph && modulationInTable == std::array<double, 2> {};
}

void PluginAudioProcessor::passModulationToTable (double morph)
{
    // The table follows the modulators at the pace of its renders: every tableGridSteps grid
    // steps (counted from prepare or reset, so offline each render falls on the same samples
    // whatever the host's blocks). A step of Morph or its depths is passed on at once.
    const std::array<double, 3> morphSettings { static_cast<double> (read (handles.morph.base)),
                                                static_cast<double> (read (handles.morph.depth1)),
                                                static_cast<double> (read (handles.morph.depth2)) };
    const bool tableStep = (samplesSinceGridStart / controlGridSamples) % tableGridSteps == 0;
    if (! tableStep && morphSettings == lastMorphSettings)
        return;
    lastMorphSettings = morphSettings;

    pushMorph (morph);

    auto& mixer = transferFunction->laneMixer;
    for (int slot = 0; slot < 2; ++slot)
    {
        modulationInTable[(size_t) slot] = std::clamp (getModulatorValue (slot), 0.0, 1.0);
        mixer.setModulationValue (slot, modulationInTable[(size_t) slot]);
    }
}

void PluginAudioProcessor::updateModulatorSlot (int slot)
{
    using namespace plugin_core;
    using Slot = dsp_core::audio_pipeline::ModulatorSlotStage;

    auto* stage = slot == 0 ? chain.modulator1 : chain.modulator2;
    const auto& p = handles.slots[(size_t) slot];

    const int type = choiceIndex (read (p.type));
    if (type != stage->getType())
        modulatorValues[(size_t) slot].store (0.0, std::memory_order_relaxed);
    stage->setType (type);

    // envInputChoice was read for this grid step by updatePipelineParameters.
    auto& envelope = stage->getEnvelope();
    envelope.active = type == Slot::envelopeType && envInputChoice[(size_t) slot] != 0;
    envelope.gain = envelopeGains (read (p.envGain));
    // Each coefficient changes only with its own time (a prepare recomputes them from these
    // fields): an update at every grid point recomputes only the one whose time moved.
    if (const double attackSeconds = read (p.envAttack) * 0.001; attackSeconds != envelope.attackSeconds)
        envelope.setAttackSeconds (attackSeconds);
    if (const double releaseSeconds = read (p.envRelease) * 0.001; releaseSeconds != envelope.releaseSeconds)
        envelope.setReleaseSeconds (releaseSeconds);

    const double hpf = read (p.envHpfHz);
    envelope.highPassEnabled = envelopeHighPassEnabled (hpf);
    if (const double cutoff = envelopeHighPassCutoff (hpf); envelope.highPassEnabled && cutoff != envelope.highPassHz)
    {
        envelope.highPassHz = cutoff;
        envelope.updateHighPass(); // rewrites the shared coefficients in place
    }

    auto& lfo = stage->getLfo();
    lfo.active = type == Slot::lfoType;
    lfo.shape = choiceIndex (read (p.lfoShape));
    lfo.syncMode = choiceIndex (read (p.lfoUnits));
    lfo.division = choiceIndex (read (p.lfoDiv));
    lfo.flavour = choiceIndex (read (p.lfoFlavor));
    lfo.rateHz = read (p.lfoRate);
    lfo.phaseOffset = read (p.lfoPhase) / 360.0;
    lfo.bpm = bpm;
    lfo.playing = isPlaying; // the position is set for each piece (setLfoPositions)
}

void PluginAudioProcessor::pushMorph (double morph)
{
    blockMorph = morph;
    if (morphValue == nullptr)
        return;

    routeMorphToLaneMixer (transferFunction->laneMixer, morph);

    if (morphPositionTarget && std::abs (morph - lastMorphPushed) > morphPushThreshold)
    {
        morphPositionTarget (morph);
        lastMorphPushed = morph;
    }
}

void PluginAudioProcessor::routeMorphToLaneMixer (dsp_core::LaneMixer& mixer, double morph)
{
    if (mixer.mixerMode == dsp_core::LaneMixer::Scan)
    {
        mixer.setBlendAmount (0.0);
        mixer.setScanPosition (morph);
    }
    else
    {
        mixer.setScanPosition (0.0);
        mixer.setBlendAmount (morph);
    }
}

//==============================================================================
void PluginAudioProcessor::collectSampledValueTargets()
{
    const auto& all = getParameters();
    sampledValueTargets.assign ((size_t) all.size(), {});
    for (auto* parameter : all)
    {
        // A value with a callback is set as a parameter: the callback reads it there. A route names
        // its parameter only when it has a target, so taking checks the name alone.
        auto& route = sampledValueTargets[(size_t) parameter->getParameterIndex()];
        if (auto* f = dynamic_cast<plugin_core::PlainValueFloat*> (parameter); f != nullptr && ! f->plain.onChange)
            route = { parameter, f, nullptr, f->unskewedRange() };
        else if (auto* c = dynamic_cast<plugin_core::PlainValueChoice*> (parameter); c != nullptr && ! c->plain.onChange)
            route = { parameter, nullptr, c };
    }
}

Service::HalvoAuthStore& PluginAudioProcessor::accountStore()
{
    if (authStore == nullptr)
        authStore = std::make_unique<Service::HalvoAuthStore> (Service::createPlatformSecretStore());
    return *authStore;
}

bool PluginAudioProcessor::takeSampledValue (juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept
{
    // The index alone could name another processor's parameter (the wrapper's own bypass has none).
    // One unsigned comparison bounds the index both ways.
    const auto index = (size_t) (unsigned) parameter.getParameterIndex();
    if (index >= sampledValueTargets.size())
        return false;
    const auto& route = sampledValueTargets[index];
    if (route.parameter != &parameter)
        return false;
    if (route.unskewed.has_value())
        route.floatTarget->plain.store (route.unskewed->setValue (normalisedValue));
    else
        takeThroughParameter (route.floatTarget, route.choiceTarget, normalisedValue);
    return true;
}

void PluginAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ids::morph)
    {
        // JUCE holds the parameter's listener lock here. The mixer's and the controller's stores
        // happen now; their updates (the render, the lanes' redraw) come from the shared poll
        // rather than a post, which would lock the message queue and allocate inside the lock.
        const dsp_core::RealtimeAsyncUpdater::ScopedFlagsOnly flagsOnly;
        const auto morph = static_cast<double> (newValue);
        auto& mixer = transferFunction->laneMixer;
        if (mixer.mixerMode == dsp_core::LaneMixer::Scan)
            mixer.setScanPosition (morph);
        else
            mixer.setBlendAmount (morph);

        if (controller != nullptr)
            controller->setMorphPosition (morph);
    }
}

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
