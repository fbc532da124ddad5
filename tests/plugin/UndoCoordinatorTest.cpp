/*
 * Checks that whole-plugin state can be captured, compared, recorded as one undo step and put
 * back. The fixture joins a processor, settings, a lane mixer and a curve controller to one
 * coordinator, and counts what its callbacks report. Most tests capture a snapshot, change the
 * live objects directly, capture again and hand both to the coordinator, so the change is already
 * in place when it is recorded. Undo and redo then have to move the live objects between the two
 * snapshots. Other tests apply an edited snapshot or drive a command directly, to pin down what is
 * skipped.
 */
#include <gtest/gtest.h>

#include "BareProcessor.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/TransferTable.h"
#include "plugin/CompositeSnapshotCommand.h"
#include "plugin/PluginSettings.h"
#include "plugin/UndoCoordinator.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

namespace
{
using integration_test::BareProcessor;
using plugin_undo::StateSnapshot;

// A coordinator wired to every part it covers, as the processor wires it.
struct CoordinatorFixture : ::testing::Test
{
    CoordinatorFixture()
    {
        // The coordinator gets plain addresses here. The key has to match the one the tests look
        // up in a snapshot's controller map.
        coordinator.controllers["main"] = &controller;
        coordinator.parameterTree = &processor.parameters;
        coordinator.settings = &settings;
        coordinator.laneMixer = &mixer;
        // Counts applications of settings, so a test can tell an undo that applied them from a
        // recording that did not.
        coordinator.onSettingsApplied = [this] { ++settingsApplied; };
        coordinator.onSnapshotApplied = [this] (const juce::String& path) { appliedPaths.add (path); };
    }

    // The controller is declared after the coordinator and so is destroyed before it. Erasing the
    // entry first keeps the coordinator from holding a pointer to a destroyed controller.
    ~CoordinatorFixture() override { coordinator.controllers.erase ("main"); }

