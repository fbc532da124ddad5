#pragma once

#include "dsp_core/LaneMixer.h"
#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/spline/SplineTypes.h"
#include "transfer_function_editor/EditingTool.h"
#include "transfer_function_editor/Snapshot.h"
#include "transfer_function_editor/TableConfig.h"
#include "transfer_function_editor/controllers/ApplyReason.h"
#include "transfer_function_editor/controllers/LaneNameMemory.h"
#include "transfer_function_editor/events/EventEmitter.h"
#include "transfer_function_editor/events/Events.h"
#include "transfer_function_editor/handlers/EquationOperationHandler.h"
#include "transfer_function_editor/handlers/PaintOperationHandler.h"
#include "transfer_function_editor/services/BrushSettings.h"
#include "transfer_function_editor/services/ContentStore.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace transfer_function_editor
{
class ToolCoordinator;
}

namespace transfer_function_editor::Controllers
{

class MorphRedrawPacer;

/**
    The one door through which every edit of the transfer function passes. It holds the editing
    state that is not in the lane mixer (selection, grid and snap, brush, preset source, the
    active tool through the editor's coordinator), turns each edit into one named undo step on
    the shared undo manager when the editing state really changed, announces every change on the
    event bus, and re-renders morph-dependent lanes when Morph moves.

    Message thread only, except setMorphPosition, which the audio thread calls.
*/
class CurveEditorController : private dsp_core::RealtimeAsyncUpdater
{
public:
    using MixerMode = dsp_core::LaneMixer::MixerMode;
    using BrushSettings = Services::BrushSettings;
    using UnifiedExpressionResult = Handlers::UnifiedExpressionResult;

    // Grid and snap settings, shared by pointer with the editor.
    struct GridSnapSettings
    {
        bool snapEnabled = false;
        double coarseStep = 0.25;
        double fineStep = 0.125;
        double ultrafineStep = 0.0625;
        double gridSize = 0.25; // the current step; 0.0 means no grid
    };

    class SymmetrySettingsListener
    {
    public:
        virtual ~SymmetrySettingsListener() = default;
        virtual void symmetrySettingsChanged() = 0;
    };

    // A null grid or store selects one owned by the controller; a null undo manager too (every
    // edit needs one). The coordinator is attached later by the editor, if at all.
    CurveEditorController (dsp_core::LaneMixer& mixer,
                           juce::UndoManager* undoManager,
                           GridSnapSettings* grid = nullptr,
                           ToolCoordinator* coordinator = nullptr,
                           ContentStore* store = nullptr);
    ~CurveEditorController() override;

    CurveEditorController (const CurveEditorController&) = delete;
    CurveEditorController& operator= (const CurveEditorController&) = delete;

    //==============================================================================
    // Hooks installed by the processor

    std::function<void (double)> onScanPositionChanged; // after a duplicate, with the scan position
    std::function<MixerMode()> mixerModeGetter;          // the mode snapshots capture
    std::function<void (MixerMode)> mixerModeSetter;     // a restore whose mode differs
    std::function<void (int)> onLaneRemoved;             // inside "Remove Lane", with the new lane count
    // True while lanes that a restore has drawn for its own Morph value wait to replace the
    // mixer's: Morph redraws wait for them (see noteLanesDrawnForMorph).
    std::function<bool()> lanesAwaitRestore;
    // Runs a Morph redraw of the lanes (the processor runs it under the lanes' content lock, which
    // offline processing copies them under), or returns false without running it while those
    // lanes are drawn elsewhere. Unset: runs it.
    std::function<bool (const std::function<void()>&)> runMorphRedraw;

    //==============================================================================
    // Selection and lane weights (the weight setters record nothing; callers wrap them)

    void setSelectedLane (int index);
    int getSelectedLane() const noexcept { return selectedLane; }
    bool hasValidSelectedLane() const noexcept { return laneMixer.isValidLaneIndex (selectedLane); }

    void setLaneAmplitude (int lane, double value);
    void setLaneBlendDepth (int lane, double value);
    void setLaneModulationDepth (int lane, int slot, double value);
    double getLaneModulationDepth (int lane, int slot) const;

