// One row per controller operation: its undo name, the events it emits in order, and that undo
// then redo bring back the exact states before and after it.

#include "ControllerTestSupport.h"

#include "dsp_core/spline/GestureResampling.h"
#include "transfer_function_editor/controllers/MagicCommands.h"

#include <cmath>
#include <functional>

namespace
{

using namespace controller_test;
using dsp_core::LaneMixer;
using Events = std::vector<std::string>;

// One row of the table. The setup runs before the first state is captured and before logging
// starts, so its own steps and events do not count; act must then produce exactly one undo step,
// with this name and these events in this order.
struct OperationCase
{
    const char* label;
    // When set, the coordinator is attached before the setup runs. It changes what is expected:
    // entering the spline tool gives two SplineChanged events without it and four with it.
    bool withCoordinator;
    std::function<void (ControllerFixture&)> setup;
    std::function<void (ControllerFixture&)> act;
    juce::String undoName;
    Events events;
};

std::vector<double> rampCurve (double offset)
{
    std::vector<double> curve (LaneMixer::tableSize);
    // Runs from about -0.995 + offset to 0.995 + offset. With 0.1 the ends are about -0.895 and
    // 1.095, so the curve is not odd and gives the symmetry, DC and zero crossing rows something
    // to change.
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        curve[static_cast<size_t> (k)] = std::tanh (3.0 * ((2.0 * k) / (LaneMixer::tableSize - 1) - 1.0)) + offset;
    return curve;
}

// Serves both as the act of the "load curve" row and as the setup of rows that need a painted
// lane. As a setup it records a step of its own, which is why the test counts steps only
// afterwards.
void paintSelectedLane (ControllerFixture& f)
{
    f.controller->loadCurveDataIntoSelectedLane (rampCurve (0.1), "/presets/ramp.tfunc");
}

// Wraps an edit the way a drag works: whatever happens between begin and commit becomes one step,
// named at the commit. The name is captured as a pointer, so it has to outlive the row, as a
// string literal does.
template <typename Edit>
std::function<void (ControllerFixture&)> inTransaction (const char* name, Edit edit)
{
    return [name, edit] (ControllerFixture& f)
    {
        f.controller->beginTransaction();
        edit (f);
        f.controller->commitTransaction (name);
    };
}

// Turns a pointer to a MagicCommands method into an act. The command object is built around the
// fixture's controller when the row runs, because no controller exists yet when the table is made.
template <typename Command>
std::function<void (ControllerFixture&)> magic (Command command)
{
    return [command] (ControllerFixture& f)
    {
        transfer_function_editor::Services::MagicCommands commands (*f.controller);
        (commands.*command)();
    };
}

// GoogleTest finds this overload by argument type and prints the label when a row fails, in place
// of the raw bytes of the struct.
void PrintTo (const OperationCase& row, std::ostream* os)
{
    *os << row.label;
}

const auto noSetup = [] (ControllerFixture&) {};
// For operations whose only announcement is the new undo step.
const Events recorded { "UndoStateChanged" };

// `count` events of one name, then the recorded step.
Events withEach (const char* name, int count)
{
    // For example, a count of 3 gives three events of that name followed by one UndoStateChanged.
    Events events (static_cast<size_t> (count), name);
    events.push_back ("UndoStateChanged");
    return events;
}

std::vector<OperationCase> operationCases()
{
    using transfer_function_editor::Services::MagicCommands;

    // The place of UndoStateChanged is part of each expectation. Adding or removing a lane records
    // the step before the lane events go out, and clearing gestures records it before
    // SplineChanged, whereas a drag announces its value first and is recorded at the commit. In
    // rows that announce values one by one, the number of events is the number of values that
    // really changed, so changing the default lanes changes these counts.
    return {
        { "duplicate", false, noSetup, [] (auto& f) { f.controller->addLane (-1); }, "Duplicate Lane",
          { "HarmonicsChanged", "UndoStateChanged", "LaneAdded", "LaneCountChanged", "LaneSelectionChanged" } },
        { "remove", false, noSetup, [] (auto& f) { f.controller->removeLane (0); }, "Remove Lane",
          { "HarmonicsChanged", "UndoStateChanged", "LaneRemoved", "LaneCountChanged", "LaneSelectionChanged" } },
        // One-shot edits of lane values announce each value they changed (for its host parameter).
        { "solo", false, noSetup, [] (auto& f) { f.controller->soloLane (2); }, "Solo Lane",
          { "HarmonicsChanged", "LaneAmplitudeChanged", "LaneAmplitudeChanged", "UndoStateChanged" } },
        { "clear morph destinations", false, noSetup, [] (auto& f) { f.controller->clearAllMorphDestinations(); },
          "Clear All Morph Destinations", withEach ("LaneBlendDepthChanged", 9) },
        { "clear modulation destinations", false, [] (auto& f) { f.mixer.setLaneModulationDepth (3, 1, 0.5); },
          [] (auto& f) { f.controller->clearAllLaneModulationDepths (1); }, "Clear All Modulation Destinations",
          { "LaneModulationDepthChanged", "UndoStateChanged" } },
        { "load curve", false, noSetup, paintSelectedLane, "Load Preset into Lane", recorded },
        { "harmonic", false, noSetup, [] (auto& f) { f.controller->setSelectedLaneHarmonic (4); }, "Set Lane Harmonic", recorded },
        { "harmonic strength", false, noSetup, [] (auto& f) { f.controller->setSelectedLaneHarmonicStrength (-0.5); },
          "Set Harmonic Strength", recorded },
        { "expression", false, noSetup, [] (auto& f) { f.controller->applyUnifiedExpression ("x * (1 - m) + m * x^3", false); },
          "Apply Unified Expression", { "EquationTextChanged", "UndoStateChanged" } },
        { "tool for user", true, noSetup, [] (auto& f) { f.controller->setEditingToolForUser (0, "Switch to Paint Mode"); },
          "Switch to Paint Mode", recorded },
        // Headless, the lane is fitted at once: the fitted anchors, then the conversion itself.
        { "enter spline headless", false, noSetup, [] (auto& f) { f.controller->enterSplineTool ("Enter Spline Mode"); },
          "Enter Spline Mode", { "SplineChanged", "SplineChanged", "UndoStateChanged" } },
        // With the editor's coordinator the spline tool activates on the lane and announces its
        // own fit as well.
        { "enter spline with editor", true, noSetup, [] (auto& f) { f.controller->enterSplineTool ("Enter Spline Mode"); },
          "Enter Spline Mode", { "SplineChanged", "SplineChanged", "SplineChanged", "SplineChanged", "UndoStateChanged" } },
        { "odd symmetry off", false, noSetup, [] (auto& f) { f.controller->setOddSymmetry (false); }, "Disable Odd Symmetry", recorded },
        { "odd symmetry on", false, [] (auto& f) { paintSelectedLane (f); f.mixer.lanes[1].oddSymmetryEnabled = false; },
          [] (auto& f) { f.controller->setOddSymmetry (true); }, "Enable Odd Symmetry", recorded },
        { "remove gesture", false,
          [] (auto& f) { f.makeGestureSplineLane (1); f.controller->applyMorphToSplineLanes (0.5); },
          [] (auto& f) { f.controller->clearMorphGesture (1, 1); }, "Remove Morph Gesture", { "UndoStateChanged", "SplineChanged" } },
        { "clear all gestures", false,
          [] (auto& f) { f.makeGestureSplineLane (1); f.controller->applyMorphToSplineLanes (0.5); },
          [] (auto& f) { f.controller->clearAllMorphGesturesAllLanes(); }, "Clear All Morph Gestures",
          { "UndoStateChanged", "SplineChanged" } },
        { "record gesture", false, [] (auto& f) { f.makeGestureSplineLane (1); f.mixer.lanes[1].anchors[1].gesture.clear(); },
          inTransaction ("Record Morph Gesture", [] (auto& f)
          {
              // The setup emptied this anchor's gesture. The edit writes to the lane directly and
              // announces nothing, so the commit has to find the change by itself, and its step is
              // the only event expected.
              auto& anchor = f.mixer.lanes[1].anchors[1];
              anchor.gesture = dsp_core::spline::resampleGesture ({ { 0.0, 0.0 }, { 0.1, 0.3 }, { 0.3, 0.5 } });
              // Home is set to where the anchor stands now, so the recorded gesture starts from
              // its present position.
              anchor.homeX = anchor.x;
              anchor.homeY = anchor.y;
          }),
          "Record Morph Gesture", recorded },
        { "spline drag", false, [] (auto& f) { f.makeGestureSplineLane (1); },
          inTransaction ("Move Spline Point", [] (auto& f)
          {
              // Works on a copy and hands it back through the controller, which is what emits
              // SplineChanged; writing to the lane in place would change it without that event.
              auto anchors = f.mixer.lanes[1].anchors;
              anchors[1].y = 0.3;
              f.controller->setSelectedLaneSplineAnchors (anchors, {});
          }),
          "Move Spline Point", { "SplineChanged", "UndoStateChanged" } },
        { "paint stroke", false, noSetup, inTransaction ("Paint Stroke", [] (auto& f)
          {
              // Stands in for a mouse stroke: the handler is marked active and the brush strategy
              // started before the first point, and the two points then fall into one stroke and
              // one step.
              auto& paint = f.controller->getPaintHandler();
              paint.strokeActive = true;
              f.controller->getBrushSettings().strategy->beginStroke();
              paint.paintAt (0.3, 0.9, false);
              paint.paintAt (0.4, 0.8, true);
              f.mixer.lanes[1].contentType = LaneMixer::Painted;
              f.mixer.notifyContentChanged();
          }),
          "Paint Stroke", recorded },
        { "grid snap", false, noSetup, inTransaction ("Enable Grid Snap", [] (auto& f) { f.controller->setSnapToGrid (true); }),
          "Enable Grid Snap", { "SettingsChanged", "UndoStateChanged" } },
        { "amplitude drag", false, noSetup, inTransaction ("Change Lane Amount", [] (auto& f) { f.controller->setLaneAmplitude (4, 0.7); }),
          "Change Lane Amount", { "LaneAmplitudeChanged", "UndoStateChanged" } },
        { "blend depth drag", false, noSetup,
          inTransaction ("Change Morph Depth", [] (auto& f) { f.controller->setLaneBlendDepth (2, -0.25); }),
          "Change Morph Depth", { "LaneBlendDepthChanged", "UndoStateChanged" } },
        { "modulation depth drag", false, noSetup,
          inTransaction ("Change Modulation Depth", [] (auto& f) { f.controller->setLaneModulationDepth (2, 0, 0.75); }),
          "Change Modulation Depth", { "LaneModulationDepthChanged", "UndoStateChanged" } },
        { "invert", false, paintSelectedLane, magic (&MagicCommands::invertVertical), "Invert", recorded },
        { "dc instantaneous", false, paintSelectedLane, magic (&MagicCommands::removeDcInstantaneous), "Remove DC (Instantaneous)", recorded },
        { "dc steady state", false, paintSelectedLane, magic (&MagicCommands::removeDcSteadyState), "Remove DC (Steady State)", recorded },
        { "zero crossing", false, paintSelectedLane, magic (&MagicCommands::shiftToZeroCrossing), "Shift to Zero Crossing", recorded },
        { "render mix", false, [] (auto& f) { f.mixer.setLaneAmplitude (3, 0.5); }, magic (&MagicCommands::renderMix), "Render Mix",
          withEach ("LaneAmplitudeChanged", 3) },
        { "initialize preset", false,
          [] (auto& f)
          {
              // Moves the amplitudes, the source path and the grid size off their defaults, so the
              // reset has harmonics, settings and a preset source to announce. The selection event
              // comes from lane 1 being deselected.
              f.controller->soloLane (3);
              f.controller->setPresetSourcePath ("/presets/a.tfunc");
              f.controller->getGridSnap().gridSize = 0.125;
          },
          [] (auto& f)
          {
              // initializePreset() does not name its own step, so the transaction is opened here,
              // and its name is the one the row expects.
              f.undoManager.beginNewTransaction ("Initialize Preset");
              f.controller->initializePreset();
          },
          "Initialize Preset",
          { "LaneSelectionChanged", "SplineChanged", "HarmonicsChanged", "SettingsChanged", "PresetSourceChanged", "LaneCountChanged",
            "UndoStateChanged" } },
    };
}

// Each row runs as a test of its own with a new fixture, so no state or history passes from one
// row to the next.
class ControllerOperation : public ControllerFixture, public ::testing::WithParamInterface<OperationCase>
{
};

TEST_P (ControllerOperation, RecordsOneNamedStepWithItsEventsAndUndoRedoRestoreBothStates)
{
    const auto& row = GetParam();
    if (row.withCoordinator)
        attachCoordinator();

    row.setup (*this);
    const auto before = stateOf (*controller);
    // Read after the setup, since some setups record steps; the act must add exactly one to this
    // count.
    const int stepsBefore = undoManager.getNumberOfUnitsTakenUpByStoredCommands();

    EventLog log (*controller);
    row.act (*this);
    const auto after = stateOf (*controller);

    EXPECT_EQ (log.names, row.events);
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), stepsBefore + 1);
    EXPECT_EQ (controller->getUndoDescription(), row.undoName);
    EXPECT_EQ (log.lastUndo.undoDescription, row.undoName);
    EXPECT_TRUE (log.lastUndo.canUndo);
    // Without this, an act that changes nothing would pass the undo and redo comparisons below, as
    // both states would be the same.
    EXPECT_FALSE (before == after) << "the operation must change the state";

    // Cleared so that the checks that follow see only what undo() emits. Just the last event is
    // fixed there, because the events before it depend on what the step restores.
    log.clear();
    controller->undo();
    EXPECT_SAME_STATE (before, stateOf (*controller));
    ASSERT_FALSE (log.names.empty());
    EXPECT_EQ (log.names.back(), "UndoStateChanged");
    // The undone step must now be offered for redo under the same name.
    EXPECT_EQ (log.lastUndo.redoDescription, row.undoName);

    // Redo has to reach the captured state after the act, not merely one that differs from the
    // state before it.
    controller->redo();
    EXPECT_SAME_STATE (after, stateOf (*controller));
    EXPECT_EQ (controller->getUndoDescription(), row.undoName);

    pump (5);
}

