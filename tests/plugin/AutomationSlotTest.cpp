/*
 * Checks the path a host's automation value takes: a slot turns the normalised value into a lane's
 * units, stores it in the bound lane, bumps the mixer's counters and wakes the renderer, and later
 * reads the value back from that lane. The first tests use single slots with no lane. The fixtures
 * then bind four groups of 100 slots to a real engine's mixer, and a controller is added to send
 * editor edits the other way, to the host. Bindings follow lane ids, so after lanes are added or
 * removed the bank must reconcile before slots are read again. The last tests cover saved
 * mappings, values held by slots without a lane, and restores that overlap host writes.
 */
#include <gtest/gtest.h>

#include "BareProcessor.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "plugin/AutomationSlotBank.h"
#include "plugin/ParameterReset.h"
#include "plugin/PluginStateKeys.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

#include <cmath>
#include <memory>

namespace
{
using integration_test::BareProcessor;
using integration_test::HostRecorder;
using plugin_core::AutomationSlotBank;
using Kind = AutomationSlot::Kind;

// The tree's parameters, then the 400 slots, bound to the engine's ten default lanes.
struct SlotFixture : ::testing::Test
{
    SlotFixture()
    {
        // The slots must exist before the groups can be bound below. The recorder is attached
        // last, so nothing announced during this setup counts among its edits.
        bank.createSlots (processor);
        engine->startSeamlessUpdates();
        for (const auto kind : AutomationSlotBank::kinds)
            bank.bindGroup (kind, mixer(), renderer());
        processor.addListener (&host);
    }

    // The recorder is declared after the processor and so is destroyed before it. Without this
    // call the processor would be left with a pointer to a dead listener.
    ~SlotFixture() override { processor.removeListener (&host); }

    dsp_core::LaneMixer& mixer() { return engine->laneMixer; }
    dsp_core::EventDrivenRenderer* renderer() { return engine->getRenderer(); }
    AutomationSlot& slot (Kind kind, int index) { return *bank.slot (kind, index); }

    // Members are destroyed in reverse order, so the processor goes last. It owns the parameters
    // added to it, which keeps the slot pointers from the bank valid for as long as the bank
    // lives.
    BareProcessor processor;
    std::unique_ptr<dsp_core::SeamlessTransferFunction> engine = std::make_unique<dsp_core::SeamlessTransferFunction>();
    AutomationSlotBank bank;
    HostRecorder host;
};
} // namespace

