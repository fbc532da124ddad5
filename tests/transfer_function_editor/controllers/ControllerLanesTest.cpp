/*
 * Checks how CurveEditorController treats the lanes of a mixer that starts with ten of them and
 * lane 1 selected: selection, weights, adding and removing lanes, curve content, odd symmetry,
 * settings, tool requests and the preset reset. Tests act through the controller and then read
 * three places: the mixer, the event log and the undo history. Some state is written straight into
 * the mixer first, which sets a scene without going through the controller. Several tests create
 * the log or take a count only after that preparation, so the expectations cover just the call
 * under test. Tests that involve tools attach a coordinator first, because without one a tool
 * request is ignored.
 */
#include "ControllerTestSupport.h"

#include "dsp_core/TransferTable.h"
#include "transfer_function_editor/tools/SplineTool.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

using namespace controller_test;
using dsp_core::LaneMixer;
using Events = std::vector<std::string>;

// The controller is given a pointer to this object, which lives on a test's stack, so each test
// that registers one removes it before returning.
struct SymmetryCounter : CurveEditorController::SymmetrySettingsListener
{
    void symmetrySettingsChanged() override { ++calls; }
    int calls = 0;
};

//==============================================================================
TEST_F (ControllerFixture, SelectionAcceptsOnlyLiveLanesAndNone)
{
    EventLog log (*controller);
    EXPECT_EQ (controller->getSelectedLane(), 1);

    // All three calls must be silent: lane 1 is already selected, 10 is one past the last index of
    // ten lanes, and -2 lies below -1, the value for no lane.
    controller->setSelectedLane (1);
    controller->setSelectedLane (10);
    controller->setSelectedLane (-2);
    EXPECT_TRUE (log.names.empty());

    controller->setSelectedLane (-1);
    EXPECT_EQ (log.names, Events { "LaneSelectionChanged" });
    EXPECT_EQ (log.lastSelection.laneIndex, -1);
    EXPECT_EQ (log.lastSelection.laneId, 0);
}

TEST_F (ControllerFixture, SelectingALaneActivatesTheToolOfItsContent)
{
    attachCoordinator();
    // The content type is written directly, so the selection that follows is what has to bring up
    // the Spline tool.
    mixer.lanes[4].contentType = LaneMixer::Spline;

    controller->setSelectedLane (4);
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Spline);

    // Selecting lane 4 may already have refreshed the coordinator, so the count is taken here and
    // deselecting has to add exactly one.
    const int refreshes = coordinator->refreshes;
    controller->setSelectedLane (-1);
    EXPECT_EQ (coordinator->refreshes, refreshes + 1);
}

TEST_F (ControllerFixture, WeightSettersIgnoreInvalidLanesAndAnnounceTheValuePassedIn)
{
    EventLog log (*controller);
    controller->setLaneAmplitude (10, 0.5);
    // Lane 2 exists, so here it is the second index, 2, that is refused. Reading with an index
    // that is out of range gives 0.0.
    controller->setLaneModulationDepth (2, 2, 0.5);
    EXPECT_TRUE (log.names.empty());
    EXPECT_EQ (controller->getLaneModulationDepth (2, 2), 0.0);
    EXPECT_EQ (controller->getLaneModulationDepth (-1, 0), 0.0);

    tfe::events::LaneBlendDepthChanged seen;
    // The whole event is copied, since the checks run after the setter has returned.
    auto token = controller->laneBlendDepthChanged.subscribe ([&] (const auto& e) { seen = e; });
    controller->setLaneBlendDepth (2, 1.5);
    // Listeners receive the 1.5 that was passed in while the mixer stores 1.0, so a listener that
    // needs the effective depth must read it from the mixer.
    EXPECT_EQ (seen.blendDepth, 1.5);
    EXPECT_EQ (seen.laneId, mixer.lanes[2].laneId);
    EXPECT_EQ (mixer.lanes[2].blendDepth.load(), 1.0) << "the mixer clamps";
    // A weight setter called outside a transaction records no step; it becomes undoable when it
    // runs between beginTransaction and commitTransaction.
    EXPECT_FALSE (controller->canUndo());
}

