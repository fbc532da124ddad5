/*
 * Copies the mixer's lanes and the editor's context into one Snapshot, with curve tables replaced
 * by keys into the ContentStore. Each stored table's handle goes into retainedCurves, so
 * releaseUnreferenced() cannot free it while the snapshot lives. Lanes defined by a harmonic
 * number get no table of their own.
 */
#include "transfer_function_editor/services/SnapshotCapture.h"

#include "dsp_core/LaneMixer.h"

#include <algorithm>

namespace transfer_function_editor::Services
{

namespace
{
    bool isRegeneratedFromHarmonic (const dsp_core::LaneMixer::Lane& lane) noexcept
    {
        // A harmonic lane with a number below 1 does not qualify, so its table is stored like that
        // of other lanes.
        return lane.contentType == dsp_core::LaneMixer::Harmonic && lane.harmonicNumber >= 1;
    }
} // namespace

Snapshot captureEditingSnapshot (const dsp_core::LaneMixer& mixer, ContentStore& store, const EditingContext& context)
{
    Snapshot snapshot;
    snapshot.formatTag = Snapshot::currentFormatTag;
    snapshot.tableSize = dsp_core::LaneMixer::tableSize;
    snapshot.timestampMs = static_cast<std::uint64_t> (juce::Time::currentTimeMillis());

    // Bounds every lane index used below, whatever numLanes holds.
    const int laneCount = std::clamp (mixer.numLanes, 0, dsp_core::LaneMixer::maxLanes);

    snapshot.laneAmplitudes.reserve (static_cast<size_t> (laneCount));
    for (int i = 0; i < laneCount; ++i)
        snapshot.laneAmplitudes.push_back (mixer.lanes[static_cast<size_t> (i)].amplitude.load());

    snapshot.gridSize = context.gridSize;
    snapshot.snapEnabled = context.snapEnabled;
    snapshot.brushParameters = context.brushParameters;
    snapshot.presetSourcePath = context.presetSourcePath;

    // An index out of range leaves the equation text at its default, but selectedLane is still
    // recorded as given.
    if (context.selectedLane >= 0 && context.selectedLane < laneCount)
        snapshot.selectedLaneEquationText = mixer.lanes[static_cast<size_t> (context.selectedLane)].equationText;
    snapshot.selectedLane = context.selectedLane;

    snapshot.activeTool = context.activeTool;
    // Key and handle come from one locked call. With intern() followed by get(), a
    // releaseUnreferenced() in between could free the table.
    const auto intern = [&store, &snapshot] (const std::vector<double>& table)
    {
        auto interned = store.internRetained (table);
        snapshot.retainedCurves.push_back (std::move (interned.table));
        return interned.key;
    };

    // Taken even when there are no lanes or lane 0 is harmonic, in which case its own LaneSnapshot
    // holds key 0.
    snapshot.lane0ContentKey = intern (mixer.lanes[0].table);

    snapshot.laneCount = laneCount;
    snapshot.lanes.reserve (static_cast<size_t> (laneCount));

    int highestLaneId = 0;
    for (int i = 0; i < laneCount; ++i)
    {
        const auto& lane = mixer.lanes[static_cast<size_t> (i)];

        LaneSnapshot laneSnapshot;
        // An empty table also has key 0, so a reader needs contentType and harmonicNumber to tell
        // the two cases apart.
        laneSnapshot.contentKey = isRegeneratedFromHarmonic (lane) ? 0 : intern (lane.table);
        laneSnapshot.contentType = lane.contentType;
        laneSnapshot.harmonicNumber = lane.harmonicNumber;
        laneSnapshot.anchors = lane.anchors;
        laneSnapshot.equationText = lane.equationText;
        laneSnapshot.equationNormalized = lane.equationNormalized;
        laneSnapshot.presetSourcePath = lane.presetSourcePath;
        laneSnapshot.contentName = lane.contentName;
        laneSnapshot.oddSymmetryEnabled = lane.oddSymmetryEnabled;
        laneSnapshot.laneId = lane.laneId;
        laneSnapshot.blendDepth = lane.blendDepth.load();
        laneSnapshot.harmonicStrength = lane.harmonicStrength;
        laneSnapshot.modulationDepth = { lane.modulationDepth[0].load(), lane.modulationDepth[1].load() };

        highestLaneId = std::max (highestLaneId, lane.laneId);
        snapshot.lanes.push_back (std::move (laneSnapshot));
    }

    // Lane ids 3, 7 and 5 give 8; without lanes the next id is 1.
    snapshot.nextLaneId = highestLaneId + 1;
    snapshot.mixerMode = context.mixerMode;
    return snapshot;
}

} // namespace transfer_function_editor::Services