    void setParameter (const char* id, float normalised)
    {
        // Takes the host's 0 to 1 range, not the parameter's own units. The id must exist, because
        // getParameter returns null for an unknown one and the result is used unchecked.
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    float normalised (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

    // Records `change` as one whole-state step named `name`, as the processor's loads do.
    bool recordStep (const juce::String& name, const std::function<void()>& change)
    {
        auto& undoManager = coordinator.getUndoManager();
        // The transaction is opened before anything is recorded, so the step stands apart from
        // earlier ones and its name is what getUndoDescription returns.
        undoManager.beginNewTransaction (name);
        auto before = coordinator.captureSnapshot();
        change();
        auto after = coordinator.captureSnapshot();
        // Returns false when the two snapshots compare equal, in which case no undo step is added.
        return coordinator.recordAppliedStep (std::move (before), std::move (after), name);
    }

    // Declaration order matters from here on: the coordinator points at the processor, settings
    // and mixer, so they come first and outlive it, while the controller needs the coordinator's
    // undo manager and comes after.
    BareProcessor processor;
    PluginSettings settings;
    dsp_core::LaneMixer mixer;
    plugin_undo::UndoCoordinator coordinator;
    transfer_function_editor::Controllers::CurveEditorController controller { mixer, &coordinator.getUndoManager() };
    int settingsApplied = 0;
    juce::StringArray appliedPaths;
};
} // namespace

TEST_F (CoordinatorFixture, CapturingTwiceWithoutAChangeGivesEqualSnapshots)
{
    const auto a = coordinator.captureSnapshot();
    const auto b = coordinator.captureSnapshot();
    EXPECT_TRUE (a == b);
    EXPECT_EQ (a.controllers.size(), 1u);
    EXPECT_EQ (a.parameterValues.size(), 42u);
    EXPECT_TRUE (a.parameterTree.hasType ("PARAMETERS"));
    EXPECT_TRUE (a.hasSettings);
    EXPECT_TRUE (a.hasMixerMode);
    EXPECT_GT (a.timestamp, 0);
}

TEST_F (CoordinatorFixture, EachComparedPartMakesSnapshotsDiffer)
{
    const auto base = coordinator.captureSnapshot();

    // One row edits a copy of the base snapshot. The flag says whether the copy must still compare
    // equal, and the text names the row when a check fails.
    struct Case { const char* what; std::function<void (StateSnapshot&)> change; bool equal; };
    const Case cases[] = {
        { "preset path", [] (StateSnapshot& s) { s.presetPath = "/a.plvpreset"; }, false },
        { "mixer mode", [] (StateSnapshot& s) { s.mixerMode = 1; }, false },
        { "parameter", [] (StateSnapshot& s) { s.parameterValues["morph"] += 0.01f; }, false },
        { "parameter within 1e-6", [] (StateSnapshot& s) { s.parameterValues["morph"] += 5e-7f; }, true },
        { "oversampling", [] (StateSnapshot& s) { s.oversampling = 2; }, false },
        { "dc blocking", [] (StateSnapshot& s) { s.dcBlocking = false; }, false },
        { "overflow mode", [] (StateSnapshot& s) { s.overflowMode = 3; }, false },
        { "gain link", [] (StateSnapshot& s) { s.gainLink = true; }, false },
        { "auto normalize", [] (StateSnapshot& s) { s.autoNormalize = true; }, false },
        { "editing state", [] (StateSnapshot& s) { s.controllers["main"].laneAmplitudes[0] += 0.5; }, false },
        { "editing snapshot name and time", [] (StateSnapshot& s) { s.controllers["main"].name = "x"; s.controllers["main"].timestampMs = 5; }, true },
        { "label and timestamp", [] (StateSnapshot& s) { s.label = "other"; s.timestamp = 1; }, true },
        { "parameter tree copy", [] (StateSnapshot& s) { s.parameterTree = {}; }, true },
    };
    for (const auto& c : cases)
    {
        // Each row starts from a fresh copy, so edits do not add up. The row that clears the
        // parameter tree only rebinds the copy's handle and leaves the base's tree as it was.
        auto changed = base;
        c.change (changed);
        EXPECT_EQ (base == changed, c.equal) << c.what;
        // Inequality is checked as well as equality, so the two operators cannot drift apart.
        EXPECT_EQ (base != changed, ! c.equal) << c.what;
    }
}

TEST_F (CoordinatorFixture, AStepThatOnlyMovesAParameterIsRecordedAndUndone)
{
    // Read before the step, so the test does not depend on the parameter's default value.
    const float before = normalised ("inputGain");
    ASSERT_TRUE (recordStep ("Load Plugin Preset: Knobs", [this] { setParameter ("inputGain", 0.9f); }));
    EXPECT_EQ (coordinator.getUndoManager().getUndoDescription(), "Load Plugin Preset: Knobs");

    ASSERT_TRUE (coordinator.getUndoManager().undo());
    EXPECT_FLOAT_EQ (normalised ("inputGain"), before);
    ASSERT_TRUE (coordinator.getUndoManager().redo());
    EXPECT_FLOAT_EQ (normalised ("inputGain"), 0.9f);
}

TEST_F (CoordinatorFixture, AStepThatOnlyChangesSettingsIsRecordedAndUndone)
{
    ASSERT_TRUE (recordStep ("Load Plugin Preset: Settings", [this]
    {
        settings.oversampling = 3;
        settings.dcBlocking = false;
        settings.overflowMode = OverflowMode::Soft;
        settings.gainLink = true;
        settings.autoNormalize = true;
        settings.hysteresis = true;
    }));

    ASSERT_TRUE (coordinator.getUndoManager().undo());
    EXPECT_EQ (settings.oversampling.get(), 0);
    EXPECT_TRUE (settings.dcBlocking.get());
    EXPECT_EQ (settings.overflowMode.get(), OverflowMode::Hard);
    EXPECT_FALSE (settings.gainLink.get());
    EXPECT_FALSE (settings.autoNormalize.get());
    EXPECT_TRUE (settings.hysteresis.get()); // not part of a snapshot
    // One undo makes one call; recording the step made none.
    EXPECT_EQ (settingsApplied, 1);
}

TEST_F (CoordinatorFixture, NothingChangedRecordsNothing)
{
    EXPECT_FALSE (recordStep ("Initialize Preset", [] {}));
    EXPECT_FALSE (coordinator.getUndoManager().canUndo());
}

TEST_F (CoordinatorFixture, UndoingAnOverflowChangeRestoresTheMixersTableSettings)
{
    // The setting and the mixer are changed together so each snapshot is consistent: Soft goes
    // with soft clip on and Clamp, Mirror with soft clip off and Mirror extrapolation.
    settings.overflowMode = OverflowMode::Soft;
    mixer.setSoftClipEnabled (true);
    ASSERT_TRUE (recordStep ("Change", [this]
    {
        settings.overflowMode = OverflowMode::Mirror;
        mixer.setExtrapolationMode (dsp_core::ExtrapolationMode::Mirror);
        mixer.setSoftClipEnabled (false);
    }));

    coordinator.getUndoManager().undo();
    EXPECT_TRUE (mixer.softClipEnabled);
    EXPECT_EQ (mixer.extrapolationMode, static_cast<int> (dsp_core::ExtrapolationMode::Clamp));

    coordinator.getUndoManager().redo();
    EXPECT_FALSE (mixer.softClipEnabled);
    EXPECT_EQ (mixer.extrapolationMode, static_cast<int> (dsp_core::ExtrapolationMode::Mirror));
}

TEST_F (CoordinatorFixture, UndoAndRedoSwitchLanesMixerModeAndPresetPath)
{
    auto& undoManager = coordinator.getUndoManager();
    undoManager.beginNewTransaction ("Load Plugin Preset: Warm");
    auto before = coordinator.captureSnapshot();
    // The paths are written into the snapshots by hand, so each side of the step carries a
    // different one to report.
    before.presetPath = "/old.plvpreset";

    // Removes the last of ten lanes, so undo must give 10 and redo 9.
    mixer.removeLane (9);
    mixer.setMixerMode (dsp_core::LaneMixer::Series);

    auto after = coordinator.captureSnapshot();
    after.presetPath = "/new.plvpreset";
    ASSERT_TRUE (coordinator.recordAppliedStep (before, after, "Load Plugin Preset: Warm"));
    EXPECT_TRUE (appliedPaths.isEmpty()); // recorded as already applied

    undoManager.undo();
    EXPECT_EQ (mixer.numLanes, 10);
    EXPECT_EQ (mixer.mixerMode, dsp_core::LaneMixer::Blend);
    EXPECT_EQ (appliedPaths, juce::StringArray ("/old.plvpreset"));

    undoManager.redo();
    EXPECT_EQ (mixer.numLanes, 9);
    EXPECT_EQ (mixer.mixerMode, dsp_core::LaneMixer::Series);
    // The redo appended a second path after the one reported by the undo, hence index 1.
    EXPECT_EQ (appliedPaths[1], "/new.plvpreset");
}

TEST_F (CoordinatorFixture, AParameterMissingFromAnAppliedTreeKeepsItsValueAndGainsAChild)
{
    setParameter ("morph", 0.25f);
    auto snapshot = coordinator.captureSnapshot();
    snapshot.parameterTree.removeChild (snapshot.parameterTree.getChildWithProperty ("id", "morph"), nullptr);
    // Only the tree is edited, not the snapshot's separate parameter values. The 12 expected below
    // therefore shows that applying takes the value from the tree, in the parameter's own units.
    snapshot.parameterTree.getChildWithProperty ("id", "inputGain").setProperty ("value", 12.0, nullptr);

    coordinator.applySnapshot (snapshot);

    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("inputGain")->load(), 12.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("morph")->load(), 0.25f);
    const auto morph = processor.parameters.state.getChildWithProperty ("id", "morph");
    ASSERT_TRUE (morph.isValid());
    EXPECT_EQ (morph.getType().toString(), "PARAM");
    EXPECT_DOUBLE_EQ ((double) morph["value"], 0.25);
    // Still 42 children: the missing one was added back once, with no duplicate.
    EXPECT_EQ (processor.parameters.state.getNumChildren(), 42);
}

TEST_F (CoordinatorFixture, ASnapshotWithoutTreeOrSettingsLeavesThemAlone)
{
    setParameter ("morph", 0.5f);
    settings.oversampling = 2;
    // A default snapshot has no valid tree and no settings flag set, so applying it must not reset
    // the parameter or the settings, nor fire the settings callback.
    StateSnapshot empty;
    coordinator.applySnapshot (empty);
    EXPECT_FLOAT_EQ (normalised ("morph"), 0.5f);
    EXPECT_EQ (settings.oversampling.get(), 2);
    EXPECT_EQ (settingsApplied, 0);
}

TEST_F (CoordinatorFixture, ACommandCreatedAsAppliedSkipsOnlyItsFirstPerform)
{
    auto before = coordinator.captureSnapshot();
    settings.oversampling = 1;
    auto after = coordinator.captureSnapshot();

    plugin_undo::CompositeSnapshotCommand command (coordinator, before, after, "Step");
    command.alreadyApplied = true;
    // A marker value found in neither snapshot. If the first perform applied the later snapshot,
    // this would become 1. JUCE's undo manager calls perform on an action it is given, which is
    // why an applied step has to skip that call once.
    settings.oversampling = 4;
    EXPECT_TRUE (command.perform());
    EXPECT_EQ (settings.oversampling.get(), 4);
    EXPECT_TRUE (command.undo());
    EXPECT_EQ (settings.oversampling.get(), 0);
    EXPECT_TRUE (command.perform());
    EXPECT_EQ (settings.oversampling.get(), 1);
    EXPECT_EQ (command.getSizeInUnits(), 1);
}

TEST_F (CoordinatorFixture, AControllerIdThatIsNoLongerRegisteredIsSkipped)
{
    auto snapshot = coordinator.captureSnapshot();
    // The unknown id sits beside the registered one. Getting back from 9 lanes to 10 shows that
    // skipping it does not stop the other controller from being restored.
    snapshot.controllers["gone"] = snapshot.controllers["main"];
    mixer.removeLane (0);
    coordinator.applySnapshot (snapshot);
    EXPECT_EQ (mixer.numLanes, 10);
}
