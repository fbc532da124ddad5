#pragma once

#include "dsp_core/LaneMixer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>

namespace dsp_core
{
class EventDrivenRenderer;
}

/**
    One host parameter that drives one field of one lane (its amount, a modulation depth or its
    morph depth). Bound, it reads and writes the lane record directly; unbound, it keeps a value
    of its own so the host's automation is not lost while no lane is there.

    The host may call setValue on any thread, the audio thread included: a bound write goes through
    the lane mixer's setLaneWeight (one atomic store into the lane record and the mixer's counting
    of a parameter change, lock and allocation free) and a trigger of the renderer's asynchronous
    update. Binding and naming happen on the message thread.
*/
class AutomationSlot final : public juce::RangedAudioParameter
{
public:
    static constexpr int slotsPerGroup = 100;
    static constexpr int numKinds = 4;

    enum Kind : std::uint8_t
    {
        Amount = 0,
        Mod1Depth = 1,
        Mod2Depth = 2,
        MorphDepth = 3
    };

    AutomationSlot (int slotIndex, Kind kind);
    ~AutomationSlot() override;

    /** "auto_slot_7", "auto_mod1_slot_7", "auto_mod2_slot_7", "auto_morph_slot_7". */
    static juce::String makeParameterId (int slotIndex, Kind kind);
    /** "Lane " + the index as two digits + the group's suffix ("Lane 07 Mod 2 Depth"). */
    static juce::String makeDefaultName (int index, Kind kind);
    /** The range of a group: amounts run 0..1, depths -1..1. */
    static juce::NormalisableRange<float> rangeFor (Kind kind);
    /** The lane weight a group drives. */
    static dsp_core::LaneMixer::LaneWeight weightOf (Kind kind) noexcept;
    /** The lane weight a group drives, as the lane holds it now. */
    static double laneValue (const dsp_core::LaneMixer::Lane& lane, Kind kind) noexcept;

    //==============================================================================
    // Message thread

    /** Binds to a record of `mixer`'s lanes; the slot's writes go through the mixer (null: the
        record alone, for tests of the slot by itself). */
    void bind (dsp_core::LaneMixer::Lane& lane,
               const juce::String& name,
               dsp_core::LaneMixer* mixer,
               dsp_core::EventDrivenRenderer* renderer);
    /** No lane, no mixer, no renderer, lane id 0, empty name, stored value 0. */
    void unbind();
    /** Points a bound slot at the lane record its lane now occupies, with that index's name. */
    void rebind (dsp_core::LaneMixer::Lane& lane, const juce::String& name);
    void setRenderer (dsp_core::EventDrivenRenderer* renderer) noexcept { rendererToTrigger.store (renderer); }

    /** Pushes a value edited elsewhere (the curve editor) to the host without writing the lane
        again: the slot's own setValue ignores the host's echo while this runs. A value the host
        already holds (hostHolds) is not sent again. */
    void pushValueToHost (double fieldValue);
    /** Whether the host holds this lane field value for the slot already: the value it last set
        or was told is the same normalised value. Any thread. */
    bool hostHolds (double fieldValue) const noexcept;
    /** The host may hold any value from now on (it may have read the slots anew, as after its own
        state restore): the next value pushed reaches it whatever it is. Any thread. */
    void forgetHostValue() noexcept;

    //==============================================================================
    // A state restore from a host thread (any thread)

    /** What the slot shows from now on until the restore's message-thread share has bound it:
        the lane index it will be bound to (-1: unbound) and that lane's field value (or, unbound,
        the value the state holds for it). A host write meanwhile replaces the value and reaches
        the lane once the slot is bound. */
    void showRestored (int laneIndex, double fieldValue);
    /** Message thread, once the slot is bound as shown: a host write made meanwhile goes into
        the lane (or the slot's own value), and the slot reads its lane again. A host write that
        races with this call is never overwritten by it. */
    void finishRestore();
    /** Message thread, as a restore begins there: whatever an earlier restore showed, and any
        host write made since, is replaced by what this restore applies. */
    void cancelRestore() noexcept;
    bool isShowingRestore() const noexcept { return stateOf (restoreWord.load()) != notRestoring; }

    /** What a save must hold for this slot, read in one step: the value getValue reports (in the
        group's units), whether the slot is (or is shown as) bound, and, while a restore is shown,
        the lane index it shows and whether the value is a host write that no lane holds yet. */
    struct SavedValue
    {
        float value = 0.0f;
        bool bound = false;
        bool pendingHostWrite = false;
        int shownLaneIndex = -1;
    };
    SavedValue readForSave() const noexcept;
    /** Message thread: the value an unbound slot keeps (in the group's units). */
    void setStoredValue (float value) noexcept { storedValue.store (value); }

    //==============================================================================
    int getSlotIndex() const noexcept { return slotIndex; }
    Kind getKind() const noexcept { return kind; }
    bool isBound() const noexcept { return boundLane.load() != nullptr; }
    dsp_core::LaneMixer::Lane* getLane() const noexcept { return boundLane.load(); }
    /** The lane id recorded when the slot was bound; 0 when unbound. */
    int getLaneId() const noexcept { return boundLaneId.load(); }
    dsp_core::EventDrivenRenderer* getRenderer() const noexcept { return rendererToTrigger.load(); }
    /** The value kept while unbound, in the group's units. */
    float getStoredValue() const noexcept { return storedValue.load(); }

    //==============================================================================
    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    /** The lane value as a percentage with four significant digits: "50 %", "-0.39 %". */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** A typed percentage ("50 %", "-0.39%") or a bare lane value ("0.5", "-0.0039"); text
        without a number gives the default. */
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return true; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const int slotIndex;
    const Kind kind;
    const juce::NormalisableRange<float> range;

    std::atomic<dsp_core::LaneMixer::Lane*> boundLane { nullptr };
    std::atomic<dsp_core::LaneMixer*> boundMixer { nullptr };
    std::atomic<dsp_core::EventDrivenRenderer*> rendererToTrigger { nullptr };
    std::atomic<int> boundLaneId { 0 };
    std::atomic<float> storedValue { 0.0f };
    std::atomic<bool> feedbackGuard { false };
    // The normalised value the host last set or was told; NaN while unknown (never equal to any).
    // Announcing only values that differ from it spares the host echoes of what it holds: a
    // restore or an undo announces every lane, and each announcement makes the host send the
    // value back. Kept per slot, since a rebound slot reports another lane's value.
    std::atomic<float> hostValue { std::numeric_limits<float>::quiet_NaN() };

    float toHostValue (double fieldValue) const noexcept;

    enum RestoreState : std::uint32_t
    {
        notRestoring = 0,
        showingRestored = 1,
        hostWroteDuringRestore = 2
    };
    // The restore state and the value shown during a restore in one word, so that a host write
    // and the end of the restore can never interleave between the two.
    static constexpr std::uint64_t pack (RestoreState state, float value) noexcept
    {
        return (static_cast<std::uint64_t> (state) << 32) | std::bit_cast<std::uint32_t> (value);
    }
    static constexpr RestoreState stateOf (std::uint64_t word) noexcept { return static_cast<RestoreState> (word >> 32); }
    static constexpr float valueOf (std::uint64_t word) noexcept { return std::bit_cast<float> (static_cast<std::uint32_t> (word)); }
    void writeField (float value) noexcept;

    std::atomic<std::uint64_t> restoreWord { pack (notRestoring, 0.0f) };
    std::atomic<int> restoredLaneIndex { -1 };

    // Hosts may ask for names off the message thread; the name is a string, so it is guarded.
    mutable juce::SpinLock nameLock;
    juce::String boundName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationSlot)
};