TEST (AutomationSlot, IdsNamesRangesAndDefaultsFollowTheGroup)
{
    struct Case { Kind kind; const char* id; const char* name; float start; float defaultValue; };
    // Defaults are normalised: a depth runs from -1 to 1, so depth 0 is (0 + 1) / 2 = 0.5, while
    // an amount runs from 0 to 1 and starts at 0.
    const Case cases[] = {
        { AutomationSlot::Amount, "auto_slot_7", "Lane 07 Amount", 0.0f, 0.0f },
        { AutomationSlot::Mod1Depth, "auto_mod1_slot_7", "Lane 07 Mod 1 Depth", -1.0f, 0.5f },
        { AutomationSlot::Mod2Depth, "auto_mod2_slot_7", "Lane 07 Mod 2 Depth", -1.0f, 0.5f },
        { AutomationSlot::MorphDepth, "auto_morph_slot_7", "Lane 07 Morph Depth", -1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        AutomationSlot slot (7, c.kind);
        EXPECT_EQ (slot.paramID, c.id);
        EXPECT_EQ (slot.getName (100), c.name);
        // The argument is a maximum length. Seven characters keep the lane number, so a host with
        // narrow displays can still tell lanes apart, though not groups.
        EXPECT_EQ (slot.getName (7), "Lane 07");
        EXPECT_EQ (slot.getNormalisableRange().start, c.start);
        EXPECT_EQ (slot.getNormalisableRange().end, 1.0f);
        EXPECT_FLOAT_EQ (slot.getDefaultValue(), c.defaultValue);
        EXPECT_TRUE (slot.isAutomatable());
        EXPECT_EQ (slot.getLabel(), "");
    }
    // Names pad the index to two digits; the ids above do not. Both ends of the index range are
    // covered.
    EXPECT_EQ (AutomationSlot::makeDefaultName (0, AutomationSlot::Amount), "Lane 00 Amount");
    EXPECT_EQ (AutomationSlot::makeDefaultName (99, AutomationSlot::MorphDepth), "Lane 99 Morph Depth");
}

TEST (AutomationSlot, UnboundSlotKeepsTheHostValueUntilUnbound)
{
    AutomationSlot slot (3, AutomationSlot::Mod1Depth);
    // The host speaks in normalised values and the slot stores lane units: -1 + 0.75 * 2 = 0.5.
    slot.setValue (0.75f);
    EXPECT_FLOAT_EQ (slot.getStoredValue(), 0.5f);
    EXPECT_FLOAT_EQ (slot.getValue(), 0.75f);

    // NaN from a host is not taken.
    slot.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (slot.getValue(), 0.75f);

    // Unbinding resets the value even when no lane was bound: the stored depth returns to 0, which
    // the host reads as 0.5.
    slot.unbind();
    EXPECT_FLOAT_EQ (slot.getStoredValue(), 0.0f);
    EXPECT_FLOAT_EQ (slot.getValue(), 0.5f);
}

TEST (AutomationSlot, TextsShowAndReadTheLaneValueInTheGroupsUnits)
{
    struct Case
    {
        // One row gives a normalised value with the text shown for it, then a text as a user might
        // type it with the normalised value it must give.
        AutomationSlot::Kind kind;
        float normalised;
        const char* shown;
        const char* typed;
        float typedNormalised;
    };
    // A typed number with a percent sign is a percentage, and one without is a plain lane value.
    // So "0.25" means 25 %, and "7" means 700 %, which is clamped to the top of the range. For a
    // depth, 0.4375 becomes -1 + 0.875 = -0.125, shown as "-12.5 %", and a typed "-0.5" becomes
    // (-0.5 + 1) / 2 = 0.25.
    const Case cases[] = {
        { AutomationSlot::Amount, 0.5f, "50 %", "0.25", 0.25f },
        { AutomationSlot::Amount, 0.0f, "0 %", "7", 1.0f },
        { AutomationSlot::Amount, 0.25f, "25 %", "25 %", 0.25f },
        { AutomationSlot::Mod1Depth, 0.5f, "0 %", "-0.5", 0.25f },
        { AutomationSlot::Mod1Depth, 0.4375f, "-12.5 %", "-12.5%", 0.4375f },
        { AutomationSlot::Mod2Depth, 0.75f, "50 %", "0.5", 0.75f },
        { AutomationSlot::MorphDepth, 0.0f, "-100 %", "+1", 1.0f },
        { AutomationSlot::MorphDepth, 0.5f, "0 %", "nonsense", 0.5f }, // no number: the default, depth 0
        { AutomationSlot::MorphDepth, 0.50195f, "0.39 %", "0.0039", 0.50195f }, // a small depth keeps its size
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        AutomationSlot slot (0, c.kind);
        EXPECT_EQ (slot.getText (c.normalised, 100), c.shown);
        // Hosts may pass the slot's own text back to it, so the shown form must parse as well as
        // the typed one.
        EXPECT_FLOAT_EQ (slot.getValueForText (c.shown), c.normalised);
        EXPECT_FLOAT_EQ (slot.getValueForText (c.typed), c.typedNormalised);
        EXPECT_EQ (slot.getName (100), AutomationSlot::makeDefaultName (0, c.kind));
    }
}

TEST (AutomationSlot, TextsReadBackAsTheValueTheyShowWithFourSignificantDigits)
{
    // The lane values a host may show, large and small, in every group whose range holds them.
    const double values[] = { 0.0, 1.0e-5, 1.0e-4, 0.0039, 0.01234, 0.1, 0.25, 0.5, 0.98765, 1.0, -1.0e-4, -0.0039, -0.5, -1.0 };
    for (const auto kind : { AutomationSlot::Amount, AutomationSlot::Mod1Depth, AutomationSlot::Mod2Depth, AutomationSlot::MorphDepth })
    {
        AutomationSlot slot (0, kind);
        const auto& range = slot.getNormalisableRange();
        for (const double value : values)
        {
            // Amount starts at 0, so the negative values are tried on the depth groups only.
            if (value < range.start || value > range.end)
                continue;
            const auto text = slot.getText (range.convertTo0to1 ((float) value), 100);
            SCOPED_TRACE (AutomationSlot::makeDefaultName (0, kind) + " " + juce::String (value) + " shown " + text);

            EXPECT_TRUE (text.endsWith (" %"));
            // The comparison is made in lane units, because the precision promised is that of the
            // lane value and not of its normalised form.
            const double shown = (double) range.convertFrom0to1 (slot.getValueForText (text));
            // Rounding to four digits errs by at most half a unit in the last one, relatively
            // 5.0e-4 at worst. The fixed 1.0e-6 covers float steps: a depth near 0 is stored near
            // 0.5, where neighbouring floats differ by about 6e-8, or 1.2e-7 once scaled to the
            // depth range. For 1.0e-5 that exceeds the relative part, which is only 5e-9.
            EXPECT_NEAR (shown, value, 5.0e-4 * std::abs (value) + 1.0e-6); // four significant digits
            // Showing the value that was read back gives the same text, so repeated round trips
            // through a host cannot drift.
            EXPECT_EQ (slot.getText (slot.getValueForText (text), 100), text);
        }
    }
}

//==============================================================================
TEST_F (SlotFixture, SlotsFollowTheTreeParametersGroupByGroup)
{
    // The tree has 42 parameters, and the slots come after them. A host that addresses parameters
    // by position depends on this layout, so a new tree parameter shifts the slots and fails here.
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 42 + 400);

    // The order must match the numeric values of Kind, since k is cast to it below.
    const char* prefixes[] = { "auto_slot_", "auto_mod1_slot_", "auto_mod2_slot_", "auto_morph_slot_" };
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < 100; ++i)
        {
            // Slot i of group k sits at 42 + k * 100 + i; slot 5 of the Mod 2 group, for example,
            // is at 42 + 200 + 5 = 247.
            auto* slot = dynamic_cast<AutomationSlot*> (parameters[42 + k * 100 + i]);
            ASSERT_NE (slot, nullptr);
            EXPECT_EQ (slot->paramID, prefixes[k] + juce::String (i));
            EXPECT_EQ (slot, bank.slot ((Kind) k, i));
            EXPECT_EQ (slot->getVersionHint(), 1);
        }
    }
}

