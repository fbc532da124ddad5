/*
 * Checks that PolyphaseIirOversampler gives the same bits as JUCE's half-band polyphase IIR
 * oversampler. Both get the same seeded signal block by block, which goes up, through a tanh and
 * down again, with a comparison after each direction. Filter state carries over between blocks, so
 * the two must see identical block sizes and be reset at the same point. A second test compares
 * the latencies they report.
 */
#include "dsp_core/audio_pipeline/PolyphaseIirOversampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace polyphase_iir_oversampler_test_cases {

using dsp_core::audio_pipeline::PolyphaseIirOversampler;

namespace
{
using JuceOversampling = juce::dsp::Oversampling<double>;

// The factor index is a power of two, so 3 means 8x. The last two arguments ask JUCE for maximum
// quality and no integer-latency correction, so the latency may be fractional. The object is
// returned directly because the JUCE class cannot be copied.
JuceOversampling makeJuceOversampling (int channels, int factorIndex)
{
    return JuceOversampling (static_cast<size_t> (channels), static_cast<size_t> (factorIndex), JuceOversampling::filterHalfBandPolyphaseIIR,
                             true, false);
}

// Where the two first differ in their bits, or -1.
int firstDifference (const double* a, const double* b, int numSamples)
{
    // Comparing bits instead of values tells -0.0 from 0.0 and lets identical NaNs match.
    for (int i = 0; i < numSamples; ++i)
        if (std::bit_cast<std::uint64_t> (a[i]) != std::bit_cast<std::uint64_t> (b[i]))
            return i;
    return -1;
}

// Loud noise, then a tail fading far below the filters' denormal guard (so their states are
// snapped to zero while it plays), then silence.
double inputSample (juce::Random& random, int channel, int index)
{
    // Drawn before the branches, so each call takes one number from the generator even when it
    // returns silence.
    const double noise = 2.0 * random.nextDouble() - 1.0;
    if (index < 1500)
        return noise * (channel % 2 == 0 ? 1.0 : 0.5);
    // The tail drops tenfold every 100 samples: a factor of 1 at index 1500, about 1e-15 at 2999.
    if (index < 3000)
        return noise * std::pow (10.0, -0.01 * (index - 1500));
    return 0.0;
}

struct Case
{
    int factorIndex;
    int channels;
    // Needs at least one positive size, since it is indexed modulo its length, and none above the
    // 512 both oversamplers are prepared for.
    std::vector<int> blockSizes; // cycled through
};

// GoogleTest finds this through argument-dependent lookup and uses it to describe a failing
// parameter.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << (1 << c.factorIndex) << "x, " << c.channels << " channels, blocks";
    for (int size : c.blockSizes)
        *os << ' ' << size;
}

class PolyphaseIirOversamplerEqualsJuce : public testing::TestWithParam<Case>
{
};
} // namespace