//==============================================================================
TEST_F (ControllerFixture, DuplicatingTheLastLaneSelectsTheCopyAndReportsTheScanPosition)
{
    // Starting at -1.0 tells a callback that never ran from one that reported a position.
    double reportedScan = -1.0;
    controller->onScanPositionChanged = [&] (double position) { reportedScan = position; };
    EventLog log (*controller);

    // With lanes 0 to 9 the copy goes to index 10, although lane 1 is the selected one: -1 stands
    // for the end of the list, not for the selection.
    EXPECT_EQ (controller->addLane (-1), 10);

    EXPECT_EQ (mixer.numLanes, 11);
    EXPECT_EQ (controller->getSelectedLane(), 10);
    EXPECT_EQ (log.lastAdded.laneIndex, 10);
    EXPECT_EQ (log.lastAdded.laneId, mixer.lanes[10].laneId);
    EXPECT_EQ (log.lastSelection.laneIndex, 10);
    EXPECT_EQ (reportedScan, mixer.scanPosition.load());
}

TEST_F (ControllerFixture, DuplicatingWithAHundredLanesRecordsNothing)
{
    // Filling up through the mixer keeps the controller's undo history empty, so canUndo() below
    // speaks for the refused duplicates alone.
    while (mixer.numLanes < LaneMixer::maxLanes)
        mixer.addLane();
    EventLog log (*controller);

    // Both forms, at the end and after a given lane, return -1 and leave neither a step nor an
    // event.
    EXPECT_EQ (controller->addLane (-1), -1);
    EXPECT_EQ (controller->addLane (3), -1);
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (log.names.empty());
}

TEST_F (ControllerFixture, RemovingALaneMovesTheSelectionAsExpected)
{
    struct Case
    {
        int selected, removed, expectedSelection;
    };

    // Removing the selected lane 3 selects 2, but removing lane 0 keeps 0, as nothing lies below
    // it. Removing lane 2 under a selected 5 gives 4, so the same lane stays selected. Removing
    // lane 7 above a selected 1 changes nothing.
    for (const auto& c : { Case { 0, 0, 0 }, Case { 3, 3, 2 }, Case { 5, 2, 4 }, Case { 1, 7, 1 } })
    {
        // Each case gets its own ten lanes and its own history, so no removal carries over to the
        // next. The controller is declared last and is therefore destroyed before the mixer and
        // history it was given.
        dsp_core::LaneMixer lanes;
        juce::UndoManager history;
        CurveEditorController ctrl (lanes, &history);
        int countSeen = -1;
        ctrl.onLaneRemoved = [&] (int count) { countSeen = count; };
        ctrl.setSelectedLane (c.selected);
        // The id of the lane above is read before the removal; afterwards it must sit at the
        // removed index, which shows that the lanes closed up in order.
        const int formerNext = lanes.lanes[static_cast<size_t> (c.removed + 1)].laneId;
        EventLog log (ctrl);

        ctrl.removeLane (c.removed);

        EXPECT_EQ (ctrl.getSelectedLane(), c.expectedSelection) << "removing " << c.removed << " with " << c.selected << " selected";
        EXPECT_EQ (countSeen, 9);
        EXPECT_EQ (log.lastRemoved.removedIndex, c.removed);
        EXPECT_EQ (log.lastRemoved.selectedLaneAfter, c.expectedSelection);
        EXPECT_EQ (lanes.lanes[static_cast<size_t> (c.removed)].laneId, formerNext);
        EXPECT_EQ (ctrl.getUndoDescription(), "Remove Lane");
    }
    pump();
}

TEST_F (ControllerFixture, TheLastLaneCannotBeRemoved)
{
    // Lanes are taken off the top through the mixer until only lane 0 is left. The log starts
    // after that, so it sees the refused removal only.
    while (mixer.numLanes > 1)
        mixer.removeLane (mixer.numLanes - 1);
    EventLog log (*controller);

    controller->removeLane (0);
    EXPECT_EQ (mixer.numLanes, 1);
    EXPECT_TRUE (log.names.empty());
}

