/*
 * Decides which host parameter slot drives which mixer lane and carries that decision through lane
 * moves, saves, restores and editor edits. createSlots has to run first, since it fills the
 * pointer table the other methods walk. A restore runs in stages: planRestore works out a plain
 * table of lane indices, showRestored lets the slots report it at once, and applyRestore followed
 * by finishRestore makes it real on the message thread. After lanes move, reconcileAll finds them
 * again by recorded id, because a lane's index and record can change. Edits flow the other way,
 * from controller events through pushEditedValue to the host.
 */
#include "plugin/AutomationSlotBank.h"

#include "dsp_core/EventDrivenRenderer.h"
#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateKeys.h"
#include "plugin/PluginStateKeys.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace plugin_core
{

namespace
{
namespace keys = state_keys;
using Lane = dsp_core::LaneMixer::Lane;

// The count is clamped before it bounds a loop or an index into lanes: a count of -1 gives 0, and
// one above maxLanes gives maxLanes.
int liveLaneCount (const dsp_core::LaneMixer& mixer) noexcept
{
    return std::clamp (mixer.numLanes, 0, dsp_core::LaneMixer::maxLanes);
}

constexpr size_t heldValueBytes = 6; // kind, index, float32

// "heldValues" of a mappings tree into the plan; entries that name no slot or hold no finite
// number are skipped, values beyond a group's range are taken at its nearest end.
void readHeldValues (const juce::ValueTree& mappings, AutomationSlotBank::RestorePlan& plan)
{
    const auto* block = mappings.getProperty (keys::heldValues).getBinaryData();
    // A block whose size is no multiple of six is refused whole, since its entries could not be
    // told apart: 12 bytes hold two entries, 13 bytes give none. Slots without an entry keep the
    // plan's initial 0.
    if (block == nullptr || block->getSize() % heldValueBytes != 0)
        return;

    const auto* bytes = static_cast<const std::uint8_t*> (block->getData());
    for (size_t at = 0; at < block->getSize(); at += heldValueBytes)
    {
        const int kind = bytes[at];
        const int index = bytes[at + 1];
        // Both bytes come from saved data and index the plan's arrays below, so they are checked
        // first; a bad entry is passed over and the next one still counts.
        if (kind >= AutomationSlot::numKinds || index >= AutomationSlot::slotsPerGroup)
            continue;

        std::uint32_t bits = 0;
        // The float starts at offset 2 of its entry, which need not be aligned for a 32-bit read,
        // so its bytes are copied out instead of being read through a cast pointer.
        std::memcpy (&bits, bytes + at + 2, sizeof (bits));
        const auto value = std::bit_cast<float> (juce::ByteOrder::swapIfBigEndian (bits));
        // This has to come before the clamp, because NaN compares false with both ends of the
        // range and would pass through jlimit unchanged.
        if (! std::isfinite (value))
            continue;

        const auto range = AutomationSlot::rangeFor ((AutomationSlot::Kind) kind);
        // An amount of 1.5 becomes 1, and a depth of -2 becomes -1.
        plan.heldValue[(size_t) kind][(size_t) index] = juce::jlimit (range.start, range.end, value);
    }
}

// Writes one entry in the layout readHeldValues expects, with the float in little-endian order on
// every platform. Kind 1, index 7 and value -0.5 give the bytes 01 07 00 00 00 BF. Kind and index
// each fit one byte because there are 4 kinds and 100 slots per group.
void appendHeldValue (juce::MemoryOutputStream& out, AutomationSlot::Kind kind, int index, float value)
{
    out.writeByte ((char) kind);
    out.writeByte ((char) index);
    const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<std::uint32_t> (value));
    out.write (&bits, sizeof (bits));
}

// Names the saved lane property a kind's value belongs in. addLiveValues writes host values under
// this key, so it must stay in step with the field that slots of the kind drive.
const juce::Identifier& laneFieldKey (AutomationSlot::Kind kind)
{
    namespace laneKeys = dsp_core::lane_mixer_keys;
    switch (kind)
    {
        case AutomationSlot::Mod1Depth:  return laneKeys::modulationDepthSlot1;
        case AutomationSlot::Mod2Depth:  return laneKeys::modulationDepthSlot2;
        case AutomationSlot::MorphDepth: return laneKeys::blendDepth;
        case AutomationSlot::Amount:
        default:                         return laneKeys::amplitude;
    }
}

juce::ValueTree makeMappingEntry (int slotIndex, int laneId, AutomationSlot::Kind kind)
{
    juce::ValueTree entry (keys::slot);
    entry.setProperty (keys::index, slotIndex, nullptr);
    entry.setProperty (keys::laneId, laneId, nullptr);
    // An entry without a kind is read back by forEachMapping as 0, which is Amount, so amount
    // entries can leave it out.
    if (kind != AutomationSlot::Amount)
        entry.setProperty (keys::kind, (int) kind, nullptr);
    return entry;
}
} // namespace

