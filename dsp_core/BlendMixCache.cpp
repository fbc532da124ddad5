#include "dsp_core/BlendMixCache.h"

#include "dsp_core/LaneMixing.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{

namespace
{
// Samples per block while the sums are built: the four blocks of sums stay in the first-level
// cache while every lane passes through them.
constexpr int sumBlock = 512;

// The sums round differently from the lane-by-lane mix, by at most about 100 x 2^-53 of the
// terms' total size. A peak at least this fraction of that size keeps the normalised difference
// far below 1e-9; a smaller one (terms that nearly cancel) is mixed lane by lane instead.
constexpr double smallestPeakFraction = 1.0e-4;
} // namespace

BlendMixCache::BlendMixCache()
    : sumAmplitude ((std::size_t) size, 0.0),
      sumBlend ((std::size_t) size, 0.0),
      sumModulation0 ((std::size_t) size, 0.0),
      sumModulation1 ((std::size_t) size, 0.0)
{
}

void BlendMixCache::invalidate() noexcept
{
    hasPrevious = false;
    sumsBuilt = false;
}

bool BlendMixCache::Snapshot::sameLanesAs (const Snapshot& other) const noexcept
{
    return contentVersion == other.contentVersion && numLanes == other.numLanes && lanes == other.lanes;
}

void BlendMixCache::takeSnapshot (const LaneMixer& mixer, double blend, double modulation0, double modulation1,
                                  Snapshot& target) noexcept
{
    target.contentVersion = mixer.contentVersion.load();
    target.numLanes = std::clamp (mixer.numLanes, 0, LaneMixer::maxLanes);

    for (int i = 0; i < LaneMixer::maxLanes; ++i)
    {
        auto& entry = target.lanes[(std::size_t) i];
        target.weights[(std::size_t) i] = 0.0;
        target.audible[(std::size_t) i] = false;
        if (i >= target.numLanes)
        {
            entry = {};
            continue;
        }

        const auto& lane = mixer.lanes[(std::size_t) i];
        entry.table = lane.table.data();
        entry.tableLength = lane.table.size();
        entry.amplitude = lane.amplitude.load (std::memory_order_relaxed);
        entry.blendDepth = lane.blendDepth.load (std::memory_order_relaxed);
        entry.depth0 = lane.modulationDepth[0].load (std::memory_order_relaxed);
        entry.depth1 = lane.modulationDepth[1].load (std::memory_order_relaxed);

        // The same weight, in the same order, as the lane-by-lane mix computes it.
        const double weight = blend * entry.blendDepth + entry.amplitude + modulation0 * entry.depth0 + modulation1 * entry.depth1;
        target.weights[(std::size_t) i] = weight;
        target.audible[(std::size_t) i] = std::max (0.0, weight) > 1e-12 && entry.tableLength > 0;
    }
}

void BlendMixCache::render (const LaneMixer& mixer, double* output)
{
    usedSums = false;
    mixedFromSums = false;

    if (mixer.mixerMode != LaneMixer::Blend)
    {
        mixer.renderByMode (output);
        return;
    }

    const double blend = mixer.blendAmount.load();
    const double modulation0 = mixer.modulationValues[0].load();
    const double modulation1 = mixer.modulationValues[1].load();

    takeSnapshot (mixer, blend, modulation0, modulation1, current);

    if (hasPrevious && current.sameLanesAs (previous))
    {
        if (! sumsBuilt)
        {
            buildSums();
            sumsBuilt = true;
        }

        if (sumsWorthUsing (blend, modulation0, modulation1))
        {
            mixedFromSums = true;
            if (renderFromSums (blend, modulation0, modulation1, output))
            {
                usedSums = true;
                return;
            }
        }
    }
    else
    {
        previous = current;
        hasPrevious = true;
        sumsBuilt = false;
    }

    mixer.renderBlend (output);
}