//==============================================================================
TEST_F (ControllerFixture, HarmonicStrengthOnlyAppliesToHarmonicLanes)
{
    EventLog log (*controller);
    // Lane 1 still has its default harmonic content here, so the strength is accepted and
    // recorded.
    controller->setSelectedLaneHarmonicStrength (0.5);
    EXPECT_EQ (log.names, Events { "UndoStateChanged" }) << "amplitudes did not change, so no HarmonicsChanged";
    EXPECT_EQ (mixer.lanes[1].harmonicStrength, 0.5);

    // The 100 values are spread over a full table, and the lane turns into a Preset lane, for
    // which harmonic strength has no meaning.
    controller->loadCurveDataIntoSelectedLane (std::vector<double> (100, 0.5), "/c.tfunc");
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Preset);
    EXPECT_EQ (mixer.lanes[1].table.size(), static_cast<size_t> (LaneMixer::tableSize));
    // Earlier calls have already recorded steps, so canUndo() would be true in any case; an
    // unchanged unit count is what proves that the four calls below record nothing.
    const auto units = undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    controller->setSelectedLaneHarmonicStrength (-0.5);
    controller->setSelectedLaneHarmonic (0);
    controller->setSelectedLaneHarmonic (201);
    controller->loadCurveDataIntoSelectedLane ({}, "/empty.tfunc");
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), units);
}

TEST_F (ControllerFixture, OddSymmetryMirrorsUnlessTheSplineToolIsActive)
{
    SymmetryCounter listener;
    controller->addSymmetrySettingsListener (&listener);
    controller->loadCurveDataIntoSelectedLane (std::vector<double> (LaneMixer::tableSize, 0.4), "/d.tfunc");
    // Forced off so that switching it on is a real change. The listener count is read after this
    // because loading a curve can notify as well.
    mixer.lanes[1].oddSymmetryEnabled = false;
    const int calls = listener.calls;

    controller->setOddSymmetry (true);
    const auto& table = mixer.lanes[1].table;
    EXPECT_EQ (controller->getUndoDescription(), "Enable Odd Symmetry");
    EXPECT_TRUE (controller->isOddSymmetryEnabled());
    // Sample i mirrors to 16383 - i. Sample 100 keeps its 0.4 and its partner 16283 becomes -0.4;
    // 8192, the first sample of the upper half, is the partner of 8191.
    EXPECT_EQ (table[100], 0.4);
    EXPECT_EQ (table[16383 - 100], -0.4);
    EXPECT_EQ (table[8192], -0.4);
    EXPECT_EQ (listener.calls, calls + 1);

    // With the Spline tool the controller changes the flag alone, and that is still a step. (The
    // spline tool's own answer to the flag, re-fitting its anchors, is kept out of this test.)
    attachCoordinator();
    coordinator->setActiveTool (EditingTool::Spline);
    controller->removeSymmetrySettingsListener (coordinator->getSplineTool());
    controller->setOddSymmetry (false);
    // The first mirror left -0.4 in the upper half, so the flat curve is loaded again. The last
    // sample then tells the cases apart: 0.4 if only the flag changed, -0.4 if the table was
    // mirrored.
    controller->loadCurveDataIntoSelectedLane (std::vector<double> (LaneMixer::tableSize, 0.4), "/d.tfunc");
    controller->setOddSymmetry (true);
    EXPECT_EQ (controller->getUndoDescription(), "Enable Odd Symmetry");
    EXPECT_EQ (mixer.lanes[1].table[16383], 0.4);

    controller->removeSymmetrySettingsListener (&listener);
}

TEST_F (ControllerFixture, MirrorKeepsTheNegativeHalf)
{
    std::vector<double> curve (LaneMixer::tableSize);
    // The values vary from sample to sample, so a mirror that is off by one index fails here,
    // which a flat curve could not show.
    for (size_t k = 0; k < curve.size(); ++k)
        curve[k] = std::sin (0.001 * static_cast<double> (k)) + 0.3;
    controller->loadCurveDataIntoSelectedLane (curve, "/e.tfunc");
    mixer.lanes[1].oddSymmetryEnabled = false;

    controller->setOddSymmetry (true);

    const auto& table = mixer.lanes[1].table;
    // The 8192 pairs cover all 16384 samples, the lower half unchanged and the upper half negated,
    // compared exactly.
    for (int i = 0; i < 8192; ++i)
    {
        ASSERT_EQ (table[static_cast<size_t> (i)], curve[static_cast<size_t> (i)]);
        ASSERT_EQ (table[static_cast<size_t> (16383 - i)], -curve[static_cast<size_t> (i)]);
    }
}