INSTANTIATE_TEST_SUITE_P (EveryOperation, ControllerOperation, ::testing::ValuesIn (operationCases()),
                          [] (const ::testing::TestParamInfo<OperationCase>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names and needs them to be unique, so "enter spline headless"
                              // becomes enter_spline_headless. A new label must therefore avoid
                              // other punctuation and must not repeat an existing one.
                              auto name = juce::String (info.param.label).replaceCharacter (' ', '_');
                              return name.toStdString();
                          });

//==============================================================================
// Operations that change something the snapshot does not hold: applied and announced, never a step.
TEST_F (ControllerFixture, RenameAndSelectionAreAnnouncedButNeverRecorded)
{
    // The log is in place before the rename, so all three calls are covered: one rename and two
    // selections, with no UndoStateChanged among them.
    EventLog log (*controller);

    controller->setLaneCustomName (0, "Bass");
    controller->setSelectedLane (4);
    controller->setSelectedLane (-1);

    EXPECT_EQ (mixer.lanes[0].customName, "Bass");
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ (log.names, (Events { "LaneRenamed", "LaneSelectionChanged", "LaneSelectionChanged" }));
    EXPECT_EQ (log.lastSelection.laneIndex, -1);
    EXPECT_EQ (log.lastSelection.laneId, 0);
    EXPECT_FALSE (controller->canUndo());
}

} // namespace