TEST_F (SlotFixture, DefaultLanesBindTheFirstTenSlotsOfEachGroup)
{
    for (const auto kind : AutomationSlotBank::kinds)
    {
        for (int i = 0; i < 100; ++i)
        {
            SCOPED_TRACE (i);
            // With ten lanes, slots 0 to 9 are bound and the other ninety are spare. Spare slots
            // still carry their default names, so the host lists them too.
            EXPECT_EQ (slot (kind, i).isBound(), i < 10);
            EXPECT_EQ (slot (kind, i).getName (100), AutomationSlot::makeDefaultName (i, kind));
            if (i < 10)
            {
                // The address is compared, not just the id: the slot must work on the mixer's own
                // lane and not on a copy.
                EXPECT_EQ (slot (kind, i).getLane(), &mixer().lanes[(size_t) i]);
                EXPECT_EQ (slot (kind, i).getLaneId(), mixer().lanes[(size_t) i].laneId);
                EXPECT_EQ (slot (kind, i).getRenderer(), renderer());
            }
        }
    }
}

TEST_F (SlotFixture, ABoundWriteStoresIntoTheLaneCountsOnceAndWakesTheRenderer)
{
    // The field function picks the lane atomic that the group writes. It returns a reference,
    // spelled out in the lambdas, because an atomic cannot be copied.
    struct Case { Kind kind; float normalised; double expected; std::atomic<double>& (*field) (dsp_core::LaneMixer::Lane&); };
    const Case cases[] = {
        { AutomationSlot::Amount, 1.0f, 1.0, [] (dsp_core::LaneMixer::Lane& l) -> std::atomic<double>& { return l.amplitude; } },
        { AutomationSlot::Mod1Depth, 0.25f, -0.5, [] (dsp_core::LaneMixer::Lane& l) -> std::atomic<double>& { return l.modulationDepth[0]; } },
        { AutomationSlot::Mod2Depth, 1.0f, 1.0, [] (dsp_core::LaneMixer::Lane& l) -> std::atomic<double>& { return l.modulationDepth[1]; } },
        { AutomationSlot::MorphDepth, 0.0f, -1.0, [] (dsp_core::LaneMixer::Lane& l) -> std::atomic<double>& { return l.blendDepth; } },
    };

    int listenerCalls = 0;
    // Counts calls of the mixer's change listener, which a slot write must bypass.
    mixer().setChangeListener ([&] { ++listenerCalls; });

    for (const auto& c : cases)
    {
        // Clears the request left by the previous case, so a pending update further down can only
        // come from this write.
        renderer()->cancelPendingUpdate();
        const auto version = mixer().version.load();
        const auto parameterVersion = mixer().parameterVersion.load();
        const auto contentVersion = mixer().contentVersion.load();

        // For Mod 1, 0.25 becomes -1 + 0.25 * 2 = -0.5. Lane 4 is reached through slot 4, as the
        // default binding pairs equal indices.
        slot (c.kind, 4).setValue (c.normalised);

        EXPECT_DOUBLE_EQ (c.field (mixer().lanes[4]).load(), c.expected);
        // Exactly one step: a write counted twice would also announce a change that did not
        // happen.
        EXPECT_EQ (mixer().version.load(), version + 1);
        EXPECT_EQ (mixer().parameterVersion.load(), parameterVersion + 1);
        EXPECT_EQ (mixer().contentVersion.load(), contentVersion); // a weight is no content
        EXPECT_TRUE (renderer()->isUpdatePending());
        EXPECT_FLOAT_EQ (slot (c.kind, 4).getValue(), c.normalised);
    }
    EXPECT_EQ (listenerCalls, 0); // the mixer's own notification path is not involved
    // The listener refers to a local variable, so it must be gone before this function returns.
    mixer().setChangeListener (nullptr);
}

