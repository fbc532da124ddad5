/*
 * Gives controller tests a live controller over a real lane mixer, undo manager and store, plus
 * the means to observe it. A test edits through the controller or writes to the mixer directly,
 * then copies the editing state by value and compares the copy with one taken earlier. The
 * comparison is exact, and a failure names the first part that differs. A separate log records the
 * events the controller emits, and a counting coordinator records refresh requests, so order and
 * number can be checked as well as results.
 */
#pragma once

#include "dsp_core/LaneMixer.h"
#include "dsp_core/MessagePump.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace controller_test
{

using transfer_function_editor::EditingTool;
using transfer_function_editor::Controllers::CurveEditorController;

// Runs the message loop for a while, so work posted to it can take place before the test goes on
// to its next check.
inline void pump (int milliseconds = 20)
{
    dsp_core_test::pumpMessages (milliseconds);
}

//==============================================================================
// The editor's tool coordinator (no visualizer), counting the refreshes the controller asks for.
struct CountingToolCoordinator : transfer_function_editor::ToolCoordinator
{
    using ToolCoordinator::ToolCoordinator;

    void refreshActiveTool() override
    {
        // Refreshes that arrive while a tool switch is under way are not counted. The base class
        // call below runs in both cases, so counting leaves the coordinator's behaviour as it is.
        if (! isSwitchingTool())
            ++refreshes;
        ToolCoordinator::refreshActiveTool();
    }

    int refreshes = 0;
};

//==============================================================================
// Subscribes to all fourteen emitters and logs the event names in the order they arrive.
class EventLog
{
public:
    // Each subscription captures this log's address, so the log must stay where it was built for
    // as long as it is subscribed. Events emitted before construction are not in the log.
    explicit EventLog (CurveEditorController& c)
    {
        add (c.undoStateChanged, "UndoStateChanged", [this] (const auto& e) { lastUndo = e; });
        add (c.harmonicsChanged, "HarmonicsChanged", [this] (const auto& e) { lastHarmonics = e; });
        add (c.splineChanged, "SplineChanged", [this] (const auto& e) { lastSpline = e; });
        add (c.settingsChanged, "SettingsChanged", [this] (const auto& e) { lastSettings = e; });
        // Where the capture does nothing, only the name and its place in the order are recorded.
        add (c.equationTextChanged, "EquationTextChanged", [] (const auto&) {});
        add (c.presetSourceChanged, "PresetSourceChanged", [] (const auto&) {});
        add (c.laneSelectionChanged, "LaneSelectionChanged", [this] (const auto& e) { lastSelection = e; });
        add (c.laneAmplitudeChanged, "LaneAmplitudeChanged", [] (const auto&) {});
        add (c.laneBlendDepthChanged, "LaneBlendDepthChanged", [] (const auto&) {});
        add (c.laneModulationDepthChanged, "LaneModulationDepthChanged", [] (const auto&) {});
        add (c.laneAdded, "LaneAdded", [this] (const auto& e) { lastAdded = e; });
        add (c.laneRemoved, "LaneRemoved", [this] (const auto& e) { lastRemoved = e; });
        add (c.laneRenamed, "LaneRenamed", [] (const auto&) {});
        add (c.laneCountChanged, "LaneCountChanged", [] (const auto&) {});
    }

    // Empties the names only. The last payloads stay, so after a clear check count() before
    // reading one, or it may belong to an earlier event.
    void clear() { names.clear(); }
    // Matches whole names exactly, so a misspelt name gives 0 rather than an error.
    int count (const std::string& name) const { return static_cast<int> (std::count (names.begin(), names.end(), name)); }

    // The log without the per-lane weight events a restore sends for every lane.
    std::vector<std::string> withoutPerLaneEvents() const
    {
        // Keeps the order of what remains: LaneAdded, LaneAmplitudeChanged, LaneCountChanged
        // becomes LaneAdded, LaneCountChanged.
        std::vector<std::string> result;
        for (const auto& n : names)
            if (n != "LaneAmplitudeChanged" && n != "LaneBlendDepthChanged" && n != "LaneModulationDepthChanged")
                result.push_back (n);
        return result;
    }

    std::vector<std::string> names;
    // Each payload below is overwritten by the next event of its kind and means something only
    // once that event has arrived.
    tfe::events::UndoStateChanged lastUndo;
    tfe::events::HarmonicsChanged lastHarmonics;
    tfe::events::SplineChanged lastSpline;
    tfe::events::SettingsChanged lastSettings;
    tfe::events::LaneSelectionChanged lastSelection;
    tfe::events::LaneAdded lastAdded;
    tfe::events::LaneRemoved lastRemoved;

private:
    template <typename Emitter, typename Capture>
    void add (Emitter& emitter, const char* name, Capture capture)
    {
        // The handler keeps the bare name pointer, which is enough because the constructor passes
        // string literals. The capture is copied into the handler.
        tokens.push_back (emitter.subscribe ([this, name, capture] (const auto& e)
        {
            names.emplace_back (name);
            capture (e);
        }));
    }

    // Declared last, so the tokens are destroyed first, while the names and payloads their
    // handlers write to still exist.
    std::vector<tfe::SubscriptionToken> tokens;
};

//==============================================================================
// Everything an undo step must bring back, compared exactly: curves, lane fields (names too),
// selection and the controller's settings.
struct AnchorState
{
    double x, y, tangent, homeX, homeY;
    bool custom;
    std::vector<std::pair<double, double>> gesture;
    bool operator== (const AnchorState&) const = default;
};

// The defaulted comparison uses == on every double, with no tolerance. A NaN in a table therefore
// makes a state differ even from its own copy.
struct LaneState
{
    std::vector<double> table;
    double amplitude, blendDepth, mod0, mod1, harmonicStrength;
    int contentType, harmonicNumber, laneId;
    bool odd;
    std::vector<AnchorState> anchors;
    juce::String equation, preset, name;
    bool operator== (const LaneState&) const = default;
};

struct EditingState
{
    std::vector<LaneState> lanes;
    int selectedLane, mixerMode, tool;
    double gridSize;
    bool snap;
    juce::String presetSource;
    double brushSigma, brushFlow;
    int brushRadius;
    bool operator== (const EditingState&) const = default;
};

// Copies everything out of the live mixer and controller, so a state taken before an edit is not
// changed by it. A field added to the structs is compared automatically but has to be filled in
// here.
inline EditingState stateOf (CurveEditorController& c)
{
    EditingState s {};
    const auto& mixer = c.getLaneMixer();
    // Goes by numLanes, so only lanes in use are part of the state.
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        const auto& l = mixer.lanes[static_cast<size_t> (i)];
        // The initialisers are matched to the members of LaneState by position, so both orders
        // must change together. The empty braces are the anchors, filled in by the loop below.
        LaneState lane { l.table, l.amplitude.load(), l.blendDepth.load(), l.modulationDepth[0].load(), l.modulationDepth[1].load(),
                         l.harmonicStrength, l.contentType, l.harmonicNumber, l.laneId, l.oddSymmetryEnabled, {},
                         l.equationText, l.presetSourcePath, l.customName };
        for (const auto& a : l.anchors)
        {
            AnchorState anchor { a.x, a.y, a.tangent, a.homeX, a.homeY, a.hasCustomTangent, {} };
            for (const auto& g : a.gesture)
                anchor.gesture.emplace_back (g.x, g.y);
            lane.anchors.push_back (anchor);
        }
        s.lanes.push_back (std::move (lane));
    }
    s.selectedLane = c.getSelectedLane();
    s.mixerMode = mixer.mixerMode;
    // Without a coordinator the tool is recorded as -1, so two states taken without one agree
    // here.
    s.tool = c.getToolCoordinator() != nullptr ? static_cast<int> (c.getToolCoordinator()->getCurrentTool()) : -1;
    s.gridSize = c.getGridSnap().gridSize;
    s.snap = c.getGridSnap().snapEnabled;
    s.presetSource = c.getPresetSourcePath();
    s.brushSigma = c.getBrushSettings().parameters.sigma;
    s.brushFlow = c.getBrushSettings().parameters.flow;
    s.brushRadius = c.getBrushSettings().parameters.radius;
    return s;
}