void BlendMixCache::buildSums() noexcept
{
    std::fill (sumAmplitude.begin(), sumAmplitude.end(), 0.0);
    std::fill (sumBlend.begin(), sumBlend.end(), 0.0);
    std::fill (sumModulation0.begin(), sumModulation0.end(), 0.0);
    std::fill (sumModulation1.begin(), sumModulation1.end(), 0.0);
    laneMagnitude.fill (0.0);

    for (int start = 0; start < size; start += sumBlock)
    {
        double* __restrict a = sumAmplitude.data() + start;
        double* __restrict d = sumBlend.data() + start;
        double* __restrict b = sumModulation0.data() + start;
        double* __restrict c = sumModulation1.data() + start;

        for (int i = 0; i < current.numLanes; ++i)
        {
            const auto& lane = current.lanes[(std::size_t) i];
            if (lane.tableLength == 0)
                continue;

            // A table shorter than the grid adds nothing beyond its end, as in the plain mix.
            const int length = (int) std::min (lane.tableLength, (std::size_t) size);
            const int count = std::clamp (length - start, 0, sumBlock);
            const double* __restrict t = lane.table + start;
            const double amplitude = lane.amplitude, blendDepth = lane.blendDepth;
            const double depth0 = lane.depth0, depth1 = lane.depth1;

            double magnitude = laneMagnitude[(std::size_t) i];
            for (int k = 0; k < count; ++k)
            {
                const double value = t[k];
                a[k] += amplitude * value;
                d[k] += blendDepth * value;
                b[k] += depth0 * value;
                c[k] += depth1 * value;
                const double m = std::abs (value);
                magnitude = m > magnitude ? m : magnitude;
            }
            laneMagnitude[(std::size_t) i] = magnitude;
        }
    }

    // A NaN or infinite sample reaches every sum (0 x inf is NaN too). Taking a silent lane out
    // again would leave NaN where the plain mix, which skips the lane, has a value.
    sumsFinite = std::all_of (sumAmplitude.begin(), sumAmplitude.end(), [] (double v) { return std::isfinite (v); });
}

bool BlendMixCache::sumsWorthUsing (double blend, double modulation0, double modulation1) const noexcept
{
    if (! sumsFinite || ! (std::isfinite (blend) && std::isfinite (modulation0) && std::isfinite (modulation1)))
        return false;

    // Worth it only while taking the silent lanes out reads fewer tables than mixing the rest.
    int audibleLanes = 0, silentLanes = 0;
    for (int i = 0; i < current.numLanes; ++i)
    {
        if (current.lanes[(std::size_t) i].tableLength == 0)
            continue;
        (current.audible[(std::size_t) i] ? audibleLanes : silentLanes) += 1;
    }
    return silentLanes + 4 < audibleLanes;
}

bool BlendMixCache::renderFromSums (double blend, double modulation0, double modulation1, double* output) const noexcept
{
    const double* __restrict a = sumAmplitude.data();
    const double* __restrict d = sumBlend.data();
    const double* __restrict b = sumModulation0.data();
    const double* __restrict c = sumModulation1.data();
    double* __restrict out = output;

    for (int k = 0; k < size; ++k)
        out[k] = ((a[k] + blend * d[k]) + modulation0 * b[k]) + modulation1 * c[k];

    for (int i = 0; i < current.numLanes; ++i)
    {
        const auto& lane = current.lanes[(std::size_t) i];
        if (lane.tableLength == 0 || current.audible[(std::size_t) i])
            continue;

        const int count = (int) std::min (lane.tableLength, (std::size_t) size);
        const double weight = current.weights[(std::size_t) i];
        const double* __restrict t = lane.table;
        for (int k = 0; k < count; ++k)
            out[k] -= weight * t[k];
    }

    double peak = 0.0;
    for (int k = 0; k < size; ++k)
    {
        const double magnitude = std::abs (out[k]);
        peak = magnitude > peak ? magnitude : peak;
    }

    double termSize = 0.0;
    for (int i = 0; i < current.numLanes; ++i)
    {
        const auto& lane = current.lanes[(std::size_t) i];
        if (lane.tableLength > 0)
            termSize += (std::abs (blend * lane.blendDepth) + std::abs (lane.amplitude) + std::abs (modulation0 * lane.depth0)
                         + std::abs (modulation1 * lane.depth1))
                        * laneMagnitude[(std::size_t) i];
    }

    // Also leaves silent mixes, which the plain mix keeps unscaled, to the plain mix.
    if (! (peak > 1e-12 && peak >= smallestPeakFraction * termSize))
        return false;

    const double scale = 1.0 / peak;
    for (int k = 0; k < size; ++k)
        out[k] *= scale;
    return true;
}

} // namespace dsp_core
