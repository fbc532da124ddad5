/*
 * Checks two functions that work on lists of curve anchors: one finds anchors that are each
 * other's point reflection through the origin, the other rebuilds a list so that it has that
 * symmetry. Tables of small lists cover the choices each makes, and the last test feeds the
 * rebuilt list into the pair finder to show that they agree. Anchors are identified by their
 * index, so the order in each list is part of the expected result.
 */
#include "transfer_function_editor/services/AnchorSymmetry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using dsp_core::AnchorPoint;
using transfer_function_editor::Services::findMirroredAnchorPairs;
using transfer_function_editor::Services::makeAnchorsOddSymmetric;

// Keeps the given order and leaves every field but the position at its default.
std::vector<AnchorPoint> anchorsAt (std::initializer_list<std::pair<double, double>> points)
{
    std::vector<AnchorPoint> anchors;
    for (auto [x, y] : points)
    {
        AnchorPoint a;
        a.x = x;
        a.y = y;
        anchors.push_back (a);
    }
    return anchors;
}

// Reduces anchors to positions, so table cases compare nothing else; the remaining fields have
// their own test.
std::vector<std::pair<double, double>> positionsOf (const std::vector<AnchorPoint>& anchors)
{
    std::vector<std::pair<double, double>> result;
    for (const auto& a : anchors)
        result.emplace_back (a.x, a.y);
    return result;
}