// The switch exists to take the even harmonics away: after it, silence stays silence (DC blocking
// off, the lookup at 0 reads halfway between samples 8191 and 8192) and a quiet sine, where a
// curve's centre matters most, comes out with no second harmonic.
TEST_F (ControllerFixture, OddSymmetryLeavesNoEvenHarmonic)
{
    constexpr double pi = 3.141592653589793;
    const auto sampled = [] (const std::function<double (double)>& f)
    {
        // Positions run from -1 at k = 0 to 1 at k = 16383. No sample falls on 0: samples 8191 and
        // 8192 lie at -1/16383 and +1/16383.
        std::vector<double> curve (LaneMixer::tableSize);
        for (int k = 0; k < LaneMixer::tableSize; ++k)
            curve[(size_t) k] = (double) (float) f ((2.0 * k) / (LaneMixer::tableSize - 1) - 1.0); // as a file stores it
        return curve;
    };
    // One curve is even, one is odd and very steep at the centre, and one is odd apart from an
    // offset of 0.3.
    const std::pair<const char*, std::function<double (double)>> curves[] = {
        { "Chebyshev 2nd", [] (double x) { return 2.0 * x * x - 1.0; } },
        { "tanh(40x)", [] (double x) { return std::tanh (40.0 * x); } },
        { "tanh(4x)*0.7+0.3", [] (double x) { return std::tanh (4.0 * x) * 0.7 + 0.3; } },
    };

    for (const auto& [name, f] : curves)
    {
        controller->loadCurveDataIntoSelectedLane (sampled (f), "/c.tfunc");
        // Loading the odd tanh(40x) turns the switch on by itself, so it is cleared to make the
        // next call a change for each of the curves.
        mixer.lanes[1].oddSymmetryEnabled = false;
        controller->setOddSymmetry (true);

        const auto& table = mixer.lanes[1].table;
        for (size_t i = 0; i < table.size(); ++i)
            ASSERT_EQ (table[table.size() - 1 - i], -table[i]) << name << " at " << i;

        // The samples are copied into a table that can be evaluated between them, as the claims
        // about silence and harmonics concern the interpolated output.
        dsp_core::TransferTable lookup;
        std::copy (table.begin(), table.end(), lookup.samples.begin());
        EXPECT_NEAR (lookup.evaluate (0.0), 0.0, 1e-15) << name;

        // 15 cycles of a -50 dBFS sine in 4096 samples: its two halves are exact opposites.
        constexpr int length = 4096;
        // This is about 0.00316. Samples are about 0.000122 apart, so the sine reaches only some
        // 26 samples to either side of the centre.
        const double amplitude = std::pow (10.0, -50.0 / 20.0);
        std::vector<double> out (length);
        for (int k = 0; k < length / 2; ++k)
        {
            const double in = amplitude * std::sin (2.0 * pi * 15.0 * k / length);
            out[(size_t) k] = lookup.evaluate (in);
            // With an odd number of cycles the second half of the sine is the first half negated.
            // Using -in directly, not a second sin() call, keeps rounding from adding an even
            // harmonic of its own.
            out[(size_t) (k + length / 2)] = lookup.evaluate (-in);
        }
        // The size of one bin of a discrete Fourier transform. Whole cycles fit the length, so bin
        // 15 holds the fundamental and bin 30 the second harmonic without leakage.
        const auto magnitude = [&] (int bin)
        {
            double re = 0.0, im = 0.0;
            for (int k = 0; k < length; ++k)
            {
                re += out[(size_t) k] * std::cos (2.0 * pi * bin * k / length);
                im -= out[(size_t) k] * std::sin (2.0 * pi * bin * k / length);
            }
            return std::hypot (re, im);
        };
        // A ratio needs no scaling of the bins. -120 dB is one millionth, and a second harmonic of
        // exactly zero gives minus infinity, which passes too.
        EXPECT_LT (20.0 * std::log10 (magnitude (30) / magnitude (15)), -120.0) << name;
    }
}