    //==============================================================================
    // Lane operations, each one undo step

    // Duplicates the lane (the last one for index < 0); the new index, or -1.
    int addLane (int index);
    void removeLane (int index);
    // Applied and announced, but never an undo step.
    void setLaneCustomName (int lane, const juce::String& name);
    // `alongside`, when given, is a change the same gesture already made outside the editing state
    // (the lane mixer resetting Morph); it joins the "Solo Lane" step, so one undo takes back both.
    // An invalid lane records nothing and leaves `alongside` unperformed.
    void soloLane (int lane, std::unique_ptr<juce::UndoableAction> alongside = nullptr);
    void clearAllMorphDestinations();
    // `alongside` (the slot's own depth parameters reset by the same gesture) joins the step, so one
    // undo brings back the lanes' depths and the parameters together.
    void clearAllLaneModulationDepths (int slot, std::unique_ptr<juce::UndoableAction> alongside = nullptr);
    void loadCurveDataIntoSelectedLane (std::vector<double> samples, const juce::String& sourcePath);
    void setSelectedLaneHarmonic (int harmonicNumber);
    void setSelectedLaneHarmonicStrength (double strength);
    UnifiedExpressionResult applyUnifiedExpression (const juce::String& text, bool normalize);
    void setEditingToolForUser (int tool, const juce::String& label);

    //==============================================================================
    // Settings

    // Records nothing; the editor wraps it in a transaction.
    void setSnapToGrid (bool on);
    void setOddSymmetry (bool on);
    bool isOddSymmetryEnabled() const;
    // Sets the selected lane's flag from its curve; no event (the tools call it in transactions).
    void updateOddSymmetryFromCurve();
    void addSymmetrySettingsListener (SymmetrySettingsListener* listener);
    void removeSymmetrySettingsListener (SymmetrySettingsListener* listener);

    void setPresetSourcePath (const juce::String& path) { presetSourcePath = path; }
    const juce::String& getPresetSourcePath() const noexcept { return presetSourcePath; }

    void setToolCoordinator (ToolCoordinator* coordinator) noexcept { toolCoordinator = coordinator; }
    ToolCoordinator* getToolCoordinator() const noexcept { return toolCoordinator; }

    [[nodiscard]] tfe::SubscriptionToken subscribeSplineChanged (std::function<void (const tfe::events::SplineChanged&)> handler);

    // The controller's part of the processor's "Initialize Preset": its command lands in the
    // transaction the caller opened on the undo manager.
    void initializePreset();

    //==============================================================================
    // Undo protocol

    // Transactions do not nest: a second begin replaces the before-state.
    void beginTransaction();
    // Records one step named name when the editing state changed since beginTransaction.
    void commitTransaction (const juce::String& name);
    // Restores the state of beginTransaction; records nothing. Undo, redo and the loads call it
    // first, so a gesture in progress never mixes with them; callers that load by capture and
    // restore call it before their capture.
    void cancelTransaction();
    // Runs a one-shot edit and records it as one step when it changed the editing state.
    void performUndoableEdit (const juce::String& name, const std::function<void()>& edit);
    // The same, with an already-applied action of the caller's recorded in the same step (the step
    // is recorded when either the editing state changed or such an action is given).
    void performUndoableEdit (const juce::String& name, const std::function<void()>& edit,
                              std::unique_ptr<juce::UndoableAction> alongside);

    // Runs edit as one user edit, so amounts and depths it sets through the setters above are
    // announced as edited; inside an open gesture or edit it simply runs as part of that one.
    void runAsUserEdit (const std::function<void()>& edit);

    Snapshot captureSnapshot();
    // An undo or redo (ApplyReason::UndoRedo) announces the amounts and depths it changed as edited.
    void restoreSnapshot (const Snapshot& snapshot, plugin_core::ApplyReason reason);

    void notifyUndoStateChanged();
    bool canUndo() const;
    bool canRedo() const;
    // Both refuse while a gesture's transaction is open (see isTransactionOpen); true when they
    // undid or redid a step.
    bool undo();
    bool redo();
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;

