// The controller's undo protocol: transactions, one-shot edits, snapshot capture and restore.

#include "transfer_function_editor/controllers/CurveEditorController.h"

#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/EditingStateComparison.h"
#include "transfer_function_editor/controllers/TransferFunctionStateCommand.h"
#include "transfer_function_editor/services/SnapshotCapture.h"

#include <algorithm>

namespace transfer_function_editor::Controllers
{

namespace
{
    bool sameAnchorsExactly (const std::vector<dsp_core::AnchorPoint>& a, const std::vector<dsp_core::AnchorPoint>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const dsp_core::AnchorPoint& p, const dsp_core::AnchorPoint& q)
        {
            // A tangent that is not custom is derived from the positions, so only a custom one counts.
            return p.x == q.x && p.y == q.y && p.hasCustomTangent == q.hasCustomTangent
                   && (! p.hasCustomTangent || p.tangent == q.tangent)
                   && p.homeX == q.homeX && p.homeY == q.homeY
                   && std::equal (p.gesture.begin(), p.gesture.end(), q.gesture.begin(), q.gesture.end(),
                                  [] (const dsp_core::GestureSample& g, const dsp_core::GestureSample& h) { return g.x == h.x && g.y == h.y; });
        });
    }

    // Snapshot equality, with the anchors compared in full (snapshots alone compare positions only).
    bool sameEditingStateExactly (const Snapshot& a, const Snapshot& b)
    {
        if (! (a == b) || a.lanes.size() != b.lanes.size())
            return false;
        for (size_t i = 0; i < a.lanes.size(); ++i)
            if (! sameAnchorsExactly (a.lanes[i].anchors, b.lanes[i].anchors))
                return false;
        return true;
    }
} // namespace

namespace
{
    // Where an anchor sits with Morph at rest: Morph moves an anchor with a gesture, not its home.
    bool sameRestingPlaces (const std::vector<dsp_core::AnchorPoint>& a, const std::vector<dsp_core::AnchorPoint>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const dsp_core::AnchorPoint& p, const dsp_core::AnchorPoint& q)
        {
            if (p.hasMorphGesture() != q.hasMorphGesture())
                return false;
            return p.hasMorphGesture() ? p.homeX == q.homeX && p.homeY == q.homeY : p.x == q.x && p.y == q.y;
        });
    }

    // Whether a lane still plays what it played: the same kind of curve from the same source.
    // Spline and equation curves are drawn again whenever Morph moves, so their source counts,
    // not their samples.
    bool playsTheSameSource (const LaneSnapshot& was, const LaneSnapshot& now)
    {
        if (was.contentType != now.contentType)
            return false;
        switch (now.contentType)
        {
            case dsp_core::LaneMixer::Spline: return sameRestingPlaces (was.anchors, now.anchors);
            case dsp_core::LaneMixer::Equation: return was.equationText == now.equationText && was.equationNormalized == now.equationNormalized;
            default: return sameCurve (was, now);
        }
    }

    bool isSplineTool (int tool) noexcept
    {
        return tool == static_cast<int> (EditingTool::Spline);
    }

    // The anchors of the snapshot's selected lane, or none when that index is not a lane of it.
    std::vector<dsp_core::AnchorPoint> selectedLaneAnchors (const Snapshot& snapshot)
    {
        const int lane = snapshot.selectedLane;
        if (lane < 0 || lane >= static_cast<int> (snapshot.lanes.size()))
            return {};

        return snapshot.lanes[static_cast<size_t> (lane)].anchors;
    }
} // namespace

//==============================================================================
void CurveEditorController::beginTransaction()
{
    transactionOpen = true;
    transactionBefore = captureSnapshot();
}

void CurveEditorController::commitTransaction (const juce::String& name)
{
    // Without a begin there is no before-state; recording against a default snapshot would make
    // undo wipe the lanes.
    if (! transactionOpen)
        return;

    transactionOpen = false;
    auto after = captureSnapshot();
    after.name = name;
    forgetNamesOfReplacedCurves (transactionBefore, after);

    if (! editingStatesMatch (transactionBefore, after))
        recordStep (std::move (transactionBefore), std::move (after), name);

    transactionBefore = Snapshot();
    contentStore->releaseUnreferenced();
    endUserEdit();
}