// A curve loaded into a lane sets the switch by what it is: a default lane (switch on) that takes
// a curve that is not odd shows it off, and an odd curve turns it on; undo gives the flag back.
TEST_F (ControllerFixture, OddSymmetrySwitchFollowsALoadedCurve)
{
    SymmetryCounter listener;
    controller->addSymmetrySettingsListener (&listener);
    mixer.lanes[1].oddSymmetryEnabled = true;

    std::vector<double> even (LaneMixer::tableSize), odd (LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
    {
        const double x = (2.0 * k) / (LaneMixer::tableSize - 1) - 1.0;
        // The even curve is 1 at both ends, where an odd one would need opposite signs; tanh(3x)
        // does have them.
        even[(size_t) k] = 2.0 * x * x - 1.0;
        odd[(size_t) k] = std::tanh (3.0 * x);
    }

    controller->loadCurveDataIntoSelectedLane (even, "/even.tfunc");
    EXPECT_FALSE (controller->isOddSymmetryEnabled());
    EXPECT_EQ (listener.calls, 1);

    controller->loadCurveDataIntoSelectedLane (odd, "/odd.tfunc");
    EXPECT_TRUE (controller->isOddSymmetryEnabled());
    EXPECT_EQ (listener.calls, 2);

    // The first undo takes back the odd curve and returns to the even one with the switch off; the
    // second returns to the flag set at the top of the test.
    controller->undo();
    EXPECT_FALSE (controller->isOddSymmetryEnabled());
    controller->undo();
    EXPECT_TRUE (controller->isOddSymmetryEnabled());

    controller->removeSymmetrySettingsListener (&listener);
}

TEST_F (ControllerFixture, OddSymmetryIsClassifiedFromTheCurve)
{
    // The flag is put at odds with the curve, so the call has to work the answer out from the
    // table.
    mixer.lanes[1].oddSymmetryEnabled = false;
    controller->updateOddSymmetryFromCurve();
    EXPECT_TRUE (mixer.lanes[1].oddSymmetryEnabled) << "the third harmonic is odd";

    controller->loadCurveDataIntoSelectedLane (std::vector<double> (LaneMixer::tableSize, 0.5), "/f.tfunc");
    controller->updateOddSymmetryFromCurve();
    EXPECT_FALSE (mixer.lanes[1].oddSymmetryEnabled);
}

TEST_F (ControllerFixture, SnapChangesAreAnnouncedOnlyWhenTheyChangeSomething)
{
    EventLog log (*controller);
    // Snap is off to begin with, so this sets nothing new and must stay silent.
    controller->setSnapToGrid (false);
    EXPECT_TRUE (log.names.empty());

    controller->setSnapToGrid (true);
    EXPECT_EQ (log.names, Events { "SettingsChanged" });
    // The event carries the settings together, including the grid size and symmetry flag that this
    // call left alone.
    EXPECT_TRUE (log.lastSettings.snapEnabled);
    EXPECT_EQ (log.lastSettings.gridSize, 0.25);
    EXPECT_TRUE (log.lastSettings.oddSymmetry);
}

TEST_F (ControllerFixture, ToolRequestsNeedACoordinatorAndAreIgnoredWhileRestoring)
{
    controller->setEditingToolForUser (0, "Switch to Paint Mode");
    EXPECT_FALSE (controller->canUndo());

    attachCoordinator();
    // Neither request records a step: 9 is no tool, and 1 is Harmonic, which is already active.
    controller->setEditingToolForUser (9, "Switch to Nothing");
    controller->setEditingToolForUser (1, "Switch to Harmonic Mode");
    EXPECT_FALSE (controller->canUndo());

    // The restore still counts as in progress until pump() runs, so the Equation request right
    // after it is dropped. The same request after pump() is carried out and recorded.
    controller->restoreSnapshot (controller->captureSnapshot(), plugin_core::ApplyReason::UndoRedo);
    controller->setEditingToolForUser (3, "Switch to Equation Mode");
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Harmonic);
    pump();

    controller->setEditingToolForUser (3, "Switch to Equation Mode");
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Equation);
    EXPECT_EQ (controller->getUndoDescription(), "Switch to Equation Mode");
}

//==============================================================================
TEST_F (ControllerFixture, InitializePresetOnTheInitialStateRecordsNothing)
{
    // initializePreset() ends with no lane selected, so deselecting first keeps a selection event
    // out of the log.
    controller->setSelectedLane (-1);
    EventLog log (*controller);

    // The caller opens and names the transaction. When nothing is recorded in it, it leaves no
    // step behind.
    undoManager.beginNewTransaction ("Initialize Preset");
    controller->initializePreset();

    EXPECT_TRUE (log.names.empty());
    EXPECT_FALSE (controller->canUndo());
}

