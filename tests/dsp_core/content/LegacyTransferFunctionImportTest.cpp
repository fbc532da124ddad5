/*
 * Feeds hand-built value trees to LaneMixer::importLayeredTransferFunction and checks the lanes it
 * leaves behind. The root tree carries the coefficients, which become lane amplitudes, and a
 * BaseLayer or SplineLayer child is added where a test needs one. The two boolean arguments decide
 * how many harmonic lanes follow lane 0 and which harmonics they hold. Expected harmonic tables
 * are computed on the same grid and compared exactly. A tree of another type must leave both the
 * mixer state and its version counter alone.
 */
#include "dsp_core/HarmonicBasis.h"
#include "dsp_core/LaneMixer.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace legacy_transfer_function_import_test_cases {

using namespace dsp_core;

namespace
{

// Index 0 gives -1 and index 16383 gives 1. The number of points is even, so no sample falls on x
// = 0: the middle two lie about 0.00006 to either side.
double gridX (int k) { return (2.0 * k) / 16383.0 - 1.0; }

// An empty list still sets the property, to an empty array, so the import sees a layered tree with
// no weights rather than one without the property.
juce::ValueTree layeredTree (std::initializer_list<double> coefficients)
{
    juce::ValueTree tree ("LayeredTransferFunction");
    juce::Array<juce::var> values;
    for (auto c : coefficients)
        values.add (c);
    tree.setProperty ("coefficients", values, nullptr);
    return tree;
}

// The result is compared with == against a lane's table, so it has to use the same curve function
// and the same grid arithmetic; a rounding difference in x could already fail the test.
std::vector<double> harmonicTable (int n)
{
    std::vector<double> table (LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        table[(size_t) k] = harmonicCurveValue (n, gridX (k));
    return table;
}

} // namespace

TEST (LegacyTransferFunctionImport, LanesFollowTheFlagTable)
{
    struct Case
    {
        const char* name;
        bool harmonicMode;
        bool oddSymmetry;
        int numLanes;
        // Only the first four harmonic lanes are listed; the last used lane is checked on its own
        // further down.
        std::vector<int> harmonics;    // lanes 1, 2, 3 ...
        std::vector<double> amplitudes; // lanes 0, 1, 2, 3, 4
        bool oddFlag;
    };

    // Each row imports the coefficients 0.5, 1.0, 0.0, 0.25. Coefficient 0 goes to lane 0 and
    // coefficient n to the lane holding harmonic n. With odd harmonics only, lane 2 holds harmonic
    // 3 and so gets 0.25, while coefficient 2 has no lane. Lane counts include lane 0: 1 + 40, 1 +
    // 20 and 1 + 10.
    const Case cases[] = {
        { "harmonic mode, all harmonics", true, false, 41, { 1, 2, 3, 4 }, { 0.5, 1.0, 0.0, 0.25, 0.0 }, false },
        { "harmonic mode, odd harmonics", true, true, 21, { 1, 3, 5, 7 }, { 0.5, 1.0, 0.25, 0.0, 0.0 }, false },
        { "other modes: silent odd defaults", false, false, 11, { 1, 3, 5, 7 }, { 0.5, 0.0, 0.0, 0.0, 0.0 }, true },
        { "other modes ignore the symmetry flag", false, true, 11, { 1, 3, 5, 7 }, { 0.5, 0.0, 0.0, 0.0, 0.0 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer mixer;
        // Mode and blend amount are set before the import so that the checks below can show that
        // it keeps them.
        mixer.setMixerMode (LaneMixer::Scan);
        mixer.setBlendAmount (0.4);
        const auto version = mixer.version.load();

        mixer.importLayeredTransferFunction (layeredTree ({ 0.5, 1.0, 0.0, 0.25 }), c.harmonicMode, c.oddSymmetry);

        EXPECT_GT (mixer.version.load(), version);
        EXPECT_EQ (mixer.numLanes, c.numLanes);
        // Lane ids run from 0 to numLanes - 1 after an import, so the next free id equals the lane
        // count.
        EXPECT_EQ (mixer.nextLaneId, c.numLanes);
        EXPECT_EQ (mixer.mixerMode, LaneMixer::Scan);
        EXPECT_EQ (mixer.blendAmount.load(), 0.4);

        for (size_t i = 0; i < c.amplitudes.size(); ++i)
            EXPECT_EQ (mixer.lanes[i].amplitude.load(), c.amplitudes[i]) << i;

        for (size_t i = 0; i < c.harmonics.size(); ++i)
        {
            const auto& lane = mixer.lanes[i + 1];
            EXPECT_EQ (lane.harmonicNumber, c.harmonics[i]);
            EXPECT_EQ (lane.contentType, LaneMixer::Harmonic);
            EXPECT_EQ (lane.laneId, (int) i + 1);
            EXPECT_EQ (lane.oddSymmetryEnabled, c.oddFlag);
            EXPECT_EQ (lane.harmonicStrength, 1.0);
            EXPECT_TRUE (lane.customName.isEmpty());
            EXPECT_EQ (lane.table, harmonicTable (c.harmonics[i]));
        }

        const auto& last = mixer.lanes[(size_t) c.numLanes - 1];
        // In the odd layouts lane i holds harmonic 2i - 1: lane 20 holds 39 and lane 10 holds 19.
        // With all harmonics, lane 40 holds 40.
        EXPECT_EQ (last.harmonicNumber, c.harmonicMode ? (c.oddSymmetry ? 39 : 40) : 19);
        // Slots past the used lanes must hold no samples. ASSERT ends the test at the first one
        // that does.
        for (int i = c.numLanes; i < LaneMixer::maxLanes; ++i)
            ASSERT_TRUE (mixer.lanes[(size_t) i].table.empty()) << i;
    }
}

TEST (LegacyTransferFunctionImport, BaseLaneFromTableOrDefaultCurve)
{
    // No base layer: the peak-normalised tanh(2x) curve.
    LaneMixer mixer;
    mixer.importLayeredTransferFunction (layeredTree ({}), true, false);
    const auto& base = mixer.lanes[0];
    EXPECT_EQ (base.contentType, LaneMixer::Harmonic);
    EXPECT_EQ (base.harmonicNumber, 0);
    EXPECT_EQ (base.laneId, 0);
    EXPECT_DOUBLE_EQ (base.table.front(), -1.0);
    EXPECT_DOUBLE_EQ (base.table.back(), 1.0);
    // An interior point checks the shape as well as the ends: x is about 0.2208 here, which gives
    // roughly 0.43.
    EXPECT_NEAR (base.table[10000], std::tanh (2 * gridX (10000)) / std::tanh (2.0), 1e-15);
    EXPECT_EQ (base.amplitude.load(), 0.0); // no coefficients: every weight 0
    EXPECT_EQ (mixer.lanes[1].amplitude.load(), 0.0);

    // 100 raw doubles, then zeros.
    auto withTable = layeredTree ({ 1.0 });
    std::vector<double> samples (100);
    for (int i = 0; i < 100; ++i)
        samples[(size_t) i] = 0.01 * (i + 1);
    juce::ValueTree baseLayer ("BaseLayer");
    // The samples are stored as a binary block of 800 bytes. Entry 99 is 0.01 * 100 = 1.0, the
    // last stored value, and entry 100 is the first one that has to be filled with zero.
    baseLayer.setProperty ("tableData", juce::var (samples.data(), samples.size() * sizeof (double)), nullptr);
    withTable.appendChild (baseLayer, nullptr);

    mixer.importLayeredTransferFunction (withTable, false, false);
    ASSERT_EQ (mixer.lanes[0].table.size(), 16384u);
    EXPECT_EQ (mixer.lanes[0].table[99], 1.0);
    EXPECT_EQ (mixer.lanes[0].table[100], 0.0);
    EXPECT_EQ (mixer.lanes[0].table.back(), 0.0);
    EXPECT_EQ (mixer.lanes[0].amplitude.load(), 1.0);

    // A table property that is not binary does not fail the import.
    baseLayer.setProperty ("tableData", "not samples", nullptr);
    // A juce::ValueTree is a handle to shared data, so the property changed through baseLayer is
    // also seen through withTable.
    mixer.importLayeredTransferFunction (withTable, false, false);
    EXPECT_EQ (mixer.lanes[0].table.size(), 16384u);
}

TEST (LegacyTransferFunctionImport, SplineLayer)
{
    auto tree = layeredTree ({ 0.7 });
    juce::ValueTree splineLayer ("SplineLayer");
    // The layer is attached while still empty: its presence alone makes lane 0 a Spline lane.
    // Anchors added later through this handle show up in tree too.
    tree.appendChild (splineLayer, nullptr);

    LaneMixer mixer;
    mixer.importLayeredTransferFunction (tree, true, true);
    EXPECT_EQ (mixer.lanes[0].contentType, LaneMixer::Spline);
    EXPECT_TRUE (mixer.lanes[0].anchors.empty());

    juce::ValueTree anchors ("Anchors");
    for (double x : { -1.0, 0.25, 1.0 })
    {
        juce::ValueTree a ("Point"); // any child type is an anchor
        a.setProperty ("x", x, nullptr);
        // The anchors end at y = 0.5 while the default base curve ends at 1.0, so the last check
        // of this test can tell which of the two filled the table.
        a.setProperty ("y", x * 0.5, nullptr);
        // Only the middle anchor gets the tangent properties; the outer ones show that a missing
        // flag is read as false.
        if (x == 0.25)
        {
            a.setProperty ("tangent", 2.0, nullptr);
            a.setProperty ("hasCustomTangent", true, nullptr);
        }
        anchors.appendChild (a, nullptr);
    }
    splineLayer.appendChild (anchors, nullptr);

    mixer.importLayeredTransferFunction (tree, true, true);
    const auto& lane = mixer.lanes[0];
    ASSERT_EQ (lane.anchors.size(), 3u);
    EXPECT_EQ (lane.anchors[1].x, 0.25);
    EXPECT_EQ (lane.anchors[1].y, 0.125);
    EXPECT_TRUE (lane.anchors[1].hasCustomTangent);
    EXPECT_EQ (lane.anchors[1].tangent, 2.0);
    EXPECT_FALSE (lane.anchors[0].hasCustomTangent);
    EXPECT_TRUE (lane.anchors[0].gesture.empty());
    EXPECT_EQ (lane.amplitude.load(), 0.7);
    // The curve is the stored base (here the default), not re-rendered from the anchors.
    EXPECT_DOUBLE_EQ (lane.table.back(), 1.0);
}

TEST (LegacyTransferFunctionImport, OtherTreesChangeNothing)
{
    LaneMixer mixer;
    // A full snapshot, compared by content at the end, catches a change in a setting or lane that
    // the version counter would not reveal.
    const auto before = mixer.toValueTree();
    const auto version = mixer.version.load();

    mixer.importLayeredTransferFunction (juce::ValueTree ("LaneMixer"), true, false);
    // A default-constructed ValueTree is invalid and has no type, so it must be turned away like a
    // tree of the wrong type.
    mixer.importLayeredTransferFunction (juce::ValueTree(), true, false);

    EXPECT_EQ (mixer.version.load(), version);
    EXPECT_TRUE (mixer.toValueTree().isEquivalentTo (before));
}

} // namespace legacy_transfer_function_import_test_cases