void CurveEditorController::cancelTransaction()
{
    if (! transactionOpen)
        return;

    transactionOpen = false;
    // A gesture that changed nothing (a click on a spline anchor, a press-release of the morph
    // editor) has nothing to restore. Restoring anyway would re-activate the current tool and
    // throw away what the gesture set up outside the editing state, such as a fresh selection.
    if (! sameEditingStateExactly (captureSnapshot(), transactionBefore))
        restoreSnapshot (transactionBefore, plugin_core::ApplyReason::UndoRedo);
    transactionBefore = Snapshot();
    contentStore->releaseUnreferenced();
    endUserEdit();
}

void CurveEditorController::performUndoableEdit (const juce::String& name, const std::function<void()>& edit)
{
    performUndoableEdit (name, edit, nullptr);
}

void CurveEditorController::performUndoableEdit (const juce::String& name, const std::function<void()>& edit,
                                                 std::unique_ptr<juce::UndoableAction> alongside)
{
    runAsUserEdit ([&]
    {
        auto before = captureSnapshot();
        // Edits write amounts and depths into the mixer directly; the values they changed are
        // announced afterwards, once each.
        const auto valuesBefore = liveLaneValues();

        if (edit)
        {
            // Offline processing copies the lanes meanwhile: whatever the edit writes, it
            // writes under their content lock.
            const auto lock = laneMixer.lockContent();
            edit();
        }

        auto after = captureSnapshot();
        after.name = name;
        forgetNamesOfReplacedCurves (before, after);

        if (editingStatesMatch (before, after))
        {
            // Only the caller's own change, if any: a state command would restore nothing.
            if (alongside != nullptr)
                recordActions (name, nullptr, std::move (alongside));
            return;
        }

        emitEditEvents (before, after);
        announceLaneValues (valuesBefore, false);
        recordStep (std::move (before), std::move (after), name, std::move (alongside));
        contentStore->releaseUnreferenced();
    });
}

void CurveEditorController::runAsUserEdit (const std::function<void()>& edit)
{
    if (isUserEditOpen())
    {
        if (edit)
            edit();
        return;
    }

    userEditOpen = true;
    if (edit)
        edit();
    userEditOpen = false;
    endUserEdit();
}

void CurveEditorController::endUserEdit()
{
    if (! isUserEditOpen())
        userEditEnded.emit ({});
}

std::vector<CurveEditorController::LaneValues> CurveEditorController::liveLaneValues() const
{
    std::vector<LaneValues> values;
    values.reserve (static_cast<size_t> (std::max (0, laneMixer.numLanes)));
    for (int i = 0; i < laneMixer.numLanes; ++i)
    {
        const auto& lane = laneMixer.lanes[static_cast<size_t> (i)];
        values.push_back ({ lane.laneId, lane.amplitude.load(), lane.blendDepth.load(),
                            { lane.modulationDepth[0].load(), lane.modulationDepth[1].load() } });
    }
    return values;
}

void CurveEditorController::announceLaneValues (const std::vector<LaneValues>& before, bool announceUnchanged)
{
    for (int i = 0; i < laneMixer.numLanes; ++i)
    {
        const auto& lane = laneMixer.lanes[static_cast<size_t> (i)];
        const auto was = std::find_if (before.begin(), before.end(), [&lane] (const LaneValues& v) { return v.laneId == lane.laneId; });
        // A lane that was not there before is new, not edited: its slot is bound afresh.
        const auto changed = [&was, &before] (double now, double LaneValues::*field)
        {
            return was != before.end() && now != (*was).*field;
        };

        const double amplitude = lane.amplitude.load();
        if (const bool edited = changed (amplitude, &LaneValues::amplitude); edited || announceUnchanged)
            laneAmplitudeChanged.emit ({ i, lane.laneId, amplitude, edited });

        const double blendDepth = lane.blendDepth.load();
        if (const bool edited = changed (blendDepth, &LaneValues::blendDepth); edited || announceUnchanged)
            laneBlendDepthChanged.emit ({ i, lane.laneId, blendDepth, edited });

        for (int slot = 0; slot < 2; ++slot)
        {
            const double depth = lane.modulationDepth[static_cast<size_t> (slot)].load();
            const bool edited = was != before.end() && depth != was->modulationDepth[static_cast<size_t> (slot)];
            if (edited || announceUnchanged)
                laneModulationDepthChanged.emit ({ i, lane.laneId, slot, depth, edited });
        }
    }
}

