/*
 * Handles odd symmetry, where a point (x, y) has its counterpart at (-x, -y). One function looks
 * for such counterparts within a tolerance and links them by index; the other builds a symmetric
 * list by reflecting one half of its input through the origin. Neither keeps state or changes its
 * input, so the paired indices hold only for the list that was passed in.
 */
#include "transfer_function_editor/services/AnchorSymmetry.h"

#include "dsp_core/spline/SplineEditing.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Services
{

namespace
{
    using dsp_core::AnchorPoint;

    bool isAtOrigin (const AnchorPoint& a) noexcept
    {
        return a.x == 0.0 && a.y == 0.0;
    }

    AnchorPoint originCopy (const AnchorPoint& a)
    {
        auto copy = a;
        copy.x = 0.0;
        copy.y = 0.0;
        return copy;
    }

    AnchorPoint mirrorOf (const AnchorPoint& a)
    {
        AnchorPoint m;
        m.x = -a.x;
        m.y = -a.y;
        m.hasCustomTangent = false;
        m.tangent = 0.0;
        m.gesture = dsp_core::spline::mirrorPoints (a.gesture);
        m.homeX = -a.homeX;
        m.homeY = -a.homeY;
        return m;
    }
} // namespace

std::map<int, int> findMirroredAnchorPairs (const std::vector<AnchorPoint>& anchors, double tolerance)
{
    std::map<int, int> pairs;
    const int count = static_cast<int> (anchors.size());

    for (int i = 0; i < count; ++i)
    {
        const auto& a = anchors[static_cast<size_t> (i)];
        if (isAtOrigin (a) || pairs.count (i) != 0)
            continue;

        // The search stops at the first match, even if that one is then refused below. An anchor
        // very near the origin can match itself: (0.001, 0) is only 0.002 away from its own
        // negation.
        int partner = -1;
        for (int j = 0; j < count && partner < 0; ++j)
        {
            const auto& b = anchors[static_cast<size_t> (j)];
            if (std::hypot (b.x + a.x, b.y + a.y) < tolerance)
                partner = j;
        }

        // A partner already taken by an earlier anchor is not taken again, so the map stays
        // two-way (map[i] = j always with map[j] = i).
        if (partner < 0 || partner == i || isAtOrigin (anchors[static_cast<size_t> (partner)]) || pairs.count (partner) != 0)
            continue;

        pairs[i] = partner;
        pairs[partner] = i;
    }

    return pairs;
}

std::vector<AnchorPoint> makeAnchorsOddSymmetric (const std::vector<AnchorPoint>& anchors)
{
    std::vector<AnchorPoint> result;
    if (anchors.empty())
        return result;

    // Points into the input rather than into result, whose storage can move as it grows.
    std::vector<const AnchorPoint*> negativeSide;
    for (const auto& a : anchors)
    {
        if (isAtOrigin (a))
            result.push_back (originCopy (a));
        else if (a.x < 0.0)
        {
            result.push_back (a);
            negativeSide.push_back (&a);
        }
    }

    for (const auto* a : negativeSide)
        result.push_back (mirrorOf (*a));

    // One left anchor already gives two entries with its mirror, so this is reached only when
    // nothing lies left of the origin.
    if (result.size() <= 1)
    {
        // Too little on the left: build from the right side instead.
        result.clear();

        const auto origin = std::find_if (anchors.begin(), anchors.end(), isAtOrigin);
        if (origin != anchors.end())
            result.push_back (originCopy (*origin));

        for (const auto& a : anchors)
        {
            if (a.x > 0.0)
            {
                result.push_back (a);
                result.push_back (mirrorOf (a));
            }
        }
    }

    // Mirrors were appended out of order. As an example, (-0.5, 0.2), (0, 0), (0.8, 0.9) ends as
    // (-0.5, 0.2), (0, 0), (0.5, -0.2).
    std::stable_sort (result.begin(), result.end(), [] (const AnchorPoint& a, const AnchorPoint& b) { return a.x < b.x; });
    return result;
}

} // namespace transfer_function_editor::Services
