#pragma once

#include "plugin/AutomationSlot.h"
#include "transfer_function_editor/events/SubscriptionToken.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <vector>

namespace dsp_core
{
class EventDrivenRenderer;
}

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

namespace plugin_core
{

/**
    The four groups of 100 automation slots and the rules that decide which slot drives which
    lane: binding in lane order, following lanes by id when lanes move, the "AutomationMappings"
    state tree, and the traffic between the curve editor's lane events and the host.

    The processor's parameter list owns the slots; the bank only points at them. Everything here
    runs on the message thread.
*/
class AutomationSlotBank
{
public:
    using Kind = AutomationSlot::Kind;
    using Group = std::array<AutomationSlot*, AutomationSlot::slotsPerGroup>;

    static constexpr Kind kinds[AutomationSlot::numKinds] = { AutomationSlot::Amount, AutomationSlot::Mod1Depth,
                                                              AutomationSlot::Mod2Depth, AutomationSlot::MorphDepth };

    /** The slot name for a lane index: "Lane " + two digits + the group's suffix. */
    static juce::String makeBoundSlotName (int laneIndex, Kind kind) { return AutomationSlot::makeDefaultName (laneIndex, kind); }

    AutomationSlotBank() = default;
    ~AutomationSlotBank();

    /** Creates the 400 slots, group by group and index by index, and adds them to the owner's
        parameters (after whatever it holds already). Call once. */
    void createSlots (juce::AudioProcessor& owner);

    Group& group (Kind kind) noexcept { return groups[(size_t) kind]; }
    const Group& group (Kind kind) const noexcept { return groups[(size_t) kind]; }
    AutomationSlot* slot (Kind kind, int index) const noexcept;

    //==============================================================================
    // Binding

    /** Binds slot i to lane i for every live lane (at most 100). */
    void bindGroup (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);
    /** Gives the renderer to every bound slot of every group. */
    void setRendererOfBoundSlots (dsp_core::EventDrivenRenderer* renderer);
    void unbindGroup (Kind kind);
    /** Binds every live lane that no slot of the group drives to the lowest free slot. True when
        anything was bound. */
    bool bindFreeLanes (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);

    /** After lanes were added, removed or moved: slots follow their lane by id (or are unbound
        when it is gone), then free lanes get free slots. True when the group changed. */
    bool reconcileGroup (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);
    /** All four groups; true when any changed (the host must re-read the names). */
    bool reconcileAll (dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);

    //==============================================================================
    // A state restore, planned on any thread and applied on the message thread

    /** The lane index each slot of each group is bound to after a restore (-1: unbound), and
        whether the mappings tree was one. */
    struct RestorePlan
    {
        std::array<std::array<int, AutomationSlot::slotsPerGroup>, AutomationSlot::numKinds> laneOfSlot {};
        /** The value a slot left unbound keeps (group units): what the tree holds for it, else 0. */
        std::array<std::array<float, AutomationSlot::slotsPerGroup>, AutomationSlot::numKinds> heldValue {};
        bool mappingsRestored = false;
    };

    /** What restoring the mappings tree into lanes gives, with every slot unbound before: the
        slots the tree names bound to the lanes with the recorded ids, then every lane without a
        slot bound to its group's lowest free one. Reads nothing but its arguments. */
    static RestorePlan planRestore (const dsp_core::LaneMixer& lanes, const juce::ValueTree& mappings);
    /** Unbinds every slot, then binds as planned (the plan must be made from these lanes); the
        slots left unbound keep the values the plan holds for them. */
    void applyRestore (const RestorePlan& plan, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);
    /** The "AutomationMappings" tree that applying the plan to these lanes leads to. */
    static juce::ValueTree createMappingsTree (const RestorePlan& plan, const dsp_core::LaneMixer& lanes);

    /** Any thread: every slot shows the value and name the plan gives it with these lanes, until
        finishRestore. */
    void showRestored (const RestorePlan& plan, const dsp_core::LaneMixer& lanes);
    /** Message thread, after applyRestore: every slot reads its lane again. */
    void finishRestore();
    /** Message thread, as a restore begins there: what an earlier restore from a host thread
        showed, and host writes kept since, give way to this restore. */
    void cancelRestore();

    //==============================================================================
    // State

    /** The "AutomationMappings" tree: one "Slot" per bound slot, groups in order. */
    juce::ValueTree createMappingsTree() const;
    /** Appends one "Slot" child per bound slot of the group, in index order. */
    void writeMappings (juce::ValueTree& parent, Kind kind) const;
    /**
        Any thread, while saving: puts into copies of the saved trees what the slots report now
        and the trees may not hold yet. The values of unbound slots go into the mappings'
        "heldValues"; while a restore from a host thread waits for the message thread, the values
        the host wrote since go into the restored lanes of `laneMixer`.
    */
    void addLiveValues (juce::ValueTree& laneMixer, juce::ValueTree& mappings) const;

    /** Binds the slots the tree names to the live lanes with the recorded ids. Returns false,
        doing nothing, unless the tree is a valid "AutomationMappings" tree. */
    bool restoreMappings (const juce::ValueTree& tree, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer);

    //==============================================================================
    // The curve editor's lane events

    /** Pushes amount and depth edits to the host through the bound slots, and calls
        onLaneCountChanged whenever the number of lanes changed. A value the user edited (a fader
        drag, a typed value, a solo, a clear-all, an undo or redo) reaches the host inside a
        gesture of its slot that ends when the user's edit does. */
    void subscribeTo (transfer_function_editor::Controllers::CurveEditorController& controller,
                      std::function<void()> onLaneCountChanged);
    /** Ends the subscriptions (before the controller goes) and any gesture still open. */
    void unsubscribe();

private:
    /** Calls visit (kind, slot index, lane index) for every entry of a mappings tree that names a
        valid slot and a live lane, in order; false, visiting nothing, for another tree. */
    static bool forEachMapping (const juce::ValueTree& tree, const dsp_core::LaneMixer& lanes,
                                const std::function<void (Kind, int, int)>& visit);

    AutomationSlot* firstBoundSlotForLaneId (Kind kind, int laneId) const noexcept;
    AutomationSlot* lowestUnboundSlot (Kind kind) const noexcept;
    bool laneHasSlot (Kind kind, const dsp_core::LaneMixer::Lane& lane) const noexcept;
    static void bindSlot (AutomationSlot& slot, dsp_core::LaneMixer& mixer, int laneIndex, dsp_core::EventDrivenRenderer* renderer);
    void pushEditedValue (AutomationSlot* slot, double value, bool edited);
    void endEditGestures();

    std::array<Group, AutomationSlot::numKinds> groups {};
    std::array<tfe::SubscriptionToken, 5> subscriptions;
    std::vector<AutomationSlot*> slotsInGesture;  // message thread
};

} // namespace plugin_core
