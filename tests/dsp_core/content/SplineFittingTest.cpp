/*
 * Checks how sampled curves are turned into spline anchors, and how drawn gestures are resampled.
 * The fit densifies its samples, seeds anchors at the ends and at extrema, and then inserts
 * further ones where the curve misses, in mirrored pairs for odd curves. The first tests run the
 * whole fit through fitAnchorsGreedy; later ones call the preparation, feature detection and
 * insertion steps directly on inputs small enough to work out by hand. Feature detection returns
 * sample indices, while the fit returns anchors in rising x.
 */
#include "dsp_core/spline/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace spline_fitting_test_cases {

using namespace dsp_core;
using namespace dsp_core::spline;

namespace
{

constexpr double pi = 3.141592653589793;

std::vector<double> sampled (double (*f) (double))
{
    std::vector<double> samples (laneTableSize);
    for (int k = 0; k < laneTableSize; ++k)
        samples[(size_t) k] = f (laneGridPosition (k));
    return samples;
}

// Fits the whole array over the range -1 to 1, so the first and last samples sit exactly at the
// ends where the tests look for anchors.
FitResult fit (const std::vector<double>& samples, const SplineSettings& settings = {})
{
    return fitAnchorsGreedy (samples.data(), (int) samples.size(), -1.0, 1.0, settings);
}

// Compares x only and ignores y; a distance equal to the tolerance still counts.
bool hasAnchorNear (const std::vector<AnchorPoint>& anchors, double x, double tolerance)
{
    for (const auto& a : anchors)
        if (std::abs (a.x - x) <= tolerance)
            return true;
    return false;
}

AnchorPoint anchor (double x, double y)
{
    AnchorPoint a;
    a.x = x;
    a.y = y;
    return a;
}

} // namespace

TEST (SplineFitting, LineAndConstantKeepTheirTwoSeeds)
{
    const auto line = fit (sampled ([] (double x) { return x; }));
    ASSERT_TRUE (line.success);
    ASSERT_EQ (line.anchorCount, 2);
    ASSERT_EQ (line.anchors.size(), 2u);
    EXPECT_EQ (line.anchors[0].x, -1.0);
    EXPECT_EQ (line.anchors[1].x, 1.0);
    EXPECT_NEAR (line.anchors[0].tangent, 1.0, 1e-12);
    EXPECT_NEAR (line.anchors[1].tangent, 1.0, 1e-12);
    // Only the last densified midpoint, whose outer neighbour repeats the end sample, misses.
    EXPECT_LT (line.maxError, 1e-5);
    EXPECT_LT (line.meanError, 1e-9);
    // The bound of 1e-5 above also secures this text: an error that small prints as 0.0000 with
    // four decimals.
    EXPECT_EQ (line.message, juce::String ("Fitted 2 anchors, max error: 0.0000"));
    EXPECT_FALSE (line.anchors[0].hasCustomTangent);
    EXPECT_TRUE (line.anchors[0].gesture.empty());

    const auto constant = fit (std::vector<double> (laneTableSize, 0.3));
    ASSERT_TRUE (constant.success);
    EXPECT_EQ (constant.anchorCount, 2);
    EXPECT_EQ (constant.anchors[0].y, 0.3);
    EXPECT_LT (constant.maxError, 1e-12);
}

TEST (SplineFitting, ReportsWhyNothingWasFitted)
{
    const double one = 0.5;
    struct Case { const double* samples; int n; const char* message; };
    // A null pointer or a count of zero is reported as no samples, whatever the other argument
    // says; a single sample gets its own message because a curve needs two ends.
    for (const auto& c : { Case { &one, 1, "Need at least 2 samples" }, Case { &one, 0, "No samples to fit" },
                           Case { nullptr, 5, "No samples to fit" } })
    {
        const auto result = fitAnchorsGreedy (c.samples, c.n, -1.0, 1.0, SplineSettings {});
        EXPECT_FALSE (result.success);
        EXPECT_TRUE (result.anchors.empty());
        EXPECT_EQ (result.anchorCount, 0);
        EXPECT_EQ (result.message, juce::String (c.message));
    }
}