AutomationSlotBank::~AutomationSlotBank()
{
    // The subscribed callbacks hold this bank's address, so they must end before its members go.
    // Gestures still open are ended here too, which means the slots, owned by the processor, must
    // still exist.
    unsubscribe();
}

void AutomationSlotBank::createSlots (juce::AudioProcessor& owner)
{
    for (const auto kind : kinds)
    {
        for (int index = 0; index < AutomationSlot::slotsPerGroup; ++index)
        {
            // The bank keeps a plain pointer, and release hands ownership to the processor. The
            // order of these loops fixes the parameter order: slot 7 of kind 2 comes 207 places
            // after the first slot added here.
            auto slot = std::make_unique<AutomationSlot> (index, kind);
            groups[(size_t) kind][(size_t) index] = slot.get();
            owner.addParameter (slot.release());
        }
    }
}

AutomationSlot* AutomationSlotBank::slot (Kind kind, int index) const noexcept
{
    // Kind has an unsigned base type, so it needs no test below zero. The result is also null
    // before createSlots has run, which is why callers test it.
    if ((int) kind >= AutomationSlot::numKinds || index < 0 || index >= AutomationSlot::slotsPerGroup)
        return nullptr;
    return groups[(size_t) kind][(size_t) index];
}

//==============================================================================
void AutomationSlotBank::bindSlot (AutomationSlot& slot, dsp_core::LaneMixer& mixer, int laneIndex,
                                   dsp_core::EventDrivenRenderer* renderer)
{
    // The lane's record address and its index-based name go in together; both become outdated when
    // lanes move, and reconcileGroup renews them.
    slot.bind (mixer.lanes[(size_t) laneIndex], makeBoundSlotName (laneIndex, slot.getKind()),
               &mixer, renderer);
}

void AutomationSlotBank::bindGroup (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer)
{
    // Slots beyond the live lanes are not touched and keep whatever binding they had.
    const int lanes = std::min (liveLaneCount (mixer), AutomationSlot::slotsPerGroup);
    for (int i = 0; i < lanes; ++i)
        if (auto* s = slot (kind, i))
            bindSlot (*s, mixer, i, renderer);
}

void AutomationSlotBank::setRendererOfBoundSlots (dsp_core::EventDrivenRenderer* renderer)
{
    for (const auto& g : groups)
        for (auto* s : g)
            if (s != nullptr && s->isBound())
                s->setRenderer (renderer);
}

void AutomationSlotBank::unbindGroup (Kind kind)
{
    for (auto* s : group (kind))
        if (s != nullptr && s->isBound())
            s->unbind();
}

AutomationSlot* AutomationSlotBank::firstBoundSlotForLaneId (Kind kind, int laneId) const noexcept
{
    // Compares the id recorded at binding, not the one in the record the slot points at. Two slots
    // may drive one lane when a mappings tree says so; the lower index then answers.
    for (auto* s : group (kind))
        if (s != nullptr && s->isBound() && s->getLaneId() == laneId)
            return s;
    return nullptr;
}

