/*
 * Checks how the controller turns edits into undo steps: transactions ended by commit or cancel,
 * one-shot edits through performUndoableEdit(), and snapshots that are captured and restored. The
 * tests change the mixer directly or through the controller, then compare whole states, the
 * emitted events and the undo manager's unit count. A restore sets a flag that is cleared only by
 * a posted message, so pump() is needed before it counts as finished. Two tests destroy the
 * controller first, to check that neither the posted message nor the remaining history reaches it.
 */
#include "ControllerTestSupport.h"

namespace
{

using namespace controller_test;
using dsp_core::LaneMixer;
using Events = std::vector<std::string>;

// Stands in for a paint stroke: fills samples 100 to 199 with the value, marks the lane as painted
// and announces the change. It writes straight to the mixer, so the change becomes a step only
// through a transaction or edit around it. The lane index is not checked, and the table must hold
// at least 200 samples.
void paintLane (LaneMixer& mixer, int lane, double value)
{
    auto& l = mixer.lanes[static_cast<size_t> (lane)];
    std::fill (l.table.begin() + 100, l.table.begin() + 200, value);
    l.contentType = LaneMixer::Painted;
    mixer.notifyContentChanged();
}

//==============================================================================
// Transactions and one-shot edits

TEST_F (ControllerFixture, TransactionWithoutChangeRecordsNothingAndStaysSilent)
{
    EventLog log (*controller);

    controller->beginTransaction();
    EXPECT_TRUE (controller->isTransactionOpen());
    controller->commitTransaction ("Paint Stroke");

    EXPECT_FALSE (controller->isTransactionOpen());
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (log.names.empty());

    // A rename, an anchor's tangent or a rejected expression alone change no editing state.
    controller->performUndoableEdit ("Rename Lane", [this] { mixer.lanes[2].customName = "Lead"; });
    const auto result = controller->applyUnifiedExpression ("", true);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Expression cannot be empty");
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (log.names.empty());
}

TEST_F (ControllerFixture, TransactionWithChangeRecordsExactlyOneStep)
{
    EventLog log (*controller);

    controller->beginTransaction();
    paintLane (mixer, 1, 0.5);
    paintLane (mixer, 1, 0.6);
    controller->commitTransaction ("Paint Stroke");

    // The strokes went straight to the mixer, so this single event comes from the commit.
    EXPECT_EQ (log.names, Events { "UndoStateChanged" });
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 1);
    EXPECT_EQ (log.lastUndo.undoDescription, "Paint Stroke");
    EXPECT_TRUE (log.lastUndo.canUndo);
    EXPECT_FALSE (log.lastUndo.canRedo);

    // The next edit starts a transaction of its own.
    controller->performUndoableEdit ("Solo Lane", [this] { mixer.setLaneAmplitude (0, 0.5); });
    // One undo must take back the second edit only, leaving the paint stroke next to undo and the
    // solo next to redo.
    controller->undo();
    EXPECT_EQ (controller->getUndoDescription(), "Paint Stroke");
    EXPECT_EQ (controller->getRedoDescription(), "Solo Lane");
}

TEST_F (ControllerFixture, CancelRestoresTheStateBeforeAndRecordsNothing)
{
    controller->loadCurveDataIntoSelectedLane (std::vector<double> (LaneMixer::tableSize, 0.25), "/a.tfunc");
    const auto before = stateOf (*controller);
    // Counted after the load, so a step recorded by the load itself does not disturb the
    // comparison.
    const int units = undoManager.getNumberOfUnitsTakenUpByStoredCommands();

    controller->beginTransaction();
    paintLane (mixer, 1, -0.75);
    // This change goes through the controller and the painting went past it; cancel has to take
    // back both.
    controller->setLaneAmplitude (1, 0.3);
    controller->cancelTransaction();

    EXPECT_SAME_STATE (before, stateOf (*controller));
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), units);
    EXPECT_FALSE (controller->isTransactionOpen());

    // The restoring flag holds until the posted message has run.
    EXPECT_TRUE (controller->isRestoring());
    pump();
    EXPECT_FALSE (controller->isRestoring());
}

