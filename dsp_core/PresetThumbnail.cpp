// Preset thumbnails: the mix at five Morph positions, 128 points each, for preset browsers.

#include "dsp_core/LaneMixer.h"

#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixing.h"
#include "dsp_core/PresetThumbnail.h"
#include "dsp_core/spline/SplineCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace dsp_core
{

namespace
{

using preset_thumbnail::numPositions;
using preset_thumbnail::pointsPerRow;

// ln 4: the Series gain 4^(2w - 1).
constexpr double seriesGainLog = 1.3862943611198906;

// Spreads the row's points over [-1, 1] with both ends included. With 128 points none falls on 0:
// the middle two lie at about -0.0079 and 0.0079.
double thumbnailX (int k) noexcept
{
    return (2.0 * k) / (pointsPerRow - 1) - 1.0;
}

/** Per-lane state for one thumbnail render: which table the mix reads at the current position. */
struct ThumbnailLane
{
    // Static lanes look the same at each Morph position and are read from their stored table; the
    // other two kinds are drawn again for each position.
    enum class Kind
    {
        Static,
        Equation,
        GestureSpline
    };

    Kind kind = Kind::Static;
    EquationSlot equation;
    std::vector<double> scratch;
    // Not owned: points either at the mixer lane's table or at this object's scratch, so a copied
    // ThumbnailLane could still refer to the original's scratch.
    const std::vector<double>* table = nullptr;
};

bool isUsableTable (const std::vector<double>* table) noexcept
{
    // The lookup reads a full lane table; anything shorter counts as missing.
    return table != nullptr && table->size() >= static_cast<size_t> (LaneMixer::tableSize);
}

// Lets Scan fade towards silence where a lane has no usable table; Blend and Series skip such a
// lane instead.
double lookupOrZero (const std::vector<double>* table, double x) noexcept
{
    return isUsableTable (table) ? lane_mixing::lookupLinear (table->data(), x) : 0.0;
}

// Does the work that does not depend on Morph once, so an equation is compiled a single time for
// all rows. Must run before renderLanesAt, which relies on the kinds chosen here.
std::vector<ThumbnailLane> prepareLanes (const LaneMixer& mixer, int liveLanes)
{
    std::vector<ThumbnailLane> prepared (static_cast<size_t> (liveLanes));

    for (int i = 0; i < liveLanes; ++i)
    {
        const auto& lane = mixer.lanes[static_cast<size_t> (i)];
        auto& state = prepared[static_cast<size_t> (i)];
        state.table = &lane.table;

        const bool gestureSpline = lane.contentType == LaneMixer::Spline
                                && std::any_of (lane.anchors.begin(), lane.anchors.end(),
                                                [] (const AnchorPoint& a) { return a.hasMorphGesture(); });

        // An equation that is empty or does not compile leaves the lane Static, so it is drawn
        // from the table the lane already holds.
        if (lane.contentType == LaneMixer::Equation && lane.equationText.isNotEmpty()
            && compileEquation (lane.equationText, lane.equationNormalized, state.equation))
            state.kind = ThumbnailLane::Kind::Equation;
        else if (gestureSpline)
            state.kind = ThumbnailLane::Kind::GestureSpline;
    }

    return prepared;
}

// Points each lane's table at its shape for this Morph value; the mix functions read those
// pointers, so this has to run before them at each position.
void renderLanesAt (const LaneMixer& mixer, std::vector<ThumbnailLane>& prepared, double morph)
{
    for (size_t i = 0; i < prepared.size(); ++i)
    {
        auto& state = prepared[i];
        const auto& lane = mixer.lanes[i];
        bool rendered = false;

        if (state.kind == ThumbnailLane::Kind::Equation)
        {
            rendered = renderEquationLane (state.equation, morph, *mixer.harmonicBasis, state.scratch);
        }
        else if (state.kind == ThumbnailLane::Kind::GestureSpline)
        {
            std::vector<AnchorPoint> movedAnchors;
            rendered = spline::renderSplineLane (lane.anchors, morph, movedAnchors, state.scratch);
        }

        // Set again at each position, so a failed render falls back to the lane's stored table and
        // not to a scratch curve left from an earlier position.
        if (state.kind != ThumbnailLane::Kind::Static)
            state.table = rendered ? &state.scratch : &lane.table;
    }
}

void mixBlend (const LaneMixer& mixer, const std::vector<ThumbnailLane>& prepared, double morph, double* row)
{
    std::fill (row, row + pointsPerRow, 0.0);

    for (size_t i = 0; i < prepared.size(); ++i)
    {
        const auto& lane = mixer.lanes[i];
        // Morph shifts the weight by blendDepth, floored at 0 but with no upper limit: amplitude
        // 0.2 and depth -0.5 at Morph 1 give -0.3, so the lane drops out. With 0.0 as the first
        // argument, std::max also turns a NaN weight into 0.
        const auto weight = std::max (0.0, lane.blendDepth.load() * morph + lane.amplitude.load());

        if (! (weight > 1e-12) || ! isUsableTable (prepared[i].table))
            continue;

        for (int k = 0; k < pointsPerRow; ++k)
            row[k] += weight * lane_mixing::lookupLinear (prepared[i].table->data(), thumbnailX (k));
    }
}

// Morph picks a place along the lane order and crossfades the two neighbours; the lanes' amplitude
// and blendDepth play no part.
void mixScan (const std::vector<ThumbnailLane>& prepared, double morph, double* row)
{
    const auto count = static_cast<int> (prepared.size());

    if (count == 0)
    {
        std::fill (row, row + pointsPerRow, 0.0);
        return;
    }

    if (count == 1)
    {
        for (int k = 0; k < pointsPerRow; ++k)
            row[k] = lookupOrZero (prepared.front().table, thumbnailX (k));
        return;
    }

    // A non-finite Morph counts as 0, since converting NaN to the integer index below would be
    // undefined.
    const auto position = std::isfinite (morph) ? std::clamp (morph, 0.0, 1.0) : 0.0;
    const auto p = (count - 1) * position;
    const auto i = std::clamp (static_cast<int> (std::floor (p)), 0, count - 1);
    // With 4 lanes and Morph 0.5, p is 1.5, so lanes 1 and 2 mix half and half. At Morph 1, i is
    // already the last lane; j stays on it and t is 0.
    const auto j = std::min (i + 1, count - 1);
    const auto t = p - i;

    for (int k = 0; k < pointsPerRow; ++k)
    {
        const auto x = thumbnailX (k);
        row[k] = (1.0 - t) * lookupOrZero (prepared[static_cast<size_t> (i)].table, x)
               + t * lookupOrZero (prepared[static_cast<size_t> (j)].table, x);
    }
}

// The row starts as the input itself and each lane shapes the result of the one before, so lane
// order matters. A lane without a usable table passes the signal on unchanged, and with no lanes
// the row stays a straight line.
void mixSeries (const LaneMixer& mixer, const std::vector<ThumbnailLane>& prepared, double morph, double* row)
{
    for (int k = 0; k < pointsPerRow; ++k)
        row[k] = thumbnailX (k);

    for (size_t i = 0; i < prepared.size(); ++i)
    {
        if (! isUsableTable (prepared[i].table))
            continue;

        const auto& lane = mixer.lanes[i];
        const auto weight = std::clamp (lane.blendDepth.load() * morph + lane.amplitude.load(), 0.0, 1.0);
        // Weight 0 gives a gain of 1/4, 0.5 gives 1 and 1 gives 4. The driven signal is clamped
        // below to the [-1, 1] span that the lane tables cover.
        const auto gain = std::exp ((2.0 * weight - 1.0) * seriesGainLog);

        for (int k = 0; k < pointsPerRow; ++k)
            row[k] = lane_mixing::lookupLinear (prepared[i].table->data(), std::clamp (gain * row[k], -1.0, 1.0));
    }
}

// Scales one row to a peak of 1, so level differences between Morph positions do not show. A
// practically silent row is left as it is, which avoids dividing by zero.
void normaliseRow (float* row)
{
    float peak = 0.0f;
    for (int k = 0; k < pointsPerRow; ++k)
        peak = std::max (peak, std::abs (row[k]));

    if (peak > 1e-12f)
    {
        const auto scale = 1.0f / peak;
        for (int k = 0; k < pointsPerRow; ++k)
            row[k] *= scale;
    }
}

} // namespace

// The caller provides numPositions Morph values and room for numPositions rows of pointsPerRow
// floats, stored one after another. On false the output may be partly written and should not be
// used.
bool LaneMixer::renderThumbnails (float* output, const float* morphPositions) const
{
    if (output == nullptr || morphPositions == nullptr)
        return false;

    try
    {
        auto prepared = prepareLanes (*this, std::clamp (numLanes, 0, maxLanes));
        double row[pointsPerRow];

        for (int r = 0; r < numPositions; ++r)
        {
            const auto morph = static_cast<double> (morphPositions[r]);
            renderLanesAt (*this, prepared, morph);

            // Modes other than Scan and Series sound as Blend, so they are drawn as Blend too.
            if (mixerMode == Scan)
                mixScan (prepared, morph, row);
            else if (mixerMode == Series)
                mixSeries (*this, prepared, morph, row);
            else
                mixBlend (*this, prepared, morph, row);

            auto* destination = output + r * pointsPerRow;
            for (int k = 0; k < pointsPerRow; ++k)
                destination[k] = static_cast<float> (row[k]);

            normaliseRow (destination);
        }
    }
    catch (...)
    {
        return false;
    }

    // A NaN sample does not raise the peak in normaliseRow and stays in the row, so it is caught
    // here and reported as failure.
    return std::all_of (output, output + preset_thumbnail::numValues, [] (float v) { return std::isfinite (v); });
}

} // namespace dsp_core
