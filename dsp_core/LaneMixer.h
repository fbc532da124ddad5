#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/HarmonicBasis.h"
#include "dsp_core/SwappableCallback.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dsp_core
{

enum class ExtrapolationMode : int; // defined with the transfer table

/**
    Single owner of the transfer function's content: up to 100 lanes of 16384-sample curves
    with their mixing weights, plus the global values that steer the mix.

    Change protocol: every change that matters to the sound increments `version` and calls the
    change listener (unless a batch is open). Content changes (curves, lane count, modes) also
    increment `contentVersion`, and nothing else does: a reader that holds a value of it knows the
    content is still what it read exactly while the counter is unchanged. Parameter changes
    (weights, scan position, blend amount, modulation values) increment `parameterVersion`; the
    modulation values' own announcements also increment `modulationVersion`, so a reader can tell
    a change that only modulation caused (parameterVersion and modulationVersion moved alike) from
    one a user or the host made. Each announcement increments its own counters before `version`.
    Nothing outside the mixer moves a counter: code that writes lane fields directly finishes with
    notifyContentChanged() or notifyParameterChanged(), and host automation writes weights through
    setLaneWeight().

    The weights and the four mix values are atomic doubles because the audio thread and host
    automation write them while the message thread mixes. The content is the message thread's,
    except that offline processing copies it under the content lock (see lockContent).
*/
class LaneMixer
{
public:
    static constexpr int maxLanes = 100;
    static constexpr int tableSize = 16384;
    static constexpr int defaultLaneCount = 10;
    static constexpr int maxHarmonicNumber = 200;

    enum MixerMode : int
    {
        Blend = 0,
        Scan = 1,
        Series = 2
    };

    /** Which editing tool owns a lane and how its curve can be regenerated. */
    enum ContentType : int
    {
        Harmonic = 0, // harmonic curve, or the default curve when harmonicNumber is 0
        Painted = 1,  // free-form samples: the samples are the only source
        Spline = 2,   // rendered from anchors
        Equation = 3, // computed from equationText
        Preset = 4    // loaded from the curve preset file named by presetSourcePath
    };

    struct Lane
    {
        Lane() = default;
        Lane (const Lane& other);
        Lane (Lane&& other) noexcept;
        Lane& operator= (const Lane& other);
        Lane& operator= (Lane&& other) noexcept;

        /** Exactly 16384 samples for a live lane; sample k at x = 2k/16383 - 1. */
        std::vector<double> table;
        /** Base weight in Blend and Series mode; not clamped. */
        std::atomic<double> amplitude { 0.0 };
        /** How much the blend amount (Morph) adds to the weight, in [-1, 1]. */
        std::atomic<double> blendDepth { 0.0 };
        /** How much modulation values 0 and 1 add to the weight, each in [-1, 1]. Written through
            setModulationDepth, which keeps the mixer's count of them. */
        std::array<std::atomic<double>, 2> modulationDepth { 0.0, 0.0 };
        int contentType = Harmonic;
        int harmonicNumber = 0;
        double harmonicStrength = 1.0;
        std::vector<AnchorPoint> anchors;
        juce::String equationText;
        /** Whether equationText is peak-normalised when it is rendered; kept with the text so
            every later render (Morph, a lane shift, a reload) gives the curve the user applied. */
        bool equationNormalized = true;
        juce::String presetSourcePath;
        /** A name the user gave the lane; empty while the lane is named after what it plays
            (dsp_core/LaneNames.h). */
        juce::String customName;
        /** The name the lane's curve came with (a plug-in preset names its lanes): it names the
            curve, not the lane, so it goes when other content is loaded into the lane. */
        juce::String contentName;
        bool oddSymmetryEnabled = false;
        int laneId = 0;

        /** Stores a modulation depth (slot 0 or 1) and keeps the owning mixer's count of nonzero
            depths. Every writer of a depth of a lane in a mixer goes through here or through
            the lane's assignment; a lane outside a mixer counts nowhere. Any thread. */
        void setModulationDepth (int slot, double value) noexcept;

    private:
        friend class LaneMixer;
        void copyWeightsFrom (const Lane& other) noexcept;
        /** The owning mixer's counts of nonzero depths per slot, or null. Set by the mixer for
            its own records and kept by assignment: a copy or a moved-from lane is no record. */
        std::array<std::atomic<int>, 2>* nonzeroDepthCounts = nullptr;
    };

    /** Opens a batch for its lifetime, so many edits reach the renderer as one change. */
    class ScopedBatchUpdate
    {
    public:
        explicit ScopedBatchUpdate (LaneMixer& mixerToBatch);
        ~ScopedBatchUpdate();

        ScopedBatchUpdate (const ScopedBatchUpdate&) = delete;
        ScopedBatchUpdate& operator= (const ScopedBatchUpdate&) = delete;

    private:
        LaneMixer& mixer;
    };

    /** Builds the harmonic basis and the ten default lanes; does not notify. */
    LaneMixer();
    /** The same over a basis built already (it is never changed once built), for a mixer that
        holds copies of another's lanes. */
    explicit LaneMixer (std::shared_ptr<HarmonicBasis> builtBasis);
    ~LaneMixer();

    LaneMixer (const LaneMixer&) = delete;
    LaneMixer& operator= (const LaneMixer&) = delete;

    //==============================================================================
    // Lanes

    /** Returns the new lane's index, or -1 when all 100 lanes are in use. */
    int addLane();
    /** Inserts a copy after the lane and returns its index, or -1. */
    int duplicateLane (int laneIndex);
    /** False when the index is invalid or only one lane is left. */
    bool removeLane (int laneIndex);

    /** Copies the samples and cuts or zero-pads them to 16384; contentType is left to the caller. */
    void setLaneCurve (int laneIndex, const std::vector<double>& samples);
    void setLaneCurve (int laneIndex, const double* samples, int numSamples);
    /** Harmonic n (1..200) scaled by strength in [-1, 1]; n = 0 selects the default curve. */
    void setLaneHarmonic (int laneIndex, int harmonicNumber, double strength);
    /** Peak-normalised tanh(2x). */
    void setLaneDefaultCurve (int laneIndex);

    //==============================================================================
    // Parameters (notify only when the stored value actually changes)

    void setLaneAmplitude (int laneIndex, double value);
    void setLaneBlendDepth (int laneIndex, double value);
    void setLaneModulationDepth (int laneIndex, int slot, double value);
    /** Notifies only when some live lane listens to the slot, so the per-block push from the
        audio thread does not wake the renderer needlessly. */
    void setModulationValue (int slot, double value);
    void setScanPosition (double value);
    void setBlendAmount (double value);

    /** The four weights of a lane, by the mix value each one scales. */
    enum LaneWeight : int
    {
        Amplitude = 0,
        BlendDepth = 1,
        ModulationDepth0 = 2,
        ModulationDepth1 = 3
    };
    /** One weight of a lane record as it is now (any thread). */
    static double readWeight (const Lane& lane, LaneWeight weight) noexcept;
    /** Stores one weight of a lane record as it is, a depth through Lane::setModulationDepth (any
        thread; nothing is announced). */
    static void storeWeight (Lane& lane, LaneWeight weight, double value) noexcept;

    /** Host automation's write of one weight of a lane record (any thread, the audio thread
        included): stored as given and counted as a parameter change, even when the value is the
        one held. Lock and allocation free; the listener is not called, so the writer wakes the
        renderer itself. */
    void setLaneWeight (Lane& lane, LaneWeight weight, double value) noexcept;

    //==============================================================================
    // Global content settings (always notify)

    void setMixerMode (int newMode);
    void setExtrapolationMode (int newMode);
    void setExtrapolationMode (ExtrapolationMode newMode) { setExtrapolationMode (static_cast<int> (newMode)); }
    void setSoftClipEnabled (bool enabled);

    /** The ten default harmonic lanes; silent (no counter, no listener). */
    void initializeDefaultLanes();
    /** The default lanes, then one content notification. */
    void resetToDefault();

    //==============================================================================
    // Change notification

    /** Batches do not nest. */
    void beginBatchUpdate();
    /** Always counts as one change, even when nothing happened inside the batch. A batch counts
        as a content change unless parameters alone changed in it. */
    void endBatchUpdate();

    /** Replaces the listener; an empty callable removes it. The listener may run on the audio
        thread, so it must only do bounded, lock-free work; replacing it while the audio thread
        calls it is safe (the previous listener is released once no call is inside it). */
    void setChangeListener (std::function<void()> listener);

    /** Protocol for code that writes lane fields directly. */
    void notifyContentChanged();
    void notifyParameterChanged();
    /** A content change announced at once, open batch or not, for edits the renderer must
        follow as they happen (a paint stroke). */
    void notifyContentChangedNow();

    bool isValidLaneIndex (int laneIndex) const noexcept { return laneIndex >= 0 && laneIndex < numLanes; }

    //==============================================================================
    // Exclusion from offline processing

    /** Held by every writer of what a mix reads of the lanes (curves, content types, anchors,
        equations, the lane count, extrapolation and soft clip) and by offline processing while it
        copies that: the processing thread then mixes a copy of its own that no other thread
        changes or frees. The mixer's own writers take it too; code that writes lane fields
        directly takes it around the writes. Recursive, so an edit may call those writers. In real
        time only the message thread takes it, so there it is never contended; the audio thread
        takes it only while the host renders offline. */
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockContent() const { return std::unique_lock (contentLock); }

    /** Makes this mixer's mix (lanes, weights, mix values, modes) that of `source` as it is now,
        under `source`'s content lock. The lane content is copied only when `source`'s content
        counter moved since the last copy (true then); nothing is announced. May allocate. */
    bool copyMixFrom (const LaneMixer& source);

    //==============================================================================
    // Mixing into a caller-owned array of 16384 doubles; nothing is allocated.

    void renderBlend (double* output) const;
    void renderScan (double* output) const;
    void renderSeries (double* output) const;
    /** Scan -> renderScan, Series -> renderSeries, any other mode -> renderBlend. */
    void renderByMode (double* output) const;

    //==============================================================================
    // State tree, legacy import, thumbnails and morph re-rendering (defined with the state code)

    juce::ValueTree toValueTree() const;
    /** Reads the lanes the tree names; every other lane, and every slot past the tree's lane
        count, keeps what it holds (a caller that needs a clean slate reads into a fresh mixer).
        False, with the mixer untouched and nothing announced, when the tree is not a lane mixer's
        state or the read could not get the memory it needs. */
    bool fromValueTree (const juce::ValueTree& tree);
    void rerenderMorphDependentLanes (double morph);
    void importLayeredTransferFunction (const juce::ValueTree& tree, bool harmonicMode, bool oddSymmetry);
    /** Fills 5 x 128 floats; true when all of them are finite. */
    bool renderThumbnails (float* output, const float* morphPositions) const;

    //==============================================================================
    // Fields

    std::array<Lane, maxLanes> lanes;
    // Message thread only: the audio thread's setters never read it (see setModulationValue).
    int numLanes = 0;
    int nextLaneId = 0;
    std::atomic<int> mixerMode { Blend }; // read by the audio thread to route Morph
    std::atomic<double> scanPosition { 0.0 };
    std::atomic<double> blendAmount { 0.0 };
    std::array<std::atomic<double>, 2> modulationValues { 0.0, 0.0 };
    /** How many of the 100 lane records have a nonzero depth (NaN included) for slot 0 and 1.
        Kept by every store of a depth (Lane::setModulationDepth and the lanes' assignment) with
        the value it replaced, so it holds whatever thread writes and needs no scan. */
    int getNonzeroModulationDepthCount (int slot) const noexcept;
    int extrapolationMode = 0;
    bool softClipEnabled = false;
    std::shared_ptr<HarmonicBasis> harmonicBasis;
    /** The ids of the equation lanes that the last drawing of them (a state read, a Morph
        redraw) left silent, their evaluation costing more than a draw may take
        (dsp_core/EquationWork.h), in lane order: the editor names them. Under the content lock. */
    std::vector<int> equationLanesNotDrawn;
    std::atomic<std::uint64_t> version { 0 };           // every announced change
    std::atomic<std::uint64_t> contentVersion { 0 };    // content changes only
    std::atomic<std::uint64_t> parameterVersion { 0 };  // parameter changes only
    // Incremented (before parameterVersion and version) by every announced modulation value. A
    // modulation value set while a batch is open joins the batch's parameter change instead.
    std::atomic<std::uint64_t> modulationVersion { 0 };
    // Atomic because the audio thread's per-block setters read and set them while the message
    // thread holds a batch open.
    std::atomic<bool> batchActive { false };
    std::atomic<bool> parameterChangedInBatch { false };
    std::atomic<bool> contentChangedInBatch { false };
    SwappableCallback changeListener;

private:
    void callListener();
    void announceParameterChange (bool byModulation, bool withListener);
    void announceContentChange();
    void fillHarmonicTable (Lane& lane, int harmonicNumber, double strength);
    bool storeParameter (std::atomic<double>& target, double value);

    void countModulationDepthsOfRecords() noexcept;
    // Writable only here: a depth stored past Lane::setModulationDepth would leave its count wrong.
    static std::atomic<double>& weightOf (Lane& lane, LaneWeight weight) noexcept;

    std::array<std::atomic<int>, 2> nonzeroDepthCounts { 0, 0 };
    int batchDepth = 0; // message thread only
    mutable std::recursive_mutex contentLock;
    // copyMixFrom: the source's content counter the lanes were last copied at.
    bool contentCopied = false;
    std::uint64_t copiedContentVersion = 0;
};

using ScopedBatchUpdate = LaneMixer::ScopedBatchUpdate;

} // namespace dsp_core