TEST_F (SlotFixture, ALaneValueOutsideTheRangeReachesTheHostClamped)
{
    // Stores straight into the lane, past the slot. A bound slot reads its lane at each query, so
    // the host sees the change without any reconcile, limited to the slot's range.
    mixer().lanes[2].amplitude.store (2.0);
    EXPECT_FLOAT_EQ (slot (AutomationSlot::Amount, 2).getValue(), 1.0f);
    mixer().lanes[2].amplitude.store (std::numeric_limits<double>::quiet_NaN());
    // NaN compares false with both ends of a range, so clamping by comparison alone would let it
    // through. The host gets 0 instead.
    EXPECT_FLOAT_EQ (slot (AutomationSlot::Amount, 2).getValue(), 0.0f);
}

TEST_F (SlotFixture, RemovingALaneRebindsTheFollowingSlotsAndTellsTheHost)
{
    // Noted before the removal, because afterwards the same lanes sit one index lower.
    const std::vector<int> movedIds { mixer().lanes[4].laneId, mixer().lanes[9].laneId };
    ASSERT_TRUE (mixer().removeLane (3));

    // Moves the bindings to where the lanes now are. True means something the host shows, such as
    // a name, has changed and the host should be told.
    EXPECT_TRUE (bank.reconcileAll (mixer(), renderer()));

    for (const auto kind : AutomationSlotBank::kinds)
    {
        // Slots 4..9 follow their lanes to indices 3..8; slot 3 lost its lane.
        for (int i = 4; i <= 9; ++i)
        {
            // The slot index stays put while the lane index drops by one, so automation recorded
            // on slot 4 keeps driving the same lane, now at index 3 and named after it.
            EXPECT_EQ (slot (kind, i).getLane(), &mixer().lanes[(size_t) i - 1]) << i;
            EXPECT_EQ (slot (kind, i).getName (100), AutomationSlot::makeDefaultName (i - 1, kind));
        }
        EXPECT_EQ (slot (kind, 4).getLaneId(), movedIds[0]);
        EXPECT_EQ (slot (kind, 9).getLaneId(), movedIds[1]);
        EXPECT_FALSE (slot (kind, 3).isBound());
        // A slot that lost its lane reports id 0 and takes back the name of its own index.
        EXPECT_EQ (slot (kind, 3).getLaneId(), 0);
        EXPECT_EQ (slot (kind, 3).getName (100), AutomationSlot::makeDefaultName (3, kind));
    }
}

TEST_F (SlotFixture, AnAddedLaneTakesTheLowestFreeSlot)
{
    const int index = mixer().addLane();
    // Indices 0 to 9 are taken by the default lanes, so the new lane gets index 10, and slot 10 is
    // the lowest free one in all four groups.
    ASSERT_EQ (index, 10);
    EXPECT_TRUE (bank.reconcileAll (mixer(), renderer()));
    for (const auto kind : AutomationSlotBank::kinds)
    {
        EXPECT_EQ (slot (kind, 10).getLane(), &mixer().lanes[10]);
        EXPECT_EQ (slot (kind, 10).getLaneId(), mixer().lanes[10].laneId);
    }
}