TEST (SplineFitting, OddSineIsSeededWithItsExtremaAndFittedInMirroredPairs)
{
    const auto sine = sampled ([] (double x) { return std::sin (5 * pi * x); });
    const auto result = fit (sine);

    ASSERT_TRUE (result.success);
    EXPECT_EQ (result.anchorCount, (int) result.anchors.size());
    EXPECT_LE (result.anchorCount, 128);

    // sin(5 pi x) has its extrema at x = 0.1, 0.3 and so on up to 0.9 and at the mirrored places,
    // ten in all, plus the two ends. The tolerance is about two grid steps of 0.00012, since an
    // extremum may be reported one sample after the true peak.
    for (double x : { -1.0, -0.9, -0.7, -0.5, -0.3, -0.1, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0 })
        EXPECT_TRUE (hasAnchorNear (result.anchors, x, 2.5e-4)) << x;

    // Strictly rising x also rules out duplicate anchors, which would leave a segment without
    // width.
    for (size_t i = 1; i < result.anchors.size(); ++i)
        ASSERT_GT (result.anchors[i].x, result.anchors[i - 1].x);

    // Anchors beyond the seeds come in odd pairs: (x, a) with a partner at (-x, -a).
    int mirroredInsertions = 0;
    for (const auto& a : result.anchors)
    {
        // Seeds are skipped because they come from the samples one by one and need not have an
        // exact mirror partner.
        if (hasAnchorNear ({ anchor (-1, 0), anchor (-0.9, 0), anchor (-0.7, 0), anchor (-0.5, 0), anchor (-0.3, 0), anchor (-0.1, 0),
                             anchor (0.1, 0), anchor (0.3, 0), anchor (0.5, 0), anchor (0.7, 0), anchor (0.9, 0), anchor (1, 0) },
                           a.x, 2.5e-4))
            continue;

        for (const auto& b : result.anchors)
            if (std::abs (b.x + a.x) < 1e-4 && std::abs (b.y + a.y) < 1e-12)
                ++mirroredInsertions;
    }
    EXPECT_GT (mirroredInsertions, 0);
    // Both members of a pair find each other in the loop, so each pair adds two and the count must
    // be even.
    EXPECT_EQ (mirroredInsertions % 2, 0);

    char expected[64];
    std::snprintf (expected, sizeof (expected), "Fitted %d anchors, max error: %.4f", result.anchorCount, result.maxError);
    EXPECT_EQ (result.message, juce::String (expected));
}

TEST (SplineFitting, TinyBudgetKeepsOnlyTheEnds)
{
    SplineSettings settings;
    // The ends alone use up the budget of two, so none of the ten extrema may be seeded.
    settings.maxAnchors = 2;
    const auto result = fit (sampled ([] (double x) { return std::sin (5 * pi * x); }), settings);
    ASSERT_TRUE (result.success);
    ASSERT_EQ (result.anchorCount, 2);
    EXPECT_EQ (result.anchors[0].x, -1.0);
    EXPECT_EQ (result.anchors[1].x, 1.0);
}

