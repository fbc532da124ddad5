/*
 * Checks the spline code from single segments up to whole lane tables. Tangent rules fill in the
 * slopes of ordered anchors, evaluation turns anchors and slopes into a curve, and renderToTable
 * samples that curve on the lane grid. renderSplineLane chains these steps: it moves anchors along
 * their gestures, keeps them in order, recomputes tangents and renders. The editing helpers and
 * the odd-symmetry classifier are tested separately. Values that a rule must pass through
 * unchanged are compared exactly, computed ones mostly with a small tolerance.
 */
#include "dsp_core/spline/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core;
using namespace dsp_core::spline;

namespace
{

AnchorPoint anchor (double x, double y, double tangent = 0.0)
{
    AnchorPoint a;
    a.x = x;
    a.y = y;
    a.tangent = tangent;
    return a;
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::vector<double> sampled (double (*f) (double))
{
    std::vector<double> samples (laneTableSize);
    for (int k = 0; k < laneTableSize; ++k)
        samples[(size_t) k] = f (laneGridPosition (k));
    return samples;
}

// renderToTable gets raw pointers with no length, so the table must already hold laneTableSize
// values, one for each grid position.
std::vector<double> renderLane (const std::vector<AnchorPoint>& anchors)
{
    const auto grid = makeLaneGrid();
    std::vector<double> table (laneTableSize, 0.0);
    renderToTable (anchors, grid.data(), table.data());
    return table;
}

} // namespace

TEST (SplineCurve, RendersLinesConstantsAndFlatEnds)
{
    // Tangents equal to the secant slope of 1 make the cubic collapse to the straight line y = x,
    // so the grid position itself is the expected value.
    const auto line = renderLane ({ anchor (-1, -1, 1), anchor (1, 1, 1) });
    for (int k : { 0, 1, 5000, 8191, 16382, 16383 })
        EXPECT_NEAR (line[(size_t) k], laneGridPosition (k), 1e-12);

    EXPECT_EQ (renderLane ({ anchor (0.3, 0.4) }), std::vector<double> (laneTableSize, 0.4));
    EXPECT_EQ (renderLane ({}), std::vector<double> (laneTableSize, 0.0));

    // The end tangents 2 and -1 must not leak outside the anchors: left of -0.5 and right of 0.5
    // the curve holds the end anchor's y exactly.
    const auto middle = renderLane ({ anchor (-0.5, -0.3, 2), anchor (0.5, 0.7, -1) });
    for (int k = 0; k < laneTableSize; ++k)
    {
        const auto x = laneGridPosition (k);
        if (x < -0.5)
            ASSERT_EQ (middle[(size_t) k], -0.3) << k;
        else if (x > 0.5)
            ASSERT_EQ (middle[(size_t) k], 0.7) << k;
        else
            ASSERT_NEAR (middle[(size_t) k], evaluateSpline ({ anchor (-0.5, -0.3, 2), anchor (0.5, 0.7, -1) }, x), 1e-12);
    }
}

TEST (SplineCurve, SegmentsAndLookup)
{
    // Coincident anchors give the left y, whatever the tangents.
    EXPECT_EQ (evaluateHermite (anchor (0.2, 0.1, 5), anchor (0.2 + 1e-13, 0.9, -5), 0.2), 0.1);

    // Hermite end points and slope.
    const auto a = anchor (0, 0, 2), b = anchor (0.5, 1, 0);
    EXPECT_DOUBLE_EQ (evaluateHermite (a, b, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (evaluateHermite (a, b, 0.5), 1.0);
    EXPECT_DOUBLE_EQ (evaluateHermite (a, b, 2.0), 1.0); // t is clamped
    // Tangents are slopes in x, not in the segment parameter t. The segment is 0.5 wide, so a step
    // of 1e-7 in x is t = 2e-7; the curve rises by about 2e-7 there, which gives the slope 2 of
    // the left anchor.
    EXPECT_NEAR ((evaluateHermite (a, b, 1e-7) - 0.0) / 1e-7, 2.0, 1e-5);

    const std::vector<AnchorPoint> anchors { anchor (-0.5, 0), anchor (0, 1), anchor (0.5, 0) };
    struct Case { double x; int segment; };
    // The result is the index of the last anchor strictly left of x, or -1 if there is none. An x
    // exactly on an anchor therefore belongs to the segment that ends there: 0.0 gives 0 and 0.5
    // gives 1. Beyond the last anchor the index is that of the last anchor, 2, which starts no
    // segment.
    for (const auto& c : { Case { -1.0, -1 }, Case { -0.5, -1 }, Case { -0.4, 0 }, Case { 0.0, 0 },
                           Case { 0.1, 1 }, Case { 0.5, 1 }, Case { 0.6, 2 } })
        EXPECT_EQ (findSegment (anchors, c.x), c.segment) << c.x;

    EXPECT_EQ (findSegment ({}, 0.0), -1);
    EXPECT_EQ (evaluateSpline ({}, 0.3), 0.0);
    // A single anchor makes the curve constant, even far from its own x.
    EXPECT_EQ (evaluateSpline ({ anchor (0.9, -0.2) }, -1.0), -0.2);
    EXPECT_EQ (evaluateSpline (anchors, -0.9), 0.0);
    EXPECT_EQ (evaluateSpline (anchors, 0.0), 1.0);
    EXPECT_EQ (evaluateSpline (anchors, 0.9), 0.0);
}

TEST (SplineTangents, ExtremaGetFlatTangents)
{
    for (int mode : { Smooth, Monotone })
    {
        SCOPED_TRACE (mode);
        // The secants are 2, 0.5, -12 and 1.625. Their sign changes at anchors 2 and 3, where the
        // tangent must be exactly 0 to avoid overshoot; anchor 1 lies between two rising segments
        // and keeps a positive slope.
        std::vector<AnchorPoint> anchors { anchor (-1, -1), anchor (-0.1, 0.8), anchor (0.1, 0.9), anchor (0.2, -0.3), anchor (1, 1) };
        SplineSettings settings;
        settings.tangentMode = mode;
        computeTangents (anchors, settings);

        EXPECT_EQ (anchors[2].tangent, 0.0); // maximum
        EXPECT_EQ (anchors[3].tangent, 0.0); // minimum
        EXPECT_GT (anchors[1].tangent, 0.0);
    }
}

TEST (SplineTangents, SmoothLimitsWideSegments)
{
    // A straight line keeps slope 1 everywhere, so only the width limit changes it: 0.3 / 0.5.
    std::vector<AnchorPoint> anchors { anchor (-0.5, -0.5), anchor (0, 0), anchor (0.5, 0.5) };
    computeTangentsSmooth (anchors, SplineSettings {});
    for (const auto& a : anchors)
        EXPECT_NEAR (a.tangent, 0.6, 1e-12);

    // Narrow segments are left alone: harmonic mean of the secants inside, secants at the ends.
    std::vector<AnchorPoint> narrow { anchor (0, 0), anchor (0.1, 0.1), anchor (0.3, 0.5) };
    computeTangentsSmooth (narrow, SplineSettings {});
    EXPECT_NEAR (narrow[0].tangent, 1.0, 1e-12);
    // The widths 0.1 and 0.2 weight the secants 1 and 2: the weights are 2 * 0.2 + 0.1 = 0.5 and
    // 0.2 + 2 * 0.1 = 0.4, so the tangent is 0.9 / 0.7, about 1.286.
    EXPECT_NEAR (narrow[1].tangent, 3.0 * 0.3 / (0.5 / 1.0 + 0.4 / 2.0), 1e-12);
    EXPECT_NEAR (narrow[2].tangent, 2.0, 1e-12);
}

TEST (SplineTangents, MonotoneKeepsEndSecantsAndLimitsInterior)
{
    // The steep second segment pushes the limiter, which rewrites the end tangent; the end rule
    // then restores the end secants.
    std::vector<AnchorPoint> anchors { anchor (0, 0), anchor (0.1, 0.01), anchor (0.2, 0.8), anchor (0.3, 0.81) };
    computeTangentsMonotone (anchors, SplineSettings {});

    EXPECT_NEAR (anchors[0].tangent, 0.1, 1e-12);
    EXPECT_NEAR (anchors[3].tangent, 0.1, 1e-12);
    // Fritsch-Carlson keeps the curve monotone between the anchors.
    double previous = -1.0;
    // Steps of 0.001 put 100 samples in each segment; the 1e-12 slack below only allows for
    // rounding on nearly flat stretches.
    for (int i = 0; i <= 300; ++i)
    {
        const auto y = evaluateSpline (anchors, i * 0.001);
        ASSERT_GE (y, previous - 1e-12) << i;
        previous = y;
    }
}

TEST (SplineTangents, AkimaAndCatmullRom)
{
    SplineSettings settings;
    std::vector<AnchorPoint> two { anchor (0, 0), anchor (0.5, 1) }; // secant 2
    computeTangentsAkima (two, settings);
    // With just two anchors the expected tangents are twice the secant on the left and 0 on the
    // right, not the secant itself.
    EXPECT_DOUBLE_EQ (two[0].tangent, 4.0);
    EXPECT_DOUBLE_EQ (two[1].tangent, 0.0);

    // The spacing is uneven but each secant is 0.5, so the weighting has nothing to choose between
    // and must return 0.5, at the ends as well.
    std::vector<AnchorPoint> collinear { anchor (-1, -0.5), anchor (-0.2, -0.1), anchor (0.4, 0.2), anchor (1, 0.5) };
    computeTangentsAkima (collinear, settings);
    for (const auto& a : collinear)
        EXPECT_NEAR (a.tangent, 0.5, 1e-12);

    // Interior tangents use the two outer neighbours: anchor 1 gets (0 - 0) / 1.5 = 0, and anchor
    // 2 gets (3 - 1) / 0.5, about 4, although its right neighbour is practically on top of it. The
    // ends use their only segment; the last one has nearly no width, so its tangent is 0 instead
    // of a huge quotient.
    std::vector<AnchorPoint> curve { anchor (-1, 0), anchor (0, 1), anchor (0.5, 0), anchor (0.5 + 1e-13, 3) };
    computeTangentsCatmullRom (curve, settings);
    EXPECT_DOUBLE_EQ (curve[0].tangent, 1.0);
    EXPECT_DOUBLE_EQ (curve[1].tangent, 0.0);
    EXPECT_DOUBLE_EQ (curve[2].tangent, 2.0 / (0.5 + 1e-13));
    EXPECT_DOUBLE_EQ (curve[3].tangent, 0.0); // coincident with its left neighbour

    // computeTangentsFiniteDifference is the editor's name for the same rule as mode 2.
    std::vector<AnchorPoint> viaMode { anchor (0, 0), anchor (0.5, 1) };
    settings.tangentMode = 2;
    computeTangents (viaMode, settings);
    // This is the start tangent that computeTangentsAkima gave above for the same two anchors.
    EXPECT_DOUBLE_EQ (viaMode[0].tangent, 4.0);
}

TEST (SplineTangents, EveryRuleClampsAndUnknownModesAreSmooth)
{
    for (int mode : { 0, 1, 2, 3, 9, -1 })
    {
        SCOPED_TRACE (mode);
        // The secants are about 2000, -2 and 20000, so the steep ones lie far outside the default
        // limit of 8 in either direction.
        std::vector<AnchorPoint> steep { anchor (-1, -1), anchor (-0.999, 1), anchor (0, -1), anchor (0.0001, 1) };
        SplineSettings settings;
        settings.tangentMode = mode;
        computeTangents (steep, settings);
        for (const auto& a : steep)
        {
            EXPECT_GE (a.tangent, -8.0);
            EXPECT_LE (a.tangent, 8.0);
        }
    }

    // Slope 1 limited by width gives 0.6, so this value shows that mode 17 went through the Smooth
    // rule and not one that would return 1.
    std::vector<AnchorPoint> viaUnknown { anchor (-0.5, -0.5), anchor (0, 0), anchor (0.5, 0.5) };
    SplineSettings unknown;
    unknown.tangentMode = 17;
    computeTangents (viaUnknown, unknown);
    EXPECT_NEAR (viaUnknown[1].tangent, 0.6, 1e-12); // Smooth's width limit

    std::vector<AnchorPoint> single { anchor (0, 0, 3) };
    computeTangentsMonotone (single, SplineSettings {});
    EXPECT_EQ (single[0].tangent, 3.0); // fewer than two anchors: untouched
}

TEST (SplineEditing, ConstrainAnchorMovesKeepsOrder)
{
    const std::vector<AnchorPoint> anchors { anchor (-1, 0), anchor (-0.5, 0), anchor (0, 0), anchor (0.5, 0), anchor (1, 0) };

    // Anchor 2 dragged past its unmoved left neighbour lands 0.001 right of it; y is clamped.
    auto moves = constrainAnchorMoves ({ { 2, { -0.8, 1.7 } } }, anchors, { 2 }, 0.001);
    EXPECT_DOUBLE_EQ (moves.x.at (2), -0.499);
    EXPECT_EQ (moves.y.at (2), 1.0);

    // The end anchors only move vertically.
    moves = constrainAnchorMoves ({ { 0, { 0.3, 0.2 } }, { 4, { 0.1, -2.0 } } }, anchors, { 0, 4 }, 0.001);
    EXPECT_EQ (moves.x.at (0), -1.0);
    EXPECT_EQ (moves.x.at (4), 1.0);
    EXPECT_EQ (moves.y.at (0), 0.2);
    EXPECT_EQ (moves.y.at (4), -1.0);

    // Two neighbours moved together stay apart by the gap, measured against the moved positions.
    moves = constrainAnchorMoves ({ { 1, { 0.2, 0 } }, { 2, { 0.2, 0 } } }, anchors, { 1, 2 }, 0.001);
    EXPECT_DOUBLE_EQ (moves.x.at (1), 0.2);
    EXPECT_DOUBLE_EQ (moves.x.at (2), 0.201);

    // Index 7 is selected but there are only five anchors. The result must have no entry for it,
    // so the check uses count, as at would throw.
    moves = constrainAnchorMoves ({ { 3, { 0.9, 0 } } }, anchors, { 3, 7 }, 0.001);
    EXPECT_DOUBLE_EQ (moves.x.at (3), 0.9);
    EXPECT_EQ (moves.x.count (7), 0u); // out of range: skipped
}

TEST (SplineEditing, SnapAndMirror)
{
    struct Case { SplinePoint in; double step; SplinePoint out; };
    // Halves round away from zero: 0.125 / 0.25 = 0.5 becomes one step and -0.125 becomes minus
    // one, while 0.375 is 1.5 steps and becomes two. A step of zero or less switches snapping off
    // and returns the point as it came.
    const Case cases[] = {
        { { 0.3, -0.13 }, 0.25, { 0.25, -0.25 } },
        { { 0.125, 0.0 }, 0.25, { 0.25, 0.0 } },
        { { -0.125, 0.375 }, 0.25, { -0.25, 0.5 } },
        { { 0.3, -0.13 }, 0.0, { 0.3, -0.13 } },
        { { 0.3, -0.13 }, -1.0, { 0.3, -0.13 } },
    };

    for (const auto& c : cases)
    {
        const auto snapped = snapToGrid (c.in, c.step);
        EXPECT_DOUBLE_EQ (snapped.x, c.out.x);
        EXPECT_DOUBLE_EQ (snapped.y, c.out.y);
    }

    // Both coordinates are negated and the order of the points is kept, so a list that rises in x
    // comes back falling.
    const auto mirrored = mirrorPoints ({ { 0, 0 }, { 0.1, -0.2 } });
    ASSERT_EQ (mirrored.size(), 2u);
    EXPECT_EQ (mirrored[1].x, -0.1);
    EXPECT_EQ (mirrored[1].y, 0.2);
}

TEST (SplineLane, RendersGestureAnchorsAtTheMorphPosition)
{
    std::vector<AnchorPoint> anchors { anchor (-1, -1), anchor (0, 0), anchor (1, 1) };
    anchors[1].gesture = { { 0, 0 }, { 0.2, 0.4 } };
    anchors[1].homeX = 0.0;
    anchors[1].homeY = 0.0;
    anchors[2].gesture = { { 0.5, 0.5 } }; // one sample: not a gesture

    std::vector<AnchorPoint> moved;
    std::vector<double> table;

    // Halfway along the two-sample gesture from (0, 0) to (0.2, 0.4) lies (0.1, 0.2). The table
    // starts empty and is sized by the call.
    ASSERT_TRUE (renderSplineLane (anchors, 0.5, moved, table));
    ASSERT_EQ (table.size(), (size_t) laneTableSize);
    EXPECT_DOUBLE_EQ (moved[1].x, 0.1);
    EXPECT_DOUBLE_EQ (moved[1].y, 0.2);
    EXPECT_EQ (moved[2].x, 1.0);
    EXPECT_EQ (moved[2].y, 1.0);
    EXPECT_EQ (moved[1].gesture.size(), 2u); // the gesture travels with the anchor
    // Turns x = 0.1 back into a grid index: 1.1 * 8191.5 is about 9010.65, so entry 9011 is the
    // nearest sample. The tolerance covers the distance between it and the anchor.
    EXPECT_NEAR (table[(size_t) std::lround ((0.1 + 1) * 16383 / 2)], 0.2, 1e-3);

    std::vector<AnchorPoint> atZero, atOne, below, beyond;
    std::vector<double> tableZero, tableOne, tableBelow, tableBeyond;
    renderSplineLane (anchors, 0.0, atZero, tableZero);
    renderSplineLane (anchors, 1.0, atOne, tableOne);
    // Morph positions outside 0 to 1 are clamped, so -3 must give the table of 0 and 7 the table
    // of 1.
    renderSplineLane (anchors, -3.0, below, tableBelow);
    renderSplineLane (anchors, 7.0, beyond, tableBeyond);
    EXPECT_EQ (tableBelow, tableZero);
    EXPECT_EQ (tableBeyond, tableOne);
    EXPECT_DOUBLE_EQ (atOne[1].x, 0.2);

    // Tangents are recomputed as Monotone with the default clamp.
    SplineSettings defaults;
    auto expected = atZero;
    computeTangentsMonotone (expected, defaults);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (atZero[i].tangent, expected[i].tangent);

    // With no anchors the call returns false before it writes anything, so the caller's previous
    // anchors and table survive.
    std::vector<AnchorPoint> untouched { anchor (0.5, 0.5) };
    std::vector<double> untouchedTable { 3.0 };
    EXPECT_FALSE (renderSplineLane ({}, 0.0, untouched, untouchedTable));
    EXPECT_EQ (untouched.size(), 1u);
    EXPECT_EQ (untouchedTable, std::vector<double> { 3.0 });
}

TEST (SplineLane, GestureMovesStayOrderedAgainstNeighbours)
{
    std::vector<AnchorPoint> anchors { anchor (-1, 0), anchor (-0.5, 0), anchor (0, 0), anchor (1, 0) };
    anchors[2].gesture = { { 0, 0 }, { -0.9, 0 } }; // would pass its left neighbour
    std::vector<AnchorPoint> moved;
    std::vector<double> table;

    ASSERT_TRUE (renderSplineLane (anchors, 1.0, moved, table));
    // At morph 1 the gesture asks for x = -0.9, beyond the neighbour at -0.5. The anchor stops
    // 0.001 to the right of it, the same gap as in the editing test above.
    EXPECT_DOUBLE_EQ (moved[2].x, -0.499);
}

TEST (OddSymmetry, ClassifiesSampledCurves)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        // 0 is expected for curves that count as odd and 2 for those that do not.
        int classification;
        double correlation; // < 0: only checked to be in [0, 1]
    };

    std::vector<double> offCentre = sampled ([] (double x) { return x; });
    // Replaces the first sample right of x = 0. The rest is still a perfect odd line, so this one
    // value near the centre is what must turn the result to 2 with correlation 0.
    offCentre[laneTableSize / 2] = 0.2;

    const Case cases[] = {
        { "tanh(2x)", sampled ([] (double x) { return std::tanh (2 * x); }), 0, -1 },
        { "x^2", sampled ([] (double x) { return x * x; }), 2, 0.0 },
        { "centre at 0.2", offCentre, 2, 0.0 },
        { "zeros", std::vector<double> (laneTableSize, 0.0), 0, 1.0 },
        { "constant 0.05", std::vector<double> (laneTableSize, 0.05), 2, 0.0 },
        { "too short", { 0.0, 0.1 }, 2, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = classifyOddSymmetry (c.samples, { 0.99, 0.9, 128 });
        EXPECT_EQ (result.classification, c.classification);
        // The tanh row has no exact expected correlation and marks this with -1; it only goes
        // through the range checks below.
        if (c.correlation >= 0.0)
            EXPECT_DOUBLE_EQ (result.correlation, c.correlation);
        EXPECT_GE (result.correlation, 0.0);
        EXPECT_LE (result.correlation, 1.0);
    }

    // Lists of different length and empty lists have nothing to compare and give 0. The second
    // list is expected to be the negative of the first, so exact negation gives 1.
    EXPECT_EQ (mirrorCorrelation ({ 1, 2 }, { 1 }), 0.0);
    EXPECT_EQ (mirrorCorrelation ({}, {}), 0.0);
    EXPECT_DOUBLE_EQ (mirrorCorrelation ({ 0, 1, 2 }, { 0, -1, -2 }), 1.0);
}