void CurveEditorController::recordStep (Snapshot before, Snapshot after, const juce::String& name,
                                        std::unique_ptr<juce::UndoableAction> alongside)
{
    // The edit is already applied, so the command's first perform must not restore anything.
    auto command = std::make_unique<TransferFunctionStateCommand> (*this, std::move (before), std::move (after), name);
    command->skipNextPerform = true;
    recordActions (name, std::move (command), std::move (alongside));
}

void CurveEditorController::recordActions (const juce::String& name, std::unique_ptr<juce::UndoableAction> command,
                                           std::unique_ptr<juce::UndoableAction> alongside)
{
    // Recording may make the undo manager drop its oldest steps, and with them the last
    // snapshots that held some curves; the callers release those from the store afterwards.
    undoManager->beginNewTransaction (name);
    if (command != nullptr)
        undoManager->perform (command.release());
    if (alongside != nullptr)
        undoManager->perform (alongside.release());
    undoManager->beginNewTransaction();

    notifyUndoStateChanged();
}

void CurveEditorController::emitEditEvents (const Snapshot& before, const Snapshot& after)
{
    if (before.laneAmplitudes != after.laneAmplitudes)
        harmonicsChanged.emit ({ after.laneAmplitudes });

    const bool splineBefore = isSplineTool (before.activeTool);
    const bool splineAfter = isSplineTool (after.activeTool);
    if (splineBefore != splineAfter)
        splineChanged.emit ({ splineAfter, splineAfter ? selectedLaneAnchors (after) : std::vector<dsp_core::AnchorPoint>() });

    if (before.snapEnabled != after.snapEnabled || before.gridSize != after.gridSize)
        settingsChanged.emit ({ after.snapEnabled, after.gridSize, selectedLaneOddSymmetry() });

    if (before.selectedLaneEquationText != after.selectedLaneEquationText)
        equationTextChanged.emit ({ after.selectedLaneEquationText });

    if (before.presetSourcePath != after.presetSourcePath)
        presetSourceChanged.emit ({ after.presetSourcePath });
}

//==============================================================================
Snapshot CurveEditorController::captureSnapshot()
{
    laneNames.remember (laneMixer);

    Services::EditingContext context;
    context.gridSize = gridSnap->gridSize;
    context.snapEnabled = gridSnap->snapEnabled;
    context.brushParameters = brushSettings->parameters;
    context.presetSourcePath = presetSourcePath;
    context.selectedLane = selectedLane;
    context.activeTool = toolCoordinator != nullptr ? static_cast<int> (toolCoordinator->getCurrentTool()) : 0;
    context.mixerMode = mixerModeGetter ? static_cast<int> (mixerModeGetter()) : laneMixer.mixerMode.load();

    return Services::captureEditingSnapshot (laneMixer, *contentStore, context);
}