TEST_F (SlotFixture, MappingsAreWrittenPerBoundSlotWithKindOnlyForDepthGroups)
{
    for (const auto kind : AutomationSlotBank::kinds)
        bank.unbindGroup (kind);
    // Slot index 5, lane index 2 and lane id 7 all differ, so a mapping that saved the wrong one
    // of them would show.
    mixer().lanes[2].laneId = 7;
    slot (AutomationSlot::Amount, 5).bind (mixer().lanes[2], "x", nullptr, nullptr);
    slot (AutomationSlot::MorphDepth, 1).bind (mixer().lanes[0], "y", nullptr, nullptr);

    const auto tree = bank.createMappingsTree();
    ASSERT_EQ (tree.getType().toString(), "AutomationMappings");
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto amount = tree.getChild (0);
    EXPECT_EQ (amount.getType().toString(), "Slot");
    // An Amount entry has the index and the lane id and nothing else. On reading, an entry without
    // a kind counts as Amount.
    EXPECT_EQ (amount.getNumProperties(), 2);
    EXPECT_TRUE (amount["index"].isInt());
    EXPECT_EQ ((int) amount["index"], 5);
    EXPECT_EQ ((int) amount["laneId"], 7);
    EXPECT_FALSE (amount.hasProperty ("kind"));

    const auto depth = tree.getChild (1);
    EXPECT_EQ ((int) depth["index"], 1);
    // The kind is saved as the number of the enum value, so renumbering Kind would change the
    // meaning of saved states.
    EXPECT_EQ ((int) depth["kind"], 3);
}

TEST_F (SlotFixture, RestoredMappingsBindByLaneIdAndNameTheLaneIndex)
{
    for (const auto kind : AutomationSlotBank::kinds)
        bank.unbindGroup (kind);
    mixer().lanes[2].laneId = 7;

    juce::ValueTree tree ("AutomationMappings");
    // Builds one entry. A void value leaves its property out altogether, which differs from saving
    // a 0.
    const auto entry = [&] (juce::var index, juce::var laneId, juce::var kind)
    {
        juce::ValueTree child ("Slot");
        if (! index.isVoid()) child.setProperty ("index", index, nullptr);
        if (! laneId.isVoid()) child.setProperty ("laneId", laneId, nullptr);
        if (! kind.isVoid()) child.setProperty ("kind", kind, nullptr);
        tree.appendChild (child, nullptr);
    };
    entry (5, 7, {});     // Amount slot 5 -> the lane with id 7 at index 2
    entry (100, 7, {});   // index out of range
    entry (6, 12345, {}); // no such lane
    entry (8, 7, 9);      // unknown kind counts as Amount
    entry (2, 7, 2);      // Mod 2 Depth
    entry ({}, 7, {});    // no index

    // Succeeds although some entries are unusable: a bad entry is skipped on its own and does not
    // reject the rest.
    ASSERT_TRUE (bank.restoreMappings (tree, mixer(), renderer()));

    EXPECT_EQ (slot (AutomationSlot::Amount, 5).getLane(), &mixer().lanes[2]);
    EXPECT_EQ (slot (AutomationSlot::Amount, 5).getName (100), "Lane 02 Amount");
    EXPECT_EQ (slot (AutomationSlot::Amount, 5).getRenderer(), renderer());
    // Lane 7 already has Amount slot 5. A second slot of the same group may carry it as well.
    EXPECT_EQ (slot (AutomationSlot::Amount, 8).getLane(), &mixer().lanes[2]);
    EXPECT_EQ (slot (AutomationSlot::Mod2Depth, 2).getName (100), "Lane 02 Mod 2 Depth");
    EXPECT_FALSE (slot (AutomationSlot::Amount, 6).isBound());

    int bound = 0;
    for (const auto kind : AutomationSlotBank::kinds)
        for (auto* s : bank.group (kind))
            bound += s->isBound() ? 1 : 0;
    // Amount slots 5 and 8 and Mod 2 slot 2. The entries with a bad index, an unknown lane or no
    // index bound nothing.
    EXPECT_EQ (bound, 3);

    // The lanes left without a slot get free slots in lane order.
    EXPECT_TRUE (bank.bindFreeLanes (AutomationSlot::Amount, mixer(), renderer()));
    EXPECT_EQ (slot (AutomationSlot::Amount, 0).getLane(), &mixer().lanes[0]);
    EXPECT_EQ (slot (AutomationSlot::Amount, 1).getLane(), &mixer().lanes[1]);
    // Lane 2 already has slots, so it is passed over and lane 3 takes slot 2. Slot and lane
    // indices part here, and the name follows the lane.
    EXPECT_EQ (slot (AutomationSlot::Amount, 2).getLane(), &mixer().lanes[3]);
    EXPECT_EQ (slot (AutomationSlot::Amount, 2).getName (100), "Lane 03 Amount");
}

