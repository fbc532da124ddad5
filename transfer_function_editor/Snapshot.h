#pragma once

#include "dsp_core/AnchorPoint.h"
#include "transfer_function_editor/services/BrushParameters.h"
#include "transfer_function_editor/services/ContentStore.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace transfer_function_editor
{

// One lane of an editing snapshot. The curve itself lives in the ContentStore under contentKey
// (0 for a harmonic lane, whose curve is regenerated from its harmonic on restore). Amplitudes
// are held by the Snapshot; typed names are not part of the editing state.
struct LaneSnapshot
{
    std::uint64_t contentKey = 0;
    int contentType = 0;
    int harmonicNumber = 0;
    std::vector<dsp_core::AnchorPoint> anchors;
    juce::String equationText;
    bool equationNormalized = true;
    juce::String presetSourcePath;
    // The name the curve came with: it goes with the curve, so undo brings it back with it.
    juce::String contentName;
    bool oddSymmetryEnabled = false;
    int laneId = 0;
    double blendDepth = 0.0;
    double harmonicStrength = 0.0;
    std::array<double, 2> modulationDepth { 0.0, 0.0 };

    // Numbers within 1e-9; anchors by position only (tangents, gestures and home positions are
    // not compared).
    friend bool operator== (const LaneSnapshot& a, const LaneSnapshot& b);
};

// Whether two lanes play the same curve from the same source (weights, symmetry, identity and
// names aside).
bool sameCurve (const LaneSnapshot& a, const LaneSnapshot& b);

// The whole editing state that undo needs. Equality decides whether an edit changed anything:
// doubles match within 1e-9, anchors by position only, and name and timestamp are ignored.
struct Snapshot
{
    static constexpr int currentFormatTag = 17;

    int formatTag = currentFormatTag;
    std::vector<double> laneAmplitudes;
    int activeTool = 0; // EditingTool
    double gridSize = 0.25;
    bool snapEnabled = false;
    Services::BrushParameters brushParameters;
    juce::String presetSourcePath;
    juce::String selectedLaneEquationText;
    int selectedLane = -1;
    std::vector<LaneSnapshot> lanes;
    int laneCount = 0;
    int nextLaneId = 0;
    int mixerMode = 0; // dsp_core::LaneMixer::MixerMode
    int tableSize = 16384;
    std::uint64_t lane0ContentKey = 0;
    juce::String name;
    std::uint64_t timestampMs = 0;
    // The stored curves the keys above name, held so the store keeps them while this snapshot
    // lives; not part of the editing state.
    std::vector<ContentStore::TableHandle> retainedCurves;

    friend bool operator== (const Snapshot& a, const Snapshot& b);
};

// The tolerance rule of snapshot equality for single values: no further apart than 1e-9, and a
// NaN on either side counts as a match.
bool snapshotValuesMatch (double a, double b) noexcept;

// Equality of the brush blocks as snapshots compare them: the character values must differ by
// strictly less than 1e-9, so a NaN never matches.
bool brushParametersMatch (const Services::BrushParameters& a, const Services::BrushParameters& b) noexcept;

} // namespace transfer_function_editor