void CurveEditorController::restoreSnapshot (const Snapshot& snapshot, plugin_core::ApplyReason reason)
{
    // A restore that arrives while a gesture is open (the processor's loads, which cancel
    // nothing themselves) ends it unrecorded: its before-state no longer describes the lanes,
    // and a later commit against it would record a step that undoes the restore.
    if (transactionOpen)
    {
        transactionOpen = false;
        transactionBefore = Snapshot();
    }

    restoring = true;

    // An undo or redo is the user's edit: the values it changes are announced as edited.
    const auto valuesBefore = reason == plugin_core::ApplyReason::UndoRedo ? liveLaneValues() : std::vector<LaneValues>();

    // Names travel with lane ids; note the current ones before lanes move between slots.
    laneNames.remember (laneMixer);

    const int oldLaneCount = laneMixer.numLanes;
    std::vector<int> oldLaneIds;
    for (int i = 0; i < oldLaneCount; ++i)
        oldLaneIds.push_back (laneIdAt (i));

    restoreLanes (snapshot);

    const bool oldFlag = selectedLaneOddSymmetry();

    gridSnap->gridSize = snapshot.gridSize;
    gridSnap->snapEnabled = snapshot.snapEnabled;
    brushSettings->parameters = snapshot.brushParameters;

    const bool sourceChanged = snapshot.presetSourcePath != presetSourcePath;
    presetSourcePath = snapshot.presetSourcePath;

    const int oldSelection = selectedLane;
    selectedLane = snapshot.selectedLane >= -1 && snapshot.selectedLane < laneMixer.numLanes ? snapshot.selectedLane : -1;
    const bool newFlag = selectedLaneOddSymmetry();
    if (oldFlag != newFlag)
        notifySymmetryListeners();

    if (snapshot.mixerMode != laneMixer.mixerMode)
    {
        if (mixerModeSetter)
            mixerModeSetter (static_cast<MixerMode> (snapshot.mixerMode));
        else if (! mixerModeGetter)
            laneMixer.setMixerMode (snapshot.mixerMode); // headless: the mixer's own mode is the one captured
    }

    if (toolCoordinator != nullptr)
        activateTool (static_cast<EditingTool> (snapshot.activeTool));

    bool lanesChanged = laneMixer.numLanes != oldLaneCount;
    for (int i = 0; i < laneMixer.numLanes && ! lanesChanged; ++i)
        lanesChanged = laneIdAt (i) != oldLaneIds[static_cast<size_t> (i)];

    emitRestoreEvents (snapshot, sourceChanged, selectedLane != oldSelection, lanesChanged, newFlag);
    announceLaneValues (valuesBefore, true);
    scheduleRestoringClear();
    // Gestures a restored-over transaction or this undo opened end here.
    endUserEdit();
}

void CurveEditorController::forgetNamesOfReplacedCurves (const Snapshot& before, Snapshot& after)
{
    const int live = std::min (static_cast<int> (after.lanes.size()), laneMixer.numLanes);
    for (int i = 0; i < live; ++i)
    {
        auto& now = after.lanes[static_cast<size_t> (i)];
        if (now.contentName.isEmpty())
            continue;
        // A new lane (a duplicate) keeps its source's curve and so its name.
        const auto was = std::find_if (before.lanes.begin(), before.lanes.end(),
                                       [&] (const LaneSnapshot& lane) { return lane.laneId == now.laneId; });
        if (was == before.lanes.end() || playsTheSameSource (*was, now))
            continue;

        now.contentName = {};
        const auto lock = laneMixer.lockContent(); // offline processing copies the lanes meanwhile
        laneMixer.lanes[static_cast<size_t> (i)].contentName = {};
    }
}

void CurveEditorController::restoreLanes (const Snapshot& snapshot)
{
    const auto lock = laneMixer.lockContent();
    // One batch, so the renderer sees the whole restore as one content change.
    const dsp_core::LaneMixer::ScopedBatchUpdate batch (laneMixer);

    const int target = std::clamp (snapshot.laneCount, 0, dsp_core::LaneMixer::maxLanes);
    while (laneMixer.numLanes > 1 && laneMixer.numLanes - 1 >= target)
        laneMixer.removeLane (laneMixer.numLanes - 1);
    while (laneMixer.numLanes < target && laneMixer.addLane() >= 0)
    {
    }

    const int restoredLanes = std::min ({ static_cast<int> (snapshot.lanes.size()), target, laneMixer.numLanes });
    int highestLaneId = -1;

    for (int i = 0; i < restoredLanes; ++i)
    {
        const auto& saved = snapshot.lanes[static_cast<size_t> (i)];
        auto& lane = laneMixer.lanes[static_cast<size_t> (i)];

        lane.laneId = saved.laneId;
        highestLaneId = std::max (highestLaneId, saved.laneId);

        if (saved.contentType == dsp_core::LaneMixer::Harmonic && saved.harmonicNumber >= 1 && saved.contentKey == 0)
        {
            laneMixer.setLaneHarmonic (i, saved.harmonicNumber, saved.harmonicStrength);
        }
        else if (saved.contentKey != 0)
        {
            // A key the store does not hold leaves the lane's curve as it is.
            if (const auto stored = contentStore->get (saved.contentKey))
            {
                lane.table.assign (stored->begin(), stored->end());
                lane.table.resize (static_cast<size_t> (dsp_core::LaneMixer::tableSize), 0.0);
                laneMixer.notifyContentChanged();
            }
        }

        setLaneContentKind (i, saved.contentType, saved.harmonicNumber);

        lane.anchors = saved.anchors;
        lane.equationText = saved.equationText;
        lane.equationNormalized = saved.equationNormalized;
        lane.presetSourcePath = saved.presetSourcePath;
        lane.contentName = saved.contentName;
        lane.oddSymmetryEnabled = saved.oddSymmetryEnabled;
        lane.harmonicStrength = saved.harmonicStrength;
        lane.customName = laneNames.nameFor (saved.laneId);
    }

    const int amplitudes = std::min (static_cast<int> (snapshot.laneAmplitudes.size()), target);
    for (int i = 0; i < amplitudes; ++i)
        laneMixer.setLaneAmplitude (i, snapshot.laneAmplitudes[static_cast<size_t> (i)]);

    for (int i = 0; i < restoredLanes; ++i)
    {
        const auto& saved = snapshot.lanes[static_cast<size_t> (i)];
        laneMixer.setLaneBlendDepth (i, saved.blendDepth);
        laneMixer.setLaneModulationDepth (i, 0, saved.modulationDepth[0]);
        laneMixer.setLaneModulationDepth (i, 1, saved.modulationDepth[1]);
    }

    // Lanes added by the mixer drew fresh ids before the saved ids were written back; keep the
    // next id above every live one so a later duplicate cannot share an id.
    laneMixer.nextLaneId = std::max (laneMixer.nextLaneId, highestLaneId + 1);
}

