/*
 * Turns an evenly spaced sample array into a short anchor list whose spline follows it. Seed
 * indices are picked from the raw samples; the insertion loop then works on a denser, cleaned
 * point list: compute tangents, measure the points against the current spline, add an anchor at
 * the worst one, repeat. The reported errors refer to these prepared points too, not to the raw
 * samples. Lookups are binary searches, so points and anchors must stay sorted by x throughout.
 */
#include "dsp_core/spline/SplineFitting.h"

#include "dsp_core/spline/OddSymmetry.h"
#include "dsp_core/spline/SplineCurve.h"
#include "dsp_core/spline/SplineTangents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace dsp_core::spline
{

namespace
{

// Five samples over [-1, 1] lie 0.5 apart. A single sample would divide by zero, so it sits at
// xMin.
double samplePosition (int index, int n, double xMin, double xMax) noexcept
{
    return n <= 1 ? xMin : xMin + (xMax - xMin) * index / (n - 1);
}

// Cubic that equals p1 at f = 0 and p2 at f = 1; p0 and p3 only shape the way between. Halfway it
// gives (9 * (p1 + p2) - p0 - p3) / 16, so 0, 0, 1, 0 yields 0.5625.
double catmullRom (double p0, double p1, double p2, double p3, double f) noexcept
{
    return 0.5 * (2.0 * p1 + (p2 - p0) * f + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f
                  + (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
}

AnchorPoint newAnchor (double x, double y)
{
    AnchorPoint anchor;
    anchor.x = x;
    anchor.y = y;
    return anchor;
}

/** True when some anchor lies within 1e-9 of x (anchors sorted by x). */
bool hasAnchorAt (const std::vector<AnchorPoint>& anchors, double x) noexcept
{
    // Starting the search 1e-9 below x also finds an anchor slightly to the left; if this first
    // candidate lies too far right, all later ones do as well.
    const auto it = std::lower_bound (anchors.begin(), anchors.end(), x - 1e-9,
                                      [] (const AnchorPoint& a, double value) { return a.x < value; });
    return it != anchors.end() && std::abs (it->x - x) <= 1e-9;
}

void insertSorted (std::vector<AnchorPoint>& anchors, AnchorPoint anchor)
{
    const auto position = std::lower_bound (anchors.begin(), anchors.end(), anchor.x,
                                            [] (const AnchorPoint& a, double value) { return a.x < value; });
    anchors.insert (position, std::move (anchor));
}

/** Index of the point nearest to x; the first of equally near points (points sorted by x). */
int nearestPointIndex (const std::vector<SplinePoint>& points, double x) noexcept
{
    const auto it = std::lower_bound (points.begin(), points.end(), x,
                                      [] (const SplinePoint& p, double value) { return p.x < value; });
    auto index = static_cast<int> (it - points.begin());

    if (index >= static_cast<int> (points.size()))
        return static_cast<int> (points.size()) - 1;

    // index is the first point at or right of x, so only its left neighbour can be nearer; <=
    // hands ties to the left one.
    if (index > 0 && std::abs (points[static_cast<size_t> (index - 1)].x - x) <= std::abs (points[static_cast<size_t> (index)].x - x))
        --index;

    return index;
}

juce::String formatFitMessage (int anchorCount, double maxError)
{
    char error[64];
    std::snprintf (error, sizeof (error), "%.4f", maxError);
    return "Fitted " + juce::String (anchorCount) + " anchors, max error: " + juce::String (error);
}

} // namespace

//==============================================================================
FitResult fitAnchorsGreedy (const double* samples, int n, double xMin, double xMax, const SplineSettings& settings)
{
    FitResult result;

    if (samples == nullptr)
        n = 0;

    std::vector<int> seedIndices;
    if (settings.useFeatureAnchors && n >= 1)
    {
        auto features = settings.features;
        // The seed cap is 70 % of the anchor budget, which leaves the rest for the places that fit
        // worst. With 128 anchors it is floor (89.6) = 89, so the default maxFeatures of 100 drops
        // to 89, the two ends included.
        const auto limit = static_cast<std::int32_t> (std::floor (0.7 * settings.maxAnchors));

        if (features.maxFeatures == 0 || features.maxFeatures > limit)
            features.maxFeatures = limit;

        seedIndices = detectFeatureAnchors (samples, n, xMin, xMax, features);
    }

    const auto points = prepareFitPoints (samples, n, xMin, xMax, settings);

    if (points.empty())
    {
        result.message = "No samples to fit";
        return result;
    }

    // One point remains for a single sample, and also when the x range is narrower than 1e-6 and
    // merging collapses everything.
    if (points.size() == 1)
    {
        result.message = "Need at least 2 samples";
        return result;
    }

    auto anchors = greedyFit (points, settings, samples, n, xMin, xMax, seedIndices);

    if (anchors.empty())
    {
        result.message = "Greedy fit failed to produce anchors";
        return result;
    }

    // Measured with the final tangents against the prepared points, so interpolated midpoints,
    // averaging and clamping all influence both figures.
    double maxError = 0.0, errorSum = 0.0;
    for (const auto& p : points)
    {
        const auto e = std::abs (p.y - evaluateSpline (anchors, p.x));
        maxError = std::max (maxError, e);
        errorSum += e;
    }

    result.success = true;
    result.anchorCount = static_cast<int> (anchors.size());
    result.anchors = std::move (anchors);
    result.maxError = maxError;
    result.meanError = errorSum / static_cast<double> (points.size());
    result.message = formatFitMessage (result.anchorCount, maxError);
    return result;
}

// The order of steps matters: midpoints are interpolated from the untouched samples, sorting
// precedes merging because merging compares only successive points, and clamping comes last so
// that averaging still sees values beyond the range.
std::vector<SplinePoint> prepareFitPoints (const double* samples, int n, double xMin, double xMax, const SplineSettings& settings)
{
    std::vector<SplinePoint> points;
    if (samples == nullptr || n <= 0)
        return points;

    points.reserve (static_cast<size_t> (2 * n - 1));

    auto sampleAt = [samples, n] (int k) { return samples[std::clamp (k, 0, n - 1)]; };

    for (int i = 0; i < n; ++i)
    {
        const auto x = samplePosition (i, n, xMin, xMax);
        points.push_back ({ x, samples[i] });

        if (i == n - 1)
            break;

        const auto xm = (x + samplePosition (i + 1, n, xMin, xMax)) / 2.0;
        // u is the midpoint's position in sample units, about i + 0.5, so k is the sample to its
        // left and f about 0.5. With xMin equal to xMax, u is 0 / 0, and the finite check keeps
        // the int cast defined.
        const auto u = (xm - xMin) / (xMax - xMin) * (n - 1);
        const auto k = std::isfinite (u) ? std::clamp (static_cast<int> (std::floor (u)), 0, n - 1) : 0;
        const auto f = u - k;

        points.push_back ({ xm, catmullRom (sampleAt (k - 1), sampleAt (k), sampleAt (k + 1), sampleAt (k + 2), f) });
    }

    std::stable_sort (points.begin(), points.end(), [] (const SplinePoint& a, const SplinePoint& b) { return a.x < b.x; });
    mergeNearDuplicatePoints (points);

    if (settings.enforceMonotone && points.size() >= 2)
    {
        // One pass only: a falling stretch is flattened towards its mean, not made monotone.
        for (size_t i = 1; i < points.size(); ++i)
        {
            // Heights 3, 1, 0 become 2, 2, 0 and then 2, 1, 1: the second average lowers a point
            // already handled, so a drop from 2 to 1 remains.
            if (points[i - 1].y > points[i].y)
            {
                const auto mean = (points[i - 1].y + points[i].y) / 2.0;
                points[i - 1].y = mean;
                points[i].y = mean;
            }
        }
    }

    for (auto& p : points)
    {
        p.x = std::clamp (p.x, -1.0, 1.0);
        p.y = std::clamp (p.y, -1.0, 1.0);
    }

    return points;
}

// Needs points sorted by x. Comparing with the run's first point keeps runs from chaining: x
// values 0, 0.6e-6 and 1.2e-6 give the mean of the first two and a separate third.
void mergeNearDuplicatePoints (std::vector<SplinePoint>& points)
{
    std::vector<SplinePoint> merged;
    merged.reserve (points.size());

    size_t i = 0;
    while (i < points.size())
    {
        auto j = i + 1;
        double sumX = points[i].x, sumY = points[i].y;

        while (j < points.size() && std::abs (points[j].x - points[i].x) < 1e-6)
        {
            sumX += points[j].x;
            sumY += points[j].y;
            ++j;
        }

        const auto members = static_cast<double> (j - i);
        merged.push_back ({ sumX / members, sumY / members });
        i = j;
    }

    points = std::move (merged);
}

std::vector<int> detectFeatureAnchors (const double* samples, int n, double xMin, double xMax, const FeatureSettings& features)
{
    if (samples == nullptr || n <= 0)
        return {};

    const auto [lowest, highest] = std::minmax_element (samples, samples + n);
    const auto threshold = (*highest - *lowest) * features.prominence;
    const auto mid = (*highest + *lowest) / 2.0;

    auto candidates = findExtrema (samples, n, xMin, xMax, features, threshold, mid);

    std::vector<int> indices { 0, n - 1 };

    // The 2 stands for the ends, which are in the list before any cap: a cap of 89 keeps the 87
    // highest scores, a cap of 1 just the ends, and zero or below means no cap. The stable sort
    // prefers the earlier sample among equal scores.
    if (features.maxFeatures > 0 && static_cast<long long> (candidates.size()) + 2 > features.maxFeatures)
    {
        std::stable_sort (candidates.begin(), candidates.end(),
                          [] (const ExtremumCandidate& a, const ExtremumCandidate& b) { return a.second > b.second; });

        const auto take = std::clamp (static_cast<long long> (features.maxFeatures) - 2, 0LL, static_cast<long long> (candidates.size()));
        for (long long i = 0; i < take; ++i)
            indices.push_back (candidates[static_cast<size_t> (i)].first);
    }
    else
    {
        for (const auto& candidate : candidates)
            indices.push_back (candidate.first);
    }

    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    return indices;
}

std::vector<ExtremumCandidate> findExtrema (const double* samples, int n, double xMin, double xMax,
                                            const FeatureSettings& features, double valueThreshold, double midLevel)
{
    std::vector<ExtremumCandidate> candidates;
    if (samples == nullptr || n < 3)
        return candidates;

    const auto halfWidth = std::max (n / 1600, 5);

    for (int i = 1; i <= n - 2; ++i)
    {
        const auto d0 = sampleDerivative (samples, n, xMin, xMax, i - 1);
        const auto d1 = sampleDerivative (samples, n, xMin, xMax, i);

        // A slope sign change between samples i - 1 and i marks a turn; one of the two slopes must
        // exceed minSlope, which filters ripple on nearly flat stretches.
        if (! (d0 * d1 < 0.0 && (std::abs (d0) > features.minSlope || std::abs (d1) > features.minSlope)))
            continue;

        if (! features.prominenceWindow)
        {
            candidates.emplace_back (i, std::abs (samples[i] - midLevel));
            continue;
        }

        double smallest = std::numeric_limits<double>::infinity();
        double largest = -std::numeric_limits<double>::infinity();

        for (int j = std::max (i - halfWidth, 1); j <= std::min (i + halfWidth, n - 1); ++j)
        {
            if (j == i)
                continue;
            smallest = std::min (smallest, samples[j]);
            largest = std::max (largest, samples[j]);
        }

        // A positive d0 means the curve was rising, so i is a peak and is measured against its
        // highest neighbour; a dip is measured against the lowest. A peak of 0.8 beside 0.79
        // scores 0.01, while a higher neighbour makes the score negative.
        const auto score = d0 > 0.0 ? samples[i] - largest : smallest - samples[i];
        if (score >= valueThreshold)
            candidates.emplace_back (i, score);
    }

    return candidates;
}

double sampleDerivative (const double* samples, int n, double xMin, double xMax, int index)
{
    if (samples == nullptr || n < 2)
        return 0.0;

    // Dividing by the x distance, not the index gap, puts minSlope in curve units.
    auto slope = [=] (int from, int to)
    {
        return (samples[to] - samples[from]) / (samplePosition (to, n, xMin, xMax) - samplePosition (from, n, xMin, xMax));
    };

    if (index <= 0)
        return slope (0, 1);
    if (index >= n - 1)
        return slope (n - 2, n - 1);

    return slope (index - 1, index + 1);
}

std::vector<AnchorPoint> greedyFit (const std::vector<SplinePoint>& points, const SplineSettings& settings,
                                    const double* samples, int n, double xMin, double xMax,
                                    const std::vector<int>& seedIndices)
{
    if (points.size() < 2)
        return {};

    const bool haveSamples = samples != nullptr && n >= 1;

    std::vector<AnchorPoint> anchors;
    if (! seedIndices.empty() && haveSamples)
        anchors = seedAnchorsFromFeatures (points, n, xMin, xMax, seedIndices);
    else
        anchors = { newAnchor (points.front().x, points.front().y), newAnchor (points.back().x, points.back().y) };

    // The starting anchors count towards maxAnchors: 89 seeds of 128 leave 39 insertions. They
    // stay even when maxAnchors is smaller; the budget is then zero.
    const auto budget = std::max (0, settings.maxAnchors - static_cast<int> (anchors.size()));

    const auto [lowest, highest] = std::minmax_element (points.begin(), points.end(),
                                                        [] (const SplinePoint& a, const SplinePoint& b) { return a.y < b.y; });
    const auto yRange = highest->y - lowest->y;

    bool symmetric = false;
    if (settings.symmetryDetection == 0 && haveSamples)
    {
        const std::vector<double> curve (samples, samples + n);
        symmetric = classifyOddSymmetry (curve, { 0.99, 0.9, 128 }).correlation >= settings.symmetryThreshold;
    }

    for (int iteration = 0; iteration < budget; ++iteration)
    {
        // An insertion alters the tangents around it and adds an anchor without a computed one, so
        // they are refreshed before errors are measured.
        computeTangents (anchors, settings);

        double maxError = 0.0;
        int worst = 0;

        if (anchors.size() >= 2)
        {
            for (size_t i = 0; i < points.size(); ++i)
            {
                // A mirrored anchor's height can differ from the point at its x. Skipping occupied
                // positions keeps that leftover error from being picked where no anchor can be
                // added.
                if (hasAnchorAt (anchors, points[i].x))
                    continue;

                const auto e = std::abs (points[i].y - evaluateSpline (anchors, points[i].x));
                if (e > maxError)
                {
                    maxError = e;
                    worst = static_cast<int> (i);
                }
            }
        }

        // The tolerance grows with the anchor count: 1 % of the value range at first, 9 % at the full budget.
        auto threshold = 0.01 * yRange;
        // With a y range of 2 and 64 of 128 anchors set, the factor is 5 and the tolerance 0.02 *
        // 5 = 0.1.
        if (settings.maxAnchors > 0)
            threshold *= 1.0 + 8.0 * std::min (static_cast<double> (anchors.size()) / settings.maxAnchors, 1.0);

        // Errors at rounding level (a constant curve's midpoints) are not worth an anchor.
        if (threshold >= maxError || maxError <= 1e-12)
            break;

        if (symmetric)
        {
            const auto inserted = insertSymmetricAnchor (anchors, points, worst, threshold);
            if (inserted == 0)
                break;
            if (inserted == 2)
                ++iteration; // a pair costs two insertions of the budget
        }
        else
        {
            const auto& p = points[static_cast<size_t> (worst)];
            if (hasAnchorAt (anchors, p.x))
                break;

            insertSorted (anchors, newAnchor (p.x, p.y));
        }
    }

    // Needed after an insertion in the last iteration, and for a budget of zero, where the loop
    // never ran.
    computeTangents (anchors, settings);
    return anchors;
}

std::vector<AnchorPoint> seedAnchorsFromFeatures (const std::vector<SplinePoint>& points, int n, double xMin, double xMax,
                                                  const std::vector<int>& seedIndices)
{
    std::vector<AnchorPoint> seeds;
    if (points.empty())
        return seeds;

    for (const auto index : seedIndices)
    {
        // The height comes from the prepared point, not the raw sample, so a seed agrees with the
        // averaging and clamping already applied.
        const auto& p = points[static_cast<size_t> (nearestPointIndex (points, samplePosition (index, n, xMin, xMax)))];
        seeds.push_back (newAnchor (p.x, p.y));
    }

    std::stable_sort (seeds.begin(), seeds.end(), [] (const AnchorPoint& a, const AnchorPoint& b) { return a.x < b.x; });

    // Two indices can land on the same merged point. The 1e-9 limit matches hasAnchorAt, so both
    // agree on when an x is occupied.
    std::vector<AnchorPoint> distinct;
    for (auto& seed : seeds)
        if (distinct.empty() || std::abs (seed.x - distinct.back().x) > 1e-9)
            distinct.push_back (std::move (seed));

    return distinct;
}

// Evaluates the spline with the tangents greedyFit has just computed, so the mirror test must come
// before the first insertion.
int insertSymmetricAnchor (std::vector<AnchorPoint>& anchors, const std::vector<SplinePoint>& points,
                           int worstIndex, double threshold)
{
    if (worstIndex < 0 || worstIndex >= static_cast<int> (points.size()))
        return 0;

    const auto& worst = points[static_cast<size_t> (worstIndex)];
    const auto mirrorIndex = nearestPointIndex (points, -worst.x);
    const auto& mirror = points[static_cast<size_t> (mirrorIndex)];

    if (hasAnchorAt (anchors, worst.x))
        return 0;

    // At the centre the worst point is its own mirror; a "pair" there would be two anchors at one x.
    if (mirrorIndex != worstIndex
        && ! hasAnchorAt (anchors, mirror.x)
        && std::abs (mirror.y - evaluateSpline (anchors, mirror.x)) > threshold / 2.0)
    {
        // Both anchors share the odd part of the two heights: 0.8 at x = 0.5 and -0.6 at x = -0.5
        // give 0.7 and -0.7.
        const auto a = (worst.y - mirror.y) / 2.0;
        const auto mirrorX = mirror.x;
        insertSorted (anchors, newAnchor (worst.x, a));
        insertSorted (anchors, newAnchor (mirrorX, -a));
        return 2;
    }

    insertSorted (anchors, newAnchor (worst.x, worst.y));
    return 1;
}

} // namespace dsp_core::spline
