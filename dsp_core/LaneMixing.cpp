#include "dsp_core/LaneMixing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define HALVO_SERIES_SSE2 1
#else
 #define HALVO_SERIES_SSE2 0
#endif

// Four samples at a time where the processor has AVX2, chosen when the program runs.
#if HALVO_SERIES_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define HALVO_SERIES_AVX2 1
#else
 #define HALVO_SERIES_AVX2 0
#endif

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

// One Series stage over `count` samples with a full lane table: out = T(clamp(g x out)). The
// vector forms below do exactly these operations, so all of them give the same bits.
void applySeriesStage (double* __restrict out, const double* __restrict table, double gain, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const double v = clampToUnit (gain * out[k]);
        const double pos = (v + 1.0) * 0.5 * lastIndex; // within [0, 16383]
        const int i = static_cast<int> (pos);           // truncation is floor here
        const int j = i < lastIndex ? i + 1 : lastIndex;
        const double a = table[i];
        out[k] = a + (table[j] - a) * (pos - i);
    }
}

// What the lookup gives at the very top of the grid (pos = 16383, i = j = 16383). The vector forms
// read the pair (i, i + 1) with i at most 16382 and put this in where pos is 16383.
double seriesTopValue (const double* table) noexcept
{
    const double a = table[lastIndex];
    return a + (a - a) * 0.0;
}

#if HALVO_SERIES_SSE2
// Two samples at a time; `count` even. max/min with the bound second give the scalar clamp,
// NaN included (it goes to -1).
void applySeriesStageSse2 (double* __restrict out, const double* __restrict table, double gain, int count) noexcept
{
    const __m128d g = _mm_set1_pd (gain), minusOne = _mm_set1_pd (-1.0), one = _mm_set1_pd (1.0);
    const __m128d half = _mm_set1_pd (0.5), last = _mm_set1_pd ((double) lastIndex);
    const __m128d top = _mm_set1_pd (seriesTopValue (table));

    for (int k = 0; k < count; k += 2)
    {
        const __m128d v = _mm_min_pd (_mm_max_pd (_mm_mul_pd (g, _mm_loadu_pd (out + k)), minusOne), one);
        const __m128d pos = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (v, one), half), last);
        const __m128i index = _mm_cvttpd_epi32 (pos);
        const __m128d fraction = _mm_sub_pd (pos, _mm_cvtepi32_pd (index));
        const int i0 = std::min (_mm_cvtsi128_si32 (index), lastIndex - 1);
        const int i1 = std::min (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)), lastIndex - 1);
        const __m128d pair0 = _mm_loadu_pd (table + i0), pair1 = _mm_loadu_pd (table + i1);
        const __m128d a = _mm_unpacklo_pd (pair0, pair1), b = _mm_unpackhi_pd (pair0, pair1);
        const __m128d result = _mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), fraction));
        const __m128d atTop = _mm_cmpeq_pd (pos, last);
        _mm_storeu_pd (out + k, _mm_or_pd (_mm_and_pd (atTop, top), _mm_andnot_pd (atTop, result)));
    }
}
#endif

#if HALVO_SERIES_AVX2
// Four samples at a time; `count` a multiple of 4. The table pairs are read with plain loads,
// which beat gathers here.
__attribute__ ((target ("avx2"))) void applySeriesStageAvx2 (double* __restrict out, const double* __restrict table, double gain, int count) noexcept
{
    const __m256d g = _mm256_set1_pd (gain), minusOne = _mm256_set1_pd (-1.0), one = _mm256_set1_pd (1.0);
    const __m256d half = _mm256_set1_pd (0.5), last = _mm256_set1_pd ((double) lastIndex);
    const __m256d top = _mm256_set1_pd (seriesTopValue (table));
    const __m128i highestPair = _mm_set1_epi32 (lastIndex - 1);

    for (int k = 0; k < count; k += 4)
    {
        const __m256d v = _mm256_min_pd (_mm256_max_pd (_mm256_mul_pd (g, _mm256_loadu_pd (out + k)), minusOne), one);
        const __m256d pos = _mm256_mul_pd (_mm256_mul_pd (_mm256_add_pd (v, one), half), last);
        const __m128i index = _mm256_cvttpd_epi32 (pos);
        const __m256d fraction = _mm256_sub_pd (pos, _mm256_cvtepi32_pd (index));
        const __m128i pairIndex = _mm_min_epi32 (index, highestPair);
        const __m128d pair0 = _mm_loadu_pd (table + _mm_cvtsi128_si32 (pairIndex));
        const __m128d pair1 = _mm_loadu_pd (table + _mm_extract_epi32 (pairIndex, 1));
        const __m128d pair2 = _mm_loadu_pd (table + _mm_extract_epi32 (pairIndex, 2));
        const __m128d pair3 = _mm_loadu_pd (table + _mm_extract_epi32 (pairIndex, 3));
        const __m256d pairs02 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (pair0), pair2, 1);
        const __m256d pairs13 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (pair1), pair3, 1);
        const __m256d a = _mm256_unpacklo_pd (pairs02, pairs13), b = _mm256_unpackhi_pd (pairs02, pairs13);
        const __m256d result = _mm256_add_pd (a, _mm256_mul_pd (_mm256_sub_pd (b, a), fraction));
        _mm256_storeu_pd (out + k, _mm256_blendv_pd (result, top, _mm256_cmp_pd (pos, last, _CMP_EQ_OQ)));
    }
}

