/*
 * Keeps the lane selection and turns editing requests into changes of the LaneMixer, undo steps
 * and events. Most structural and content edits run inside performUndoableEdit, and their events
 * follow once the mixer has changed. The amplitude, blend and modulation setters write straight to
 * the mixer without opening a step; their events say whether a user edit is open. Selection and
 * tool move together, since the selected lane's content type decides which tool becomes active.
 * initializePreset takes its own snapshots before and after the reset and hands the undo manager a
 * finished command.
 */
#include "transfer_function_editor/controllers/CurveEditorController.h"

#include "transfer_function_editor/ToolCoordinator.h"
#include "dsp_core/spline/OddSymmetry.h"
#include "transfer_function_editor/controllers/EditingStateComparison.h"
#include "transfer_function_editor/controllers/TransferFunctionStateCommand.h"

#include <algorithm>

namespace transfer_function_editor::Controllers
{

namespace
{
    // JUCE drops the oldest history once the stored units pass the first limit, but keeps at least
    // the second number of transactions even when that exceeds it.
    constexpr int historyUnitsToKeep = 50;
    constexpr int historyTransactionsToKeep = 50;

    // A plain range test, which relies on Paint having the lowest value and Preset the highest. It
    // guards the cast from int to EditingTool in setEditingToolForUser.
    bool isValidTool (int tool) noexcept
    {
        return tool >= static_cast<int> (EditingTool::Paint) && tool <= static_cast<int> (EditingTool::Preset);
    }
} // namespace

// The store, the grid settings and the undo manager may each be null, and the controller then uses
// one of its own. The coordinator may be null as well but gets no substitute, so code that uses it
// has to test for it. The mixer is held by reference and must outlive the controller.
CurveEditorController::CurveEditorController (dsp_core::LaneMixer& mixer,
                                              juce::UndoManager* sharedUndoManager,
                                              GridSnapSettings* grid,
                                              ToolCoordinator* coordinator,
                                              ContentStore* store)
    : laneMixer (mixer),
      undoManager (sharedUndoManager),
      toolCoordinator (coordinator),
      contentStore (store != nullptr ? store : &ownContentStore),
      tableConfig (std::make_unique<TableConfig>()),
      brushSettings (std::make_unique<BrushSettings>()),
      gridSnap (grid != nullptr ? grid : &ownGridSnap)
{
    if (undoManager == nullptr)
    {
        ownUndoManager = std::make_unique<juce::UndoManager>();
        undoManager = ownUndoManager.get();
    }

    // The handlers ask for the selection and symmetry through callbacks instead of being given
    // values, so a change of lane reaches them without any update call.
    paintHandler = std::make_unique<Handlers::PaintOperationHandler> (
        laneMixer,
        brushSettings.get(),
        tableConfig.get(),
        [this] { return selectedLaneOddSymmetry(); },
        [this] { return selectedLane; });

    equationHandler = std::make_unique<Handlers::EquationOperationHandler> (
        laneMixer,
        [this] { return selectedLane; },
        [this] { return appliedMorph; });

    morphRedraw = std::make_unique<MorphRedrawPacer> ([this] { redrawForRequestedMorph(); });

    // This also sets the limits of an undo manager passed in from outside, not just of the
    // controller's own.
    undoManager->setMaxNumberOfStoredUnits (historyUnitsToKeep, historyTransactionsToKeep);
}

CurveEditorController::~CurveEditorController()
{
    stopDeliveries(); // the processor may go on another thread while the callback runs
    // The pacer's callback calls into this controller, so it is destroyed while the members it
    // uses still exist.
    morphRedraw.reset();
    masterReference.clear();
}

//==============================================================================
int CurveEditorController::laneIdAt (int lane) const noexcept
{
    // An index outside the lanes gives 0, the id that events carry when no lane is selected.
    return laneMixer.isValidLaneIndex (lane) ? laneMixer.lanes[static_cast<size_t> (lane)].laneId : 0;
}

// The caller must pass a valid index; none is checked here. The lock spans both writes, so code
// that reads under it cannot see the new content type with the old harmonic number.
void CurveEditorController::setLaneContentKind (int lane, int contentType, int harmonicNumber)
{
    const auto lock = laneMixer.lockContent();
    auto& data = laneMixer.lanes[static_cast<size_t> (lane)];
    data.contentType = contentType;
    laneMixer.notifyContentChanged();
    data.harmonicNumber = harmonicNumber;
    laneMixer.notifyContentChanged();
}

bool CurveEditorController::selectedLaneOddSymmetry() const noexcept
{
    return hasValidSelectedLane() && laneMixer.lanes[static_cast<size_t> (selectedLane)].oddSymmetryEnabled;
}

bool CurveEditorController::splineToolActive() const
{
    return toolCoordinator != nullptr && toolCoordinator->getCurrentTool() == EditingTool::Spline;
}

// Needs a coordinator, so callers test for null first. The tool already in use is refreshed
// instead of skipped, because the lane beneath it may have changed.
void CurveEditorController::activateTool (EditingTool tool)
{
    if (tool != toolCoordinator->getCurrentTool())
        toolCoordinator->setActiveTool (tool);
    else
        toolCoordinator->refreshActiveTool();
}

// For edits that write selectedLane directly, as addLane and removeLane do, and so bypass the tool
// change in setSelectedLane.
void CurveEditorController::synchroniseToolWithSelectedLane()
{
    if (toolCoordinator == nullptr || ! hasValidSelectedLane())
        return;

    activateTool (toolForContentType (selectedLaneData().contentType));
    toolCoordinator->refreshActiveTool();
}

void CurveEditorController::notifySymmetryListeners()
{
    symmetryListeners.call ([] (SymmetrySettingsListener& listener) { listener.symmetrySettingsChanged(); });
}

//==============================================================================
void CurveEditorController::setSelectedLane (int index)
{
    // Index -1 means no lane and is a valid choice: with three lanes, -1 to 2 are accepted.
    // Choosing the current lane again returns here, so no event goes out.
    if (index < -1 || index > laneMixer.numLanes - 1 || index == selectedLane)
        return;

    selectedLane = index;

    if (toolCoordinator != nullptr)
    {
        // With no lane there is no content type to choose a tool by, so the current tool stays and
        // is only refreshed.
        if (index >= 0)
            activateTool (toolForContentType (selectedLaneData().contentType));

        toolCoordinator->refreshActiveTool();
    }

    laneSelectionChanged.emit ({ index, laneIdAt (index) });
}

// Opens no undo step itself; a caller that wants one has to hold a transaction open around its
// calls. The event carries the value as passed in, with a flag telling listeners whether such an
// edit is under way.
void CurveEditorController::setLaneAmplitude (int lane, double value)
{
    if (! laneMixer.isValidLaneIndex (lane))
        return;

    laneMixer.setLaneAmplitude (lane, value);
    laneAmplitudeChanged.emit ({ lane, laneIdAt (lane), value, isUserEditOpen() });
}

void CurveEditorController::setLaneBlendDepth (int lane, double value)
{
    if (! laneMixer.isValidLaneIndex (lane))
        return;

    laneMixer.setLaneBlendDepth (lane, value);
    laneBlendDepthChanged.emit ({ lane, laneIdAt (lane), value, isUserEditOpen() });
}

void CurveEditorController::setLaneModulationDepth (int lane, int slot, double value)
{
    if (! laneMixer.isValidLaneIndex (lane) || (slot != 0 && slot != 1))
        return;

    laneMixer.setLaneModulationDepth (lane, slot, value);
    laneModulationDepthChanged.emit ({ lane, laneIdAt (lane), slot, value, isUserEditOpen() });
}

// Bad lanes and slots read as 0.0, the same value that clearAllLaneModulationDepths writes, so
// callers cannot tell the two apart.
double CurveEditorController::getLaneModulationDepth (int lane, int slot) const
{
    if (! laneMixer.isValidLaneIndex (lane) || (slot != 0 && slot != 1))
        return 0.0;

    return laneMixer.lanes[static_cast<size_t> (lane)].modulationDepth[static_cast<size_t> (slot)].load();
}

//==============================================================================
int CurveEditorController::addLane (int index)
{
    if (laneMixer.numLanes >= dsp_core::LaneMixer::maxLanes)
        return -1;

    // A negative index duplicates the last lane: with three lanes, -1 becomes 2.
    const int source = index < 0 ? laneMixer.numLanes - 1 : index;
    int newIndex = -1;
    int newLaneId = 0;

    // The new selection is set inside the edit, so it belongs to the same undo step as the lane.
    // If the mixer refuses, newIndex stays -1, the selection is untouched and no lane events
    // follow.
    performUndoableEdit ("Duplicate Lane", [&]
    {
        newIndex = laneMixer.duplicateLane (source);
        if (newIndex >= 0)
        {
            selectedLane = newIndex;
            newLaneId = laneIdAt (newIndex);
        }
    });

    if (newIndex < 0)
        return -1;

    synchroniseToolWithSelectedLane();

    laneAdded.emit ({ newIndex, newLaneId });
    laneCountChanged.emit ({ laneMixer.numLanes });
    laneSelectionChanged.emit ({ selectedLane, laneIdAt (selectedLane) });

    if (onScanPositionChanged)
        onScanPositionChanged (laneMixer.scanPosition.load());

    return newIndex;
}

void CurveEditorController::removeLane (int index)
{
    if (! laneMixer.isValidLaneIndex (index) || laneMixer.numLanes <= 1)
        return;

    // Read before the removal, since afterwards the index names another lane or none.
    const int removedLaneId = laneIdAt (index);

    performUndoableEdit ("Remove Lane", [&]
    {
        // Keeps the selection on the same lane where it can. With lane 3 selected, removing lane 1
        // gives 2, the same lane one place down. Removing the selected lane 2 moves to lane 1, and
        // removing a selected lane 0 stays at 0. A lower selection, or -1, needs no change.
        if (selectedLane >= index)
            selectedLane = selectedLane == index ? std::max (index - 1, 0) : selectedLane - 1;

        laneMixer.removeLane (index);

        if (onLaneRemoved)
            onLaneRemoved (laneMixer.numLanes);
    });

    synchroniseToolWithSelectedLane();

    laneRemoved.emit ({ index, removedLaneId, selectedLane });
    laneCountChanged.emit ({ laneMixer.numLanes });

    if (hasValidSelectedLane())
        laneSelectionChanged.emit ({ selectedLane, laneIdAt (selectedLane) });
}

void CurveEditorController::setLaneCustomName (int lane, const juce::String& name)
{
    if (! laneMixer.isValidLaneIndex (lane))
        return;

    performUndoableEdit ("Rename Lane", [&] { laneMixer.lanes[static_cast<size_t> (lane)].customName = name; });
    laneRenamed.emit ({ lane, name });
}

void CurveEditorController::soloLane (int lane, std::unique_ptr<juce::UndoableAction> alongside)
{
    if (! laneMixer.isValidLaneIndex (lane))
        return;

    // The extra action is handed over with the edit so that both form one undo step. For an
    // invalid lane the function has already returned, and the action is destroyed unperformed.
    performUndoableEdit ("Solo Lane", [&]
    {
        const int count = laneMixer.numLanes;
        for (int i = 0; i < count; ++i)
            laneMixer.setLaneAmplitude (i, i == lane ? 1.0 : 0.0);
    }, std::move (alongside));
}

void CurveEditorController::clearAllMorphDestinations()
{
    performUndoableEdit ("Clear All Morph Destinations", [&]
    {
        for (int i = 0; i < laneMixer.numLanes; ++i)
            laneMixer.setLaneBlendDepth (i, 0.0);
    });
}

void CurveEditorController::clearAllLaneModulationDepths (int slot, std::unique_ptr<juce::UndoableAction> alongside)
{
    performUndoableEdit ("Clear All Modulation Destinations", [&]
    {
        for (int i = 0; i < laneMixer.numLanes; ++i)
            laneMixer.setLaneModulationDepth (i, slot, 0.0);
    }, std::move (alongside));
}

void CurveEditorController::loadCurveDataIntoSelectedLane (std::vector<double> samples, const juce::String& sourcePath)
{
    if (samples.empty())
        return;

    cancelTransaction(); // as undo and redo do: a gesture in progress is dropped

    // Read after the cancel, which may itself put back an earlier flag. Listeners are then told
    // only if the load really changed the switch.
    const bool flagBefore = selectedLaneOddSymmetry();
    performUndoableEdit ("Load Preset into Lane", [&]
    {
        if (! hasValidSelectedLane())
            return;

        laneMixer.setLaneCurve (selectedLane, samples);
        auto& lane = selectedLaneData();
        lane.contentType = dsp_core::LaneMixer::Preset;
        laneMixer.notifyContentChanged();
        lane.presetSourcePath = sourcePath;
        // The switch says what the lane now holds: a flag left on over a curve that is not odd
        // would mirror the next stroke onto a curve that never was.
        lane.oddSymmetryEnabled = curveLooksOdd (lane.table);
    });
    if (selectedLaneOddSymmetry() != flagBefore)
        notifySymmetryListeners();
}

void CurveEditorController::setSelectedLaneHarmonic (int harmonicNumber)
{
    if (harmonicNumber < 1 || harmonicNumber > dsp_core::LaneMixer::maxHarmonicNumber)
        return;

    performUndoableEdit ("Set Lane Harmonic", [&]
    {
        if (! hasValidSelectedLane())
            return;

        // Only the harmonic number changes here; the strength the lane already has is passed back
        // in.
        laneMixer.setLaneHarmonic (selectedLane, harmonicNumber, selectedLaneData().harmonicStrength);
        setLaneContentKind (selectedLane, dsp_core::LaneMixer::Harmonic, harmonicNumber);
    });
}

void CurveEditorController::setSelectedLaneHarmonicStrength (double strength)
{
    if (! hasValidSelectedLane())
        return;

    const auto& lane = selectedLaneData();
    if (lane.contentType != dsp_core::LaneMixer::Harmonic || lane.harmonicNumber < 1)
        return;

    const int laneIndex = selectedLane;
    performUndoableEdit ("Set Harmonic Strength", [&]
    {
        // The reference points into the mixer, so the number is copied before the calls that write
        // to that same lane.
        const int harmonicNumber = lane.harmonicNumber;
        // Strength is limited to -1 through 1, so 1.4 is applied as 1.0.
        laneMixer.setLaneHarmonic (laneIndex, harmonicNumber, std::clamp (strength, -1.0, 1.0));
        setLaneContentKind (laneIndex, dsp_core::LaneMixer::Harmonic, harmonicNumber);
    });
}

CurveEditorController::UnifiedExpressionResult CurveEditorController::applyUnifiedExpression (const juce::String& text, bool normalize)
{
    UnifiedExpressionResult result;
    performUndoableEdit ("Apply Unified Expression", [&] { equationHandler->applyExpression (result, text, normalize); });
    return result;
}

void CurveEditorController::setEditingToolForUser (int tool, const juce::String& label)
{
    if (toolCoordinator == nullptr || ! isValidTool (tool))
        return;

    // The active tool is part of the snapshots, so wrapping the switch in an edit lets undo bring
    // the former tool back. Nothing is requested while a state is being restored, or when the tool
    // is already active.
    performUndoableEdit (label, [&]
    {
        const auto requested = static_cast<EditingTool> (tool);
        if (toolCoordinator != nullptr && requested != toolCoordinator->getCurrentTool() && ! restoring)
            toolCoordinator->requestTool (requested);
    });
}

//==============================================================================
void CurveEditorController::setSnapToGrid (bool on)
{
    if (gridSnap->snapEnabled == on)
        return;

    gridSnap->snapEnabled = on;
    settingsChanged.emit ({ gridSnap->snapEnabled, gridSnap->gridSize, selectedLaneOddSymmetry() });
}

void CurveEditorController::setOddSymmetry (bool on)
{
    if (! hasValidSelectedLane() || selectedLaneData().oddSymmetryEnabled == on)
        return;

    beginTransaction();

    // The flag is set before enforceOddSymmetry runs, and the curve is then changed within the
    // same transaction, so one undo takes back both. With the spline tool active the enforcing
    // step is left out and only the flag changes. Listeners hear of it before the commit.
    selectedLaneData().oddSymmetryEnabled = on;

    if (on && ! splineToolActive())
        enforceOddSymmetry();

    notifySymmetryListeners();
    commitTransaction (on ? "Enable Odd Symmetry" : "Disable Odd Symmetry");
}

bool CurveEditorController::isOddSymmetryEnabled() const
{
    return selectedLaneOddSymmetry();
}

// Brings the flag in line with the curve without an undo step or a call to listeners. During a
// restore it does nothing, so the restored flag stands.
void CurveEditorController::updateOddSymmetryFromCurve()
{
    if (restoring || ! hasValidSelectedLane())
        return;

    auto& lane = selectedLaneData();
    lane.oddSymmetryEnabled = curveLooksOdd (lane.table);
}

bool CurveEditorController::curveLooksOdd (const std::vector<double>& table)
{
    dsp_core::spline::OddSymmetryOptions options;
    options.oddThreshold = 0.99;
    options.nearThreshold = 0.9;
    options.sampleCount = 128;

    // Only the Odd class counts; a curve classed as merely near to odd gives false.
    return dsp_core::spline::classifyOddSymmetry (table, options).classification == dsp_core::spline::OddSymmetryResult::Odd;
}

void CurveEditorController::addSymmetrySettingsListener (SymmetrySettingsListener* listener)
{
    if (listener != nullptr)
        symmetryListeners.add (listener);
}

void CurveEditorController::removeSymmetrySettingsListener (SymmetrySettingsListener* listener)
{
    symmetryListeners.remove (listener);
}

tfe::SubscriptionToken CurveEditorController::subscribeSplineChanged (std::function<void (const tfe::events::SplineChanged&)> handler)
{
    return splineChanged.subscribe (std::move (handler));
}

//==============================================================================
void CurveEditorController::initializePreset()
{
    cancelTransaction(); // as undo and redo do: a gesture in progress is dropped

    // Taken after the cancel, so the state undo returns to holds nothing of the dropped gesture.
    auto before = captureSnapshot();
    before.name = "Before Initialize Preset";

    laneMixer.initializeDefaultLanes();
    laneMixer.notifyContentChanged();

    gridSnap->gridSize = 0.25;
    gridSnap->snapEnabled = false;
    brushSettings->parameters = Services::BrushParameters();
    presetSourcePath = {};

    if (toolCoordinator != nullptr)
        activateTool (EditingTool::Harmonic);

    if (selectedLane != -1)
    {
        selectedLane = -1;
        // Sent only if a lane was selected. Lane id 0 goes with index -1, as laneIdAt would give.
        laneSelectionChanged.emit ({ -1, 0 });
    }

    auto after = captureSnapshot();
    after.name = "Initialize Preset";

    // If the reset changed nothing that the comparison looks at, no history entry is made and the
    // events below are not sent.
    if (editingStatesMatch (before, after))
        return;

    // These events read from the after snapshot, which is moved into the command further down, so
    // they have to come first.
    splineChanged.emit ({ after.activeTool == static_cast<int> (EditingTool::Spline), {} });
    harmonicsChanged.emit ({ after.laneAmplitudes });
    settingsChanged.emit ({ after.snapEnabled, after.gridSize, false });
    notifySymmetryListeners();
    presetSourceChanged.emit ({ juce::String() });
    laneCountChanged.emit ({ laneMixer.numLanes });

    // Lands in the transaction the caller opened, next to its own whole-state command.
    auto command = std::make_unique<TransferFunctionStateCommand> (*this, std::move (before), std::move (after), "Initialize Preset");
    // UndoManager::perform runs the command at once, but the reset has already been made above.
    // The flag makes that first run do nothing; redo applies the state as usual.
    command->skipNextPerform = true;
    // The undo manager takes ownership of the raw pointer, hence the release.
    undoManager->perform (command.release());
    contentStore->releaseUnreferenced();
    notifyUndoStateChanged();
}

} // namespace transfer_function_editor::Controllers
