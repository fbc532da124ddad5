/*
 * Evaluates a cubic Hermite spline over anchors sorted by x, one point at a time or as a whole
 * table, and builds a lane's table at a given morph position. renderSplineLane moves the gesture
 * anchors first, then computes tangents from the final positions, then renders; the renderer reads
 * those tangents, so this order matters. evaluateSpline and renderToTable hold the end values
 * outside the anchors.
 */
#include "dsp_core/spline/SplineCurve.h"

#include "dsp_core/spline/SplineEditing.h"
#include "dsp_core/spline/SplineTangents.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace dsp_core::spline
{

double evaluateHermite (const AnchorPoint& a, const AnchorPoint& b, double x) noexcept
{
    const auto h = b.x - a.x;
    // Anchors sharing an x would divide by zero below.
    if (std::abs (h) < 1e-12)
        return a.y;

    const auto t = std::clamp ((x - a.x) / h, 0.0, 1.0);
    const auto oneMinusT = 1.0 - t;

    // Tangents are slopes in y per x, so h scales them to the unit range of t. From (0, 0) to (2,
    // 2) with both tangents 1, x = 1 gives 0 + 0.25 + 1 - 0.25 = 1.
    return (1.0 + 2.0 * t) * oneMinusT * oneMinusT * a.y
         + t * oneMinusT * oneMinusT * h * a.tangent
         + t * t * (3.0 - 2.0 * t) * b.y
         + t * t * (t - 1.0) * h * b.tangent;
}

int findSegment (const std::vector<AnchorPoint>& anchors, double x) noexcept
{
    const auto count = static_cast<int> (anchors.size());
    if (count < 1)
        return -1;

    // An x exactly on an anchor belongs to the segment on its left. With anchors at -1, 0 and 1, x
    // = 0 gives 0 and x = 2 gives 2, while x = -1 gives -1, as there is no segment to the left.
    const auto firstNotBelow = std::lower_bound (anchors.begin(), anchors.end(), x,
                                                 [] (const AnchorPoint& anchor, double value) { return anchor.x < value; });

    if (firstNotBelow == anchors.begin())
        return -1;

    if (firstNotBelow == anchors.end())
        return count - 1;

    return static_cast<int> (firstNotBelow - anchors.begin()) - 1;
}

double evaluateSpline (const std::vector<AnchorPoint>& anchors, double x) noexcept
{
    const auto count = static_cast<int> (anchors.size());
    if (count == 0)
        return 0.0;
    if (count == 1)
        return anchors.front().y;

    // An x on the first anchor also returns -1, and the first anchor's y is the right value there.
    const auto segment = findSegment (anchors, x);
    if (segment < 0)
        return anchors.front().y;
    if (segment < count - 1)
        return evaluateHermite (anchors[static_cast<size_t> (segment)], anchors[static_cast<size_t> (segment + 1)], x);

    return anchors.back().y;
}

void renderToTable (const std::vector<AnchorPoint>& anchors, const double* positions, double* output, int count) noexcept
{
    const auto numAnchors = static_cast<int> (anchors.size());

    if (numAnchors == 0)
    {
        std::fill (output, output + count, 0.0);
        return;
    }

    if (numAnchors == 1)
    {
        std::fill (output, output + count, anchors.front().y);
        return;
    }

    const auto& first = anchors.front();
    const auto& last = anchors.back();
    int segment = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto x = positions[i];

        // The segment only advances, which is why positions must ascend. The strict comparison
        // keeps an x on an anchor in the left segment, as findSegment does.
        while (segment < numAnchors - 1 && x > anchors[static_cast<size_t> (segment + 1)].x)
            ++segment;

        if (x < first.x)
        {
            output[i] = first.y;
            segment = 0;
        }
        else if (x > last.x)
        {
            output[i] = last.y;
            // The loop above has run on to the last anchor, which starts no segment, so this steps
            // back to the last real one.
            segment = numAnchors - 2;
        }
        else
        {
            const auto c = std::max (0, std::min (segment, numAnchors - 2));
            output[i] = evaluateHermite (anchors[static_cast<size_t> (c)], anchors[static_cast<size_t> (c + 1)], x);
        }
    }
}

std::vector<double> makeLaneGrid()
{
    std::vector<double> grid (static_cast<size_t> (laneTableSize));
    for (int k = 0; k < laneTableSize; ++k)
        grid[static_cast<size_t> (k)] = laneGridPosition (k);
    return grid;
}

namespace
{

// Gesture samples are offsets from the anchor's home. With 64 samples, t = 0.5 gives p = 31.5,
// halfway between samples 31 and 32; at t = 1 both indices are 63. The gesture must not be empty.
SplinePoint gesturePositionAt (const AnchorPoint& anchor, double t) noexcept
{
    const auto& g = anchor.gesture;
    const auto count = static_cast<int> (g.size());
    const auto p = t * (count - 1);
    const auto k = std::clamp (static_cast<int> (std::floor (p)), 0, count - 1);
    const auto f = p - k;
    const auto k2 = std::min (count - 1, k + 1);

    const auto& a = g[static_cast<size_t> (k)];
    const auto& b = g[static_cast<size_t> (k2)];

    return { anchor.homeX + a.x + (b.x - a.x) * f,
             anchor.homeY + a.y + (b.y - a.y) * f };
}

} // namespace

bool renderSplineLane (const std::vector<AnchorPoint>& anchors, double morph,
                       std::vector<AnchorPoint>& outAnchors, std::vector<double>& outTable)
{
    // Returns before either output is written.
    if (anchors.empty())
        return false;

    outAnchors = anchors;

    if (std::any_of (anchors.begin(), anchors.end(), [] (const AnchorPoint& a) { return a.hasMorphGesture(); }))
    {
        // A NaN morph would make the gesture index meaningless; treat it as the rest position.
        const auto t = std::isfinite (morph) ? std::clamp (morph, 0.0, 1.0) : 0.0;

        std::map<int, SplinePoint> requested;
        std::set<int> moved;

        for (size_t i = 0; i < anchors.size(); ++i)
        {
            if (! anchors[i].hasMorphGesture())
                continue;

            requested[static_cast<int> (i)] = gesturePositionAt (anchors[i], t);
            moved.insert (static_cast<int> (i));
        }

        // All gesture anchors are solved in one call, so moving neighbours are spaced against each
        // other's new places and the others against their fixed x. Each index in moved also has a
        // request, so the at() calls below find their entry.
        const auto constrained = constrainAnchorMoves (requested, outAnchors, moved, 0.001);

        for (const auto index : moved)
        {
            auto& anchor = outAnchors[static_cast<size_t> (index)];
            // The solver spaces x against neighbours and can push a crowded anchor past the range,
            // so x is clamped again.
            anchor.x = std::clamp (constrained.x.at (index), -1.0, 1.0);
            anchor.y = std::clamp (constrained.y.at (index), -1.0, 1.0);
        }
    }

    computeTangentsMonotone (outAnchors, SplineSettings {});

    static const auto grid = makeLaneGrid(); // the same for every lane: made once
    // Gives the table its full size before the renderer writes through the raw pointer.
    outTable.assign (static_cast<size_t> (laneTableSize), 0.0);
    renderToTable (outAnchors, grid.data(), outTable.data(), laneTableSize);
    return true;
}

} // namespace dsp_core::spline