// Each pair appears in the map twice, once from either end. An anchor at the origin mirrors onto
// itself and gets no entry.
TEST (FindMirroredAnchorPairs, Cases)
{
    struct Case
    {
        const char* what;
        std::vector<AnchorPoint> anchors;
        double tolerance;
        std::map<int, int> expected;
    };

    // In the second case index 1 is 0.00005 off and index 2 is exact, yet index 0 takes the first
    // one within tolerance. In the third, 1e-5 lies 2e-5 from its own mirror, so it finds itself.
    const Case cases[] = {
        { "ends pair, origin stays single", anchorsAt ({ { -1, -1 }, { 0, 0 }, { 1, 1 } }), 0.0001, { { 0, 2 }, { 2, 0 } } },
        { "lower index wins over a closer match, which then stays unpaired (its partner is taken)", anchorsAt ({ { -0.5, -0.5 }, { 0.5, 0.50005 }, { 0.5, 0.5 } }), 0.0001, { { 0, 1 }, { 1, 0 } } },
        { "an anchor finding itself stays unpaired", anchorsAt ({ { -1, -1 }, { 1e-5, 0 }, { 1, 1 } }), 0.0001, { { 0, 2 }, { 2, 0 } } },
        { "distance must be strictly below the tolerance", anchorsAt ({ { -0.25, 0 }, { 0.25, 0.0001 } }), 0.0001, {} },
        { "a tight tolerance finds near pairs unpaired", anchorsAt ({ { -0.5, -0.2 }, { 0.5, 0.2000001 } }), 1e-9, {} },
        { "empty list", {}, 0.0001, {} },
        { "every pair in a symmetric list",
          anchorsAt ({ { -1, -1 }, { -0.3, 0.2 }, { 0, 0 }, { 0.3, -0.2 }, { 1, 1 } }),
          0.0001,
          { { 0, 4 }, { 1, 3 }, { 3, 1 }, { 4, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (findMirroredAnchorPairs (c.anchors, c.tolerance), c.expected);
    }
}

TEST (MakeAnchorsOddSymmetric, Cases)
{
    struct Case
    {
        const char* what;
        std::vector<AnchorPoint> anchors;
        std::vector<std::pair<double, double>> expected;
    };

    // Any anchor with negative x makes the left side the source, and everything to the right is
    // replaced by its mirrors. The right side serves only when the left is empty. A point at x 0
    // survives only if y is 0 as well, since an odd curve passes through the origin.
    const Case cases[] = {
        { "negative side mirrored, the right side dropped",
          anchorsAt ({ { -1, -0.5 }, { 0.2, 0.9 }, { 1, 0.5 } }),
          { { -1, -0.5 }, { 1, 0.5 } } },
        { "falls back to the positive side",
          anchorsAt ({ { 0, 0 }, { 0.5, 0.3 }, { 1, 1 } }),
          { { -1, -1 }, { -0.5, -0.3 }, { 0, 0 }, { 0.5, 0.3 }, { 1, 1 } } },
        { "an anchor on the y axis off the origin is lost (negative side)",
          anchorsAt ({ { -1, -1 }, { -0.5, 0.1 }, { 0, 0.4 }, { 1, 1 } }),
          { { -1, -1 }, { -0.5, 0.1 }, { 0.5, -0.1 }, { 1, 1 } } },
        { "an anchor on the y axis off the origin is lost (positive side)",
          anchorsAt ({ { 0, 0.4 }, { 0.5, 0.5 } }),
          { { -0.5, -0.5 }, { 0.5, 0.5 } } },
        { "origin kept once with the negative side", anchorsAt ({ { -1, -1 }, { 0, 0 }, { 1, 1 } }), { { -1, -1 }, { 0, 0 }, { 1, 1 } } },
        { "empty stays empty", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Exact comparison works because mirroring only flips signs, which does not round.
        EXPECT_EQ (positionsOf (makeAnchorsOddSymmetric (c.anchors)), c.expected);
    }
}

// The left anchor is the source, so (1, 1) is dropped and the result is source, origin, mirror.
// The source keeps its tangent, while its mirror starts with none.
TEST (MakeAnchorsOddSymmetric, MirrorsDropCustomTangentsAndNegateGestureAndHome)
{
    auto anchors = anchorsAt ({ { -0.6, -0.2 }, { 0.0, 0.0 }, { 1.0, 1.0 } });
    auto& source = anchors[0];
    source.hasCustomTangent = true;
    source.tangent = 2.5;
    source.gesture = { { 0.1, 0.2 }, { -0.3, 0.4 } };
    source.homeX = -0.55;
    source.homeY = -0.25;
    anchors[1].tangent = 1.5; // the origin copy keeps its other fields

    const auto result = makeAnchorsOddSymmetric (anchors);
    ASSERT_EQ (result.size(), 3u);

    EXPECT_TRUE (result[0].hasCustomTangent);
    EXPECT_EQ (result[0].tangent, 2.5);
    EXPECT_EQ (result[1].tangent, 1.5);

    const auto& mirror = result[2];
    EXPECT_EQ (mirror.x, 0.6);
    EXPECT_EQ (mirror.y, 0.2);
    EXPECT_FALSE (mirror.hasCustomTangent);
    EXPECT_EQ (mirror.tangent, 0.0);
    // Gesture points keep their order, with both coordinates negated.
    ASSERT_EQ (mirror.gesture.size(), 2u);
    EXPECT_EQ (mirror.gesture[0].x, -0.1);
    EXPECT_EQ (mirror.gesture[0].y, -0.2);
    EXPECT_EQ (mirror.gesture[1].x, 0.3);
    EXPECT_EQ (mirror.gesture[1].y, -0.4);
    EXPECT_EQ (mirror.homeX, 0.55);
    EXPECT_EQ (mirror.homeY, 0.25);
}

// The input has no origin anchor, which would stay single and make the counts differ. Its three
// left anchors give six in the result, and the map holds six entries.
TEST (MakeAnchorsOddSymmetric, ResultPairsUpCompletely)
{
    const auto result = makeAnchorsOddSymmetric (anchorsAt ({ { -1, -0.8 }, { -0.4, 0.3 }, { -0.1, -0.05 }, { 0.7, 0.9 }, { 1, 0.2 } }));
    const auto pairs = findMirroredAnchorPairs (result, 0.0001);
    EXPECT_EQ (pairs.size(), result.size());
    // Strictly rising x shows that mirrors are added in reverse, 0.1, 0.4, 1, and that no position
    // is doubled.
    for (size_t i = 1; i < result.size(); ++i)
        EXPECT_LT (result[i - 1].x, result[i].x);
}

} // namespace