TEST_F (SlotFixture, MappingsOfAnotherTypeAreIgnored)
{
    juce::ValueTree other ("Mappings");
    juce::ValueTree entry ("Slot");
    entry.setProperty ("index", 50, nullptr);
    other.appendChild (entry, nullptr);
    // The type of the tree is checked before its entries are used. An invalid tree is refused the
    // same way, and the bindings stay as they were.
    EXPECT_FALSE (bank.restoreMappings (other, mixer(), renderer()));
    EXPECT_FALSE (bank.restoreMappings ({}, mixer(), renderer()));
    EXPECT_FALSE (slot (AutomationSlot::Amount, 50).isBound());
}

TEST_F (SlotFixture, ResetToDefaultsLeavesSlotsAndMovesTreeParameters)
{
    auto* mix = processor.parameters.getParameter ("dry_wet_mix");
    mix->setValueNotifyingHost (0.2f);
    // One slot without a lane and one bound to lane 1: a reset must spare the held value as well
    // as the lane's amplitude.
    slot (AutomationSlot::Amount, 60).setValue (0.3f);
    slot (AutomationSlot::Amount, 1).setValue (0.9f);

    plugin_core::resetParametersToDefaults (processor);

    // The raw value is in the parameter's own units, so the default reads as 100 and not as the
    // normalised 1.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("dry_wet_mix")->load(), 100.0f);
    EXPECT_FLOAT_EQ (slot (AutomationSlot::Amount, 60).getValue(), 0.3f);
    EXPECT_FLOAT_EQ (slot (AutomationSlot::Amount, 1).getValue(), 0.9f);
    EXPECT_FALSE (host.edits.empty()); // the host heard the reset
}

//==============================================================================
struct ControllerSlotFixture : SlotFixture
{
    ControllerSlotFixture()
    {
        // The callback runs when the controller changes the set of lanes. The host is told to
        // refresh its parameter list only if reconciling changed something.
        bank.subscribeTo (controller, [this]
        {
            if (bank.reconcileAll (mixer(), renderer()))
                processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        });
    }

    // Runs while the controller and the bank are both still alive; the controller is destroyed
    // next, and the bank later with the base fixture.
    ~ControllerSlotFixture() override { bank.unsubscribe(); }

    // Declared before the controller, which receives its address, so that it also outlives it.
    juce::UndoManager undoManager;
    transfer_function_editor::Controllers::CurveEditorController controller { mixer(), &undoManager };
};

TEST_F (ControllerSlotFixture, EditorEditsReachTheHostThroughTheBoundSlotOnly)
{
    const int amountIndex = slot (AutomationSlot::Amount, 2).getParameterIndex();
    const auto version = mixer().version.load();

    // Outside the slot's range on purpose. The lane keeps the 2.0 from the editor while the host
    // hears 1.0. If the slot wrote its clamped echo back, the lane would drop to 1.0 and the
    // version would rise twice.
    controller.setLaneAmplitude (2, 2.0);
    ASSERT_EQ (host.edits.size(), 1u);
    EXPECT_EQ (host.edits[0].index, amountIndex);
    EXPECT_FLOAT_EQ (host.edits[0].value, 1.0f); // the range clamps
    EXPECT_DOUBLE_EQ (mixer().lanes[2].amplitude.load(), 2.0); // the echo did not write the lane
    EXPECT_EQ (mixer().version.load(), version + 1);           // only the editor's own write counted

    // The second argument is the modulator index, counted from 0, so 1 belongs to the Mod 2 group.
    // The host hears (-0.5 + 1) / 2 = 0.25.
    controller.setLaneModulationDepth (3, 1, -0.5);
    ASSERT_EQ (host.edits.size(), 2u);
    EXPECT_EQ (host.edits[1].index, slot (AutomationSlot::Mod2Depth, 3).getParameterIndex());
    EXPECT_FLOAT_EQ (host.edits[1].value, 0.25f);

    controller.setLaneBlendDepth (0, 0.5);
    ASSERT_EQ (host.edits.size(), 3u);
    EXPECT_EQ (host.edits[2].index, slot (AutomationSlot::MorphDepth, 0).getParameterIndex());
}

