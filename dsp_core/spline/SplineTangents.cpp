/*
 * Computes the slope at which a cubic Hermite spline passes through each anchor, by one of four
 * rules that computeTangents picks from the settings. Each rule derives slopes from nearby anchors
 * and stores them through a common clamp; only the smooth rule then evaluates the curve and
 * shrinks what it stored. Positions are only read, so a call can be repeated after any change to
 * the list.
 */
#include "dsp_core/spline/SplineTangents.h"

#include "dsp_core/spline/SplineCurve.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

namespace
{

// Entry i is the slope from anchor i to i + 1. Needs at least one anchor, as the size would wrap
// on an empty list; coinciding anchors get 0 instead of a division by zero.
std::vector<double> secants (const std::vector<AnchorPoint>& anchors)
{
    std::vector<double> d (anchors.size() - 1, 0.0);

    for (size_t i = 0; i + 1 < anchors.size(); ++i)
    {
        const auto dx = anchors[i + 1].x - anchors[i].x;
        d[i] = std::abs (dx) < 1e-12 ? 0.0 : (anchors[i + 1].y - anchors[i].y) / dx;
    }

    return d;
}

double clampTangent (double value, const SplineSettings& settings) noexcept
{
    // Not std::clamp: settings with min above max must not be undefined behaviour.
    return std::max (settings.minTangent, std::min (value, settings.maxTangent));
}

void storeClamped (std::vector<AnchorPoint>& anchors, const std::vector<double>& tangents, const SplineSettings& settings)
{
    for (size_t i = 0; i < anchors.size(); ++i)
        anchors[i].tangent = clampTangent (tangents[i], settings);
}

bool segmentOvershoots (const AnchorPoint& a, const AnchorPoint& b) noexcept
{
    const auto lo = std::min (a.y, b.y) - 0.001;
    const auto hi = std::max (a.y, b.y) + 0.001;

    for (int k = 1; k <= 4; ++k)
    {
        const auto value = evaluateHermite (a, b, a.x + (k / 5.0) * (b.x - a.x));
        if (value < lo || value > hi)
            return true;
    }

    return false;
}

} // namespace

void computeTangentsSmooth (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    const auto n = anchors.size();
    if (n < 2)
        return;

    const auto d = secants (anchors);
    std::vector<double> m (n, 0.0);
    m[0] = d[0];
    m[n - 1] = d[n - 2];

    for (size_t i = 1; i + 1 < n; ++i)
    {
        const auto dPrev = d[i - 1];
        const auto dNext = d[i];

        if (dPrev * dNext <= 0.0 || std::abs (dPrev) < 1e-12 || std::abs (dNext) < 1e-12)
            continue; // an extremum or a flat stretch: a flat tangent keeps the curve in range

        const auto h0 = anchors[i].x - anchors[i - 1].x;
        const auto h1 = anchors[i + 1].x - anchors[i].x;
        // Weighted harmonic mean, which leans towards the flatter side: equal widths with secants
        // 1 and 3 give 6 / (3 + 1) = 1.5, not 2.
        m[i] = 3.0 * (h0 + h1) / ((2.0 * h1 + h0) / dPrev + (2.0 * h0 + h1) / dNext);
    }

    storeClamped (anchors, m, settings);

    // Neighbouring segments share an anchor, so damping one reshapes the next; hence up to three
    // passes, fewer once no segment overshoots.
    for (int pass = 0; pass < 3; ++pass)
    {
        bool changed = false;

        for (size_t i = 0; i + 1 < n; ++i)
        {
            if (segmentOvershoots (anchors[i], anchors[i + 1]))
            {
                anchors[i].tangent *= 0.7;
                anchors[i + 1].tangent *= 0.7;
                changed = true;
            }
        }

        if (! changed)
            break;
    }

    // Wide segments bulge with full-size tangents; scale their tangents down with the width.
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const auto width = anchors[i + 1].x - anchors[i].x;
        if (width <= 0.3)
            continue;

        // A segment scales its left anchor, and the last one its right anchor too, so no tangent
        // shrinks twice here. A width of 0.6 halves it.
        const auto factor = std::min (0.3 / width, 1.0);
        anchors[i].tangent *= factor;

        if (i == n - 2)
            anchors[n - 1].tangent *= factor;
    }
}