void CurveEditorController::emitRestoreEvents (const Snapshot& snapshot, bool sourceChanged, bool selectionChanged, bool lanesChanged, bool newFlag)
{
    harmonicsChanged.emit ({ snapshot.laneAmplitudes });

    auto anchors = isSplineTool (snapshot.activeTool) ? selectedLaneAnchors (snapshot) : std::vector<dsp_core::AnchorPoint>();
    const bool splineActive = isSplineTool (snapshot.activeTool) && snapshot.selectedLane >= 0
                              && snapshot.selectedLane < static_cast<int> (snapshot.lanes.size());
    splineChanged.emit ({ splineActive, std::move (anchors) });

    settingsChanged.emit ({ snapshot.snapEnabled, snapshot.gridSize, newFlag });
    equationTextChanged.emit ({ snapshot.selectedLaneEquationText });

    if (sourceChanged)
        presetSourceChanged.emit ({ snapshot.presetSourcePath });

    if (selectionChanged)
        laneSelectionChanged.emit ({ selectedLane, laneIdAt (selectedLane) });

    if (lanesChanged)
        laneCountChanged.emit ({ laneMixer.numLanes });
}

void CurveEditorController::scheduleRestoringClear()
{
    // `restoring` stays set until the messages queued by this restore (and by the events above)
    // have run. A later restore takes over the flag; a destroyed controller is skipped.
    const auto generation = ++restoreGeneration;
    juce::WeakReference<CurveEditorController> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, generation]
    {
        if (auto* controller = weakThis.get())
            if (controller->restoreGeneration == generation)
                controller->restoring = false;
    });
}

//==============================================================================
void CurveEditorController::notifyUndoStateChanged()
{
    undoStateChanged.emit ({ canUndo(), canRedo(), getUndoDescription(), getRedoDescription() });
}

bool CurveEditorController::canUndo() const
{
    return undoManager->canUndo();
}

bool CurveEditorController::canRedo() const
{
    return undoManager->canRedo();
}

bool CurveEditorController::undo()
{
    // One rule for every tool: while a gesture is open (the mouse is held in a stroke, a drag or a
    // recording) undo and redo wait for its release. Undoing under it would close its transaction
    // while the tool keeps writing, and the rest of the gesture could never be undone.
    if (transactionOpen)
        return false;

    if (! undoManager->undo())
        return false;
    notifyUndoStateChanged();
    return true;
}

bool CurveEditorController::redo()
{
    if (transactionOpen)
        return false;

    if (! undoManager->redo())
        return false;
    notifyUndoStateChanged();
    return true;
}

juce::String CurveEditorController::getUndoDescription() const
{
    return undoManager->getUndoDescription();
}

juce::String CurveEditorController::getRedoDescription() const
{
    return undoManager->getRedoDescription();
}

} // namespace transfer_function_editor::Controllers
