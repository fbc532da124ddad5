#pragma once

#include "dsp_core/AnchorPoint.h"

#include <juce_core/juce_core.h>

#include <vector>

// The events of the curve-editing model. Plain records, delivered by constant reference through
// one tfe::EventEmitter per type.
namespace tfe::events
{

struct UndoStateChanged
{
    bool canUndo = false;
    bool canRedo = false;
    juce::String undoDescription;
    juce::String redoDescription;
};

struct HarmonicsChanged
{
    std::vector<double> laneAmplitudes;
};

struct SplineChanged
{
    bool splineToolActive = false;
    std::vector<dsp_core::AnchorPoint> anchors;
};

struct SettingsChanged
{
    bool snapEnabled = false;
    double gridSize = 0.0;
    bool oddSymmetry = false;
};

struct EquationTextChanged
{
    juce::String text;
};

struct PresetSourceChanged
{
    juce::String presetSourcePath;
};

struct LaneSelectionChanged
{
    int laneIndex = -1;
    int laneId = 0;
};

// The three lane values a host can automate. `edited`: the user changed the value (a drag, a typed
// value, a solo, a clear-all, an undo or redo) rather than a load or a refresh announcing it; the
// value's host parameter hears such a change inside a gesture that ends with UserEditEnded.
struct LaneAmplitudeChanged
{
    int laneIndex = 0;
    int laneId = 0;
    double amplitude = 0.0;
    bool edited = false;
};

struct LaneBlendDepthChanged
{
    int laneIndex = 0;
    int laneId = 0;
    double blendDepth = 0.0;
    bool edited = false;
};

struct LaneModulationDepthChanged
{
    int laneIndex = 0;
    int laneId = 0;
    int slot = 0;
    double depth = 0.0;
    bool edited = false;
};

struct LaneAdded
{
    int laneIndex = 0;
    int laneId = 0;
};

struct LaneRemoved
{
    int removedIndex = 0;
    int removedLaneId = 0;
    int selectedLaneAfter = 0;
};

struct LaneRenamed
{
    int laneIndex = 0;
    juce::String customName;
};

struct LaneCountChanged
{
    int laneCount = 0;
};

// A user edit is over: a gesture's transaction committed or cancelled, a one-shot edit done, an
// undo, redo or restore applied.
struct UserEditEnded
{
};

} // namespace tfe::events
