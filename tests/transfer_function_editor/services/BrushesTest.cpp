/*
 * Checks the brush settings, the falloff helpers and the Standard, noise and Roller strategies
 * against values worked out by hand or by a second, plain evaluation. A stroke runs through
 * beginStroke, then computeStroke with a reader over a table, then continueStroke or onHoldTick
 * for further positions or ticks. computeStroke returns proposed samples and the tests never write
 * them back, so the source table stays the same between calls. The noise brushes draw on a seed
 * chosen at beginStroke, which is why that call comes before generateNoise.
 */
#include "transfer_function_editor/services/BrushSettings.h"
#include "transfer_function_editor/services/NoiseBrushStrategy.h"
#include "transfer_function_editor/services/RollerBrushStrategy.h"
#include "transfer_function_editor/services/StandardBrushStrategy.h"

#include "dsp_core/CurveOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace transfer_function_editor::Services;

// Puts the samples in index order for lookup. If a brush proposed one index twice, the later value
// would win and the map would be smaller than the vector, so size checks on the map count distinct
// indices.
std::map<int, double> byIndex (const std::vector<BrushSample>& samples)
{
    std::map<int, double> m;
    for (const auto& s : samples)
        m[s.index] = s.newValue;
    return m;
}

// The reader keeps a reference to the table, so the vector must outlive it; a temporary vector
// would leave it dangling. Indices outside the table read as 0.0, so a brush that looks past an
// end gets a defined value.
SampleReader readerOf (const std::vector<double>& table)
{
    return [&table] (int i) { return i >= 0 && i < static_cast<int> (table.size()) ? table[static_cast<size_t> (i)] : 0.0; };
}

// Gives x = 0.0 for every index. The expected values in these tests therefore hold without a real
// mapping from index to x.
const IndexToX unusedIndexToX = [] (int) { return 0.0; };

//==============================================================================
struct PresetCase
{
    BrushType type;
    BrushSize size;
    int radius;
    double smoothing, waveDensity, flow, noiseAmplitude, noiseScale;
    int octaves;
    double persistence;
};

// Fields a brush's preset does not set keep the marker values planted before.
constexpr double keep = -7.0;
// A double holds -7 exactly, so plain equality can tell whether a field was left alone. No row
// expects -7 as a real preset value, so a marker cannot be mistaken for one.
constexpr int keepInt = -7;

class BrushSizePresets : public testing::TestWithParam<PresetCase>
{
};

// Plants markers in the parameters, applies one size, then compares each field with its row. A
// field whose row says keep must come back unchanged, so the test also catches a preset that
// writes too much.
TEST_P (BrushSizePresets, WriteTheSizeValuesOfTheBrush)
{
    const auto& c = GetParam();
    BrushSettings settings;
    settings.brushType = c.type;
    // The values are positional: falloff, radius, six doubles from sigma to noiseScale, then
    // octaves and persistence. A field added to or moved within BrushParameters shifts them, so
    // this line has to follow its declaration order.
    settings.parameters = { BrushFalloff::Hann, keepInt, keep, keep, keep, keep, keep, keep, keepInt, keep };

    settings.applySizePreset (c.size);
    const auto& p = settings.parameters;

    EXPECT_EQ (settings.brushSize, c.size);
    // Falloff and sigma have no column in the table because no preset may touch them, whatever the
    // brush type or size.
    EXPECT_EQ (p.falloff, BrushFalloff::Hann);
    EXPECT_EQ (p.sigma, keep);
    EXPECT_EQ (p.radius, c.radius);
    EXPECT_EQ (p.smoothing, c.smoothing);
    EXPECT_EQ (p.waveDensity, c.waveDensity);
    EXPECT_EQ (p.flow, c.flow);
    EXPECT_EQ (p.noiseAmplitude, c.noiseAmplitude);
    EXPECT_EQ (p.noiseScale, c.noiseScale);
    EXPECT_EQ (p.octaves, c.octaves);
    EXPECT_EQ (p.persistence, c.persistence);
}

using T = BrushType;
using S = BrushSize;