// Up and down, with a nonlinearity between them so the downsampler sees more than a band-limited
// copy of what went up, over blocks of odd and changing sizes, across a reset in the middle.
TEST_P (PolyphaseIirOversamplerEqualsJuce, UpAndDownToTheBitAcrossBlocksAndAReset)
{
    const auto& param = GetParam();
    constexpr int maximumBlockSize = 512;
    constexpr int totalSamples = 4000;
    // Lies within the fading tail. The reset comes before the first block that starts here or
    // later: with blocks of 512 that is position 2560.
    constexpr int resetAt = 2200;

    auto reference = makeJuceOversampling (param.channels, param.factorIndex);
    PolyphaseIirOversampler oversampler (param.channels, param.factorIndex);
    reference.initProcessing (maximumBlockSize);
    oversampler.initProcessing (maximumBlockSize);
    ASSERT_EQ (oversampler.getFactor(), static_cast<int> (reference.getOversamplingFactor()));

    juce::Random random (7);
    juce::AudioBuffer<double> expected (param.channels, maximumBlockSize), actual (param.channels, maximumBlockSize);
    int position = 0;
    bool wasReset = false;
    for (size_t block = 0; position < totalSamples; ++block)
    {
        // The last block is cut to what remains: with blocks of 512, seven cover 3584 samples and
        // the eighth takes 416.
        const int size = std::min (param.blockSizes[block % param.blockSizes.size()], totalSamples - position);
        if (! wasReset && position >= resetAt)
        {
            reference.reset();
            oversampler.reset();
            wasReset = true;
        }
        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < size; ++i)
                expected.setSample (c, i, inputSample (random, c, position + i));
        // Copied, not generated again, because a second round of draws would give the other
        // oversampler different input.
        actual.makeCopyOf (expected, true);

        // Both blocks are views of the first size samples, so the way down writes its result
        // straight into expected and actual.
        juce::dsp::AudioBlock<double> expectedBlock (expected.getArrayOfWritePointers(), static_cast<size_t> (param.channels), static_cast<size_t> (size));
        juce::dsp::AudioBlock<double> actualBlock (actual.getArrayOfWritePointers(), static_cast<size_t> (param.channels), static_cast<size_t> (size));
        auto expectedUp = reference.processSamplesUp (expectedBlock);
        auto actualUp = oversampler.processSamplesUp (actualBlock);
        ASSERT_EQ (actualUp.getNumSamples(), expectedUp.getNumSamples());
        for (int c = 0; c < param.channels; ++c)
        {
            // These pointers lead into each oversampler's own upsampled data, so the tanh written
            // below is what processSamplesDown() reads. The comparison comes first, to pin a
            // mismatch on the way up.
            auto* want = expectedUp.getChannelPointer (static_cast<size_t> (c));
            auto* got = actualUp.getChannelPointer (static_cast<size_t> (c));
            const int upSamples = static_cast<int> (expectedUp.getNumSamples());
            ASSERT_EQ (firstDifference (want, got, upSamples), -1) << "up, channel " << c << ", block at " << position;
            for (int i = 0; i < upSamples; ++i)
            {
                want[i] = std::tanh (3.0 * want[i]);
                got[i] = std::tanh (3.0 * got[i]);
            }
        }
        reference.processSamplesDown (expectedBlock);
        oversampler.processSamplesDown (actualBlock);
        for (int c = 0; c < param.channels; ++c)
            ASSERT_EQ (firstDifference (expected.getReadPointer (c), actual.getReadPointer (c), size), -1)
                << "down, channel " << c << ", block at " << position;
        position += size;
    }
}

INSTANTIATE_TEST_SUITE_P (
    EveryFactorAndChannelLayout, PolyphaseIirOversamplerEqualsJuce,
    testing::Values (Case { 0, 2, { 512 } }, Case { 1, 2, { 512 } }, Case { 2, 2, { 37, 1, 300 } }, Case { 3, 2, { 7, 511 } },
                     Case { 4, 2, { 512 } }, Case { 4, 2, { 1, 3, 255, 64 } }, Case { 4, 1, { 129, 2 } }, Case { 1, 1, { 5 } },
                     Case { 4, 3, { 100, 33 } }, Case { 2, 3, { 512 } }, Case { 3, 4, { 61 } }),
    [] (const testing::TestParamInfo<Case>& info) {
        // Test names must be unique and use only letters, digits and underscores. Only the first
        // block size goes in, with "etc" when more follow: index 4, two channels and sizes 1, 3,
        // 255, 64 give factor16_2ch_1etc. A new case that agrees in all these parts would clash.
        return "factor" + std::to_string (1 << info.param.factorIndex) + "_" + std::to_string (info.param.channels) + "ch_"
               + std::to_string (info.param.blockSizes.front()) + (info.param.blockSizes.size() > 1 ? "etc" : "");
    });

TEST (PolyphaseIirOversamplerTest, LatencyEqualsJucesForEveryFactor)
{
    for (int factorIndex = 0; factorIndex <= PolyphaseIirOversampler::maxFactorIndex; ++factorIndex)
    {
        for (int channels : { 1, 2 })
        {
            // Neither object is initialised for processing here; the latency must already be known
            // from construction.
            const auto reference = makeJuceOversampling (channels, factorIndex);
            const PolyphaseIirOversampler oversampler (channels, factorIndex);
            EXPECT_EQ (std::bit_cast<std::uint64_t> (oversampler.getLatencyInSamples()),
                       std::bit_cast<std::uint64_t> (reference.getLatencyInSamples()))
                << "factor " << (1 << factorIndex) << ": " << oversampler.getLatencyInSamples() << " vs " << reference.getLatencyInSamples();
        }
    }
}

} // namespace polyphase_iir_oversampler_test_cases
