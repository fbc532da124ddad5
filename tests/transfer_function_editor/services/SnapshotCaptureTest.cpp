/*
 * Checks how the mixer's lanes and the editing context are captured into a snapshot that can be
 * compared with another. Curves go into the content store and the snapshot holds their keys, so a
 * changed curve shows up as a changed key. Harmonic lanes carry key 0, with lane 0's curve
 * recorded separately whatever its type. The tests capture, alter the mixer and capture again with
 * the same store.
 */
#include "transfer_function_editor/services/SnapshotCapture.h"

#include "dsp_core/LaneMixer.h"

#include <gtest/gtest.h>

namespace
{

using transfer_function_editor::ContentStore;
using transfer_function_editor::Services::captureEditingSnapshot;
using transfer_function_editor::Services::EditingContext;

// Leaves the other fields at their defaults, so two contexts for the same lane differ in nothing
// that a comparison could see.
EditingContext contextWithLane (int lane)
{
    EditingContext context;
    context.selectedLane = lane;
    return context;
}

TEST (SnapshotCapture, FreshMixerHoldsHarmonicLanesWithoutStoredCurves)
{
    dsp_core::LaneMixer mixer;
    ContentStore store;

    const auto s = captureEditingSnapshot (mixer, store, contextWithLane (1));

    EXPECT_EQ (s.laneCount, 10);
    ASSERT_EQ (s.lanes.size(), 10u);
    ASSERT_EQ (s.laneAmplitudes.size(), 10u);
    EXPECT_EQ (s.laneAmplitudes[0], 1.0);
    // One more than the highest lane id in use, not the number of lanes; the two just happen to
    // agree for a fresh mixer.
    EXPECT_EQ (s.nextLaneId, 10);
    EXPECT_EQ (s.selectedLane, 1);
    for (const auto& lane : s.lanes)
        EXPECT_EQ (lane.contentKey, 0u) << "harmonic lanes are regenerated, not stored";

    // Lane 0's curve is always interned, whatever its type.
    EXPECT_EQ (s.lane0ContentKey, ContentStore::keyFor (mixer.lanes[0].table));
    EXPECT_EQ (store.size(), 1u);
    EXPECT_EQ (s.lanes[1].harmonicNumber, 3);
    EXPECT_DOUBLE_EQ (s.lanes[1].blendDepth, 1.0);
}

TEST (SnapshotCapture, UnchangedStateComparesEqualAcrossCapturesAndCustomNamesAreIgnored)
{
    dsp_core::LaneMixer mixer;
    ContentStore store;
    // A painted curve cannot be regenerated from a harmonic number, so this lane must get a stored
    // curve and a key other than 0.
    mixer.lanes[3].contentType = dsp_core::LaneMixer::Painted;

    auto before = captureEditingSnapshot (mixer, store, contextWithLane (3));
    before.name = "Before";
    mixer.lanes[3].customName = "Renamed";
    auto after = captureEditingSnapshot (mixer, store, contextWithLane (3));
    after.name = "Rename Lane";
    // The snapshots now differ in name, timestamp and the lane's custom name. Equality must ignore
    // these, or an unchanged state would look like an edit.
    after.timestampMs = before.timestampMs + 5;

    EXPECT_EQ (before, after);
    EXPECT_NE (before.lanes[3].contentKey, 0u);
    EXPECT_EQ (store.size(), 2u) << "lane 0 and the painted lane";
}

TEST (SnapshotCapture, RepaintingHarmonicLaneZeroIsSeenThroughItsContentKey)
{
    dsp_core::LaneMixer mixer;
    ContentStore store;

    const auto before = captureEditingSnapshot (mixer, store, contextWithLane (0));
    // The lane stays harmonic, so its own contentKey is 0 before and after. Without
    // lane0ContentKey the two snapshots would compare equal and the change would be missed.
    mixer.lanes[0].table[100] = 0.5;
    const auto after = captureEditingSnapshot (mixer, store, contextWithLane (0));

    EXPECT_EQ (after.lanes[0].contentKey, 0u);
    EXPECT_NE (before.lane0ContentKey, after.lane0ContentKey);
    EXPECT_NE (before, after);
    EXPECT_EQ (*store.get (after.lane0ContentKey), mixer.lanes[0].table);
}

TEST (SnapshotCapture, CopiesTheControllerStateAndTheSelectedLanesEquation)
{
    dsp_core::LaneMixer mixer;
    ContentStore store;
    mixer.lanes[2].contentType = dsp_core::LaneMixer::Equation;
    mixer.lanes[2].equationText = "x^3";
    // An id above the lane count tells the two possible rules apart: the next id must be 42, not
    // 10.
    mixer.lanes[4].laneId = 41;

    EditingContext context;
    context.gridSize = 0.125;
    context.snapEnabled = true;
    context.brushParameters.radius = 24;
    context.presetSourcePath = "a.tfunc";
    context.selectedLane = 2;
    context.activeTool = 3;
    context.mixerMode = 2;

    const auto s = captureEditingSnapshot (mixer, store, context);

    EXPECT_EQ (s.gridSize, 0.125);
    EXPECT_TRUE (s.snapEnabled);
    EXPECT_EQ (s.brushParameters.radius, 24);
    EXPECT_EQ (s.presetSourcePath, "a.tfunc");
    EXPECT_EQ (s.selectedLaneEquationText, "x^3");
    EXPECT_EQ (s.activeTool, 3);
    EXPECT_EQ (s.mixerMode, 2);
    EXPECT_EQ (s.nextLaneId, 42);
    // The key has to lead back to the exact samples, since the snapshot itself carries no copy of
    // the curve.
    EXPECT_EQ (*store.get (s.lanes[2].contentKey), mixer.lanes[2].table);

    // An invalid selection carries no equation text.
    EXPECT_TRUE (captureEditingSnapshot (mixer, store, contextWithLane (-1)).selectedLaneEquationText.isEmpty());
    // With ten lanes, 10 is the first index past the end. Both this and -1 must give an empty text
    // instead of reading outside the lanes.
    EXPECT_TRUE (captureEditingSnapshot (mixer, store, contextWithLane (10)).selectedLaneEquationText.isEmpty());
}

} // namespace