// The columns show which fields belong to which brush. Standard Medium writes radius 32 and
// nothing else, Roller Medium writes radius 200 and smoothing 0.5, and Smudge differs from Spray
// and Texture in leaving octaves and persistence alone.
INSTANTIATE_TEST_SUITE_P (
    Table,
    BrushSizePresets,
    testing::Values (
        PresetCase { T::Standard, S::Small, 24, keep, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Standard, S::Medium, 32, keep, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Standard, S::Large, 64, keep, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Roller, S::Small, 100, 0.25, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Roller, S::Medium, 200, 0.5, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Roller, S::Large, 400, 1.0, keep, keep, keep, keep, keepInt, keep },
        PresetCase { T::Spray, S::Small, 100, keep, 15.0, 0.015, 0.12, 0.5, 4, 0.5 },
        PresetCase { T::Spray, S::Medium, 200, keep, 10.0, 0.03, 0.15, 0.7, 4, 0.5 },
        PresetCase { T::Spray, S::Large, 400, keep, 5.0, 0.045, 0.18, 1.0, 4, 0.5 },
        PresetCase { T::Smudge, S::Small, 100, keep, 15.0, 0.03, 0.1, 0.5, keepInt, keep },
        PresetCase { T::Smudge, S::Medium, 200, keep, 10.0, 0.05, 0.13, 0.7, keepInt, keep },
        PresetCase { T::Smudge, S::Large, 400, keep, 5.0, 0.07, 0.15, 1.0, keepInt, keep },
        PresetCase { T::Texture, S::Small, 100, keep, 15.0, 0.03, 0.2, 0.5, 4, 0.5 },
        PresetCase { T::Texture, S::Medium, 200, keep, 10.0, 0.05, 0.26, 0.7, 4, 0.5 },
        PresetCase { T::Texture, S::Large, 400, keep, 5.0, 0.07, 0.3, 1.0, 4, 0.5 },
        // An unknown size is stored but writes nothing.
        PresetCase { T::Spray, static_cast<BrushSize> (3), keepInt, keep, keep, keep, keep, keep, keepInt, keep }));

TEST (BrushSettings, StartsAsMediumStandardBrushWithoutAppliedPreset)
{
    const BrushSettings settings;
    EXPECT_EQ (settings.brushType, BrushType::Standard);
    EXPECT_EQ (settings.brushSize, BrushSize::Medium);
    EXPECT_NE (dynamic_cast<StandardBrushStrategy*> (settings.strategy.get()), nullptr);
    // The Medium preset of the Standard brush would give radius 32. Finding 80 here shows that the
    // initial size is just a stored choice until applySizePreset is called.
    EXPECT_EQ (settings.parameters.radius, 80);
}

TEST (BrushSettings, CreateStrategyBuildsTheBrushOfTheTypeAndKeepsItForAnUnknownType)
{
    // Assigning brushType leaves the current strategy in place; createStrategy has to follow
    // before the new brush takes effect.
    BrushSettings settings;

    settings.brushType = BrushType::Roller;
    settings.createStrategy();
    EXPECT_NE (dynamic_cast<RollerBrushStrategy*> (settings.strategy.get()), nullptr);

    settings.brushType = BrushType::Spray;
    settings.createStrategy();
    const auto* spray = dynamic_cast<SprayBrushStrategy*> (settings.strategy.get());
    ASSERT_NE (spray, nullptr);
    // The scale is what the intensity is multiplied by, so Spray at 0.25 lays down a quarter of
    // what Texture at 1.0 does for the same amount.
    EXPECT_EQ (spray->getScale(), 0.25);

    settings.brushType = BrushType::Smudge;
    settings.createStrategy();
    EXPECT_NE (dynamic_cast<SmudgeBrushStrategy*> (settings.strategy.get()), nullptr);

    settings.brushType = BrushType::Texture;
    settings.createStrategy();
    const auto* texture = dynamic_cast<TextureBrushStrategy*> (settings.strategy.get());
    ASSERT_NE (texture, nullptr);
    EXPECT_EQ (texture->getScale(), 1.0);

    // Comparing addresses shows that an unknown type keeps the very same object, with whatever
    // stroke state it has, instead of building an equal one or leaving the pointer null.
    const auto* before = settings.strategy.get();
    settings.brushType = static_cast<BrushType> (7);
    settings.createStrategy();
    EXPECT_EQ (settings.strategy.get(), before);
}