AutomationSlot* AutomationSlotBank::lowestUnboundSlot (Kind kind) const noexcept
{
    for (auto* s : group (kind))
        if (s != nullptr && ! s->isBound())
            return s;
    return nullptr;
}

bool AutomationSlotBank::laneHasSlot (Kind kind, const Lane& lane) const noexcept
{
    // Compares record addresses, so the answer holds only while the bound slots point at their
    // lanes' current records. reconcileGroup therefore moves its slots before it looks for free
    // lanes.
    return std::any_of (group (kind).begin(), group (kind).end(),
                        [&lane] (const AutomationSlot* s) { return s != nullptr && s->getLane() == &lane; });
}

bool AutomationSlotBank::bindFreeLanes (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer)
{
    bool changed = false;
    const int lanes = std::min (liveLaneCount (mixer), AutomationSlot::slotsPerGroup);
    for (int j = 0; j < lanes; ++j)
    {
        if (laneHasSlot (kind, mixer.lanes[(size_t) j]))
            continue;

        // Searched anew for each lane, since the previous pass may have taken a slot. With three
        // lanes, slot 0 on lane 1 and slot 2 on lane 0, lane 2 gets slot 1.
        auto* free = lowestUnboundSlot (kind);
        if (free == nullptr)
            break; // every slot of the group is taken: the remaining lanes go without one

        bindSlot (*free, mixer, j, renderer);
        changed = true;
    }
    return changed;
}

bool AutomationSlotBank::reconcileGroup (Kind kind, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer)
{
    bool changed = false;
    const int lanes = liveLaneCount (mixer);

    for (auto* s : group (kind))
    {
        if (s == nullptr || ! s->isBound())
            continue;

        // A bound slot counts as a change without comparing its old and new lane.
        changed = true;
        const int laneId = s->getLaneId();
        int found = -1;
        // Stops at the first lane with the id, the same choice forEachMapping makes. If lanes with
        // ids 1, 2, 3 sit on slots 0, 1, 2 and the first is removed, slot 0 is unbound while slots
        // 1 and 2 follow their lanes to indices 0 and 1.
        for (int j = 0; j < lanes && found < 0; ++j)
            if (mixer.lanes[(size_t) j].laneId == laneId)
                found = j;

        if (found >= 0)
            s->rebind (mixer.lanes[(size_t) found], makeBoundSlotName (found, kind));
        else
            s->unbind();
    }

    // The call stands on the left so that it runs even when changed is already true; the other way
    // round, || would skip it and new lanes would get no slot.
    return bindFreeLanes (kind, mixer, renderer) || changed;
}

bool AutomationSlotBank::reconcileAll (dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer)
{
    bool changed = false;
    // Here too the call comes first, so that a change in one group does not keep the later groups
    // from being reconciled.
    for (const auto kind : kinds)
        changed = reconcileGroup (kind, mixer, renderer) || changed;
    return changed;
}

//==============================================================================
juce::ValueTree AutomationSlotBank::createMappingsTree() const
{
    juce::ValueTree tree (keys::automationMappings);
    for (const auto kind : kinds)
        writeMappings (tree, kind);
    return tree;
}

void AutomationSlotBank::writeMappings (juce::ValueTree& parent, Kind kind) const
{
    for (const auto* s : group (kind))
    {
        if (s != nullptr && s->isBound())
            parent.appendChild (makeMappingEntry (s->getSlotIndex(), s->getLaneId(), kind), nullptr);
    }
}

