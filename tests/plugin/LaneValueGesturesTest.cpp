// Lane amounts and depths (and the parameters beside them) that the user's one-shot actions write
// reach the host as gestures (begin, value, end), so automation records them and the host's view
// matches getValue; their undo and redo do too.

#include "PresetLoadTestSupport.h"
#include "plugin/PluginAudioProcessor.h"
#include "support/HostGestureLog.h"
#include "transfer_function_editor/controllers/MagicCommands.h"
#include "ui_core/ParameterIds.h"

#include <functional>
#include <map>

namespace
{
using test_support::HostGestureLog;
using test_support::isOneGesture;

// Snapshot of each parameter's getValue, keyed by its ID. A parameter without an ID fails the cast
// and is left out, so nothing below checks it.
std::map<juce::String, float> hostValues (PluginAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values[withId->paramID] = parameter->getValue();
    return values;
}

// Compares floats exactly, so even a rounding difference counts as a change. Both maps must come
// from the same processor: before.at throws on an ID that the first snapshot lacks.
juce::StringArray changedBetween (const std::map<juce::String, float>& before, const std::map<juce::String, float>& after)
{
    juce::StringArray changed;
    for (const auto& [id, value] : after)
        if (before.at (id) != value)
            changed.add (id);
    return changed;
}

struct LaneValueGestures : preset_load_test::PresetLoadFixture
{
    void SetUp() override
    {
        PresetLoadFixture::SetUp();
        auto& controller = *processor->controller;
        // Each lane gets non-zero values that mostly differ from its neighbours', so an action
        // that solos or clears has something to move. Lane 3, for example, gets amplitude 0.25,
        // blend depth -0.3 and modulation depths 0.23 and -0.6.
        for (int lane = 0; lane < processor->transferFunction->laneMixer.numLanes; ++lane)
        {
            controller.setLaneAmplitude (lane, 0.1 + 0.05 * lane);
            controller.setLaneBlendDepth (lane, lane % 2 == 0 ? 0.4 : -0.3);
            controller.setLaneModulationDepth (lane, 0, 0.2 + 0.01 * lane);
            controller.setLaneModulationDepth (lane, 1, -0.6);
        }
        const auto& slot1 = plugin_core::ParameterIds::depths[0];
        for (const char* id : { slot1.morph, slot1.inputGain })
            processor->parameters.getParameter (id)->setValueNotifyingHost (0.75f);
        // Pumped before the history is cleared, so that anything the setup posted runs first and
        // each case starts with no undo steps.
        preset_load_test::pumpMessages();
        processor->undoCoordinator->getUndoManager().clearUndoHistory();
    }

    // Every parameter whose value moved heard it inside exactly one gesture, ending on the value
    // getValue reports; a parameter that kept its value heard no gesture.
    void expectGesturesForWhatChanged (const std::map<juce::String, float>& before, const HostGestureLog& log)
    {
        // The log must have been listening since `before` was taken; a change made between the two
        // would show up here as one the host never heard.
        const auto after = hostValues (*processor);
        const auto changed = changedBetween (before, after);
        // Without this an action that did nothing would pass. A failed ASSERT leaves only this
        // helper, so the calling test carries on.
        ASSERT_FALSE (changed.isEmpty()) << "the action changed something";

        const auto heard = log.byId();
        const auto lastHeard = log.lastValueById();
        for (const auto& id : changed)
        {
            SCOPED_TRACE (id);
            // Also guards the two at() lookups below, which would throw for a parameter the log
            // never heard.
            ASSERT_EQ (heard.count (id), 1u) << "the host was told";
            EXPECT_TRUE (isOneGesture (heard.at (id))) << heard.at (id);
            EXPECT_FLOAT_EQ (lastHeard.at (id), after.at (id)) << "the host's view matches getValue";
        }
        // Looks only for gesture begins and ends: a value notification on its own is tolerated for
        // a parameter that ends where it started.
        for (const auto& [id, events] : heard)
            if (! changed.contains (id))
                EXPECT_EQ (events.find_first_of ("be"), std::string::npos) << id << " kept its value but heard " << events;
    }
};
} // namespace

// Takes each action through do, undo and redo, comparing a snapshot from before each step with
// what the host heard during it.
TEST_F (LaneValueGestures, OneShotActionsAndTheirUndoAndRedoReachTheHostAsGestures)
{
    using Action = std::function<void (PluginAudioProcessor&)>;
    struct Case
    {
        // Serves as both the failure label and the exact undo description expected after the
        // action.
        const char* name;
        Action act;
    };
    const Case cases[] = {
        { "Solo Lane", [] (PluginAudioProcessor& p) { p.controller->soloLane (3); } },
        { "Clear All Morph Destinations", [] (PluginAudioProcessor& p) { p.controller->clearAllMorphDestinations(); } },
        { "Clear All Modulation Destinations", [] (PluginAudioProcessor& p) { p.clearModulationDestinationsWithUndo (0); } },
        { "Render Mix", [] (PluginAudioProcessor& p)
          {
              p.controller->setSelectedLane (2);
              transfer_function_editor::Services::MagicCommands (*p.controller).renderMix();
          } },
        { "Change Mixer Mode", [] (PluginAudioProcessor& p) { p.setMixerModeWithUndo (dsp_core::LaneMixer::Series); } },
    };

    auto& history = processor->undoCoordinator->getUndoManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = hostValues (*processor);
        {
            // Scoped to this block, so the log is gone before the undo's own log starts and each
            // one hears a single step.
            HostGestureLog log (*processor);
            c.act (*processor);
            expectGesturesForWhatChanged (start, log);
        }
        EXPECT_EQ (history.getUndoDescription(), c.name);
        const auto done = hostValues (*processor);

        {
            SCOPED_TRACE ("undo");
            HostGestureLog log (*processor);
            ASSERT_TRUE (history.undo());
            expectGesturesForWhatChanged (done, log);
            // One undo must bring back every value in the snapshot exactly, which also makes
            // `start` the right baseline for the redo below.
            EXPECT_EQ (hostValues (*processor), start);
        }
        {
            SCOPED_TRACE ("redo");
            HostGestureLog log (*processor);
            ASSERT_TRUE (history.redo());
            expectGesturesForWhatChanged (start, log);
            EXPECT_EQ (hostValues (*processor), done);
        }

        // Back to the start for the next action.
        history.undo();
        // Drops the redo entry the undo has just left, so the next case's history holds only its
        // own action.
        history.clearUndoHistory();
        preset_load_test::pumpMessages();
    }
}