//==============================================================================
struct RangeCase
{
    int centre, radius, tableSize;
    // Without a boundary the range is clipped by the table alone. The lo and hi that follow are
    // both inclusive.
    std::optional<int> boundary;
    int lo, hi;
};

TEST (BrushRange, ClipsToTableAndToTheCentreSideOfTheBoundary)
{
    // Centre 8180 with radius 32 reaches 8148 to 8212; the boundary 8192 lies to its right, so hi
    // is cut to 8191. Centre 8200 reaches 8168 to 8232 and has lo raised to 8193. The boundary
    // index itself is thus left out from either side, and centre 4000 does not reach it at all.
    const RangeCase cases[] = {
        { 0, 100, 16384, std::nullopt, 0, 100 },
        { 16383, 10, 16384, std::nullopt, 16373, 16383 },
        { 4000, 32, 16384, 8192, 3968, 4032 },
        { 8180, 32, 16384, 8192, 8148, 8191 },
        { 8200, 32, 16384, 8192, 8193, 8232 },
        { 8192, 32, 16384, 8192, 8160, 8224 }, // centre on the boundary: unchanged
        { 5, 3, 8, std::nullopt, 2, 7 },
    };

    for (const auto& c : cases)
    {
        const auto r = brushRange (c.centre, c.radius, c.tableSize, c.boundary);
        EXPECT_EQ (r.lo, c.lo) << "centre " << c.centre;
        EXPECT_EQ (r.hi, c.hi) << "centre " << c.centre;
    }

    // Centre 5 with radius -1 would run from 6 down to 4. Such a range must report itself as empty
    // so that callers do not have to test the radius first.
    EXPECT_TRUE (brushRange (5, -1, 8, std::nullopt).isEmpty());
}

TEST (BrushFalloff, GaussianWeightAndZeroRadius)
{
    // Radius 0 would make the distance ratio a division by zero, so it has its own rule: full
    // weight at the centre and none beside it.
    EXPECT_EQ (brushFalloffGaussian (0, 0, 0.4), 1.0);
    EXPECT_EQ (brushFalloffGaussian (1, 0, 0.4), 0.0);
    EXPECT_EQ (brushFalloffGaussian (0, 32, 0.4), 1.0);
    // The distance enters as a ratio and is squared, so its sign drops out: -16 / 32 gives 0.25,
    // divided by 2 * 0.4 * 0.4 = 0.32, and the weight is exp (-0.78125), about 0.458.
    EXPECT_DOUBLE_EQ (brushFalloffGaussian (-16, 32, 0.4), std::exp (-0.25 / 0.32));

    // Radius 32, sigma 0.4: the weight drops below 0.001 only beyond |d| = 47.6.
    EXPECT_GE (brushFalloffGaussian (47, 32, 0.4), 0.001);
    // At the edge of the brush, 32 away, the weight is still exp (-3.125), about 0.044. The 0.001
    // limit therefore removes nothing inside the radius at this sigma.
    EXPECT_LT (brushFalloffGaussian (48, 32, 0.4), 0.001);
}

//==============================================================================
struct StandardCase
{
    std::string what;
    BrushFalloff falloff;
    int radius;
    std::map<int, double> expected; // index -> new value; indices not listed are not proposed
};