//==============================================================================
bool AutomationSlotBank::forEachMapping (const juce::ValueTree& tree, const dsp_core::LaneMixer& lanes,
                                         const std::function<void (Kind, int, int)>& visit)
{
    namespace codec = dsp_core::lane_mixer_codec;

    if (! tree.isValid() || ! tree.hasType (keys::automationMappings))
        return false;

    // A state from outside may hold many entries: look lanes up by id in one pass, not per entry.
    std::unordered_map<int, int> laneIndexById;
    // Runs from the last lane to the first, so that a lower index overwrites a higher one with the
    // same id.
    for (int j = liveLaneCount (lanes) - 1; j >= 0; --j)
        laneIndexById[lanes.lanes[(size_t) j].laneId] = j; // the first lane with an id wins

    for (const auto& entry : tree)
    {
        const int index = codec::readInt (entry, keys::index, -1);
        const int laneId = codec::readInt (entry, keys::laneId, 0);
        int kind = codec::readInt (entry, keys::kind, 0);

        // An entry with a missing or impossible index is dropped, since no slot could be meant. An
        // unknown kind further down is instead taken as Amount.
        if (index < 0 || index >= AutomationSlot::slotsPerGroup)
            continue;

        const auto lane = laneIndexById.find (laneId);
        if (lane == laneIndexById.end())
            continue;

        if (kind < 0 || kind >= AutomationSlot::numKinds)
            kind = AutomationSlot::Amount;

        visit ((Kind) kind, index, lane->second);
    }

    return true;
}

// Works on indices alone and touches no slot, which is what lets it run off the message thread.
// With three lanes and a tree that puts slot 5 on lane 0, lane 1 goes to slot 0 and lane 2 to slot
// 1. An invalid tree names nothing, so lanes 0, 1, 2 go to slots 0, 1, 2.
AutomationSlotBank::RestorePlan AutomationSlotBank::planRestore (const dsp_core::LaneMixer& lanes, const juce::ValueTree& mappings)
{
    RestorePlan plan;
    // The array starts zeroed, and 0 is a real lane index, so each entry must be set to -1 before
    // any mapping is read.
    for (auto& group : plan.laneOfSlot)
        group.fill (-1);

    // A slot named twice keeps the later lane.
    plan.mappingsRestored = forEachMapping (mappings, lanes, [&plan] (Kind kind, int index, int laneIndex) {
        plan.laneOfSlot[(size_t) kind][(size_t) index] = laneIndex;
    });
    if (plan.mappingsRestored)
        readHeldValues (mappings, plan);

    const int live = liveLaneCount (lanes);
    for (auto& group : plan.laneOfSlot)
    {
        const int lanesWithSlots = std::min (live, AutomationSlot::slotsPerGroup);
        for (int j = 0; j < lanesWithSlots; ++j)
        {
            // The same rule as bindFreeLanes, applied to the table; the two must agree, or a
            // restore would place lanes differently from a later reconcile.
            if (std::find (group.begin(), group.end(), j) != group.end())
                continue;

            const auto free = std::find (group.begin(), group.end(), -1);
            if (free == group.end())
                break; // every slot of the group is taken: the remaining lanes go without one
            *free = j;
        }
    }

    return plan;
}

void AutomationSlotBank::applyRestore (const RestorePlan& plan, dsp_core::LaneMixer& mixer, dsp_core::EventDrivenRenderer* renderer)
{
    for (const auto kind : kinds)
    {
        // The whole group is released before any slot is bound. Unbinding also clears the stored
        // value to 0, so the held values must be written after it.
        unbindGroup (kind);
        for (int index = 0; index < AutomationSlot::slotsPerGroup; ++index)
        {
            const int lane = plan.laneOfSlot[(size_t) kind][(size_t) index];
            auto* s = slot (kind, index);
            if (s == nullptr)
                continue;

            // A host restoring its state may read every slot anew, or may not.
            s->forgetHostValue();

            // Every slot ends with what the state holds for it: a lane, or a value of its own.
            if (lane >= 0 && lane < liveLaneCount (mixer))
                bindSlot (*s, mixer, lane, renderer);
            else
                s->setStoredValue (plan.heldValue[(size_t) kind][(size_t) index]);
        }
    }
}