    //==============================================================================
    // Morph and splines

    // Any thread (the audio thread in practice): stores the request and wakes the message thread.
    void setMorphPosition (double morph) noexcept;
    double getRequestedMorph() const noexcept { return requestedMorph.load(); }
    double getAppliedMorph() const noexcept { return appliedMorph; }

    // A load or restore drew every equation and spline lane for this Morph value itself:
    // requests for the same value (its own parameter restore's, the audio thread's echo) do not
    // draw them a second time; a request for another value, made before or after, does.
    void noteLanesDrawnForMorph (double morph);
    void applyMorphToSplineLanes (double morph);
    void applyMorphToLane (int lane);
    void clearMorphGesture (int lane, int anchor);
    void clearAllMorphGesturesAllLanes();

    void setSelectedLaneSplineAnchors (const std::vector<dsp_core::AnchorPoint>& anchors, const dsp_core::spline::SplineSettings& settings);
    void fitSplineToSelectedLane (const dsp_core::spline::SplineSettings& settings);
    void convertSelectedLaneToSpline (const dsp_core::spline::SplineSettings& settings);
    void enterSplineTool (const juce::String& label);
    void finishSplineEditing();

    //==============================================================================
    // Read access for the editor

    dsp_core::LaneMixer& getLaneMixer() noexcept { return laneMixer; }
    const dsp_core::LaneMixer& getLaneMixer() const noexcept { return laneMixer; }
    juce::UndoManager& getUndoManager() noexcept { return *undoManager; }
    ContentStore& getContentStore() noexcept { return *contentStore; }
    GridSnapSettings& getGridSnap() noexcept { return *gridSnap; }
    BrushSettings& getBrushSettings() noexcept { return *brushSettings; }
    TableConfig& getTableConfig() noexcept { return *tableConfig; }
    Handlers::PaintOperationHandler& getPaintHandler() noexcept { return *paintHandler; }
    Handlers::EquationOperationHandler& getEquationHandler() noexcept { return *equationHandler; }
    bool isRestoring() const noexcept { return restoring; }
    bool isTransactionOpen() const noexcept { return transactionOpen; }

    // Written by the paint tool while a stroke is in progress.
    bool paintStrokeActive = false;
    int paintIndex = -1;

    //==============================================================================
    // The event bus: one emitter per event type

    tfe::EventEmitter<tfe::events::UndoStateChanged> undoStateChanged;
    tfe::EventEmitter<tfe::events::HarmonicsChanged> harmonicsChanged;
    tfe::EventEmitter<tfe::events::SplineChanged> splineChanged;
    tfe::EventEmitter<tfe::events::SettingsChanged> settingsChanged;
    tfe::EventEmitter<tfe::events::EquationTextChanged> equationTextChanged;
    tfe::EventEmitter<tfe::events::PresetSourceChanged> presetSourceChanged;
    tfe::EventEmitter<tfe::events::LaneSelectionChanged> laneSelectionChanged;
    tfe::EventEmitter<tfe::events::LaneAmplitudeChanged> laneAmplitudeChanged;
    tfe::EventEmitter<tfe::events::LaneBlendDepthChanged> laneBlendDepthChanged;
    tfe::EventEmitter<tfe::events::LaneModulationDepthChanged> laneModulationDepthChanged;
    tfe::EventEmitter<tfe::events::LaneAdded> laneAdded;
    tfe::EventEmitter<tfe::events::LaneRemoved> laneRemoved;
    tfe::EventEmitter<tfe::events::LaneRenamed> laneRenamed;
    tfe::EventEmitter<tfe::events::LaneCountChanged> laneCountChanged;
    tfe::EventEmitter<tfe::events::UserEditEnded> userEditEnded;

private:
    void handleAsyncUpdate() override;
    // Draws the morph-dependent lanes for the latest request, paced by morphRedraw.
    void redrawForRequestedMorph();