TEST (StandardBrush, StrokesOnASmallTable)
{
    // Every sample 0.2, painted towards 1.0 at index 4 of 9.
    const std::vector<double> table (9, 0.2);
    // The Hamming weight at distance 1 of radius 2: the cosine of a right angle is 0 but for
    // rounding, which leaves 0.54. At distance 2 the cosine is -1 and 0.54 - 0.46 gives the 0.08
    // below.
    const double hamming1 = 0.54 + 0.46 * std::cos (std::numbers::pi / 2.0);
    const double hamming2 = 0.08;
    // Blends from the old value 0.2 to the target 1.0 by the weight: 0.5 gives 0.6, 0.54 gives
    // 0.632 and 0.08 gives 0.264.
    const auto towards = [] (double w) { return 0.2 * (1.0 - w) + w; };

    // A sample of weight 0 is left out of the proposals instead of being proposed with its old
    // value. Linear and Hann with radius 2 therefore list three indices, while Hamming, which
    // never reaches 0 there, lists five.
    const StandardCase cases[] = {
        { "linear: the ends of the radius get weight 0", BrushFalloff::Linear, 2, { { 3, towards (0.5) }, { 4, 1.0 }, { 5, towards (0.5) } } },
        { "hann", BrushFalloff::Hann, 2, { { 3, towards (0.5) }, { 4, 1.0 }, { 5, towards (0.5) } } },
        { "hamming keeps 0.08 at the radius",
          BrushFalloff::Hamming,
          2,
          { { 2, towards (hamming2) }, { 3, towards (hamming1) }, { 4, 1.0 }, { 5, towards (hamming1) }, { 6, towards (hamming2) } } },
        { "radius 0 paints the centre only", BrushFalloff::Linear, 0, { { 4, 1.0 } } },
        { "unknown falloff paints nothing", static_cast<BrushFalloff> (9), 2, {} },
    };

    for (const auto& c : cases)
    {
        BrushParameters p;
        p.falloff = c.falloff;
        p.radius = c.radius;
        StandardBrushStrategy brush;
        const auto got = byIndex (brush.computeStroke (4, 1.0, readerOf (table), unusedIndexToX, p, 9, std::nullopt));

        // The size is compared first because the loop below looks up expected indices and would
        // not notice extra ones.
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (const auto& [index, value] : c.expected)
        {
            ASSERT_TRUE (got.contains (index)) << c.what << " index " << index;
            EXPECT_NEAR (got.at (index), value, 1e-12) << c.what << " index " << index;
        }
    }
}

TEST (StandardBrush, GaussianRadius32ProposesTheWholeRangeAndHitsTheTargetAtTheCentre)
{
    const std::vector<double> table (16384, 0.0);
    BrushParameters p;
    // Setting nothing but the radius means that falloff and sigma come from the defaults of
    // BrushParameters, so changing those defaults can change this result.
    p.radius = 32;
    StandardBrushStrategy brush;

    const auto samples = brush.computeStroke (1000, 0.7, readerOf (table), unusedIndexToX, p, 16384, std::nullopt);

    // 2 * 32 + 1 samples, from 1000 - 32 to 1000 + 32, with both ends included.
    ASSERT_EQ (samples.size(), 65u);
    EXPECT_EQ (samples.front().index, 968);
    EXPECT_EQ (samples.back().index, 1032);
    EXPECT_EQ (byIndex (samples).at (1000), 0.7);
    EXPECT_TRUE (brush.interpolatesStroke());
    EXPECT_FALSE (brush.repeatsWhileHeld());
}

//==============================================================================
TEST (NoiseBrush, IntensityStartsAtFlowTimesScaleAndThickensUpToATenthOfTheScale)
{
    BrushSettings settings;
    settings.brushType = BrushType::Spray;
    settings.applySizePreset (BrushSize::Medium); // flow 0.03
    SprayBrushStrategy spray (1234u);
    const std::vector<double> table (16384, 0.0);

    spray.beginStroke();
    // beginStroke receives no parameters, so the preset's flow is not known yet and the amount is
    // still the default 0.005. The first computeStroke brings the flow in.
    EXPECT_DOUBLE_EQ (spray.getAmount(), 0.005);

    spray.computeStroke (4000, 0.0, readerOf (table), unusedIndexToX, settings.parameters, 16384, std::nullopt);
    // Flow 0.03 times the Spray scale 0.25.
    EXPECT_DOUBLE_EQ (spray.getIntensity(), 0.0075);

    // Each further position adds another 0.0075: 0.015, then 0.0225. The next step would give
    // 0.03, but the limit is a tenth of the scale, 0.025, and the intensity stays there.
    const double expected[] = { 0.015, 0.0225, 0.025, 0.025 };
    for (const double e : expected)
    {
        spray.continueStroke();
        spray.computeStroke (4000, 0.0, readerOf (table), unusedIndexToX, settings.parameters, 16384, std::nullopt);
        EXPECT_NEAR (spray.getIntensity(), e, 1e-15);
    }
}