TEST_F (ControllerFixture, CommitOrCancelWithoutBeginDoNothing)
{
    // Moves the state away from the initial one, so a cancel that restored some default state
    // would be noticed.
    controller->setSelectedLane (3);
    const auto before = stateOf (*controller);
    EventLog log (*controller);

    controller->commitTransaction ("Paint Stroke");
    controller->cancelTransaction();

    EXPECT_SAME_STATE (before, stateOf (*controller));
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (log.names.empty());
}

TEST_F (ControllerFixture, PerformUndoableEditRecordsOnItsOwnEvenInsideATransaction)
{
    controller->beginTransaction();
    // Recorded under its own name while the outer transaction is open, and without closing it. The
    // commit below then adds the second unit.
    controller->performUndoableEdit ("Solo Lane", [this] { mixer.setLaneAmplitude (4, 1.0); });
    EXPECT_EQ (controller->getUndoDescription(), "Solo Lane");
    EXPECT_TRUE (controller->isTransactionOpen());

    paintLane (mixer, 1, 0.2);
    controller->commitTransaction ("Paint Stroke");
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 2);
}

TEST_F (ControllerFixture, LeavingTheSplineToolInAnEditAnnouncesTheSplineToolOff)
{
    attachCoordinator();
    // Set before the log exists, so the log holds only what the edit causes.
    coordinator->setActiveTool (EditingTool::Spline);
    EventLog log (*controller);

    controller->performUndoableEdit ("Switch to Paint Mode", [this] { coordinator->setActiveTool (EditingTool::Paint); });

    // Listeners hear that the spline tool is off before they hear of the new undo state.
    EXPECT_EQ (log.names, (Events { "SplineChanged", "UndoStateChanged" }));
    EXPECT_FALSE (log.lastSpline.splineToolActive);
    EXPECT_TRUE (log.lastSpline.anchors.empty());
    EXPECT_EQ (controller->getUndoDescription(), "Switch to Paint Mode");
}

//==============================================================================
// History limits

TEST (ControllerUndoHistory, KeepsTheLastFiftyStepsWhateverLimitsTheManagerHad)
{
    dsp_core::LaneMixer mixer;
    // Limits of 3 units and 3 transactions would keep far fewer steps, so 50 can survive only if
    // the controller replaces them.
    juce::UndoManager undoManager (3, 3);
    CurveEditorController controller (mixer, &undoManager);

    // Step n sets the amplitude to n / 100, so the value tells which step the mixer is at. With 60
    // steps made and 50 kept, steps 1 to 10 are dropped; undoing 60 down to 11 leaves the value of
    // step 10, which is 10 / 100 = 0.10.
    for (int step = 1; step <= 60; ++step)
        controller.performUndoableEdit ("Step " + juce::String (step), [&] { mixer.setLaneAmplitude (2, step / 100.0); });

    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 50);

    int undone = 0;
    while (controller.canUndo())
    {
        controller.undo();
        ++undone;
    }

    EXPECT_EQ (undone, 50);
    EXPECT_DOUBLE_EQ (mixer.lanes[2].amplitude.load(), 0.10) << "back to the state before step 11";
    pump();
}

TEST (ControllerUndoHistory, WithoutAnUndoManagerTheControllerKeepsItsOwn)
{
    dsp_core::LaneMixer mixer;
    CurveEditorController controller (mixer, nullptr);

    controller.soloLane (3);
    EXPECT_TRUE (controller.canUndo());
    controller.undo();
    // Soloing lane 3 silences lane 0, so reading 1.0 here shows that the undo restored the mixer
    // and did not just change the history.
    EXPECT_DOUBLE_EQ (mixer.lanes[0].amplitude.load(), 1.0);
    pump();
}