// Builds its entries in the same group and index order and with the same fields as the tree made
// from bound slots, so a planned restore can be described before it is applied.
juce::ValueTree AutomationSlotBank::createMappingsTree (const RestorePlan& plan, const dsp_core::LaneMixer& lanes)
{
    juce::ValueTree tree (keys::automationMappings);
    for (const auto kind : kinds)
    {
        for (int index = 0; index < AutomationSlot::slotsPerGroup; ++index)
        {
            const int lane = plan.laneOfSlot[(size_t) kind][(size_t) index];
            if (lane >= 0 && lane < liveLaneCount (lanes))
                tree.appendChild (makeMappingEntry (index, lanes.lanes[(size_t) lane].laneId, kind), nullptr);
        }
    }
    return tree;
}

void AutomationSlotBank::showRestored (const RestorePlan& plan, const dsp_core::LaneMixer& lanes)
{
    for (const auto kind : kinds)
    {
        for (int index = 0; index < AutomationSlot::slotsPerGroup; ++index)
        {
            auto* s = slot (kind, index);
            if (s == nullptr)
                continue;

            s->forgetHostValue(); // as in applyRestore
            const int lane = plan.laneOfSlot[(size_t) kind][(size_t) index];
            // A planned index outside these lanes is shown as unbound, just as applyRestore would
            // leave it.
            if (lane >= 0 && lane < liveLaneCount (lanes))
                s->showRestored (lane, AutomationSlot::laneValue (lanes.lanes[(size_t) lane], kind));
            else
                s->showRestored (-1, plan.heldValue[(size_t) kind][(size_t) index]); // what an unbound slot keeps
        }
    }
}

void AutomationSlotBank::finishRestore()
{
    for (const auto& g : groups)
        for (auto* s : g)
            if (s != nullptr)
                s->finishRestore();
}

void AutomationSlotBank::cancelRestore()
{
    for (const auto& g : groups)
        for (auto* s : g)
            if (s != nullptr)
                s->cancelRestore();
}

void AutomationSlotBank::addLiveValues (juce::ValueTree& laneMixer, juce::ValueTree& mappings) const
{
    // The trees handed in may be shared copies that others read: each is copied before its first
    // change, and only then.
    bool laneMixerCopied = false;
    juce::MemoryOutputStream held;

    for (const auto kind : kinds)
    {
        for (int index = 0; index < AutomationSlot::slotsPerGroup; ++index)
        {
            const auto* s = slot (kind, index);
            if (s == nullptr)
                continue;

            // Value and binding are taken in one read, because a host thread may write to the slot
            // while the save runs.
            const auto saved = s->readForSave();
            if (! saved.bound)
            {
                // Zero is left out because a restore gives 0 to a slot without an entry. NaN
                // differs from 0, so it needs the finite test to be kept out.
                if (saved.value != 0.0f && std::isfinite (saved.value))
                    appendHeldValue (held, kind, index, saved.value);
                continue;
            }

            // Without a pending write there is nothing to add for a bound slot.
            if (! saved.pendingHostWrite)
                continue;

            if (! laneMixerCopied)
            {
                // A ValueTree is a handle to shared data, so setting a property directly would
                // change the tree for its other holders. The assignment points the caller's handle
                // at the copy.
                laneMixer = laneMixer.createCopy();
                laneMixerCopied = true;
            }
            auto lane = laneMixer.getChildWithProperty (dsp_core::lane_mixer_keys::index, saved.shownLaneIndex);
            if (lane.isValid())
                lane.setProperty (laneFieldKey (kind), static_cast<double> (saved.value), nullptr);
        }
    }

    // An old block is also a reason to copy: when all unbound slots are back at 0 it must be
    // removed, or the next restore would bring its values back.
    if (held.getDataSize() > 0 || mappings.hasProperty (keys::heldValues))
    {
        mappings = mappings.createCopy();
        if (held.getDataSize() > 0)
            mappings.setProperty (keys::heldValues, held.getMemoryBlock(), nullptr);
        else
            mappings.removeProperty (keys::heldValues, nullptr);
    }
}