TEST_F (ControllerSlotFixture, AnEventForALaneNoSlotCarriesChangesNothing)
{
    bank.unbindGroup (AutomationSlot::Mod1Depth);
    // Lane 3 exists, but modulator 0 belongs to the Mod 1 group, which was just unbound.
    controller.laneModulationDepthChanged.emit ({ 3, mixer().lanes[3].laneId, 0, 0.7 });
    // Modulator 1 belongs to the Mod 2 group, which is still bound, and index 3 is valid there.
    // The event is ignored because slots are matched by lane id, and none carries 9999.
    controller.laneModulationDepthChanged.emit ({ 3, 9999, 1, 0.7 });
    EXPECT_TRUE (host.edits.empty());
}

TEST_F (ControllerSlotFixture, RemovingALaneInTheEditorRenamesSlotsAndTellsTheHost)
{
    controller.removeLane (3);
    // One notice for the whole removal, although slots in all four groups were rebound.
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_EQ (slot (AutomationSlot::Amount, 4).getName (100), "Lane 03 Amount");
    EXPECT_FALSE (slot (AutomationSlot::Amount, 3).isBound());
    EXPECT_EQ (slot (AutomationSlot::Amount, 9).getLane(), &mixer().lanes[8]);

    // After this the removal no longer reaches the callback, so the count stays at 1.
    bank.unsubscribe();
    controller.removeLane (0);
    EXPECT_EQ (host.parameterInfoChanges, 1);
}

//==============================================================================
// State restores and the values a host reads