//==============================================================================
// Restore

TEST_F (ControllerFixture, RestoreEmitsItsEventsInOrder)
{
    // Removing a lane changes both the selection and the set of lanes, so the undo has both to
    // announce. The log starts afterwards and holds the restore's events only.
    controller->removeLane (0);
    EventLog log (*controller);

    controller->undo();

    // Per-lane events are left out here and counted below, so the order check does not depend on
    // where they fall.
    EXPECT_EQ (log.withoutPerLaneEvents(),
               (Events { "HarmonicsChanged", "SplineChanged", "SettingsChanged", "EquationTextChanged", "LaneSelectionChanged",
                         "LaneCountChanged", "UndoStateChanged" }));
    // With ten lanes back in place this is one amplitude and one blend depth event for each, and
    // two modulation depth events for each, which makes 20.
    EXPECT_EQ (log.count ("LaneAmplitudeChanged"), 10);
    EXPECT_EQ (log.count ("LaneBlendDepthChanged"), 10);
    EXPECT_EQ (log.count ("LaneModulationDepthChanged"), 20);
    EXPECT_EQ (log.lastSelection.laneIndex, 1);

    // The same selection and the same lane ids: neither selection nor count is announced.
    controller->soloLane (4);
    // Events from the solo itself must not count towards the restore.
    log.clear();
    controller->undo();
    EXPECT_EQ (log.count ("LaneSelectionChanged"), 0);
    EXPECT_EQ (log.count ("LaneCountChanged"), 0);
    EXPECT_EQ (log.count ("HarmonicsChanged"), 1);
    EXPECT_EQ (log.count ("EquationTextChanged"), 1);
    pump();
}

TEST_F (ControllerFixture, UndoingRemoveLaneGivesEveryLaneItsOwnName)
{
    // The letter records the original position: D for lane 3, E for lane 4. Removing lane 3 moves
    // the later lanes down, so Lane E shows up at index 3; the undo must move it back to 4 and
    // bring Lane D in again.
    for (int i = 0; i < mixer.numLanes; ++i)
        controller->setLaneCustomName (i, "Lane " + juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i)));
    const auto before = stateOf (*controller);

    controller->removeLane (3);
    EXPECT_EQ (mixer.lanes[3].customName, "Lane E");
    const auto after = stateOf (*controller);

    controller->undo();
    EXPECT_SAME_STATE (before, stateOf (*controller));
    for (int i = 0; i < mixer.numLanes; ++i)
        EXPECT_EQ (mixer.lanes[static_cast<size_t> (i)].customName, "Lane " + juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i)));

    controller->redo();
    EXPECT_SAME_STATE (after, stateOf (*controller));
    pump();
}

TEST_F (ControllerFixture, RenameAfterAStepIsKeptWhenThatStepIsUndone)
{
    controller->soloLane (2);
    // The rename comes after the step, so the state from before the step still has the old name.
    // Writing that name back would lose the rename; the lane still exists, so its current name has
    // to win.
    controller->setLaneCustomName (2, "Solo");
    controller->undo();
    EXPECT_EQ (mixer.lanes[2].customName, "Solo") << "renames are not undo steps";
    pump();
}

