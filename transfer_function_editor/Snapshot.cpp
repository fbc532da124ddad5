/*
 * Decides when two captured editing states count as equal. The comparisons are layered: snapshots
 * compare their lanes, and a lane must first hold the same curve, then the same name, symmetry, id
 * and depths. Texts, identifiers and switches must match exactly, while values that go through the
 * helpers may differ by a tiny tolerance. That makes equality non-transitive: 0 equals 0.8e-9 and
 * that equals 1.6e-9, but 0 does not equal 1.6e-9.
 */
#include "transfer_function_editor/Snapshot.h"

#include <cmath>

namespace transfer_function_editor
{

namespace
{
    constexpr double tolerance = 1e-9;

    // "Not further apart than the tolerance": a NaN on either side counts as a match.
    bool within (double a, double b) noexcept
    {
        // The negated test works because comparisons with NaN are false; two equal infinities,
        // whose difference is NaN, match as well.
        return ! (std::abs (a - b) > tolerance);
    }

    // Strictly closer than the tolerance: a NaN never matches.
    bool strictlyWithin (double a, double b) noexcept
    {
        return std::abs (a - b) < tolerance;
    }

    bool allWithin (const std::vector<double>& a, const std::vector<double>& b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (! within (a[i], b[i]))
                return false;

        return true;
    }

    // Anchors are compared pairwise in order and by position alone, so the same points in another
    // order do not match.
    bool anchorPositionsMatch (const std::vector<dsp_core::AnchorPoint>& a, const std::vector<dsp_core::AnchorPoint>& b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (! within (a[i].x, b[i].x) || ! within (a[i].y, b[i].y))
                return false;

        return true;
    }
} // namespace

bool snapshotValuesMatch (double a, double b) noexcept
{
    return within (a, b);
}

// A NaN in a strictly compared field makes the sets differ, even a set from itself; falloff,
// radius and octaves must be exactly equal.
bool brushParametersMatch (const Services::BrushParameters& a, const Services::BrushParameters& b) noexcept
{
    return a.falloff == b.falloff
           && a.radius == b.radius
           && strictlyWithin (a.sigma, b.sigma)
           && strictlyWithin (a.smoothing, b.smoothing)
           && strictlyWithin (a.waveDensity, b.waveDensity)
           && strictlyWithin (a.flow, b.flow)
           && strictlyWithin (a.noiseAmplitude, b.noiseAmplitude)
           && strictlyWithin (a.noiseScale, b.noiseScale)
           && a.octaves == b.octaves
           && strictlyWithin (a.persistence, b.persistence);
}

// The lane's name, symmetry switch, id, blend depth and modulation depths are left out, so two
// lanes can share a curve and still be unequal.
bool sameCurve (const LaneSnapshot& a, const LaneSnapshot& b)
{
    return a.contentKey == b.contentKey
           && a.contentType == b.contentType
           && a.harmonicNumber == b.harmonicNumber
           && a.equationText == b.equationText
           && a.equationNormalized == b.equationNormalized
           && a.presetSourcePath == b.presetSourcePath
           && within (a.harmonicStrength, b.harmonicStrength)
           && anchorPositionsMatch (a.anchors, b.anchors);
}

bool operator== (const LaneSnapshot& a, const LaneSnapshot& b)
{
    return sameCurve (a, b)
           && a.contentName == b.contentName
           && a.oddSymmetryEnabled == b.oddSymmetryEnabled
           && a.laneId == b.laneId
           && within (a.blendDepth, b.blendDepth)
           && within (a.modulationDepth[0], b.modulationDepth[0])
           && within (a.modulationDepth[1], b.modulationDepth[1]);
}

// Lanes are compared by count and in order through the lane comparison above, so swapping two
// unequal lanes makes the snapshots differ.
bool operator== (const Snapshot& a, const Snapshot& b)
{
    return a.formatTag == b.formatTag
           && a.tableSize == b.tableSize
           && within (a.gridSize, b.gridSize)
           && a.snapEnabled == b.snapEnabled
           && brushParametersMatch (a.brushParameters, b.brushParameters)
           && a.presetSourcePath == b.presetSourcePath
           && a.selectedLaneEquationText == b.selectedLaneEquationText
           && a.activeTool == b.activeTool
           && a.selectedLane == b.selectedLane
           && a.laneCount == b.laneCount
           && a.nextLaneId == b.nextLaneId
           && a.mixerMode == b.mixerMode
           && a.lanes == b.lanes
           && a.lane0ContentKey == b.lane0ContentKey
           && allWithin (a.laneAmplitudes, b.laneAmplitudes);
    // name and timestampMs are informational and deliberately not compared.
}

} // namespace transfer_function_editor