TEST (NoiseBrush, ZeroFlowKeepsTheDefaultAmount)
{
    TextureBrushStrategy texture (7u);
    BrushParameters p;
    // A flow of 0 does not mean a brush without effect. The default amount 0.005 stays in force,
    // and with the Texture scale of 1.0 the intensity is the same number.
    p.flow = 0.0;
    const std::vector<double> table (64, 0.0);

    texture.beginStroke();
    texture.computeStroke (32, 0.0, readerOf (table), unusedIndexToX, p, 64, std::nullopt);
    EXPECT_DOUBLE_EQ (texture.getAmount(), 0.005);
    EXPECT_DOUBLE_EQ (texture.getIntensity(), 0.005);
}

TEST (NoiseBrush, NoiseIsZeroAtTheTableCentre)
{
    BrushParameters p;
    p.radius = 200;
    p.noiseScale = 0.7;
    p.noiseAmplitude = 0.2;

    for (int seed = 1; seed <= 5; ++seed)
    {
        SmudgeBrushStrategy smudge (static_cast<std::uint32_t> (seed));
        TextureBrushStrategy texture (static_cast<std::uint32_t> (seed));
        SprayBrushStrategy spray (static_cast<std::uint32_t> (seed));
        for (NoiseBrushStrategy* brush : std::initializer_list<NoiseBrushStrategy*> { &smudge, &texture, &spray })
        {
            // The stroke seed has to be drawn before noise is generated. The two exact checks
            // after the loop reuse that stroke, so they see the same seed.
            brush->beginStroke();
            const auto noise = brush->generateNoise (0, 16383, unusedIndexToX, p, 16384);
            ASSERT_EQ (noise.size(), 16384u);
            EXPECT_NEAR (noise[8192], 0.0, 1e-9);
            // Without this check a generator that returned nothing but zeros would pass both the
            // centre test and the amplitude limit.
            EXPECT_TRUE (std::any_of (noise.begin(), noise.end(), [] (double v) { return std::abs (v) > 1e-3; }));
            EXPECT_TRUE (std::all_of (noise.begin(), noise.end(), [&] (double v) { return std::abs (v) <= p.noiseAmplitude + 1e-12; }));
        }
        // Smudge and Texture must give exactly 0 at the centre, whereas Spray is held just to the
        // 1e-9 tolerance above.
        EXPECT_EQ (smudge.generateNoise (0, 16383, unusedIndexToX, p, 16384)[8192], 0.0);
        EXPECT_EQ (texture.generateNoise (0, 16383, unusedIndexToX, p, 16384)[8192], 0.0);
    }
}

// Direct evaluation of the Smudge noise: white noise from the stroke seed, blurred with a
// Gaussian window cut at the table ends, then re-centred on its zero crossing.
TEST (NoiseBrush, SmudgeNoiseIsTheGaussianBlurOfSeededWhiteNoise)
{
    constexpr int n = 256;
    BrushParameters p;
    p.radius = 100;
    p.noiseScale = 0.5; // sigma 10, half-width 30
    p.noiseAmplitude = 0.13;

    SmudgeBrushStrategy smudge (2024u);
    smudge.beginStroke();
    const auto got = smudge.generateNoise (0, n - 1, unusedIndexToX, p, n);

    // The generator is seeded with the stroke's seed, not with the 2024 given to the constructor.
    // Two draws are used per sample, from index 0 upwards, and any other order of draws would give
    // different noise.
    std::mt19937 rng (smudge.getStrokeSeed());
    std::vector<double> raw (n);
    for (auto& v : raw)
    {
        // The 27 high bits of one draw and the 26 high bits of the next form a 53-bit integer.
        // Divided by 2^53 it gives u in [0, 1), so 2u - 1 lies in [-1, 1). Separate statements fix
        // which draw comes first.
        const auto a = static_cast<std::uint64_t> (rng() >> 5);
        const auto b = static_cast<std::uint64_t> (rng() >> 6);
        const double u = static_cast<double> ((a << 26) | b) / 9007199254740992.0;
        v = smudge.getStrokeSign() * p.noiseAmplitude * (2.0 * u - 1.0);
    }

    std::vector<double> expected (n);
    for (int k = 0; k < n; ++k)
    {
        double weighted = 0.0, total = 0.0;
        // The window reaches three sigma to either side and is cut at the table ends. For k = 0 it
        // covers 0 to 30, and dividing by the sum of the weights actually used keeps the ends from
        // fading towards 0.
        for (int j = std::max (k - 30, 0); j <= std::min (k + 30, n - 1); ++j)
        {
            const double g = std::exp (-0.5 * std::pow ((j - k) / 10.0, 2.0));
            weighted += raw[static_cast<size_t> (j)] * g;
            total += g;
        }
        expected[static_cast<size_t> (k)] = weighted / total;
    }
    // The re-centring is called from the library and not written out again, so this test covers
    // the seed, the order of draws and the blur, but not the re-centring itself.
    dsp_core::curve_ops::recentreZeroCrossing (expected, n);

    ASSERT_EQ (got.size(), expected.size());
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (got[static_cast<size_t> (k)], expected[static_cast<size_t> (k)], 1e-14) << k;
}