// Names the first differing part, so a failed comparison says what was not restored.
inline std::string describeDifference (const EditingState& a, const EditingState& b)
{
    // Has to come first: the loop below indexes both lists with the size of the first one.
    if (a.lanes.size() != b.lanes.size())
        return "lane count " + std::to_string (a.lanes.size()) + " vs " + std::to_string (b.lanes.size());
    for (size_t i = 0; i < a.lanes.size(); ++i)
    {
        const auto& x = a.lanes[i];
        const auto& y = b.lanes[i];
        // The bulky or telling parts are tested before the catch-all, so "fields" means that
        // table, anchors and name agree. If only the amplitude of lane 2 differs, the result is
        // "fields of lane 2".
        if (x.table != y.table) return "table of lane " + std::to_string (i);
        if (x.anchors != y.anchors) return "anchors of lane " + std::to_string (i);
        if (x.name != y.name) return "name of lane " + std::to_string (i) + ": " + x.name.toStdString() + " vs " + y.name.toStdString();
        if (! (x == y)) return "fields of lane " + std::to_string (i);
    }
    // All lanes are equal by now, so any difference left lies outside them.
    return a == b ? "none" : "controller settings or selection";
}

// On failure both arguments are evaluated a second time for the message, so they should be free of
// side effects. It ends without a semicolon, which lets a caller stream further text after it.
#define EXPECT_SAME_STATE(expected, actual) \
    EXPECT_TRUE ((expected) == (actual)) << "differs in: " << controller_test::describeDifference (expected, actual)

