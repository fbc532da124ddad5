// The automation slots tell the host only values it does not hold already: a restore or an undo
// that leaves a slot's value as the host has it sends the host nothing for that slot (each
// announcement would come back from the host as an echo), one that changes it sends it once.

#include "PresetLoadTestSupport.h"
#include "plugin/PluginAudioProcessor.h"
#include "support/HostGestureLog.h"

#include <algorithm>
#include <functional>
#include <map>

namespace slot_announcements_test
{
using test_support::HostGestureLog;
using Kind = AutomationSlot::Kind;

struct SlotHostAnnouncements : preset_load_test::PresetLoadFixture
{
    void SetUp() override
    {
        PresetLoadFixture::SetUp();
        // Distinct amounts and depths, told to the host as the editor's edits.
        for (int lane = 0; lane < mixer().numLanes; ++lane)
        {
            controller().setLaneAmplitude (lane, 0.1 + 0.05 * lane);
            controller().setLaneBlendDepth (lane, lane % 2 == 0 ? 0.4 : -0.3);
            controller().setLaneModulationDepth (lane, 0, 0.2 + 0.01 * lane);
            controller().setLaneModulationDepth (lane, 1, -0.6);
        }
        preset_load_test::pumpMessages();
        history().clearUndoHistory();
    }

    dsp_core::LaneMixer& mixer() { return processor->transferFunction->laneMixer; }
    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor->controller; }
    juce::UndoManager& history() { return processor->undoCoordinator->getUndoManager(); }
    // As the lane strip applies a typed value: one step.
    void typed (const std::function<void()>& edit)
    {
        controller().beginTransaction();
        edit();
        controller().commitTransaction ("Typed Value");
    }

    // A step that moves no amount or depth.
    void toggleSnap()
    {
        typed ([this] { controller().setSnapToGrid (! controller().captureSnapshot().snapEnabled); });
    }

    AutomationSlot& slot (Kind kind, int index) { return *processor->getAutomationSlots().slot (kind, index); }

    // The slots that heard anything, by id, with what they heard ('b', 'v', 'e').
    static std::map<juce::String, std::string> slotsHeard (const HostGestureLog& log)
    {
        std::map<juce::String, std::string> heard;
        for (const auto& [id, events] : log.byId())
            if (id.startsWith ("auto_"))
                heard[id] = events;
        return heard;
    }
};

using Step = std::function<void (SlotHostAnnouncements&)>;

// Runs `step` and returns what the slots heard from it.
std::map<juce::String, std::string> heardDuring (SlotHostAnnouncements& fixture, const Step& step)
{
    HostGestureLog log (*fixture.processor);
    step (fixture);
    return SlotHostAnnouncements::slotsHeard (log);
}
} // namespace slot_announcements_test

using namespace slot_announcements_test;

TEST_F (SlotHostAnnouncements, UndoRedoAndLoadsTellTheHostOnlyTheSlotValuesTheyChange)
{
    struct Case
    {
        const char* name;
        Step act;
        std::vector<juce::String> changedSlots; // each heard once, in the undo and the redo too
    };
    const Case cases[] = {
        { "one typed amount", [] (SlotHostAnnouncements& f) { f.typed ([&f] { f.controller().setLaneAmplitude (3, 0.9); }); },
          { "auto_slot_3" } },
        { "one typed modulation depth", [] (SlotHostAnnouncements& f) { f.typed ([&f] { f.controller().setLaneModulationDepth (5, 1, 0.25); }); },
          { "auto_mod2_slot_5" } },
        { "snap, no amount or depth", [] (SlotHostAnnouncements& f) { f.toggleSnap(); }, {} },
        // Lanes 1 to 9 go and their slots are unbound: the host keeps what it holds for them
        // until the undo binds them to the same values again.
        { "a curve file loaded as the one lane", [] (SlotHostAnnouncements& f)
          {
              ASSERT_TRUE (f.loadCurve (f.curveFile ("soft", preset_load_test::curve (2.0))));
              ASSERT_EQ (f.mixer().numLanes, 1);
          },
          { "auto_slot_0", "auto_mod1_slot_0", "auto_mod2_slot_0", "auto_morph_slot_0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const char* phase : { "do", "undo", "redo" })
        {
            SCOPED_TRACE (phase);
            const auto heard = heardDuring (*this, [&] (SlotHostAnnouncements& f)
            {
                if (juce::String (phase) == "do")
                    c.act (f);
                else if (juce::String (phase) == "undo")
                    ASSERT_TRUE (f.history().undo());
                else
                    ASSERT_TRUE (f.history().redo());
            });
            std::map<juce::String, int> valuesHeard, expected;
            for (const auto& [id, events] : heard)
                valuesHeard[id] = (int) std::count (events.begin(), events.end(), 'v');
            for (const auto& id : c.changedSlots)
                expected[id] = 1;
            EXPECT_EQ (valuesHeard, expected);
        }
        history().undo();
        history().clearUndoHistory();
        preset_load_test::pumpMessages();
    }
}

// Slots follow lanes by id, so a slot can come to read another lane while no lane value changes:
// what is compared is the slot's value with the host's, not a lane's value before and after.
TEST_F (SlotHostAnnouncements, ASlotBoundToAnotherLaneTellsTheHostItsNewValueOnce)
{
    controller().removeLane (3); // slot 3 of each group is left unbound, the host still holds lane 3's values
    const int copy = controller().addLane (-1); // a copy of the last lane takes the free slot 3 of each group
    ASSERT_GE (copy, 0);
    ASSERT_EQ (slot (AutomationSlot::Amount, 3).getLane(), &mixer().lanes[(size_t) copy]);
    preset_load_test::pumpMessages();
    history().clearUndoHistory();

    // An undo that moves no amount or depth announces every lane's values again.
    toggleSnap();
    const auto heard = heardDuring (*this, [] (SlotHostAnnouncements& f) { ASSERT_TRUE (f.history().undo()); });

    ASSERT_FALSE (heard.empty());
    for (const auto& [id, events] : heard)
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (id.endsWith ("_3")) << "only the rebound slots differ from what the host holds";
        EXPECT_EQ (std::count (events.begin(), events.end(), 'v'), 1);
    }
    EXPECT_EQ (heard.count ("auto_slot_3"), 1u);

    // Told once, the host holds them: the redo and a second undo send nothing.
    EXPECT_TRUE (heardDuring (*this, [] (SlotHostAnnouncements& f) { ASSERT_TRUE (f.history().redo()); }).empty());
    EXPECT_TRUE (heardDuring (*this, [] (SlotHostAnnouncements& f) { ASSERT_TRUE (f.history().undo()); }).empty());
}

// A host that restores its state may read every slot anew: a value the editor sets afterwards
// reaches it even when it equals what the host was told before the restore.
TEST_F (SlotHostAnnouncements, AfterAHostRestoreAnEditBackToTheValueToldBeforeStillReachesTheHost)
{
    const double told = mixer().lanes[3].amplitude.load();
    controller().setLaneAmplitude (3, 0.8);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    controller().setLaneAmplitude (3, told); // the host holds `told` again

    processor->setStateInformation (state.getData(), (int) state.getSize()); // lane 3 at 0.8
    preset_load_test::pumpMessages();
    ASSERT_DOUBLE_EQ (mixer().lanes[3].amplitude.load(), 0.8);

    const auto heard = heardDuring (*this, [told] (SlotHostAnnouncements& f) { f.controller().setLaneAmplitude (3, told); });
    EXPECT_EQ (heard.count ("auto_slot_3"), 1u);
}