bool AutomationSlotBank::restoreMappings (const juce::ValueTree& tree, dsp_core::LaneMixer& mixer,
                                          dsp_core::EventDrivenRenderer* renderer)
{
    // Nothing is unbound first and free lanes get no slot here: slots the tree does not name stay
    // as they are.
    return forEachMapping (tree, mixer, [&] (Kind kind, int index, int laneIndex) {
        if (auto* s = slot (kind, index))
            bindSlot (*s, mixer, laneIndex, renderer);
    });
}

//==============================================================================
void AutomationSlotBank::subscribeTo (transfer_function_editor::Controllers::CurveEditorController& controller,
                                      std::function<void()> onLaneCountChanged)
{
    namespace events = tfe::events;

    // Events carry a lane id, so the slot is looked up as each event arrives and the callback
    // stays right after slots are rebound.
    subscriptions[0] = controller.laneAmplitudeChanged.subscribe ([this] (const events::LaneAmplitudeChanged& e) {
        pushEditedValue (firstBoundSlotForLaneId (AutomationSlot::Amount, e.laneId), e.amplitude, e.edited);
    });

    subscriptions[1] = controller.laneBlendDepthChanged.subscribe ([this] (const events::LaneBlendDepthChanged& e) {
        pushEditedValue (firstBoundSlotForLaneId (AutomationSlot::MorphDepth, e.laneId), e.blendDepth, e.edited);
    });

    subscriptions[2] = controller.laneModulationDepthChanged.subscribe ([this] (const events::LaneModulationDepthChanged& e) {
        const auto kind = e.slot == 0 ? AutomationSlot::Mod1Depth : AutomationSlot::Mod2Depth;
        pushEditedValue (firstBoundSlotForLaneId (kind, e.laneId), e.depth, e.edited);
    });

    subscriptions[4] = controller.userEditEnded.subscribe ([this] (const events::UserEditEnded&) {
        endEditGestures();
    });

    subscriptions[3] = controller.laneCountChanged.subscribe ([callback = std::move (onLaneCountChanged)] (const events::LaneCountChanged&) {
        if (callback)
            callback();
    });
}

void AutomationSlotBank::unsubscribe()
{
    // The subscriptions end before the gestures, so that no event can open another gesture once
    // the list has been emptied.
    for (auto& token : subscriptions)
        token.reset();
    endEditGestures();
}

void AutomationSlotBank::pushEditedValue (AutomationSlot* slot, double value, bool edited)
{
    // A value the host holds already would only come back as an echo, and its gesture would
    // record nothing.
    if (slot == nullptr || slot->hostHolds (value))
        return;
    // A user's edit opens the slot's gesture until the edit ends; loads and refreshes announce
    // values plainly.
    if (edited && std::find (slotsInGesture.begin(), slotsInGesture.end(), slot) == slotsInGesture.end())
    {
        // The gesture opens before the first value and once per edit, as JUCE expects begin and
        // end in pairs. A drag that announces 0.3 and then 0.4 gives one begin, two values and, on
        // userEditEnded, one end.
        slot->beginChangeGesture();
        slotsInGesture.push_back (slot);
    }
    slot->pushValueToHost (value);
}

void AutomationSlotBank::endEditGestures()
{
    // Moved out first: ending a gesture lets the host call back, which may push again.
    const auto ending = std::exchange (slotsInGesture, {});
    // With no gesture open the list is empty and this does nothing, so ending twice is harmless.
    for (auto* slot : ending)
        slot->endChangeGesture();
}

} // namespace plugin_core