//==============================================================================
// A controller over the default ten lanes, its own undo manager and store.
struct ControllerFixture : ::testing::Test
{
    // The fixture's lanes are harmonic, so the coordinator starts on the harmonic tool.
    void attachCoordinator()
    {
        // Harmonic is made active before the controller is given the coordinator. The fixture
        // remains the owner and the controller gets a plain pointer.
        coordinator = std::make_unique<CountingToolCoordinator> (*controller, nullptr);
        coordinator->setActiveTool (EditingTool::Harmonic);
        controller->setToolCoordinator (coordinator.get());
    }

    // Makes the selected lane a spline lane with three anchors; the middle one carries a
    // morph gesture from its home (0, 0) towards (0.2, 0.4).
    void makeGestureSplineLane (int lane)
    {
        // The selection comes first because the anchors go to whichever lane is selected. The lane
        // stays selected afterwards.
        controller->setSelectedLane (lane);
        std::vector<dsp_core::AnchorPoint> anchors (3);
        anchors[0].x = -1.0;
        anchors[0].y = -1.0;
        anchors[2].x = 1.0;
        anchors[2].y = 1.0;
        controller->setSelectedLaneSplineAnchors (anchors, {});

        // The kind, gesture and home are written straight into the mixer, after the setter has
        // stored the anchors that are indexed here.
        auto& l = mixer.lanes[static_cast<size_t> (lane)];
        l.contentType = dsp_core::LaneMixer::Spline;
        auto& middle = l.anchors[1];
        // Dividing by 63 makes the 64 points include both ends: k = 0 gives (0, 0) and k = 63
        // gives (0.2, 0.4).
        for (int k = 0; k < 64; ++k)
            middle.gesture.push_back ({ 0.2 * k / 63.0, 0.4 * k / 63.0 });
        middle.homeX = middle.x;
        middle.homeY = middle.y;
    }

    // The mixer, undo manager and store are declared before the controller that is handed them, so
    // they are built earlier and destroyed later.
    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    transfer_function_editor::ContentStore store;
    std::unique_ptr<CurveEditorController> controller =
        std::make_unique<CurveEditorController> (mixer, &undoManager, nullptr, nullptr, &store);
    // Declared after the controller: its tools go before the controller they edit through.
    std::unique_ptr<CountingToolCoordinator> coordinator;
};

} // namespace controller_test