void computeTangentsMonotone (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    const auto n = anchors.size();
    if (n < 2)
        return;

    const auto d = secants (anchors);
    std::vector<double> m (n, 0.0);

    for (size_t i = 1; i + 1 < n; ++i)
    {
        if (d[i - 1] * d[i] <= 0.0)
            continue;

        const auto h0 = anchors[i].x - anchors[i - 1].x;
        const auto h1 = anchors[i + 1].x - anchors[i].x;
        // Weighted mean in which the narrower side counts more: widths 0.1 and 0.3 with secants 1
        // and 3 give 2.2 / 1.2, about 1.83.
        m[i] = ((2.0 * h0 + h1) * d[i] + (2.0 * h1 + h0) * d[i - 1]) / (3.0 * (h0 + h1));
    }

    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (std::abs (d[i]) < 1e-9)
            continue;

        const auto alpha = m[i] / d[i];
        const auto beta = m[i + 1] / d[i];
        const auto radiusSquared = alpha * alpha + beta * beta;

        if (radiusSquared > 9.0)
        {
            // Pulls the pair back onto the circle of radius 3, within which the cubic stays
            // monotone: ratios 4 and 3 have length 5, so tau = 0.6 gives 2.4 and 1.8. The next
            // segment can only shrink the shared tangent further.
            const auto tau = 3.0 / std::sqrt (radiusSquared);
            m[i] = tau * alpha * d[i];
            m[i + 1] = tau * beta * d[i];
        }
    }

    m[0] = d[0];
    m[n - 1] = d[n - 2];

    storeClamped (anchors, m, settings);
}

void computeTangentsAkima (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    const auto n = anchors.size();
    if (n < 2)
        return;

    const auto d = secants (anchors);
    // Padded so that each anchor sees two secants per side: s[i + 1] lies left of anchor i, s[i +
    // 2] right. Secants 1 and 3 become -1, -1, 1, 3, 5, 5.
    std::vector<double> s (n + 3, 0.0);

    for (size_t k = 0; k + 1 < n; ++k)
        s[k + 2] = d[k];

    // The front is extended first, so with two anchors s[3] is still 0 at that point.
    s[0] = s[1] = 2.0 * s[2] - s[3];
    s[n + 1] = s[n + 2] = 2.0 * s[n] - s[n - 1];

    std::vector<double> t (n, 0.0);

    for (size_t i = 0; i < n; ++i)
    {
        const auto w1 = std::abs (s[i + 3] - s[i + 2]);
        const auto w2 = std::abs (s[i + 1] - s[i]);

        // Each secant is weighted by the slope change on the opposite side, so the calmer side
        // wins: 0, 0, 2, 3 gives w1 = 1, w2 = 0 and tangent 0. Without any change the weights
        // vanish, hence the plain mean.
        t[i] = (w1 + w2 < 1e-9) ? (s[i + 1] + s[i + 2]) / 2.0
                                : (w1 * s[i + 1] + w2 * s[i + 2]) / (w1 + w2);
    }

    storeClamped (anchors, t, settings);
}

void computeTangentsCatmullRom (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    const auto n = anchors.size();
    if (n < 2)
        return;

    auto slope = [&anchors] (size_t from, size_t to)
    {
        const auto dx = anchors[to].x - anchors[from].x;
        return std::abs (dx) < 1e-12 ? 0.0 : (anchors[to].y - anchors[from].y) / dx;
    };

    std::vector<double> t (n, 0.0);
    t[0] = slope (0, 1);
    t[n - 1] = slope (n - 2, n - 1);

    // The slope spans both neighbours, so an inner anchor's own height has no effect on its
    // tangent.
    for (size_t i = 1; i + 1 < n; ++i)
        t[i] = slope (i - 1, i + 1);

    storeClamped (anchors, t, settings);
}

void computeTangents (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    switch (settings.tangentMode)
    {
        case Monotone:   computeTangentsMonotone (anchors, settings); break;
        case Akima:      computeTangentsAkima (anchors, settings); break;
        case CatmullRom: computeTangentsCatmullRom (anchors, settings); break;
        default:         computeTangentsSmooth (anchors, settings); break;
    }
}

} // namespace dsp_core::spline