TEST_F (ControllerFixture, RestoreRegeneratesHarmonicLanesAndReadsPaintedOnesFromTheStore)
{
    controller->setSelectedLane (2);
    // Lane 2 can be rebuilt from its harmonic number and strength, while lane 3 gets samples that
    // no parameter describes.
    controller->setSelectedLaneHarmonic (5);
    controller->setSelectedLaneHarmonicStrength (-0.5);
    controller->setSelectedLane (3);
    controller->loadCurveDataIntoSelectedLane (std::vector<double> (LaneMixer::tableSize, 0.125), "/b.tfunc");
    const auto expected = stateOf (*controller);

    const auto snapshot = controller->captureSnapshot();
    // Key 0 marks a lane whose table is regenerated from its parameters; any other key leads to a
    // curve kept in the store.
    EXPECT_EQ (snapshot.lanes[2].contentKey, 0u);
    EXPECT_NE (snapshot.lanes[3].contentKey, 0u);

    controller->soloLane (0);
    // Overwrites both tables and also turns lane 2 into a painted lane, so the restore must bring
    // back the content type as well as the samples.
    paintLane (mixer, 2, 0.9);
    paintLane (mixer, 3, 0.9);

    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::PresetLoad);
    EXPECT_SAME_STATE (expected, stateOf (*controller));
    pump();
}

TEST_F (ControllerFixture, RestoreReachesTheRendererAsOneContentChange)
{
    int listenerCalls = 0;
    controller->setLaneAmplitude (4, 0.5);
    paintLane (mixer, 1, 0.4);
    // Afterwards the mixer differs from this snapshot in a table (-0.4 against 0.4) and in an
    // amplitude (0.25 against 0.5). The restore has to change both and still call the listener
    // once.
    const auto snapshot = controller->captureSnapshot();
    paintLane (mixer, 1, -0.4);
    controller->setLaneAmplitude (4, 0.25);

    // Installed only now, so the edits above are not counted.
    mixer.setChangeListener ([&] { ++listenerCalls; });
    const auto contentBefore = mixer.contentVersion.load();
    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);

    EXPECT_EQ (listenerCalls, 1);
    EXPECT_GT (mixer.contentVersion.load(), contentBefore)
        << "a restore that rewrote a table must read as a content change, not a parameter-only one";
    // The listener refers to a local counter, so it is removed before the test returns.
    mixer.setChangeListener (nullptr);
    pump();
}

TEST_F (ControllerFixture, MixerModeGoesThroughTheProcessorHooks)
{
    int modeSet = -1;
    // The getter disagrees with the mixer's own mode, so a snapshot that read the mixer directly
    // would fail the next check.
    controller->mixerModeGetter = [] { return LaneMixer::Series; };
    controller->mixerModeSetter = [&] (LaneMixer::MixerMode mode) { modeSet = mode; };

    const auto snapshot = controller->captureSnapshot();
    EXPECT_EQ (snapshot.mixerMode, LaneMixer::Series);

    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);
    EXPECT_EQ (modeSet, LaneMixer::Series) << "the mixer itself is in Blend";
    pump();
}

TEST_F (ControllerFixture, RestoreActivatesTheSnapshotsToolOrRefreshesTheActiveOne)
{
    attachCoordinator();
    const auto harmonicState = controller->captureSnapshot();
    coordinator->setActiveTool (EditingTool::Equation);

    controller->restoreSnapshot (harmonicState, plugin_core::ApplyReason::UndoRedo);
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Harmonic);

    // Read after the first restore, which had to switch from Equation to Harmonic. The second one
    // finds Harmonic already active and must refresh it exactly once instead.
    const int refreshes = coordinator->refreshes;
    controller->restoreSnapshot (harmonicState, plugin_core::ApplyReason::UndoRedo);
    EXPECT_EQ (coordinator->refreshes, refreshes + 1);
    pump();
}

//==============================================================================
// Nothing posted refers to a controller that is gone

TEST_F (ControllerFixture, PostedRestoreMessageDoesNothingOnceTheControllerIsGone)
{
    controller->beginTransaction();
    paintLane (mixer, 1, 0.3);
    controller->cancelTransaction();
    ASSERT_TRUE (controller->isRestoring());

    // The message posted by the cancel is still waiting at this point, as nothing has run the
    // message loop since.
    controller.reset();
    pump(); // must not touch the destroyed controller
    // There is no state left to compare: getting here without a crash is the result.
    SUCCEED();
}