    // Undo helpers
    void recordStep (Snapshot before, Snapshot after, const juce::String& name,
                     std::unique_ptr<juce::UndoableAction> alongside = nullptr);
    // One undo transaction named name holding the given actions, each already applied.
    void recordActions (const juce::String& name, std::unique_ptr<juce::UndoableAction> command,
                        std::unique_ptr<juce::UndoableAction> alongside);
    void emitEditEvents (const Snapshot& before, const Snapshot& after);
    // A lane whose curve the edit replaced loses the name the old curve came with (in the mixer
    // and in `after`), so it is named after what it plays now.
    void forgetNamesOfReplacedCurves (const Snapshot& before, Snapshot& after);
    void restoreLanes (const Snapshot& snapshot);
    void emitRestoreEvents (const Snapshot& snapshot, bool sourceChanged, bool selectionChanged, bool lanesChanged, bool newFlag);

    // A lane's automatable values, to tell which ones an edit changed.
    struct LaneValues
    {
        int laneId = 0;
        double amplitude = 0.0;
        double blendDepth = 0.0;
        std::array<double, 2> modulationDepth { 0.0, 0.0 };
    };
    std::vector<LaneValues> liveLaneValues() const;
    // Announces the live lanes' values: each one that differs from `before` (lanes matched by id)
    // as edited, the others too when announceUnchanged is set.
    void announceLaneValues (const std::vector<LaneValues>& before, bool announceUnchanged);
    bool isUserEditOpen() const noexcept { return transactionOpen || userEditOpen; }
    void endUserEdit();
    void scheduleRestoringClear();

    // Lane and tool helpers
    int laneIdAt (int lane) const noexcept;
    // Only while hasValidSelectedLane().
    dsp_core::LaneMixer::Lane& selectedLaneData() noexcept { return laneMixer.lanes[static_cast<size_t> (selectedLane)]; }
    // Writes the lane's content type and harmonic number, announcing each write to the mixer.
    void setLaneContentKind (int lane, int contentType, int harmonicNumber);
    bool selectedLaneOddSymmetry() const noexcept;
    bool splineToolActive() const;
    // Switches the coordinator to tool, or refreshes it when it is already active.
    void activateTool (EditingTool tool);
    void synchroniseToolWithSelectedLane();
    void notifySymmetryListeners();
    // Whether a curve is odd as the switch tells it (the classification a stroke's end uses).
    static bool curveLooksOdd (const std::vector<double>& table);
    void enforceOddSymmetry();
    void resetMorphGestures (int lane, int anchor);

    dsp_core::LaneMixer& laneMixer;
    std::unique_ptr<juce::UndoManager> ownUndoManager;
    juce::UndoManager* undoManager = nullptr;
    ToolCoordinator* toolCoordinator = nullptr;
    ContentStore ownContentStore;
    ContentStore* contentStore = nullptr;
    std::unique_ptr<TableConfig> tableConfig;
    bool restoring = false;
    bool transactionOpen = false;
    bool userEditOpen = false; // a one-shot edit or runAsUserEdit runs
    Snapshot transactionBefore;
    std::unique_ptr<BrushSettings> brushSettings;
    std::unique_ptr<Handlers::PaintOperationHandler> paintHandler;
    std::unique_ptr<Handlers::EquationOperationHandler> equationHandler;
    GridSnapSettings ownGridSnap;
    GridSnapSettings* gridSnap = nullptr;
    juce::String presetSourcePath;
    juce::ListenerList<SymmetrySettingsListener> symmetryListeners;
    LaneNameMemory laneNames;
    int selectedLane = 1;

    double appliedMorph = 0.0;
    // Written by the audio thread, read by the message thread.
    std::atomic<double> requestedMorph { 0.0 };
    // The Morph value a load drew the lanes for, until a request for another value arrives.
    bool lanesDrawnByLoad = false;
    double morphDrawnByLoad = 0.0;
    std::unique_ptr<MorphRedrawPacer> morphRedraw;

    // Each restore bumps it; only the message posted by the latest restore clears `restoring`.
    std::uint64_t restoreGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CurveEditorController)
};

} // namespace transfer_function_editor::Controllers