TEST (NoiseBrush, SameSeedGivesTheSameStrokeAndEachStrokeANewSeed)
{
    BrushParameters p;
    // Equal constructor seeds must lead to equal stroke seeds and, through them, to identical
    // noise, compared here without a tolerance.
    SmudgeBrushStrategy a (99u), b (99u);
    a.beginStroke();
    b.beginStroke();
    EXPECT_EQ (a.getStrokeSeed(), b.getStrokeSeed());
    EXPECT_EQ (a.generateNoise (0, 255, unusedIndexToX, p, 256), b.generateNoise (0, 255, unusedIndexToX, p, 256));

    const auto firstSeed = a.getStrokeSeed();
    a.beginStroke();
    EXPECT_NE (a.getStrokeSeed(), firstSeed);
    EXPECT_TRUE (a.getStrokeSign() == 1 || a.getStrokeSign() == -1);
}

TEST (NoiseBrush, ProposalsStayWithinTheUnitRangeAndFollowTheGaussianWeight)
{
    BrushSettings settings;
    settings.brushType = BrushType::Texture;
    settings.applySizePreset (BrushSize::Large);
    settings.parameters.flow = 50.0; // far more than a real stroke, to push against the limits
    TextureBrushStrategy texture (3u);
    // Both tables sit 0.01 away from a limit, so that noise in either direction has little room
    // before the result must be held at 1.0 or -1.0.
    const std::vector<double> nearTop (16384, 0.99), nearBottom (16384, -0.99);

    texture.beginStroke();
    for (const auto* table : { &nearTop, &nearBottom })
    {
        const auto samples = texture.computeStroke (3000, 0.0, readerOf (*table), unusedIndexToX, settings.parameters, 16384, std::nullopt);
        // An empty result would let the loop below pass without checking anything.
        ASSERT_FALSE (samples.empty());
        for (const auto& s : samples)
        {
            EXPECT_GE (s.newValue, -1.0);
            EXPECT_LE (s.newValue, 1.0);
            EXPECT_GE (s.weight, 0.001);
        }
    }
}

