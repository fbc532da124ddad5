#include "dsp_core/LaneMixer.h"
#include "dsp_core/PresetThumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_thumbnail_test_cases {

using namespace dsp_core;
using preset_thumbnail::numValues;
using preset_thumbnail::pointsPerRow;
using preset_thumbnail::standardMorphPositions;

namespace
{

double thumbX (int k) { return (2.0 * k) / 127.0 - 1.0; }

std::vector<double> curve (double (*f) (double))
{
    std::vector<double> samples (LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        samples[(size_t) k] = f ((2.0 * k) / 16383.0 - 1.0);
    return samples;
}

std::vector<float> render (const LaneMixer& mixer, bool expectSuccess = true)
{
    std::vector<float> values (numValues, -99.0f);
    EXPECT_EQ (mixer.renderThumbnails (values.data(), standardMorphPositions), expectSuccess);
    return values;
}

/** Peak-normalises 128 doubles the way a thumbnail row is (in float). */
std::vector<float> normalisedRow (double (*f) (double))
{
    std::vector<float> row (pointsPerRow);
    float peak = 0.0f;
    for (int k = 0; k < pointsPerRow; ++k)
    {
        row[(size_t) k] = (float) f (thumbX (k));
        peak = std::max (peak, std::abs (row[(size_t) k]));
    }
    for (auto& v : row)
        v *= 1.0f / peak;
    return row;
}

void expectRow (const std::vector<float>& values, int row, const std::vector<float>& expected, float tolerance)
{
    for (int k = 0; k < pointsPerRow; ++k)
        EXPECT_NEAR (values[(size_t) (row * pointsPerRow + k)], expected[(size_t) k], tolerance) << "row " << row << " point " << k;
}

} // namespace

TEST (PresetThumbnail, DefaultMixerBlendsTheHarmonicsWithMorph)
{
    LaneMixer mixer;
    const auto values = render (mixer);
    ASSERT_EQ (values.size(), 640u);

    // Morph 0: lane 0 alone, the identity line.
    expectRow (values, 0, normalisedRow ([] (double x) { return x; }), 1e-6f);

    // Morph 1: lane 0 plus H3 at depth 1, H5 at 0.5 ... (weights blendDepth x m + amplitude).
    std::vector<double> mixed (pointsPerRow, 0.0);
    const double depths[] = { 0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625 };
    for (int k = 0; k < pointsPerRow; ++k)
    {
        const auto x = thumbX (k);
        mixed[(size_t) k] = x;
        for (int i = 1; i < 10; ++i)
            mixed[(size_t) k] += depths[i] * std::sin ((2 * i + 1) * std::asin (x));
    }
    double peak = 0.0;
    for (auto v : mixed)
        peak = std::max (peak, std::abs (v));
    for (int k = 0; k < pointsPerRow; ++k)
        EXPECT_NEAR (values[(size_t) (4 * pointsPerRow + k)], mixed[(size_t) k] / peak, 2e-4) << k;
}

TEST (PresetThumbnail, ScanPicksTheLaneAtTheMorphPosition)
{
    LaneMixer mixer;
    mixer.setMixerMode (LaneMixer::Scan);
    while (mixer.numLanes > 3)
        mixer.removeLane (mixer.numLanes - 1);
    mixer.setLaneCurve (1, curve ([] (double x) { return 0.5 * x * x * x; }));

    const auto values = render (mixer);
    expectRow (values, 2, normalisedRow ([] (double x) { return x * x * x; }), 1e-5f); // Morph 0.5: the middle lane
    expectRow (values, 0, normalisedRow ([] (double x) { return x; }), 1e-6f);
}

TEST (PresetThumbnail, SeriesAndUnknownModes)
{
    LaneMixer series;
    series.setMixerMode (LaneMixer::Series);
    while (series.numLanes > 1)
        series.removeLane (series.numLanes - 1);
    series.setLaneAmplitude (0, 0.5); // unity gain
    series.setLaneCurve (0, curve ([] (double x) { return std::tanh (3 * x); }));
    const auto seriesValues = render (series);
    expectRow (seriesValues, 0, normalisedRow ([] (double x) { return std::tanh (3 * x); }), 1e-4f);

    // A mode the mixer does not know is mixed (and so drawn) as Blend.
    LaneMixer blend, unknown;
    unknown.setMixerMode (9);
    EXPECT_EQ (render (unknown), render (blend));
}

TEST (PresetThumbnail, EquationAndGestureLanesFollowMorph)
{
    LaneMixer mixer;
    while (mixer.numLanes > 1)
        mixer.removeLane (mixer.numLanes - 1);

    auto& lane = mixer.lanes[0];
    lane.contentType = LaneMixer::Equation;
    lane.equationText = "(1-m)*x + m*x^3";
    auto values = render (mixer);
    expectRow (values, 0, normalisedRow ([] (double x) { return x; }), 1e-5f);
    expectRow (values, 4, normalisedRow ([] (double x) { return x * x * x; }), 1e-5f);

    // A text that no longer compiles: the lane's stored samples are drawn.
    lane.equationText = "sin(";
    mixer.setLaneCurve (0, curve ([] (double x) { return 0.5 * std::sin (2 * x); }));
    values = render (mixer);
    for (int row = 0; row < 5; ++row)
        expectRow (values, row, normalisedRow ([] (double x) { return std::sin (2 * x); }), 1e-5f);

    // A spline anchor with a gesture moves between rows.
    lane.contentType = LaneMixer::Spline;
    AnchorPoint left, middle, right;
    left.x = -1; left.y = -1;
    middle.x = 0; middle.y = 0;
    middle.gesture = { { 0, 0 }, { 0, 0.5 } };
    right.x = 1; right.y = 1;
    lane.anchors = { left, middle, right };
    values = render (mixer);
    EXPECT_NEAR (values[64], 0.0f, 0.05f);
    EXPECT_GT (values[4 * pointsPerRow + 64], 0.4f);
}

TEST (PresetThumbnail, FailsOnMissingBuffersAndNonFiniteValues)
{
    LaneMixer mixer;
    std::vector<float> values (numValues);
    EXPECT_FALSE (mixer.renderThumbnails (nullptr, standardMorphPositions));
    EXPECT_FALSE (mixer.renderThumbnails (values.data(), nullptr));

    // setLaneCurve takes no NaN: written into the lane as a damaged table would hold it.
    mixer.setLaneCurve (0, curve ([] (double x) { return x; }));
    mixer.lanes[0].table[129 * 70] = std::numeric_limits<double>::quiet_NaN(); // a sample the 128 points read
    render (mixer, false);
}

} // namespace preset_thumbnail_test_cases