TEST (SplineFitting, PreparesDensifiedMonotonePoints)
{
    const double samples[] = { 1.0, 0.0 };
    // Densifying puts the midpoint (0, 0.5) between the two samples. The monotone values are what
    // one pass of averaging falling neighbours from left to right gives: 1 and 0.5 become 0.75
    // each, then 0.75 and 0 become 0.375 each.
    struct Case { bool monotone; std::vector<SplinePoint> expected; };
    for (const auto& c : { Case { true, { { -1, 0.75 }, { 0, 0.375 }, { 1, 0.375 } } },
                           Case { false, { { -1, 1.0 }, { 0, 0.5 }, { 1, 0.0 } } } })
    {
        SplineSettings settings;
        settings.enforceMonotone = c.monotone;
        const auto points = prepareFitPoints (samples, 2, -1.0, 1.0, settings);
        ASSERT_EQ (points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (points[i].x, c.expected[i].x);
            EXPECT_DOUBLE_EQ (points[i].y, c.expected[i].y);
        }
    }

    const auto lane = sampled ([] (double x) { return x; });
    // One midpoint goes into each of the 16383 gaps between 16384 samples: 16384 + 16383 = 32767.
    EXPECT_EQ (prepareFitPoints (lane.data(), laneTableSize, -1.0, 1.0, SplineSettings {}).size(), 32767u);

    // The first three points lie within 1e-6 of each other and become their mean: x = 14e-7 / 3
    // and y = (1 + 3 + 5) / 3 = 3. The last is 1.1e-6 from its neighbour and stays as it is.
    std::vector<SplinePoint> close { { 0, 1 }, { 5e-7, 3 }, { 9e-7, 5 }, { 2e-6, 0 } };
    mergeNearDuplicatePoints (close);
    ASSERT_EQ (close.size(), 2u);
    EXPECT_DOUBLE_EQ (close[0].x, 14e-7 / 3);
    EXPECT_DOUBLE_EQ (close[0].y, 3.0);
    EXPECT_EQ (close[1].x, 2e-6);
}

TEST (SplineFitting, ExtremaAndFeatureSelection)
{
    // Central differences change sign one sample after the peak.
    const double peak[] = { 0.0, 1.0, 3.0, 2.5, 0.0 };
    FeatureSettings features;
    const auto plain = findExtrema (peak, 5, -1.0, 1.0, features, 0.0, 1.5);
    ASSERT_EQ (plain.size(), 1u);
    // With a spacing of 0.5 the slope is 1.5 at index 2 and -3 at index 3, so the change is
    // noticed at index 3 although the peak is at 2. The score of 1.0 equals the distance of that
    // sample, 2.5, from the 1.5 passed as last argument.
    EXPECT_EQ (plain[0].first, 3);
    EXPECT_DOUBLE_EQ (plain[0].second, 1.0);

    // Scored against its neighbourhood the candidate is below its higher neighbour: dropped.
    features.prominenceWindow = true;
    EXPECT_TRUE (findExtrema (peak, 5, -1.0, 1.0, features, 0.0, 1.5).empty());
    EXPECT_TRUE (findExtrema (peak, 2, -1.0, 1.0, features, 0.0, 1.5).empty());

    // The ends use one-sided differences over a single step, (1 - 0) / 0.5 = 2 and (0 - 2.5) / 0.5
    // = -5. Inside, the difference spans two steps: (2.5 - 1) / 1 = 1.5.
    EXPECT_DOUBLE_EQ (sampleDerivative (peak, 5, -1.0, 1.0, 0), 2.0);
    EXPECT_DOUBLE_EQ (sampleDerivative (peak, 5, -1.0, 1.0, 2), 1.5);
    EXPECT_DOUBLE_EQ (sampleDerivative (peak, 5, -1.0, 1.0, 4), -5.0);

    const auto sine = sampled ([] (double x) { return std::sin (5 * pi * x); });
    FeatureSettings limited;
    // The limit counts the two ends, which must always stay, so only two of the ten extrema can be
    // kept.
    limited.maxFeatures = 4;
    const auto indices = detectFeatureAnchors (sine.data(), laneTableSize, -1.0, 1.0, limited);
    ASSERT_EQ (indices.size(), 4u);
    EXPECT_EQ (indices.front(), 0);
    EXPECT_EQ (indices.back(), laneTableSize - 1);

    const auto all = detectFeatureAnchors (sine.data(), laneTableSize, -1.0, 1.0, FeatureSettings {});
    EXPECT_EQ (all.size(), 12u);
}

