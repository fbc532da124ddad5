/*
 * Pins down which edits make two Snapshots unequal, by changing one aspect of a fixed base at a
 * time. Each table entry holds a description, a change and the expected answer; the parameterised
 * test builds the base twice, applies the change to one copy and compares in both directions.
 * Counts, flags, keys and texts compare exactly, floating-point values within about 1e-9, and the
 * name, the timestamp and some anchor details do not count. A last test fixes the default values,
 * on which several of the changes rely.
 */
#include "transfer_function_editor/Snapshot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <string>

namespace
{

using transfer_function_editor::LaneSnapshot;
using transfer_function_editor::Snapshot;

// Comparisons such as < and > are false for NaN. A check that reports a difference above the
// tolerance therefore accepts NaN as equal, while one that demands a difference below it refuses
// NaN. The table expects the first result for amplitudes and grid size and the second for brush
// values.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Snapshot makeBase()
{
    Snapshot s;
    s.laneAmplitudes = { 1.0, 0.0 };
    // Zero here and for sigma lets a case set a difference of exactly 1e-9. Added to 0.25, the
    // same amount would be rounded and miss the boundary.
    s.gridSize = 0.0;
    s.brushParameters.sigma = 0.0;
    s.presetSourcePath = "curves/a.tfunc";
    s.selectedLaneEquationText = "x^3";
    s.selectedLane = 1;
    s.laneCount = 2;
    s.nextLaneId = 2;
    // The harmonic lane below keeps its own contentKey at the default 0, so this separate key is
    // what shows a repainted lane 0.
    s.lane0ContentKey = 111;

    LaneSnapshot harmonic;
    harmonic.harmonicNumber = 1;
    harmonic.harmonicStrength = 1.0;

    LaneSnapshot equation;
    equation.contentKey = 222;
    equation.contentType = 3;
    equation.equationText = "x^3";
    equation.laneId = 1;
    equation.blendDepth = 0.5;
    equation.modulationDepth = { 0.25, -0.25 };
    equation.anchors.resize (2);
    equation.anchors[0].x = -0.5;
    equation.anchors[0].y = 0.0;
    equation.anchors[1].x = 0.5;
    equation.anchors[1].y = 0.25;

    // The order matters: lane1() edits index 1, which has to be the equation lane with its two
    // anchors.
    s.lanes = { harmonic, equation };
    s.name = "Before";
    s.timestampMs = 1000;
    return s;
}

struct EqualityCase
{
    // Serves as the failure text and, with other characters replaced, as the test name. Two
    // descriptions must therefore still differ once punctuation and spaces have become
    // underscores.
    std::string what;
    // Receives the second snapshot only; the first stays as the unchanged reference.
    std::function<void (Snapshot&)> change;
    bool stillEqual;
};

// Adds nothing of its own, but TEST_P needs a fixture class that carries the parameter type.
class SnapshotEquality : public testing::TestWithParam<EqualityCase>
{
};

TEST_P (SnapshotEquality, ComparesAsTheEditingStateRequires)
{
    const auto& c = GetParam();
    const Snapshot a = makeBase();
    Snapshot b = makeBase();
    c.change (b);

    EXPECT_EQ (a == b, c.stillEqual) << c.what;
    // Compared both ways because a hand-written comparison can depend on which side holds the NaN
    // or the longer list.
    EXPECT_EQ (b == a, c.stillEqual) << c.what << " (reversed)";
    EXPECT_EQ (a != b, ! c.stillEqual) << c.what;
}

// Returns a reference, so a case edits the snapshot itself and not a copy of the lane.
LaneSnapshot& lane1 (Snapshot& s) { return s.lanes[1]; }

// The steps 5e-10 and 2e-9 lie on either side of the 1e-9 tolerance. At exactly 1e-9 the grid size
// still counts as equal, but brush sigma does not. List lengths are tested apart from the stored
// counts: "one lane more" grows the vector while laneCount stays 2, and "lane count" does the
// reverse.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    SnapshotEquality,
    testing::Values (
        EqualityCase { "name and timestamp ignored", [] (Snapshot& s) { s.name = "After"; s.timestampMs = 99999; }, true },
        EqualityCase { "amplitude moved by 5e-10", [] (Snapshot& s) { s.laneAmplitudes[1] += 5e-10; }, true },
        EqualityCase { "amplitude moved by 2e-9", [] (Snapshot& s) { s.laneAmplitudes[1] += 2e-9; }, false },
        EqualityCase { "amplitude NaN counts as equal", [] (Snapshot& s) { s.laneAmplitudes[0] = nan; }, true },
        EqualityCase { "one amplitude more", [] (Snapshot& s) { s.laneAmplitudes.push_back (0.0); }, false },
        EqualityCase { "gridSize moved by exactly 1e-9", [] (Snapshot& s) { s.gridSize = 1e-9; }, true },
        EqualityCase { "gridSize moved by 2e-9", [] (Snapshot& s) { s.gridSize = 2e-9; }, false },
        EqualityCase { "gridSize NaN counts as equal", [] (Snapshot& s) { s.gridSize = nan; }, true },
        EqualityCase { "snap toggled", [] (Snapshot& s) { s.snapEnabled = true; }, false },
        EqualityCase { "brush sigma moved by exactly 1e-9", [] (Snapshot& s) { s.brushParameters.sigma = 1e-9; }, false },
        EqualityCase { "brush sigma moved by 5e-10", [] (Snapshot& s) { s.brushParameters.sigma = 5e-10; }, true },
        EqualityCase { "brush persistence NaN is unequal", [] (Snapshot& s) { s.brushParameters.persistence = nan; }, false },
        EqualityCase { "brush flow moved by 2e-9", [] (Snapshot& s) { s.brushParameters.flow += 2e-9; }, false },
        EqualityCase { "brush radius", [] (Snapshot& s) { s.brushParameters.radius = 81; }, false },
        EqualityCase { "brush falloff", [] (Snapshot& s) { s.brushParameters.falloff = transfer_function_editor::Services::BrushFalloff::Hann; }, false },
        EqualityCase { "brush octaves", [] (Snapshot& s) { s.brushParameters.octaves = 5; }, false },
        EqualityCase { "preset source path", [] (Snapshot& s) { s.presetSourcePath = "curves/b.tfunc"; }, false },
        EqualityCase { "selected lane equation text", [] (Snapshot& s) { s.selectedLaneEquationText = "x^2"; }, false },
        EqualityCase { "format tag", [] (Snapshot& s) { s.formatTag = 16; }, false },
        EqualityCase { "table size", [] (Snapshot& s) { s.tableSize = 4096; }, false },
        EqualityCase { "active tool", [] (Snapshot& s) { s.activeTool = 2; }, false },
        EqualityCase { "selected lane", [] (Snapshot& s) { s.selectedLane = 0; }, false },
        EqualityCase { "lane count", [] (Snapshot& s) { s.laneCount = 3; }, false },
        EqualityCase { "next lane id", [] (Snapshot& s) { s.nextLaneId = 3; }, false },
        EqualityCase { "mixer mode", [] (Snapshot& s) { s.mixerMode = 1; }, false },
        EqualityCase { "lane 0 content key (repainted harmonic lane)", [] (Snapshot& s) { s.lane0ContentKey = 112; }, false },
        EqualityCase { "one lane more", [] (Snapshot& s) { s.lanes.push_back ({}); }, false },
        EqualityCase { "lane content key", [] (Snapshot& s) { lane1 (s).contentKey = 223; }, false },
        EqualityCase { "lane content type", [] (Snapshot& s) { lane1 (s).contentType = 1; }, false },
        EqualityCase { "lane harmonic number", [] (Snapshot& s) { lane1 (s).harmonicNumber = 3; }, false },
        EqualityCase { "lane equation text", [] (Snapshot& s) { lane1 (s).equationText = "x"; }, false },
        EqualityCase { "lane equation normalisation", [] (Snapshot& s) { lane1 (s).equationNormalized = false; }, false },
        EqualityCase { "lane preset source", [] (Snapshot& s) { lane1 (s).presetSourcePath = "p"; }, false },
        EqualityCase { "lane odd symmetry", [] (Snapshot& s) { lane1 (s).oddSymmetryEnabled = true; }, false },
        EqualityCase { "lane id", [] (Snapshot& s) { lane1 (s).laneId = 7; }, false },
        EqualityCase { "lane blend depth moved by 5e-10", [] (Snapshot& s) { lane1 (s).blendDepth += 5e-10; }, true },
        EqualityCase { "lane blend depth moved by 2e-9", [] (Snapshot& s) { lane1 (s).blendDepth += 2e-9; }, false },
        EqualityCase { "lane blend depth NaN counts as equal", [] (Snapshot& s) { lane1 (s).blendDepth = nan; }, true },
        EqualityCase { "lane harmonic strength moved by 2e-9", [] (Snapshot& s) { lane1 (s).harmonicStrength += 2e-9; }, false },
        EqualityCase { "lane modulation depth 1 moved by 2e-9", [] (Snapshot& s) { lane1 (s).modulationDepth[1] += 2e-9; }, false },
        EqualityCase { "anchor tangent, flag, gesture and home ignored",
                       [] (Snapshot& s)
                       {
                           // Anchors are compared by position alone, so an equal result does not
                           // prove that tangents, gestures or home positions match.
                           auto& anchor = lane1 (s).anchors[1];
                           anchor.tangent = 3.0;
                           anchor.hasCustomTangent = true;
                           anchor.gesture = { { 0.0, 0.0 }, { 0.1, 0.2 } };
                           anchor.homeX = 0.4;
                           anchor.homeY = 0.1;
                       },
                       true },
        EqualityCase { "anchor x moved by 5e-10", [] (Snapshot& s) { lane1 (s).anchors[0].x += 5e-10; }, true },
        EqualityCase { "anchor y moved by 1e-6", [] (Snapshot& s) { lane1 (s).anchors[1].y += 1e-6; }, false },
        EqualityCase { "anchor y NaN counts as equal", [] (Snapshot& s) { lane1 (s).anchors[1].y = nan; }, true },
        EqualityCase { "one anchor fewer", [] (Snapshot& s) { lane1 (s).anchors.pop_back(); }, false }),
    [] (const testing::TestParamInfo<EqualityCase>& info)
    {
        // GoogleTest accepts letters, digits and underscores in parameter names, so "amplitude
        // moved by 5e-10" becomes amplitude_moved_by_5e_10.
        std::string name;
        // std::isalnum is undefined for negative values, which a plain char can hold, hence the
        // cast.
        for (const char ch : info.param.what)
            name += std::isalnum (static_cast<unsigned char> (ch)) ? ch : '_';
        return name;
    });

TEST (Snapshot, DefaultsMatchAnEmptyEditingState)
{
    const Snapshot s;
    // Several table cases depend on these defaults: setting formatTag to 16, tableSize to 4096 or
    // the radius to 81 is a change only while the defaults are 17, 16384 and 80.
    EXPECT_EQ (s.formatTag, 17);
    EXPECT_EQ (s.gridSize, 0.25);
    // -1 stands for no selected lane, since 0 is a valid lane index.
    EXPECT_EQ (s.selectedLane, -1);
    EXPECT_EQ (s.tableSize, 16384);
    EXPECT_EQ (s.brushParameters.radius, 80);
    EXPECT_EQ (s.brushParameters.sigma, 0.4);
    EXPECT_EQ (s.brushParameters.waveDensity, 40.0);

    const LaneSnapshot lane;
    EXPECT_EQ (lane.contentKey, 0u);
    EXPECT_EQ (lane.harmonicStrength, 0.0);
    EXPECT_TRUE (lane.anchors.empty());
    EXPECT_EQ (s, Snapshot {});
}

} // namespace
