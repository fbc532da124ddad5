#include "dsp_core/LaneMixing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dsp_core
{

namespace
{
constexpr int size = LaneMixer::tableSize;
constexpr int lastIndex = size - 1;

// ln 4: the Series gain 4^(2w - 1) runs from 0.25 at weight 0 through 1 at 0.5 to 4 at 1.
constexpr double seriesGainLog = 1.3862943611198906;

int liveLaneCount (const LaneMixer& mixer) noexcept
{
    return std::clamp (mixer.numLanes, 0, LaneMixer::maxLanes);
}

// NaN goes to the lower bound so that no NaN reaches an integer conversion. Written as strict
// comparisons so it compiles to branch-free max/min.
inline double clampToUnit (double v) noexcept
{
    v = v > -1.0 ? v : -1.0;
    return v < 1.0 ? v : 1.0;
}

// out[k] = (((out[k] + w0 T0[k]) + w1 T1[k]) + ...): one pass over the output for several lanes,
// keeping the per-lane order of the additions.
template <int N>
void accumulateLanes (double* __restrict out, const double* const* tables, const double* weights, int count) noexcept
{
    const double* __restrict t0 = tables[0];
    const double* __restrict t1 = N > 1 ? tables[1] : nullptr;
    const double* __restrict t2 = N > 2 ? tables[2] : nullptr;
    const double* __restrict t3 = N > 3 ? tables[3] : nullptr;
    const double w0 = weights[0];
    const double w1 = N > 1 ? weights[1] : 0.0;
    const double w2 = N > 2 ? weights[2] : 0.0;
    const double w3 = N > 3 ? weights[3] : 0.0;

    for (int k = 0; k < count; ++k)
    {
        double sum = out[k] + w0 * t0[k];
        if constexpr (N > 1)
            sum += w1 * t1[k];
        if constexpr (N > 2)
            sum += w2 * t2[k];
        if constexpr (N > 3)
            sum += w3 * t3[k];
        out[k] = sum;
    }
}

// One Series stage over a full lane table: out = T(clamp(g x out)).
void applySeriesStage (double* __restrict out, const double* __restrict table, double gain) noexcept
{
    for (int k = 0; k < size; ++k)
    {
        const double v = clampToUnit (gain * out[k]);
        const double pos = (v + 1.0) * 0.5 * lastIndex; // within [0, 16383]
        const int i = static_cast<int> (pos);           // truncation is floor here
        const int j = i < lastIndex ? i + 1 : lastIndex;
        const double a = table[i];
        out[k] = a + (table[j] - a) * (pos - i);
    }
}

// The same for a table shorter than the grid: samples it lacks count as 0.
void applySeriesStageShort (double* out, const std::vector<double>& table, double gain) noexcept
{
    const int available = static_cast<int> (table.size());
    auto sampleAt = [&] (int index) { return index < available ? table[(size_t) index] : 0.0; };

    for (int k = 0; k < size; ++k)
    {
        const double v = clampToUnit (gain * out[k]);
        const double pos = (v + 1.0) * 0.5 * lastIndex;
        const int i = std::min (static_cast<int> (pos), lastIndex);
        const int j = std::min (i + 1, lastIndex);
        const double a = sampleAt (i);
        out[k] = a + (sampleAt (j) - a) * (pos - i);
    }
}
} // namespace

namespace lane_mixing
{

double laneWeight (const LaneMixer::Lane& lane, double blendAmount, double modulation0, double modulation1) noexcept
{
    return blendAmount * lane.blendDepth.load(std::memory_order_relaxed)
           + lane.amplitude.load (std::memory_order_relaxed)
           + modulation0 * lane.modulationDepth[0].load (std::memory_order_relaxed)
           + modulation1 * lane.modulationDepth[1].load (std::memory_order_relaxed);
}

double lookupLinear (const double* table, double x) noexcept
{
    const double pos = (x + 1.0) * 0.5 * lastIndex;
    // Clamp before converting, so stray inputs (NaN, infinities) cannot overflow the index.
    const double clamped = pos >= 0.0 ? (pos <= lastIndex ? pos : (double) lastIndex) : 0.0;
    const int i = static_cast<int> (clamped);
    const int j = std::min (i + 1, lastIndex);
    return table[i] + (table[j] - table[i]) * (clamped - i);
}

void normalizeMixPeak (double* samples, int numSamples) noexcept
{
    double peak = 0.0;
    for (int k = 0; k < numSamples; ++k)
    {
        const double magnitude = std::abs (samples[k]);
        peak = magnitude > peak ? magnitude : peak;
    }

    if (! (peak > 1e-12))
        return;

    const double scale = 1.0 / peak;
    for (int k = 0; k < numSamples; ++k)
        samples[k] *= scale;
}

} // namespace lane_mixing

//==============================================================================
void LaneMixer::renderBlend (double* output) const
{
    std::fill (output, output + size, 0.0);

    const double blend = blendAmount.load();
    const double modulation0 = modulationValues[0].load();
    const double modulation1 = modulationValues[1].load();

    // Gather the audible lanes first, then sweep the output once per group of four lanes.
    std::array<const double*, maxLanes> tables {};
    std::array<double, maxLanes> weights {};
    std::array<int, maxLanes> counts {};
    int active = 0;

    const int live = liveLaneCount (*this);
    for (int i = 0; i < live; ++i)
    {
        const auto& lane = lanes[(size_t) i];
        const double weight = std::max (0.0, lane_mixing::laneWeight (lane, blend, modulation0, modulation1));
        if (! (weight > 1e-12) || lane.table.empty())
            continue;

        tables[(size_t) active] = lane.table.data();
        weights[(size_t) active] = weight;
        counts[(size_t) active] = std::min (static_cast<int> (lane.table.size()), size);
        ++active;
    }

    int next = 0;
    while (next < active)
    {
        // A group only holds full tables; a short table is added on its own over its length.
        int group = 0;
        while (group < 4 && next + group < active && counts[(size_t) (next + group)] == size)
            ++group;

        const double* const* groupTables = tables.data() + next;
        const double* groupWeights = weights.data() + next;
        switch (group)
        {
            case 4: accumulateLanes<4> (output, groupTables, groupWeights, size); break;
            case 3: accumulateLanes<3> (output, groupTables, groupWeights, size); break;
            case 2: accumulateLanes<2> (output, groupTables, groupWeights, size); break;
            case 1: accumulateLanes<1> (output, groupTables, groupWeights, size); break;
            default:
                accumulateLanes<1> (output, groupTables, groupWeights, counts[(size_t) next]);
                group = 1;
                break;
        }
        next += group;
    }

    lane_mixing::normalizeMixPeak (output, size);
}

void LaneMixer::renderScan (double* output) const
{
    const int live = liveLaneCount (*this);
    if (live == 0)
    {
        std::fill (output, output + size, 0.0);
        return;
    }

    auto copyPadded = [output] (const std::vector<double>& table) {
        const int count = std::min (static_cast<int> (table.size()), size);
        std::copy (table.begin(), table.begin() + count, output);
        std::fill (output + count, output + size, 0.0);
    };

    if (live == 1)
    {
        copyPadded (lanes[0].table);
        lane_mixing::normalizeMixPeak (output, size);
        return;
    }

    // A NaN position (it passes the setter's clamp) would make every sample NaN; read it as 0.
    double scan = scanPosition.load();
    if (std::isnan (scan))
        scan = 0.0;

    const double position = (live - 1) * scan;
    const double lower = std::clamp (std::floor (position), 0.0, (double) (live - 1));
    const int i = static_cast<int> (lower);
    const int j = std::min (i + 1, live - 1);
    const double t = position - i;

    const auto& a = lanes[(size_t) i].table;
    const auto& b = lanes[(size_t) j].table;

    if (a.size() >= (size_t) size && b.size() >= (size_t) size)
    {
        const double* __restrict pa = a.data();
        const double* __restrict pb = b.data();
        for (int k = 0; k < size; ++k)
            output[k] = (1.0 - t) * pa[k] + t * pb[k];
    }
    else
    {
        for (int k = 0; k < size; ++k)
        {
            const double sa = (size_t) k < a.size() ? a[(size_t) k] : 0.0;
            const double sb = (size_t) k < b.size() ? b[(size_t) k] : 0.0;
            output[k] = (1.0 - t) * sa + t * sb;
        }
    }

    lane_mixing::normalizeMixPeak (output, size);
}

void LaneMixer::renderSeries (double* output) const
{
    for (int k = 0; k < size; ++k)
        output[k] = (2.0 * k) / lastIndex - 1.0;

    const double blend = blendAmount.load();
    const double modulation0 = modulationValues[0].load();
    const double modulation1 = modulationValues[1].load();

    const int live = liveLaneCount (*this);
    for (int i = 0; i < live; ++i)
    {
        const auto& lane = lanes[(size_t) i];
        if (lane.table.empty())
            continue;

        // NaN weights count as 0, like a lane turned all the way down.
        const double weight = lane_mixing::laneWeight (lane, blend, modulation0, modulation1);
        const double w = weight > 0.0 ? (weight < 1.0 ? weight : 1.0) : 0.0;
        const double gain = std::exp ((2.0 * w - 1.0) * seriesGainLog);

        if (lane.table.size() >= (size_t) size)
            applySeriesStage (output, lane.table.data(), gain);
        else
            applySeriesStageShort (output, lane.table, gain);
    }

    lane_mixing::normalizeMixPeak (output, size);
}

void LaneMixer::renderByMode (double* output) const
{
    switch (mixerMode)
    {
        case Scan: renderScan (output); break;
        case Series: renderSeries (output); break;
        default: renderBlend (output); break;
    }
}

} // namespace dsp_core