TEST_F (ControllerFixture, HistoryOutlivingItsControllerFailsInsteadOfTouchingIt)
{
    controller->soloLane (5);
    const auto amplitudeAfterSolo = mixer.lanes[5].amplitude.load();
    controller.reset();

    // JUCE returns true when there was a step to try, even if the step itself failed, so the
    // result says nothing about success. The unchanged amplitude below does.
    EXPECT_TRUE (undoManager.undo()); // the step fails, and the manager drops its history
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (mixer.lanes[5].amplitude.load(), amplitudeAfterSolo);
}

TEST_F (ControllerFixture, OnlyTheLatestRestoreClearsTheRestoringFlag)
{
    const auto snapshot = controller->captureSnapshot();
    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);
    pump();
    EXPECT_FALSE (controller->isRestoring());

    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);
    // Two restores start before any message can run. The flag must be up after the second, and one
    // pump must be enough to bring it down.
    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);
    EXPECT_TRUE (controller->isRestoring());
    pump();
    EXPECT_FALSE (controller->isRestoring());
}

} // namespace

//==============================================================================
// A gesture's change outside the editing state joining its step

namespace
{
// Records its performs and undos into a shared value, like a host parameter the gesture moved.
struct ValueAction : juce::UndoableAction
{
    ValueAction (double& target, double from, double to) : value (target), before (from), after (to) {}
    bool perform() override
    {
        // The undo manager calls perform() once when it takes the action over. The caller has
        // already made the change, so that call only clears the flag. Later calls are redos and
        // write the new value: for 0.7 to 0.0, undo writes 0.7 and the next redo writes 0.0.
        if (std::exchange (applied, false))
            return true;
        value = after;
        return true;
    }
    bool undo() override
    {
        value = before;
        return true;
    }

    // Refers to the caller's variable, which must be alive whenever perform() or undo() runs.
    double& value;
    double before, after;
    bool applied = true; // made by the caller before it was handed over
};
} // namespace

TEST_F (ControllerFixture, SoloWithAlongsideChangeIsOneStepAndAnInvalidSoloIsIgnored)
{
    struct Case
    {
        const char* name;
        bool amplitudesAlreadySoloed;
    };

    for (const auto& c : { Case { "amplitudes and value", false }, Case { "value only", true } })
    {
        SCOPED_TRACE (c.name);
        undoManager.clearUndoHistory();
        // In the second case lane 2 is already at 1.0 and the others at 0.0, just what the solo
        // would set. The step must then be recorded for the value alone.
        for (int i = 0; i < mixer.numLanes; ++i)
            mixer.setLaneAmplitude (i, c.amplitudesAlreadySoloed ? (i == 2 ? 1.0 : 0.0) : 0.5);

        double morph = 0.0; // the caller already moved it from 0.7
        controller->soloLane (2, std::make_unique<ValueAction> (morph, 0.7, 0.0));
        EXPECT_EQ (controller->getUndoDescription(), "Solo Lane");

        controller->undo();
        EXPECT_DOUBLE_EQ (morph, 0.7);
        EXPECT_DOUBLE_EQ (mixer.lanes[0].amplitude.load(), c.amplitudesAlreadySoloed ? 0.0 : 0.5);
        EXPECT_FALSE (controller->canUndo()); // both changes were one step

        controller->redo();
        EXPECT_DOUBLE_EQ (morph, 0.0);
        EXPECT_DOUBLE_EQ (mixer.lanes[2].amplitude.load(), 1.0);
    }

    undoManager.clearUndoHistory();
    double untouched = 0.7;
    // The lane count is one past the last valid index and -1 is one below the first. An action
    // handed over with an ignored solo must not become a step of its own.
    controller->soloLane (mixer.numLanes, std::make_unique<ValueAction> (untouched, 0.7, 0.0));
    controller->soloLane (-1);
    EXPECT_FALSE (controller->canUndo());
    EXPECT_DOUBLE_EQ (untouched, 0.7);
}