TEST_F (ControllerFixture, InitializePresetResetsTheEditorDefaultsAndHarmonicTool)
{
    attachCoordinator();
    // Tool, snap, brush, source path and lane count are all moved off their defaults, so each
    // check below would fail if the reset skipped that one.
    coordinator->setActiveTool (EditingTool::Paint);
    controller->getGridSnap().snapEnabled = true;
    controller->getBrushSettings().parameters.sigma = 0.9;
    controller->setPresetSourcePath ("/g.tfunc");
    controller->addLane (-1);

    undoManager.beginNewTransaction ("Initialize Preset");
    controller->initializePreset();

    EXPECT_EQ (mixer.numLanes, 10);
    EXPECT_EQ (controller->getSelectedLane(), -1);
    EXPECT_FALSE (controller->getGridSnap().snapEnabled);
    EXPECT_EQ (controller->getBrushSettings().parameters.sigma, 0.4);
    EXPECT_TRUE (controller->getPresetSourcePath().isEmpty());
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Harmonic);
    EXPECT_EQ (controller->getUndoDescription(), "Initialize Preset");
    pump();
}

} // namespace

namespace
{
// A name a lane's curve came with goes when an edit gives the lane another curve, and only then:
// weights, other lanes and Morph's redraws leave it; undo brings it back with its curve.
TEST_F (ControllerFixture, ACurvesNameGoesWithTheCurve)
{
    struct Case
    {
        const char* what;
        std::function<void()> edit; // lane 1 carries the name
        bool nameStays;
    };
    // Edits that need a selection make it themselves, since a case can leave another lane
    // selected, as the one on lane 2 does.
    const Case cases[] = {
        { "a harmonic", [this] { controller->setSelectedLane (1); controller->setSelectedLaneHarmonic (8); }, false },
        { "a harmonic strength", [this] { controller->setSelectedLane (1); controller->setSelectedLaneHarmonicStrength (0.4); }, false },
        { "an equation", [this] { controller->setSelectedLane (1); controller->applyUnifiedExpression ("x * x", true); }, false },
        { "a curve preset", [this] { controller->setSelectedLane (1); controller->loadCurveDataIntoSelectedLane (std::vector<double> (16384, 0.3), "/c/Soft.tfunc"); }, false },
        { "its amount and depth", [this] { controller->setLaneAmplitude (1, 0.7); controller->setLaneBlendDepth (1, -0.2); }, true },
        { "another lane's harmonic", [this] { controller->setSelectedLane (2); controller->setSelectedLaneHarmonic (8); }, true },
        { "a copy of it", [this] { controller->addLane (1); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written straight into the lane, so the name is already part of the state that the edit's
        // undo step returns to.
        mixer.lanes[1].contentName = "FOLDBACK";
        c.edit();
        EXPECT_EQ (mixer.lanes[1].contentName, c.nameStays ? "FOLDBACK" : "");
        if (! c.nameStays)
        {
            controller->undo();
            EXPECT_EQ (mixer.lanes[1].contentName, "FOLDBACK") << "undo brings the curve back with its name";
            // Redo must drop the name again, or the new curve would carry the old curve's name.
            controller->redo();
            EXPECT_EQ (mixer.lanes[1].contentName, "");
        }
        mixer.resetToDefault(); // a fresh start for the next case
        // The recorded steps describe the mixer before the reset, so they go too.
        undoManager.clearUndoHistory();
    }
}

// A spline lane's curve is drawn again as Morph moves: during an edit of another lane that is no
// new curve, so its name stays.
TEST_F (ControllerFixture, MorphRedrawsLeaveASplineCurvesName)
{
    makeGestureSplineLane (1);
    mixer.lanes[1].contentName = "KNEE";
    controller->setSelectedLane (2);
    controller->beginTransaction();
    // Turning snap on gives the transaction a change of its own to commit, while the redraw of
    // lane 1 falls between its begin and its commit.
    controller->setSnapToGrid (true);
    controller->applyMorphToSplineLanes (0.7);
    controller->commitTransaction ("Enable Grid Snap");
    EXPECT_EQ (mixer.lanes[1].contentName, "KNEE");
}
} // namespace
