#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/SplineTypes.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace dsp_core::spline
{

/** Outcome of fitting anchors to a sampled curve. */
struct FitResult
{
    bool success = false;
    /** Sorted by x, tangents by the settings' rule; empty on failure. */
    std::vector<AnchorPoint> anchors;
    double maxError = 0.0;
    int anchorCount = 0;
    juce::String message;
    double meanError = 0.0;
};

/** An extremum candidate: sample index and how much it stands out. */
using ExtremumCandidate = std::pair<int, double>;

/**
    Fits a short anchor list to n samples spread evenly over [xMin, xMax]: seeds at the ends and
    the most prominent extrema, then inserts the worst-fitting sample until the error falls under
    a threshold that grows with the anchor count or the anchor budget is spent. Curves found to be
    odd-symmetric get mirrored anchor pairs.
*/
FitResult fitAnchorsGreedy (const double* samples, int n, double xMin, double xMax, const SplineSettings& settings);

/** The samples densified with Catmull-Rom midpoints, sorted, merged, optionally made
    non-decreasing in one averaging pass, and clamped to [-1, 1]. */
std::vector<SplinePoint> prepareFitPoints (const double* samples, int n, double xMin, double xMax, const SplineSettings& settings);

/** Replaces each run of points closer than 1e-6 in x (to the run's first point) by their mean. */
void mergeNearDuplicatePoints (std::vector<SplinePoint>& points);

/** Sorted, distinct sample indices: both ends plus the strongest extrema. */
std::vector<int> detectFeatureAnchors (const double* samples, int n, double xMin, double xMax, const FeatureSettings& features);

/** Extremum candidates in scan order (needs at least 3 samples). */
std::vector<ExtremumCandidate> findExtrema (const double* samples, int n, double xMin, double xMax,
                                            const FeatureSettings& features, double valueThreshold, double midLevel);

/** Central difference at index (one-sided at the ends). */
double sampleDerivative (const double* samples, int n, double xMin, double xMax, int index);

/** The greedy insertion loop; returns the anchors with tangents computed. */
std::vector<AnchorPoint> greedyFit (const std::vector<SplinePoint>& points, const SplineSettings& settings,
                                    const double* samples, int n, double xMin, double xMax,
                                    const std::vector<int>& seedIndices);

/** One anchor per seed index at the prepared point nearest to its x, sorted, near repeats dropped. */
std::vector<AnchorPoint> seedAnchorsFromFeatures (const std::vector<SplinePoint>& points, int n, double xMin, double xMax,
                                                  const std::vector<int>& seedIndices);

/** Inserts at the worst point and, when its mirror point misses the spline by more than half the
    threshold, a mirrored pair instead. Returns 0 (nothing), 1 (one anchor) or 2 (a pair). */
int insertSymmetricAnchor (std::vector<AnchorPoint>& anchors, const std::vector<SplinePoint>& points,
                           int worstIndex, double threshold);

} // namespace dsp_core::spline
