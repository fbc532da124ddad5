#pragma once

#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/SwappableCallback.h"
#include "dsp_core/audio_pipeline/AudioPipeline.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"
#include "plugin/AutomationSlotBank.h"
#include "plugin/BlockParameterMath.h"
#include "plugin/GainLink.h"
#include "plugin/LaneStatePublisher.h"
#include "plugin/ParameterHandles.h"
#include "plugin/PlainValueParameters.h"
#include "plugin/PluginPresetLoader.h"
#include "plugin/PluginSettings.h"
#include "plugin/PresetCreditReader.h"
#include "plugin/PresetPickReads.h"
#include "plugin/ReportedLatency.h"
#include "plugin/UserChanges.h"
#include "plugin/SampledParameterSink.h"
#include "plugin/TransferFunctionPresetLoader.h"
#include "plugin/UndoCoordinator.h"
#include "service/PresetLoadFailure.h"
#include "service/PresetManager.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/auth/SecretServiceStore.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/services/ContentStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The plug-in as the host drives it: buses, the 42 host parameters and the 400 automation slots,
// the double-precision chain that every block runs through, in either host precision, with its
// latency; the undo history with its undoable settings and whole-state steps; and the state the
// host stores with its project.
//
// Audio thread rules: parameters are read through handles looked up at construction, every
// buffer is sized in prepareToPlay, blocks longer than prepared are processed in prepared-size
// pieces, and nothing of our own locks or allocates.
class MessageThreadHold;
class PluginAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public plugin_core::SampledParameterSink,
                             public plugin_core::ReportedLatency
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Framework overrides
    const juce::String getName() const override { return "Pellucite Vivuzedude"; }
    // Starts from rest: the output from here on is a fresh instance's fed the same input. Only a
    // prepare after a release, with the set-up the processor was prepared with (rate, block size,
    // channels, real-time), while a factor change the host was told of still plays, re-arms it
    // only: the sound and the change go on where they were, and a reset asked for since (a host
    // that switches processing off before it deactivates) is taken back; only the control grid
    // starts again.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // Starts everything from rest with the next block (or when the host's wrapper asks where the
    // block's grid points lie), unless the host first releases and prepares again as it was while
    // a factor change plays.
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // One program, named: hosts and validators expect every program of the list to have a name.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Any thread. The state is four binary trees: "PARAMETERS", "PluginSettings", "LaneMixer"
    // and "AutomationMappings". Everything a host can observe (parameters, slot values and names,
    // latency) is restored when setStateInformation returns, on any thread; a new latency is
    // reported within the call, before the output's delay moves to it, also while an earlier
    // change is on its way (`updateLatencyForRestore`). The lanes, slot bindings and the editor's
    // notifications change on the message thread: at once when called there, otherwise posted.
    // A save never waits for the message thread: it takes the copy of the lanes the message
    // thread published last. A restore records no undo step. Two restores on two threads at once
    // are taken one after the other.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // "morph" moves the lane mixer. Any thread; only stores and flags, as JUCE calls it under the
    // parameter's listener lock.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The host's wrapper, inside a block: the layout's parameters take their sampled values into
    // the values the audio thread reads, without a set of the parameter. The automation slots
    // are set as parameters.
    bool takeSampledValue (juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept override;
    // The host's wrapper, before a block: where the block's first grid point lies.
    int samplesToFirstGridPoint() noexcept override;

    //==============================================================================
    // Message thread

    // Reports the latency of the settings' factor to the host now, on the calling thread (on the
    // host's UI thread the host hears of it before this returns), then asks the oversampler for
    // the factor. Safe while audio runs: the audio thread takes the request at the start of its
    // next host block, so the output's delay moves only once the host could read the latency. A
    // change asked for while another is under way may make the delay wait for a factor on its
    // way: the shared poll then reports that one's latency (`collectLatencyReport`) and the
    // request's after it. With no block for longer than a host leaves between two (audio
    // stopped, or held while the host restores), the poll reports the request's latency at once;
    // nothing starts again from rest: the change plays on from where it was when blocks come.
    void updateLatency();
    // A restored state's factor: its latency is reported within the call, even while an earlier
    // change is on its way, which goes on from where it was toward it. Any thread.
    void updateLatencyForRestore();
    // Runs now what the shared poll runs within its interval once the audio thread asked for it:
    // reports the latency the output's delay waits to move to. Message thread.
    void collectLatencyReport() { latencyReportPoll.handleUpdateNowIfNeeded(); }
    // Stores the index (clamped to 0..4), updates the latency and tells the listeners.
    void setOversamplingIndex (int index);

    // Where the per-block update pushes the morph position when it moved by more than 0.0001
    // since the last push (the curve editor's morph, which re-renders gesture-driven lanes).
    // Called on the audio thread; set it before audio runs.
    void setMorphPositionTarget (std::function<void (double)> target) { morphPositionTarget = std::move (target); }

    // The raw value of a parameter moved by the two slots' depths times the previous block's
    // modulator outputs, clamped to [minimum, maximum]. Looks the ids up: not for the audio thread.
    double getModulatedParameterValue (const juce::String& id, const juce::String& depth1Id, const juce::String& depth2Id,
                                       double minimum, double maximum) const;

    //==============================================================================
    // Settings without undo (message thread); each ends with a change message.
    void setDCBlockingEnabled (bool enabled);
    void setHysteresisEnabled (bool enabled);
    void setAutoNormalizeEnabled (bool enabled);
    void setOverflowMode (OverflowMode mode);
    // On: the reference is the current input gain (nothing else changes, nothing jumps). Off:
    // Output Gain plays as it is.
    void setGainLinkEnabled (bool enabled);
    // The link on from a given reference (normalised Input Gain), or off.
    void setGainLinkEnabled (bool enabled, float reference);
    void setMixerMode (dsp_core::LaneMixer::MixerMode mode);
    // Pushes the current "morph" into the mixer as scan position (Scan) or blend amount.
    void applyMorphToLaneMixer();

    // Settings as undo steps (message thread): each applies the value at once and records one
    // named step, unless the value is already set.
    void setOversamplingIndexWithUndo (int index);
    void setDCBlockingEnabledWithUndo (bool enabled);
    void setOverflowModeWithUndo (OverflowMode mode);
    void setAutoEnabledWithUndo (bool enabled);
    void setHysteresisEnabledWithUndo (bool enabled);
    // Switching the link off keeps the level heard: Output Gain takes the linked value, as a user
    // edit with a gesture, in the same step "Unlink Gain". Switching it on changes no parameter.
    void setGainLinkEnabledWithUndo (bool enabled);
    void setMixerModeWithUndo (dsp_core::LaneMixer::MixerMode mode);
    // Records a parameter change the caller already made (normalised old and new values).
    void pushApvtsParamUndo (const juce::String& parameterId, float oldValue, float newValue, const juce::String& actionName) const;
    // Every destination of modulator slot 0 or 1 to zero: its six depth parameters and every
    // lane's depth for the slot, as one step "Clear All Modulation Destinations" that one undo
    // takes back whole. Nothing is recorded when everything is already zero.
    void clearModulationDestinationsWithUndo (int slot);

    // The starting sound as one undo step "Initialize Preset" (message thread).
    void initializePreset();
    // Every host parameter but the automation slots to its default. The caller's thread.
    void resetParametersToDefaults();

    // The coordinator's hook after every undo or redo of a whole-state step.
    void onSnapshotApplied (const juce::String& presetPath);

    //==============================================================================
    // Presets (message thread). Every load is one undo step; a file that fails validation
    // changes nothing and records nothing, and a load that changes nothing records nothing.

    // Curve presets (".tfunc"): the current mix out; in, a single file as the whole transfer
    // function, several files as one lane each, or (the ".tfunc" manager's load, applied from a
    // posted call) the first lane's curve.
    void serializeTransferFunctionPreset (juce::MemoryBlock& out);
    bool restoreTransferFunctionWithUndo (const void* data, int size, const juce::File& file);
    bool loadTransferFunctionFile (const juce::File& file);
    bool loadTransferFunctionWithUndo (const void* data, int size, const juce::File& file, const juce::String& name);
    bool loadTransferFunctionsIntoLanes (const juce::Array<juce::File>& files);
    bool loadTransferFunctionsIntoLanes (const std::vector<std::pair<juce::File, juce::MemoryBlock>>& files);

    // The preset in force, the one record the strip shows and the saved state keeps: its file
    // (empty for none), or, for a preset that plays without a file (a previewed community
    // preset), the name and community slug it is shown with. Every load, save, undo, restore and
    // kept preview sets it here.
    void setPresetInForce (const juce::String& path, const juce::String& unsavedName = {}, const juce::String& unsavedSlug = {});
    // A download of the preview that plays keeps it: the downloaded file becomes the preset in
    // force, without a load (the sound is that file's already). A download of anything else
    // changes nothing: false.
    bool keepPreviewAs (const juce::File& file, const juce::String& remoteSlug);

    // Plug-in presets (".plvpreset"): lanes, parameters, settings; an empty name shows the file
    // name without extension.
    void savePluginPreset (juce::MemoryBlock& out);
    bool loadPluginPreset (const void* data, int size, const juce::File& file, const juce::String& name);
    // The same with the artist and description the strip credits it to (a browser row's, for a
    // community preview) and, without a file, its community slug; by default the preset's own
    // metadata.
    bool loadPluginPreset (const void* data, int size, const juce::File& file, const juce::String& name,
                           const Service::PresetManager::LoadMetadata& credit, const juce::String& remoteSlug = {});

    // A preset file the user picked (a plug-in or a curve preset), read off this thread and
    // loaded as loadPluginPreset or loadTransferFunctionFile would, once its read lands; the
    // newest pick wins (PresetPickReads). The current plug-in preset counts as loaded at once.
    // `name` is what the strip and the browser call it (its undo step's name); the file name when
    // empty.
    void pickPresetFile (const juce::File& file, plugin_core::PresetPickReads::Done done,
                         std::function<void()> notAnswering = {}, const juce::String& name = {});
    // A change of what plays made since (a restore, an undo, an initialize) drops the pick still
    // waiting for its read: its answer loads nothing. So does anything the user changed since
    // (UserChanges), and an edit under way when the answer lands.
    void dropPendingPresetPick();
    // The file of a pick still waiting for its read; an empty File when there is none.
    juce::File pendingPresetPick() const { return presetPicks.pendingFile(); }
    // How often the preset in force was set so far: anything that changed what plays in between
    // moves it.
    std::uint64_t presetInForceSettings() const noexcept { return presetInForceChanges; }
    // Whether the pick still waiting for its read was said not to answer.
    bool isPendingPresetPickSaidNotAnswering() const { return presetPicks.isPendingSaidNotAnswering(); }

    //==============================================================================
    // Automation slots (message thread)
    plugin_core::AutomationSlotBank& getAutomationSlots() noexcept { return automationSlots; }
    static juce::String makeBoundSlotName (int laneIndex, AutomationSlot::Kind kind) { return plugin_core::AutomationSlotBank::makeBoundSlotName (laneIndex, kind); }
    // Reconciles every group with the lanes and tells the host when names changed.
    void refreshAutomationSlotNames();

    // The gain link (see GainLink): the output gain that plays for the current parameter values
    // (dB, before modulation; Output Gain itself with the link off), and the Output Gain that
    // makes a level play. Any thread.
    float playedOutputGain() const noexcept;
    float outputGainPlaying (float playedGain) const noexcept;
    const plugin_core::GainLink& getGainLink() const noexcept { return gainLink; }
    // On a restore: the link's reference is the stored one, else (a state or preset saved before
    // the link kept one) the reference of the Input Gain the restored data holds, so Output Gain
    // plays as it was saved. The caller's thread, before the link is switched on.
    void restoreGainLinkReference (std::optional<float> stored, float restoredInputReference);
    // The reference of the Input Gain a clean parameter tree restores. Read before the tree is
    // handed to the parameters, which then keep their live values in it: never the live
    // parameter, which a host's lane may already have moved on.
    float gainLinkReferenceIn (const juce::ValueTree& parameterTree) const;
    // The reference of a link that starts again from the default gains (normalised default Input Gain).
    float defaultGainLinkReference() const noexcept;

    // The work of a state restore that belongs to the message thread. Everything it needs is
    // read on the restoring thread: the message thread reads nothing a later restore replaces.
    struct PendingStateRestore
    {
        PluginAudioProcessor& processor;
        juce::ValueTree laneMixerTree;
        bool isLaneMixerTree = false;
        juce::ValueTree automationMappingsTree;
        int editingMode = 1;
        double morph = 0.0; // the restored "morph", clamped to [0, 1]
        // The lanes as the restoring thread read them aside before anything changed; the
        // message thread takes them over.
        std::shared_ptr<dsp_core::LaneMixer> decodedLanes;
        // A host thread restored: the trees published meanwhile were written from these lanes.
        bool shownToHost = false;
    };
    // `restore` is the number the lane publisher gave the restore.
    void restoreStateOnMessageThread (const PendingStateRestore& request, std::uint64_t restore);
    // The preset in force into a "LaneMixer" tree as a save writes it, and back from one.
    void writePresetInForce (juce::ValueTree& laneMixerTree) const;
    void restorePresetInForce (const juce::ValueTree& laneMixerTree);
    // The reader of a restored preset file's credit, for a look at whether it is still reading.
    const plugin_core::PresetCreditReader& getPresetCreditReader() const noexcept { return presetCreditReader; }
    // Why the preset file in force, named by a restored state, could not be read (a pipe, a
    // device, a folder...); none when it could, or has not answered yet (message thread).
    std::optional<Service::PresetLoadFailure> refusalOfPresetInForce() const;

    // Held throughout by every replacement of the whole state: a host's restore on any thread, a
    // preset load, Initialize Preset, an undo or redo. They come one after the other, so none
    // reads or writes the parameter tree, the settings or the latency while another replaces them.
    // Re-entrant: a host may call back from within what a replacement tells it, and a load runs
    // undo steps of its own. Never on the audio thread.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockStateReplacement() { return std::unique_lock (restoreLock); }

    //==============================================================================
    // What the editor and the rest of the plug-in reach
private:
    // Holds the message thread while a processor destroyed on another thread goes; declared
    // first, so it is released after every other member is gone.
    std::unique_ptr<MessageThreadHold> messageThreadHeldForDestruction;

public:
    std::unique_ptr<plugin_undo::UndoCoordinator> undoCoordinator; // outlives everything else
    std::unique_ptr<transfer_function_editor::ContentStore> contentStore;
    juce::AudioProcessorValueTreeState parameters;
    PluginSettings settings;
    juce::ChangeBroadcaster changeBroadcaster; // a change message whenever a setting changes
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction;

    std::unique_ptr<Service::PresetManager> transferFunctionPresets; // ".tfunc"
    // The community account, for the editor; made on the first call (message thread): the editor
    // asks for it, and the first preparation posts the call. An instance a host makes only to
    // scan it is neither prepared nor shown, so it never asks the keyring and leaves no reader
    // running when it closes (one would keep the module mapped for the rest of the host's life).
    Service::HalvoAuthStore& accountStore();
    std::unique_ptr<Service::HalvoAuthStore> authStore;             // made by accountStore() alone
    std::unique_ptr<Service::PresetManager> pluginPresets;           // ".plvpreset"
    // Declared after the managers and the account store: destroyed before them.
    std::unique_ptr<transfer_function_editor::Controllers::CurveEditorController> controller;

    std::function<void()> onPresetLoaded;
    // A restored preset file answered the look at it (message thread): the strip may show its
    // credit or why it was refused, and ask the file system about the file again.
    std::function<void()> onPresetFileAnswered;
    std::function<void (dsp_core::LaneMixer::MixerMode)> onMixerModeChanged;
    int editingMode = 1; // transfer_function_editor::EditingTool::Harmonic; message thread
    // The user picked another editing tool (message thread): stored, and a save from another
    // thread holds it from now on.
    void setEditingMode (int mode);

    dsp_core::AudioInputFifo inputFifo { dsp_core::AudioInputFifo::defaultCapacity };
    // Called for each audio block with sound at the input or a modulator that moved, each
    // parameter change and each restore, on whatever thread they happen (the audio thread among
    // them): the open editor's tick wakes on it. Whatever is installed must not lock, allocate or
    // wait; the editor clears it before it goes.
    dsp_core::SwappableCallback hostActivity;
    juce::String currentPresetPath;

    // Typed pointers into the chain (all set after construction).
    const dsp_core::audio_pipeline::ProcessorChain& getChain() const noexcept { return chain; }
    dsp_core::AutoLevelState& getAutoLevelState() noexcept { return autoLevel; }
    // The slots' outputs of the last processed block, which the next block's update reads.
    double getModulatorValue (int slot) const noexcept { return modulatorValues[(size_t) slot].load (std::memory_order_relaxed); }
    double getBpm() const noexcept { return bpm; }
    bool isFadeInPending() const noexcept { return fadeInPending; }

    // Stages take new targets and the modulators hand on their values every this many samples,
    // counted from prepare or reset, whatever the host's blocks: the sound does not depend on how
    // the host cuts the stream, and a parameter set before a sample is heard from the first grid
    // point at or after it.
    static constexpr int controlGridSamples = 32;
    // After prepare or reset the output fades in from the dry input over this many samples.
    static int startFadeSamples (double sampleRate) noexcept;

private:
    // Start-up steps, in the constructor's order.
    void setupTransferFunctionManagers();
    void buildPipeline();
    void setupUndoCoordinatorAfterController();
    void setupPluginPresetManager();
    void wireControllerHooks();
    // After every applied load: the state a host thread may fall back on is brought up to date.
    void presetLoaded();

    // Automation slots
    void createAutomationSlots();
    void bindAutomationSlotGroup (AutomationSlot::Kind kind);
    void subscribeAutomationToControllerEvents();
    void writeAutomationMappings (juce::ValueTree& parent, AutomationSlot::Kind kind) const;

    // State
    plugin_core::MessageThreadTrees buildMessageThreadTrees();
    void listenToLaneChanges();
    static double restoredMorph (const juce::ValueTree& parameterTree);
    // False when the lanes cannot be read (no memory for them): the state is refused.
    static bool decodeLanesAside (PendingStateRestore& request);
    std::uint64_t showRestoreToHost (PendingStateRestore& request);
    // Held by every replacement of the whole state throughout (`lockStateReplacement`).
    std::recursive_mutex restoreLock;
    juce::StringArray treeParameterIds() const;
    void applyOverflowModeToLaneMixer();
    void settingsChanged();
    void postToMessageThread (std::function<void (PluginAudioProcessor&)> work);
    void recordSettingsStep (const juce::String& name, std::function<void()> apply, std::function<void()> revert);
    void applyMixerModeAndAmplitudes (dsp_core::LaneMixer::MixerMode mode, const std::vector<double>& amplitudes);

    template <typename Sample>
    void processHostBlock (juce::AudioBuffer<Sample>& buffer);
    // Whether any of the first `channels` channels holds a sample other than zero.
    template <typename Sample>
    static bool hasSound (const juce::AudioBuffer<Sample>& buffer, int channels) noexcept;
    void readPlayHead();
    // Where the host's transport stands in the block it processes (its wrapper sets it first).
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const;
    template <typename Sample>
    void copySidechainToModulators (const juce::AudioBuffer<Sample>& hostBuffer, int startSample, int numSamples);
    void processDoubleBlock (juce::AudioBuffer<double>& buffer);
    // Fades the start of the output in from the dry copy taken before the chain ran.
    void applyStartFade (juce::AudioBuffer<double>& buffer);
    // How many of `available` samples the next piece may take: up to the next grid point, or
    // further while nothing can change at the grid points in between.
    int nextPieceLength (int available) const noexcept;
    // Where the LFOs find the host position for a piece that starts `offset` samples into the
    // host's block.
    void setLfoPositions (int offset) noexcept;
    void restartControlGrid() noexcept;
    // Whether a prepare answers a factor change: one plays, or was requested while blocks came and
    // waits for the next block or ended within the host's answer time (while not processing).
    bool factorChangePlays() noexcept;
    static constexpr int hostAnswerMilliseconds = 1000;
    // The stages' targets from the parameters and settings at this point, with the modulators'
    // last values.
    void applyStageTargets() noexcept;
    // The modulators' values at rest and the stages' targets for them: what a start ramps from.
    void applyStartingTargets() noexcept;
    // A factor about to be requested: when, and whether blocks were coming (any thread, under the
    // report's guard, before the report: a host may reactivate within the restart that tells it).
    void noteFactorRequest (int factorIndex);
    // Every filter, oversampler and modulator from rest, the latest curve without a crossfade,
    // the output fading in from the dry input (audio thread, or while the host is not processing).
    void restartFromRest() noexcept;
    // With hysteresis on, its models start their silent warm-up from rest.
    void startHysteresisWarmUp() noexcept;
    // The host's reset, at the start of a host block (or before it, when the host's wrapper asks
    // where the block's grid points lie).
    void takeRequestedRestart() noexcept;
    void updatePipelineParameters();
    void updateModulatorSlot (int slot);
    // Morph and the modulator values into the lane mixer, on the table's own pace.
    void passModulationToTable (double morph);
    void pushMorph (double morph);
    // Morph drives the scan position in Scan mode and the blend amount otherwise; the other is zeroed.
    static void routeMorphToLaneMixer (dsp_core::LaneMixer& mixer, double morph);
    double modulated (const plugin_core::ModulatedParameter& parameter) const noexcept;
    double modulatedOutputGain() const noexcept;

    plugin_core::ParameterHandles handles;
    // By parameter index: where a sampled value of that parameter goes (both targets are null for
    // a parameter set as such). The concrete types take it without an indirect call; a float on an
    // unskewed range is taken here from the range's figures, without touching the parameter.
    struct SampledValueRoute
    {
        const juce::AudioProcessorParameter* parameter = nullptr;
        plugin_core::PlainValueFloat* floatTarget = nullptr;
        plugin_core::PlainValueChoice* choiceTarget = nullptr;
        std::optional<plugin_core::UnskewedRange> unskewed;
    };
    std::vector<SampledValueRoute> sampledValueTargets;
    void collectSampledValueTargets();

    // Passes every parameter change, from whatever thread set it, on to `hostActivity`.
    struct ParameterActivity final : juce::AudioProcessorListener
    {
        explicit ParameterActivity (dsp_core::SwappableCallback& target) : activity (target) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { activity(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        dsp_core::SwappableCallback& activity;
    };
    ParameterActivity parameterActivity { hostActivity };

    dsp_core::audio_pipeline::AudioPipeline pipeline;
    dsp_core::audio_pipeline::ProcessorChain chain; // root moved into `pipeline`; pointers only
    dsp_core::AutoLevelState autoLevel;
    // The factor to play, and the one whose latency the host was told (written after the
    // report), both handed to the oversampler at the start of a host block only, never between
    // the pieces of one.
    std::atomic<int> requestedOversampling { 0 };
    std::atomic<int> reportedOversampling { 0 };
    // Held by whoever decides which latency to report (a restore, the prepare call, the message
    // thread's poll), so a report made on one thread never follows a newer one made on another.
    // Re-entrant: a host may prepare again from within the restart that tells it a latency. Never
    // taken by the audio thread.
    std::recursive_mutex latencyReportLock;
    // The one place a latency reaches the host: under `latencyReportLock`, never on the audio thread.
    void reportLatencyOf (int factorIndex);
    void reportAwaitedLatency();
    // Message thread: whether no host block has begun for longer than a running host leaves
    // between two since the factor was requested or a block was last seen.
    bool audioLooksStopped();
    std::atomic<juce::uint32> hostBlocks { 0 }; // counted by the audio thread
    // The count last seen and when: the poll's, and a request's.
    std::atomic<juce::uint32> hostBlocksSeen { 0 }, hostBlocksSeenAtMs { 0 };
    std::atomic<bool> restartAtNextBlock { false }; // set by the host's reset
    // The shared poll's delivery of a report the audio thread asked for (a lock-free flag).
    struct LatencyReportPoll final : dsp_core::RealtimeAsyncUpdater
    {
        explicit LatencyReportPoll (PluginAudioProcessor& p) : processor (p) {}
        ~LatencyReportPoll() override { stopDeliveries(); }
        void handleAsyncUpdate() override { processor.reportAwaitedLatency(); }
        PluginAudioProcessor& processor;
    };
    LatencyReportPoll latencyReportPoll { *this };
    // Written by the audio thread, read by the editor's tick: relaxed atomics.
    std::array<dsp_core::audio_pipeline::ModulatorOutput, 2> modulatorValues {};
    std::array<double, 2> modulatorsAtLastBlock {}; // audio thread: what the last block left

    const std::atomic<float>* morphValue = nullptr;
    double lastMorphPushed = -1.0;
    double blockMorph = 0.0; // the modulated Morph of the block being processed
    std::function<void (double)> morphPositionTarget;

    // The envelope followers' gains over their setting's whole-dB range (any other level is computed).
    const plugin_core::WholeDecibelGains envelopeGains { -36, 36 };
    // The gains set at each grid point (the auto level's target too), each recomputed when its level moved.
    plugin_core::HeldDecibelsGain inputGainOfDecibels, outputGainOfDecibels, targetLevelOfDecibels;

    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;
    std::atomic<bool> hostTransportPlaying { false }; // isPlaying, for other threads

    // What a prepare call set the processor up for; a prepare after a release with the same
    // re-arms it only. Host threads, while not processing.
    struct PlaySetUp
    {
        double sampleRate = 0.0;
        int blockSize = 0, mainChannels = 0, inputChannels = 0, sidechainChannels = 0;
        bool offline = false;
        bool operator== (const PlaySetUp&) const = default;
    };
    PlaySetUp playSetUp (double sampleRate, int blockSize) const;
    std::optional<PlaySetUp> preparedSetUp;
    std::atomic<bool> releasedSincePrepare { false };
    // Blocks came since the last start or reset (set by the audio thread), and were coming when the
    // factor was last requested.
    std::atomic<bool> blocksSinceStart { false }, factorRequestedWhilePlaying { false };
    std::atomic<juce::uint32> factorRequestedAtMs { 0 };

    // Written by the prepare call, read by the audio thread and by the message thread's poll.
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<double> preparedSampleRate { 0.0 };
    int sidechainFirstChannel = 0; // where the sidechain bus starts in the host buffer
    int sidechainChannels = 0;     // 0 when there is none or it is disabled
    juce::AudioBuffer<double> workBuffer;
    juce::AudioBuffer<double> sidechainBuffer;
    juce::AudioBuffer<double> sidechainView; // the current block's part of sidechainBuffer
    std::array<int, 2> envInputChoice {};
    juce::AudioBuffer<double> dryBuffer;
    bool fadeInPending = true;
    int startFadeLength = 1;   // samples
    int startFadePosition = 0; // samples of the start fade already played
    int gridPosition = 0;      // samples into the current control grid step
    juce::int64 samplesSinceGridStart = 0;
    static constexpr int tableGridSteps = 16; // the modulators reach the table every 512 samples
    juce::int64 renderRequestWindow = -1;     // the table step whose render requests are open
    std::array<double, 3> lastMorphSettings {}; // "morph" and its two depths as last passed on
    std::array<double, 2> modulationInTable {};  // the modulator values last passed on
    bool modulatorsRested = false; // the last update found both slots off and at zero

    plugin_core::AutomationSlotBank automationSlots;
    juce::RangedAudioParameter& outputGainParameter;
    juce::RangedAudioParameter& inputGainParameter;
    const plugin_core::GainLink gainLink;
    // Switching the link together with Output Gain (unlinking, its undo and redo): the count is
    // odd while the writes are under way, and the level played before holds meanwhile. Message
    // thread; the audio thread only reads.
    std::atomic<juce::uint32> gainLinkEdits { 0 };
    std::atomic<float> gainLinkEditHold { 0.0f };
    void publishGainLinkAndOutputGain (const std::function<void()>& writes);
    std::unique_ptr<plugin_core::LaneStatePublisher> lanePublisher;
    std::atomic<bool> lanePublicationPosted { false }; // message thread
    std::atomic<bool> accountStoreRequested { false };  // the first preparation posts accountStore()
    // Cleared by the destructor while it holds the message thread; posted calls check it there.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    std::unique_ptr<plugin_core::TransferFunctionPresetLoader> curvePresetLoader;
    std::unique_ptr<plugin_core::PluginPresetLoader> pluginPresetLoader;
    // Counts every setting of the preset in force (message thread): a restore's read of the
    // file's credit lands only if nothing set another since it began.
    std::uint64_t presetInForceChanges = 0;
    plugin_core::PresetCreditReader presetCreditReader;
    // What the user changed, which a pick's late answer never undoes (made with the undo history).
    std::unique_ptr<plugin_core::UserChanges> userChanges;
    plugin_core::PresetPickReads presetPicks { presetCreditReader };
    // The setting of the preset in force whose credit a look at its file is to bring (the state
    // restored did not hold it); none while the credit is known.
    std::optional<std::uint64_t> presetCreditAwaitedFor;
    // Why the restored preset file was refused, for the setting of the preset in force it was
    // found for.
    std::optional<std::pair<std::uint64_t, Service::PresetLoadFailure>> presetInForceRefusal;
    void lookAtPresetInForce (const juce::File& file, bool creditKept);
    void takeAnswerOfPresetInForce (std::uint64_t lookFor, const plugin_core::PresetCreditReader::Answer& answer);
    // A manager shows a file's artist and description before the load callback has judged the
    // file; what it showed before is kept here, so a refused file leaves nothing behind.
    Service::PresetManager::LoadMetadata curveMetadataBeforeLoad, pluginMetadataBeforeLoad;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