TEST (SplineFitting, SymmetricInsertion)
{
    // The points are symmetric in x but not in y, so point 3 at 0.25 has its mirror in point 1 at
    // -0.25 with a different height.
    const std::vector<SplinePoint> points { { -0.5, -0.4 }, { -0.25, -0.3 }, { 0, 0 }, { 0.25, 0.2 }, { 0.5, 0.4 } };

    std::vector<AnchorPoint> anchors { anchor (-0.5, -0.4), anchor (0.5, 0.4) };
    EXPECT_EQ (insertSymmetricAnchor (anchors, points, 0, 0.01), 0); // already an anchor there

    // Both the worst point and its mirror miss the line: a pair averaged into odd symmetry.
    EXPECT_EQ (insertSymmetricAnchor (anchors, points, 3, 0.01), 2);
    ASSERT_EQ (anchors.size(), 4u);
    EXPECT_DOUBLE_EQ (anchors[1].x, -0.25);
    // The heights 0.2 and -0.3 are averaged in size, (0.2 + 0.3) / 2 = 0.25, and given opposite
    // signs.
    EXPECT_DOUBLE_EQ (anchors[1].y, -0.25);
    EXPECT_DOUBLE_EQ (anchors[2].x, 0.25);
    EXPECT_DOUBLE_EQ (anchors[2].y, 0.25);

    // The centre point is its own mirror: one anchor.
    EXPECT_EQ (insertSymmetricAnchor (anchors, points, 2, 0.01), 1);
    EXPECT_EQ (anchors.size(), 5u);
    // The new anchor is found in the middle of the list, so insertion keeps the anchors sorted by
    // x.
    EXPECT_EQ (anchors[2].x, 0.0);
}

TEST (GestureResampling, SixtyFourSamplesAlongThePath)
{
    EXPECT_TRUE (resampleGesture ({}).empty());
    EXPECT_TRUE (resampleGesture ({ { 0, 0 } }).empty());
    // Three points are not enough if they practically coincide: the steps are below 1e-9, which
    // leaves no path to follow.
    EXPECT_TRUE (resampleGesture ({ { 0, 0 }, { 1e-10, 0 }, { 0, 5e-10 } }).empty());

    const auto straight = resampleGesture ({ { 0, 0 }, { 0.1, 0 } });
    ASSERT_EQ (straight.size(), 64u);
    for (int k = 0; k < 64; ++k)
    {
        const auto u = k / 63.0;
        // This is a Catmull-Rom segment from 0 to 0.1 with both end points repeated as outer
        // neighbours. It eases in and out instead of moving evenly, passes 0.05 at u = 0.5 and
        // reaches 0.1 at u = 1. The 64 samples span 63 steps, hence the division by 63.
        EXPECT_NEAR (straight[(size_t) k].x, 0.05 * u + 0.15 * u * u - 0.1 * u * u * u, 1e-15) << k;
        EXPECT_EQ (straight[(size_t) k].y, 0.0);
    }
    EXPECT_DOUBLE_EQ (straight.back().x, 0.1);

    // An L-shaped path with repeated points: starts at (0, 0), ends at the corner's far end, and
    // reaches the corner halfway along the arc.
    const auto bent = resampleGesture ({ { 0, 0 }, { 0, 0 }, { 0.3, 0 }, { 0.3, 0 }, { 0.3, 0.3 } });
    ASSERT_EQ (bent.size(), 64u);
    EXPECT_EQ (bent.front().x, 0.0);
    EXPECT_EQ (bent.front().y, 0.0);
    EXPECT_DOUBLE_EQ (bent.back().x, 0.3);
    EXPECT_DOUBLE_EQ (bent.back().y, 0.3);
    // The smooth curve may swing a little past the corner points, so the bounds leave 0.05 of room
    // beyond the path.
    for (const auto& s : bent)
    {
        EXPECT_GE (s.x, -0.05);
        EXPECT_LE (s.y, 0.35);
    }
}

} // namespace spline_fitting_test_cases