//==============================================================================
// Independent check of the Roller's first application on a small table: every sample moves
// smoothing * 0.5 * w * edge of the way towards the (2k+1)-sample mean of the linearly extended
// curve.
TEST (RollerBrush, FirstApplicationPullsTowardsTheMovingAverageAndKeepsTheEnds)
{
    constexpr int n = 40;
    std::vector<double> table (n);
    for (int i = 0; i < n; ++i)
        table[static_cast<size_t> (i)] = std::sin (0.9 * i) * 0.8;

    BrushParameters p;
    p.radius = 10; // k = 3 (7-sample mean), half = 5
    p.smoothing = 0.5;
    p.sigma = 0.4;

    RollerBrushStrategy roller;
    roller.beginStroke();
    // Centre 5 with radius 10 reaches past the start of the table, so the averages near index 0
    // need the extended curve: the one for index 0 reads from -3 to 3.
    const auto got = byIndex (roller.computeStroke (5, 0.0, readerOf (table), unusedIndexToX, p, n, std::nullopt));

    const auto extended = [&] (int j)
    {
        // Continues the end slope as a straight line, limited to 0.1 per index. Here the first
        // step is about 0.627 and is clamped, so index -1 reads -0.1 and index -3 reads -0.3.
        if (j < 0)
            return table[0] + j * std::clamp (table[1] - table[0], -0.1, 0.1);
        if (j >= n)
            return table[n - 1] + (j - n + 1) * std::clamp (table[n - 1] - table[n - 2], -0.1, 0.1);
        return table[static_cast<size_t> (j)];
    };

    ASSERT_FALSE (got.empty());
    for (const auto& [i, value] : got)
    {
        double mean = 0.0;
        for (int j = i - 3; j <= i + 3; ++j)
            mean += extended (j);
        mean /= 7.0;

        const double w = brushFalloffGaussian (i - 5, 10, 0.4);
        // The edge factor rises from 0 at an end to 1 at five samples inside: index 2 gets 0.4,
        // index 5 and beyond get 1.
        const double edge = std::min (std::min (i, n - 1 - i) / 5.0, 1.0);
        // 0.25 is smoothing 0.5 times the strength 0.5 that a stroke starts with.
        const double expected = table[static_cast<size_t> (i)] + 0.25 * w * edge * (mean - table[static_cast<size_t> (i)]);
        EXPECT_NEAR (value, expected, 1e-12) << "index " << i;
    }

    ASSERT_TRUE (got.contains (0));
    EXPECT_EQ (got.at (0), table[0]) << "the edge factor keeps the first sample in place";
}

TEST (RollerBrush, StrengthGrowsWithPositionsAndHoldTicksAndEachTickResmooths)
{
    RollerBrushStrategy roller;
    EXPECT_TRUE (roller.repeatsWhileHeld());
    EXPECT_FALSE (roller.interpolatesStroke());

    roller.beginStroke();
    EXPECT_DOUBLE_EQ (roller.getAccumulatedStrength(), 0.5);
    roller.continueStroke();
    EXPECT_DOUBLE_EQ (roller.getAccumulatedStrength(), 0.65);
    for (int i = 0; i < 5; ++i)
        roller.continueStroke();
    // Six positions after the first would add up to 0.5 + 6 * 0.15 = 1.4, but the strength stops
    // at 1.0.
    EXPECT_DOUBLE_EQ (roller.getAccumulatedStrength(), 1.0);

    // Starting a new stroke brings the strength back from 1.0 to 0.5; otherwise the limit would
    // hide what the tick below adds.
    roller.beginStroke();
    std::vector<double> table (64, 0.0);
    table[32] = 1.0;
    BrushParameters p;
    p.radius = 20;
    roller.computeStroke (10, 0.0, readerOf (table), unusedIndexToX, p, 64, std::nullopt);
    EXPECT_FALSE (roller.getHistory().empty());

    // A tick of 0.05 adds 0.03 to the strength and clears the history, so that the next
    // computeStroke smooths the same place again.
    roller.onHoldTick (0.05);
    EXPECT_TRUE (roller.getHistory().empty());
    EXPECT_DOUBLE_EQ (roller.getAccumulatedStrength(), 0.53);
}

TEST (RollerBrush, TheTableEndsNeverMove)
{
    std::vector<double> table (16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (0.01 * static_cast<double> (i));

    BrushSettings settings;
    settings.brushType = BrushType::Roller;
    settings.applySizePreset (BrushSize::Large);
    RollerBrushStrategy roller;
    roller.beginStroke();

    // With the centre on the end sample the falloff weight is at its full 1.0, so nothing but the
    // edge factor can hold that sample in place.
    const auto atStart = byIndex (roller.computeStroke (0, 0.0, readerOf (table), unusedIndexToX, settings.parameters, 16384, std::nullopt));
    const auto atEnd = byIndex (roller.computeStroke (16383, 0.0, readerOf (table), unusedIndexToX, settings.parameters, 16384, std::nullopt));
    EXPECT_EQ (atStart.at (0), table[0]);
    EXPECT_EQ (atEnd.at (16383), table[16383]);
    // Shows that the brush really smoothed the curve; a Roller that changed nothing would also
    // keep both ends.
    EXPECT_NE (atStart.at (100), table[100]);
}

} // namespace