// Whatever a slot held before, a restore leaves it with what the state holds: its lane's field,
// or for a slot no lane is bound to the value the state keeps for it (0 when none).
TEST_F (SlotFixture, ARestoreLeavesEverySlotWithTheStatesValueAndASaveHoldsUnboundValues)
{
    // These indices lie beyond the ten lanes, so the values live in the slots themselves and would
    // be lost if a save held only lanes and bindings.
    slot (Kind::Amount, 50).setValue (0.7f);
    slot (Kind::Mod1Depth, 60).setValue (0.25f);
    slot (Kind::MorphDepth, 99).setValue (1.0f);

    auto laneTree = mixer().toValueTree();
    auto mappings = bank.createMappingsTree();
    // Adds what the slots hold to both trees. The values of slots without a lane go into one
    // property of the mappings, apart from the binding entries.
    bank.addLiveValues (laneTree, mappings);
    ASSERT_TRUE (mappings.hasProperty (plugin_core::state_keys::heldValues));
    // Ten lanes in four groups give 40 entries.
    EXPECT_EQ (mappings.getNumChildren(), 40); // the bindings are untouched

    // Moved on since the save; then the save is restored.
    slot (Kind::Amount, 50).setValue (0.1f);
    slot (Kind::Mod1Depth, 60).setValue (0.9f);
    // Untouched before the save, so the state has no value for it and the restore must put it back
    // to its default.
    slot (Kind::Mod2Depth, 70).setValue (0.3f);
    // Works in two steps: a plan is made from the mixer and the mappings without using the bank,
    // then the bank carries it out.
    bank.applyRestore (AutomationSlotBank::planRestore (mixer(), mappings), mixer(), renderer());

    EXPECT_FLOAT_EQ (slot (Kind::Amount, 50).getValue(), 0.7f);
    EXPECT_FLOAT_EQ (slot (Kind::Mod1Depth, 60).getValue(), 0.25f);
    EXPECT_FLOAT_EQ (slot (Kind::MorphDepth, 99).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (slot (Kind::Mod2Depth, 70).getValue(), 0.5f); // the state holds nothing: depth 0

    // A state without held values (an older one) leaves every unbound slot at 0.
    mappings.removeProperty (plugin_core::state_keys::heldValues, nullptr);
    bank.applyRestore (AutomationSlotBank::planRestore (mixer(), mappings), mixer(), renderer());
    EXPECT_FLOAT_EQ (slot (Kind::Amount, 50).getValue(), 0.0f);
    EXPECT_FLOAT_EQ (slot (Kind::Mod1Depth, 60).getValue(), 0.5f);

    // Damaged held values: entries naming no slot or holding no number are skipped, entries for
    // bound slots change nothing.
    mappings.setProperty (plugin_core::state_keys::heldValues,
                          juce::MemoryBlock ("\x07\x05\x00\x00\x80\x3f" "\x00\xff\x00\x00\x80\x3f" "\x00\x33\x00\x00\xc0\x7f"
                                             "\x00\x06\x00\x00\x80\x3f" "\x00\x34\x00\x00\x80\x3f", 30),
                          nullptr);
    bank.applyRestore (AutomationSlotBank::planRestore (mixer(), mappings), mixer(), renderer());
    // A bound slot takes its value from its lane, so the expected value is worked out from the
    // lane.
    EXPECT_FLOAT_EQ (slot (Kind::Amount, 6).getValue(), juce::jlimit (0.0f, 1.0f, (float) mixer().lanes[6].amplitude.load()));
    EXPECT_FLOAT_EQ (slot (Kind::Amount, 51).getValue(), 0.0f);
    // A usable value still arrives, so damage in one entry does not discard the whole property.
    EXPECT_FLOAT_EQ (slot (Kind::Amount, 52).getValue(), 1.0f);
}

// A restore from a host thread shows its values at once; a host write meanwhile is what the host
// reads, reaches the lane when the message thread finishes the restore, and is never overwritten
// by that finish. A restore made on the message thread meanwhile replaces it.
TEST_F (SlotFixture, AHostWriteDuringAShownRestoreIsKeptAndReachesTheLane)
{
    auto& amount = slot (Kind::Amount, 2);
    // Takes a lane index and a value in lane units. The host reads 0.4 from now on, while the lane
    // itself is not yet written.
    amount.showRestored (2, 0.4);
    EXPECT_FLOAT_EQ (amount.getValue(), 0.4f);

    const auto version = mixer().version.load();
    amount.setValue (0.9f);
    EXPECT_FLOAT_EQ (amount.getValue(), 0.9f);
    EXPECT_EQ (mixer().version.load(), version); // no lane write while shown

    auto laneTree = mixer().toValueTree();
    auto mappings = bank.createMappingsTree();
    bank.addLiveValues (laneTree, mappings);
    // The value passed through a float, and 0.9f widened to double is not the double 0.9, hence
    // the cast in the expected value.
    EXPECT_DOUBLE_EQ ((double) laneTree.getChildWithProperty ("index", 2)["amplitude"], (double) 0.9f); // the save holds it

    // Hands the held host write to the lane. Had the restored 0.4 been written here, the newer
    // host value would be lost.
    amount.finishRestore();
    EXPECT_FALSE (amount.isShowingRestore());
    EXPECT_DOUBLE_EQ (mixer().lanes[2].amplitude.load(), (double) 0.9f);
    EXPECT_GT (mixer().version.load(), version);
    EXPECT_FLOAT_EQ (amount.getValue(), 0.9f);

    // Shown again, written again, then a restore on the message thread takes over.
    amount.showRestored (2, 0.4);
    amount.setValue (0.1f);
    // Drops the shown value together with the pending 0.1, so the finish after it has nothing to
    // write and the lane stays at 0.9.
    amount.cancelRestore();
    amount.finishRestore();
    EXPECT_DOUBLE_EQ (mixer().lanes[2].amplitude.load(), (double) 0.9f);

    // An unbound slot shown with its held value takes a host write as its own value.
    auto& unbound = slot (Kind::Mod2Depth, 80);
    // An index of -1 stands for no lane. The held depth 0.5 reads as (0.5 + 1) / 2 = 0.75.
    unbound.showRestored (-1, 0.5);
    EXPECT_FLOAT_EQ (unbound.getValue(), 0.75f);
    unbound.setValue (0.2f);
    unbound.finishRestore();
    EXPECT_FLOAT_EQ (unbound.getValue(), 0.2f);
}