bool hasAvx2() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}
#endif

// The fastest form this processor runs; `count` a multiple of 4.
void applySeriesStageFast (double* out, const double* table, double gain, int count) noexcept
{
#if HALVO_SERIES_AVX2
    if (hasAvx2())
        return applySeriesStageAvx2 (out, table, gain, count);
#endif
#if HALVO_SERIES_SSE2
    applySeriesStageSse2 (out, table, gain, count);
#else
    applySeriesStage (out, table, gain, count);
#endif
}

// The same for a table shorter than the grid: samples it lacks count as 0.
void applySeriesStageShort (double* out, const std::vector<double>& table, double gain, int count) noexcept
{
    const int available = static_cast<int> (table.size());
    auto sampleAt = [&] (int index) { return index < available ? table[(size_t) index] : 0.0; };

    for (int k = 0; k < count; ++k)
    {
        const double v = clampToUnit (gain * out[k]);
        const double pos = (v + 1.0) * 0.5 * lastIndex;
        const int i = std::min (static_cast<int> (pos), lastIndex);
        const int j = std::min (i + 1, lastIndex);
        const double a = sampleAt (i);
        out[k] = a + (sampleAt (j) - a) * (pos - i);
    }
}

bool isUniform (const double* samples, int count) noexcept
{
    for (int k = 1; k < count; ++k)
        if (! (samples[k] == samples[0]))
            return false;
    return true;
}
} // namespace

namespace lane_mixing
{

SeriesStages::SeriesStages (const LaneMixer& mixer) noexcept
{
    const double blend = mixer.blendAmount.load();
    const double modulation0 = mixer.modulationValues[0].load();
    const double modulation1 = mixer.modulationValues[1].load();

    const int live = liveLaneCount (mixer);
    for (int i = 0; i < live; ++i)
    {
        const auto& lane = mixer.lanes[(size_t) i];
        if (lane.table.empty())
            continue;

        // NaN weights count as 0, like a lane turned all the way down.
        const double weight = laneWeight (lane, blend, modulation0, modulation1);
        const double w = weight > 0.0 ? (weight < 1.0 ? weight : 1.0) : 0.0;
        tables[(size_t) count] = &lane.table;
        gains[(size_t) count] = std::exp ((2.0 * w - 1.0) * seriesGainLog);
        modulated[(size_t) count] = lane.modulationDepth[0].load (std::memory_order_relaxed) != 0.0
                                    || lane.modulationDepth[1].load (std::memory_order_relaxed) != 0.0;
        ++count;
    }
}

void fillIdentity (double* out, int start, int count) noexcept
{
    for (int k = start; k < start + count; ++k)
        out[k] = (2.0 * k) / lastIndex - 1.0;
}

void runSeriesStages (const SeriesStages& stages, double* block, int first, int last) noexcept
{
    for (int s = first; s < last; ++s)
    {
        const auto& table = *stages.tables[(size_t) s];
        const double gain = stages.gains[(size_t) s];

        // A block whose samples all became one value (a driven chain pins them to a table's
        // end) stays one value: the remaining lanes need only one lookup each.
        if (block[0] == block[seriesBlock - 1] && isUniform (block, seriesBlock))
        {
            for (int rest = s; rest < last; ++rest)
            {
                const auto& restTable = *stages.tables[(size_t) rest];
                if (restTable.size() >= (size_t) size)
                    applySeriesStage (block, restTable.data(), stages.gains[(size_t) rest], 1);
                else
                    applySeriesStageShort (block, restTable, stages.gains[(size_t) rest], 1);
            }
            std::fill (block + 1, block + seriesBlock, block[0]);
            return;
        }

        if (table.size() >= (size_t) size)
            applySeriesStageFast (block, table.data(), gain, seriesBlock);
        else
            applySeriesStageShort (block, table, gain, seriesBlock);
    }
}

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
    const lane_mixing::SeriesStages stages (*this);

    for (int start = 0; start < size; start += lane_mixing::seriesBlock)
    {
        lane_mixing::fillIdentity (output, start, lane_mixing::seriesBlock);
        lane_mixing::runSeriesStages (stages, output + start, 0, stages.count);
    }

    lane_mixing::normalizeMixPeak (output, size);
}

namespace lane_mixing
{
void renderSeriesStraightforward (const LaneMixer& mixer, double* output)
{
    const SeriesStages stages (mixer);
    fillIdentity (output, 0, size);

    for (int s = 0; s < stages.count; ++s)
    {
        const auto& table = *stages.tables[(size_t) s];
        if (table.size() >= (size_t) size)
            applySeriesStage (output, table.data(), stages.gains[(size_t) s], size);
        else
            applySeriesStageShort (output, table, stages.gains[(size_t) s], size);
    }

    normalizeMixPeak (output, size);
}
} // namespace lane_mixing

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
