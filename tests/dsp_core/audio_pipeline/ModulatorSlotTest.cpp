#include "dsp_core/Noise.h"
#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"
#include "dsp_core/audio_pipeline/ModulatorSlotStage.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace modulator_slot_test_cases {

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

namespace
{
constexpr double rate = 48000.0;

// Runs `seconds` of a sine through the follower in 512-sample blocks.
void runSine (EnvelopeFollowerStage& follower, double amplitude, double seconds, double hz = 1000.0)
{
    const int total = static_cast<int> (seconds * rate);
    for (int start = 0; start < total; start += 512)
    {
        auto buffer = makeSine (2, 512, amplitude, hz, rate, start);
        follower.process (buffer);
    }
}
} // namespace

// ---- Envelope follower -------------------------------------------------------------------------

TEST (EnvelopeFollowerTest, SteadySineSettlesAtItsRmsTimesGain)
{
    struct Case
    {
        double amplitude, gain, expected;
    };
    const Case cases[] {
        { 1.0, 1.0, std::sqrt (0.5) }, // -3 dB
        { 0.5, 1.0, 0.5 * std::sqrt (0.5) },
        { 0.5, 2.0, std::sqrt (0.5) },
        { 2.0, 1.0, 1.0 },             // level capped at 1
        { 0.0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        ModulatorOutput output { -1.0 };
        EnvelopeFollowerStage follower (&output);
        follower.active = true;
        follower.gain = c.gain;
        follower.prepareToPlay (rate, 512, 2);
        runSine (follower, c.amplitude, 1.0);
        EXPECT_NEAR (output.load(), c.expected, 0.01 * c.expected + 1e-12) << c.amplitude << " x " << c.gain;
    }
}

TEST (EnvelopeFollowerTest, SettingOneTimeGivesTheCoefficientsOfAFullRecomputation)
{
    // The processor sets a moved time alone at a grid point: the coefficients are then those a
    // full recomputation from the same times gives, to the bit, whichever time moved.
    struct Case
    {
        double attack, release;
    };
    for (const auto c : { Case { 0.02, 0.15 }, Case { 0.005, 0.3 }, Case { 0.0, 10.0 }, Case { 7.5, 0.0 } })
    {
        EnvelopeFollowerStage stepwise (nullptr), whole (nullptr);
        stepwise.prepareToPlay (rate, 512, 2);
        whole.prepareToPlay (rate, 512, 2);
        stepwise.setAttackSeconds (c.attack);
        stepwise.setReleaseSeconds (c.release);
        whole.attackSeconds = c.attack;
        whole.releaseSeconds = c.release;
        whole.computeCoefficients();
        EXPECT_EQ (stepwise.attackSeconds, c.attack);
        EXPECT_EQ (stepwise.releaseSeconds, c.release);
        EXPECT_EQ (stepwise.getAttackCoeff(), whole.getAttackCoeff()) << c.attack;
        EXPECT_EQ (stepwise.getReleaseCoeff(), whole.getReleaseCoeff()) << c.release;
    }
}

TEST (EnvelopeFollowerTest, InactiveFollowerOutputsZeroWhateverTheInput)
{
    ModulatorOutput output { 0.5 };
    ModulatorSlotStage slot (&output);
    slot.prepareToPlay (rate, 512, 2);
    auto loud = makeSine (2, 512, 1.0, 440.0, rate);
    const auto input = loud;
    slot.process (loud);
    EXPECT_EQ (output.load(), 0.0);
    EXPECT_EQ (loud.getSample (0, 100), input.getSample (0, 100)); // audio untouched
}

TEST (EnvelopeFollowerTest, DeepDropsReleaseFasterThanAPlainOnePole)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.prepareToPlay (rate, 512, 2);
    runSine (follower, 1.0, 0.5);
    ASSERT_NEAR (follower.getLevelDb(), -3.01, 0.05);

    // 150 ms of silence: the detector's mean square falls about 290 dB/s, so it sits near
    // -46 dB. A plain 150 ms one-pole release would lag at about -19 dB; the drop-scaled release
    // (up to 7 times faster) follows to below -28 dB.
    for (int block = 0; block < 14; ++block)
    {
        auto silence = makeConstant (2, 512, 0.0);
        follower.process (silence);
    }
    EXPECT_LT (follower.getLevelDb(), -28.0);
    EXPECT_GT (follower.getLevelDb(), -60.0);
    EXPECT_NEAR (output.load(), std::pow (10.0, follower.getLevelDb() / 20.0), 1e-12);
}

TEST (EnvelopeFollowerTest, SidechainIsDetectedInsteadOfTheBuffer)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.prepareToPlay (rate, 512, 2);
    juce::AudioBuffer<double> sidechain (1, 512);
    follower.sidechain = &sidechain;

    for (int start = 0; start < 48000; start += 512)
    {
        sidechain = makeSine (1, 512, 0.5, 500.0, rate, start);
        auto silent = makeConstant (2, 512, 0.0);
        follower.process (silent);
    }
    EXPECT_NEAR (output.load(), 0.5 * std::sqrt (0.5), 0.005);
}

namespace
{
// The follower's output after every host block, with the slot inside an oversampler: half a
// second of a sine on the main input or on the sidechain, then half a second of silence.
std::vector<double> followerTrace (int factorIndex, bool viaSidechain, double attack, double release, bool highPass, double hz)
{
    constexpr int block = 256;
    ModulatorOutput output { 0.0 };
    auto slot = std::make_unique<ModulatorSlotStage> (&output);
    auto& follower = slot->getEnvelope();
    follower.active = true;
    follower.attackSeconds = attack;
    follower.releaseSeconds = release;
    follower.highPassEnabled = highPass;
    follower.computeCoefficients();

    OversamplingWrapper oversampler (std::move (slot), factorIndex, 2);
    oversampler.prepareToPlay (rate, block, 2);

    juce::AudioBuffer<double> sidechain (2, block);
    std::vector<double> trace;
    for (int start = 0; start < static_cast<int> (rate); start += block)
    {
        const double amplitude = start < static_cast<int> (rate / 2) ? 0.5 : 0.0;
        auto signal = makeSine (2, block, amplitude, hz, rate, start);
        auto main = viaSidechain ? makeConstant (2, block, 0.0) : signal;
        sidechain = signal;
        follower.sidechain = viaSidechain ? &sidechain : nullptr;
        oversampler.process (main);
        trace.push_back (output.load());
    }
    return trace;
}
} // namespace

TEST (EnvelopeFollowerTest, SidechainAndMainInputFollowAlikeAtEveryOversamplingFactor)
{
    struct Case
    {
        const char* name;
        double attack, release;
        bool highPass;
        double hz;
    };
    const Case cases[] {
        { "slow attack and release", 0.2, 0.3, false, 1000.0 },
        { "fast attack, slow release", 0.001, 0.5, false, 500.0 },
        { "detector high-pass", 0.01, 0.1, true, 60.0 },
    };

    for (const auto& c : cases)
    {
        const auto reference = followerTrace (0, false, c.attack, c.release, c.highPass, c.hz);
        for (const int factorIndex : { 0, 1, 2, 3 })
        {
            for (const bool viaSidechain : { false, true })
            {
                SCOPED_TRACE (juce::String (c.name) + ", factor " + juce::String (1 << factorIndex) + (viaSidechain ? ", sidechain" : ", main"));
                const auto trace = followerTrace (factorIndex, viaSidechain, c.attack, c.release, c.highPass, c.hz);
                ASSERT_EQ (trace.size(), reference.size());
                double worst = 0.0;
                for (size_t i = 0; i < trace.size(); ++i)
                    worst = std::max (worst, std::abs (trace[i] - reference[i]));
                EXPECT_LT (worst, 0.005);
            }
        }
    }
}

TEST (EnvelopeFollowerTest, HighPassRemovesLowContentFromTheDetector)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.highPassEnabled = true;
    follower.highPassHz = 500.0;
    follower.prepareToPlay (rate, 512, 2);
    runSine (follower, 1.0, 1.0, 20.0);
    EXPECT_LT (output.load(), 0.1); // a 20 Hz sine is 28 dB down through a 500 Hz first-order high-pass
}

TEST (EnvelopeFollowerTest, NonFiniteInputDoesNotStickTheFollower)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.highPassEnabled = true;
    follower.prepareToPlay (rate, 512, 2);
    auto bad = makeConstant (2, 512, std::numeric_limits<double>::quiet_NaN());
    bad.setSample (1, 3, std::numeric_limits<double>::infinity());
    follower.process (bad);
    runSine (follower, 0.5, 1.0);
    EXPECT_NEAR (output.load(), 0.5 * std::sqrt (0.5), 0.01);
}

TEST (EnvelopeFollowerTest, CoefficientsFollowTheTimes)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.attackSeconds = 0.0;
    follower.releaseSeconds = 0.1;
    follower.prepareToPlay (rate, 512, 2);
    EXPECT_EQ (follower.getAttackCoeff(), 1.0);
    EXPECT_NEAR (follower.getReleaseCoeff(), 1.0 - std::exp (-1.0 / 4800.0), 1e-15);
}

TEST (FirstOrderSectionTest, StepsAsJucesOrderOneFilterToTheBit)
{
    // Cutoffs across the detector's range at the host and the 16x rate; input from full scale
    // down to values the snap to zero catches, in blocks that end with the filter's snap.
    const std::pair<double, double> cases[] { { 48000.0, 20.0 }, { 48000.0, 500.0 }, { 768000.0, 20.0 }, { 768000.0, 500.0 } };
    for (const auto& [sampleRate, hz] : cases)
    {
        const auto coefficients = makeFirstOrderHighPass (sampleRate, hz);
        juce::dsp::IIR::Filter<double> reference (coefficients);
        FirstOrderSection section;
        const auto raw = FirstOrderSection::coefficientsOf (*coefficients);
        juce::Random random (3);
        for (int block = 0; block < 8; ++block)
        {
            const double scale = std::pow (10.0, -2.0 * block); // 1 down to 1e-14
            for (int i = 0; i < 512; ++i)
            {
                const double x = scale * (2.0 * random.nextDouble() - 1.0);
                ASSERT_EQ (section.process (x, raw), reference.processSample (x)) << sampleRate << " Hz rate, " << hz << " Hz, block " << block << ", sample " << i;
            }
            section.snapToZero();
            reference.snapToZero();
        }
    }
}

namespace
{
std::uint64_t bitsOf (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// The follower written the plain way: one step per detector frame, channels summed in order, the
// high-pass through JUCE's own filter, the decibels through std::log10. The stage, however it
// batches its work, must give the same mean square to the bit, and the same level in dB and output
// within the bounds below (its logarithm is its own).
struct OneStepPerFrameFollower
{
    double attackCoeff = 0.0, releaseCoeff = 0.0, meanSquareCoeff = 0.0, gain = 1.0;
    bool highPassEnabled = false;
    juce::dsp::IIR::Coefficients<double>::Ptr highPass;
    std::vector<juce::dsp::IIR::Filter<double>> filters;
    double levelDb = EnvelopeFollowerStage::floorDb, meanSquare = 0.0;

    double process (const juce::AudioBuffer<double>& detector, int stepsPerSample)
    {
        const int channels = detector.getNumChannels();
        while (static_cast<int> (filters.size()) < channels)
            filters.emplace_back (highPass);
        for (int i = 0; i < detector.getNumSamples(); ++i)
            for (int step = 0; step < stepsPerSample; ++step)
            {
                double p = 0.0;
                for (int c = 0; c < channels; ++c)
                {
                    const double x = std::isfinite (detector.getSample (c, i)) ? detector.getSample (c, i) : 0.0;
                    const double v = highPassEnabled ? filters[static_cast<size_t> (c)].processSample (x) : x;
                    p += v * v;
                }
                if (! std::isfinite (p))
                    p = 0.0;
                meanSquare += (p * (1.0 / channels) - meanSquare) * meanSquareCoeff;
                const double level = std::min (1.0, std::sqrt (std::max (0.0, meanSquare)) * gain);
                const double d = level > 0.0 ? std::max (-120.0, 20.0 * std::log10 (level)) : -120.0;
                if (d > levelDb)
                    levelDb += (d - levelDb) * attackCoeff;
                else
                    levelDb += (d - levelDb) * std::min (1.0, (1.0 + 3.0 * std::min (24.0, levelDb - d) / 12.0) * releaseCoeff);
            }
        if (meanSquare < 1.0e-30)
            meanSquare = 0.0;
        if (highPassEnabled)
            for (int c = 0; c < channels; ++c)
                filters[static_cast<size_t> (c)].snapToZero();
        return levelDb > -120.0 ? std::pow (10.0, levelDb * 0.05) : 0.0;
    }
};

// How far the stage may stray from the plain follower: its level in dB, and its output relative
// to the plain one's.
constexpr double levelDbTolerance = 1.0e-9;
constexpr double outputTolerance = 1.0e-10;

struct FollowerCase
{
    const char* name;
    double sampleRate;
    int channels, block;
    int sidechainLength; // 0: the follower reads its own buffer
    bool highPass;
    double attack, release;
    bool sine = false;            // a 997 Hz sine, else noise
    bool exactDecibels = false;   // every step's level is capped or silent: the same bits throughout
};

// The amplitude at `seconds`: loud (0.2 s), quieter (0.2 s), about the floor's level (0.2 s; the
// gain sweep below takes the level across it), a few bad samples, then silence, through which the
// level falls to the floor and the mean square to its own.
double amplitudeAt (double seconds)
{
    return seconds < 0.2 ? 1.0 : seconds < 0.4 ? 0.05 : seconds < 0.6 ? 2.0e-6 : 0.0;
}

// Runs the stage and the plain follower side by side over `seconds` of the case's input and
// compares them after every block.
void expectFollowsThePlainFollower (const FollowerCase& c, double seconds, double (*gainAt) (int block))
{
    SCOPED_TRACE (c.name);
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.highPassEnabled = c.highPass;
    follower.highPassHz = 50.0;
    follower.attackSeconds = c.attack;
    follower.releaseSeconds = c.release;
    follower.prepareToPlay (c.sampleRate, c.block, 2);

    OneStepPerFrameFollower reference;
    reference.attackCoeff = follower.getAttackCoeff();
    reference.releaseCoeff = follower.getReleaseCoeff();
    reference.meanSquareCoeff = 1.0 - std::exp (-1.0 / (EnvelopeFollowerStage::meanSquareSeconds * c.sampleRate));
    reference.highPassEnabled = c.highPass;
    reference.highPass = makeFirstOrderHighPass (c.sampleRate, 50.0);

    const bool viaSidechain = c.sidechainLength > 0;
    const int detectorLength = viaSidechain ? c.sidechainLength : c.block;
    const int held = c.block / detectorLength;
    const double detectorRate = c.sampleRate / held;
    juce::AudioBuffer<double> processed (2, c.block);

    // The high-pass cutoff moves between blocks as the processor moves it.
    const double blockSeconds = c.block / c.sampleRate;
    const int blocks = static_cast<int> (seconds / blockSeconds);
    const int cutoffMoves = static_cast<int> (0.3 / blockSeconds);
    double worstDb = 0.0, worstOutput = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const double amplitude = c.exactDecibels ? 1.0 : amplitudeAt (b * blockSeconds);
        auto detector = c.sine ? makeSine (c.channels, detectorLength, amplitude, 997.0, detectorRate, b * detectorLength)
                               : makeNoise (c.channels, detectorLength, amplitude, b + 11);
        if (b == 2)
        {
            detector.setSample (0, 0, std::numeric_limits<double>::quiet_NaN());
            detector.setSample (c.channels - 1, detectorLength - 1, std::numeric_limits<double>::infinity());
        }
        follower.gain = reference.gain = gainAt (b);
        if (c.highPass && b == cutoffMoves)
        {
            follower.highPassHz = 300.0;
            follower.updateHighPass();
            reference.highPass->coefficients = makeFirstOrderHighPass (c.sampleRate, 300.0)->coefficients;
        }

        if (viaSidechain)
            follower.sidechain = &detector;
        auto& main = viaSidechain ? processed : detector;
        follower.process (main);
        const double expected = reference.process (detector, held);
        follower.sidechain = nullptr;

        ASSERT_EQ (bitsOf (follower.getMeanSquare()), bitsOf (reference.meanSquare)) << "block " << b;
        if (c.exactDecibels)
        {
            ASSERT_EQ (bitsOf (follower.getLevelDb()), bitsOf (reference.levelDb)) << "block " << b;
            ASSERT_EQ (bitsOf (output.load()), bitsOf (expected)) << "block " << b;
            continue;
        }
        ASSERT_NEAR (follower.getLevelDb(), reference.levelDb, levelDbTolerance) << "block " << b;
        ASSERT_EQ (output.load() == 0.0, expected == 0.0) << "block " << b;
        ASSERT_NEAR (output.load(), expected, outputTolerance * expected) << "block " << b;
        worstDb = std::max (worstDb, std::abs (follower.getLevelDb() - reference.levelDb));
        worstOutput = std::max (worstOutput, expected > 0.0 ? std::abs (output.load() / expected - 1.0) : 0.0);
    }
    if (! c.exactDecibels)
        EXPECT_EQ (follower.getMeanSquare(), 0.0); // the silence went all the way down
    ::testing::Test::RecordProperty ((std::string (c.name) + " worst dB").c_str(), juce::String (worstDb).toStdString());
    ::testing::Test::RecordProperty ((std::string (c.name) + " worst output").c_str(), juce::String (worstOutput).toStdString());
}

// Alternately a sensitivity that caps a loud level and unity, as the processor moves it.
double alternatingGain (int block) { return block % 3 == 0 ? 1.0 : 2.5; }

// A slow sweep of the sensitivity over 0.3 to 3 (-10 to +10 dB), so that the levels about the
// floor's cross it, each block at another level.
double sweptGain (int block) { return 0.3 * std::pow (10.0, (block % 97) / 96.0); }
} // namespace

TEST (EnvelopeFollowerTest, FollowsTheOneStepPerFrameDefinition)
{
    // Blocks shorter and longer than the stage's runs of steps, every factor's rate, a sidechain
    // held for several steps per sample (and one the block length does not divide), one to five
    // channels, an instant attack, noise and sines.
    const FollowerCase cases[] {
        { "host rate, whole blocks", 48000.0, 2, 512, 0, false, 0.005, 0.15 },
        { "host rate, high-pass", 48000.0, 2, 512, 0, true, 0.3125, 0.3125 },
        { "host rate, sine", 48000.0, 2, 512, 0, false, 0.005, 0.15, true },
        { "32-sample pieces", 48000.0, 2, 32, 0, true, 0.005, 0.15 },
        { "odd blocks", 48000.0, 3, 301, 0, true, 0.0, 0.05 },
        { "four channels", 48000.0, 4, 512, 0, true, 0.005, 0.15, true },
        { "five-channel sidechain", 96000.0, 5, 1024, 512, false, 0.005, 0.15 },
        { "one sample at a time", 48000.0, 1, 1, 0, true, 0.001, 0.01 },
        { "2x, sine", 96000.0, 2, 1024, 0, true, 0.005, 0.15, true },
        { "4x, mono sidechain", 192000.0, 1, 2048, 512, false, 0.2, 0.3 },
        { "8x", 384000.0, 2, 4096, 0, false, 0.005, 10.0 },
        { "16x, one host block", 768000.0, 2, 8192, 0, true, 0.005, 0.15 },
        { "16x, sidechain held 16 steps", 768000.0, 2, 8192, 512, true, 0.005, 0.15 },
        { "16x, sidechain held 10 steps and a remainder", 768000.0, 2, 8000, 777, true, 0.01, 0.5 },
        { "16x, one sample at a time", 768000.0, 2, 1, 0, false, 0.0, 0.15 },
    };

    for (const auto& c : cases)
    {
        expectFollowsThePlainFollower (c, 1.6, alternatingGain);
        expectFollowsThePlainFollower (c, 1.6, sweptGain);
    }
}

TEST (EnvelopeFollowerTest, TheSameLevelWhateverTheBlockSplit)
{
    // The steps batched in vectors and those left over must give the same bits: one signal
    // (loud and quiet noise, then silence) cut into whole blocks, into odd ones and into
    // single frames ends at the same level and, at every shared boundary, the same output.
    // (Without the high-pass: its state and the mean square's are flushed to zero at the end of
    // each block once they are tiny, as JUCE's filters do, which depends on where blocks end.)
    for (const double sampleRate : { 48000.0, 768000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const int total = static_cast<int> (sampleRate * 0.25);
        auto signal = makeNoise (2, total, 1.0, 17);
        for (int i = total / 3; i < total; ++i)
            for (int c = 0; c < 2; ++c)
                signal.setSample (c, i, i < total / 2 ? 1.0e-3 * signal.getSample (c, i) : 0.0);

        const auto run = [&] (const std::vector<int>& sizes)
        {
            ModulatorOutput output { 0.0 };
            EnvelopeFollowerStage follower (&output);
            follower.active = true;
            follower.prepareToPlay (sampleRate, 8192, 2);
            std::vector<std::pair<int, std::uint64_t>> outputs; // (end of block, output bits)
            int start = 0;
            for (size_t b = 0; start < total; ++b)
            {
                const int n = std::min (sizes[b % sizes.size()], total - start);
                juce::AudioBuffer<double> piece (signal.getArrayOfWritePointers(), 2, start, n);
                follower.process (piece);
                start += n;
                outputs.emplace_back (start, bitsOf (output.load()));
            }
            return std::make_pair (bitsOf (follower.getLevelDb()), outputs);
        };

        const auto [wholeDb, wholeOutputs] = run ({ 512 });
        for (const auto& sizes : { std::vector<int> { 1 }, std::vector<int> { 3, 511, 254, 1, 257, 8 } })
        {
            const auto [db, outputs] = run (sizes);
            EXPECT_EQ (db, wholeDb);
            size_t matched = 0;
            for (const auto& [end, bits] : outputs)
                for (const auto& [wholeEnd, wholeBits] : wholeOutputs)
                    if (end == wholeEnd)
                    {
                        EXPECT_EQ (bits, wholeBits) << "at " << end;
                        ++matched;
                    }
            EXPECT_GT (matched, 0u);
        }
    }
}

TEST (EnvelopeFollowerTest, CappedLevelsKeepTheirExactDecibels)
{
    // Full-scale noise at +120 dB of sensitivity caps every step's level from the first: each is 0 dB exactly, so
    // the stage's state and output are the plain follower's to the bit.
    const FollowerCase cases[] {
        { "host rate", 48000.0, 2, 512, 0, false, 0.005, 0.15, false, true },
        { "16x, high-pass", 768000.0, 2, 8192, 0, true, 0.001, 0.5, false, true },
    };
    for (const auto& c : cases)
        expectFollowsThePlainFollower (c, 0.5, [] (int) { return 1.0e6; });
}

TEST (EnvelopeFollowerTest, LevelsUnderTheFloorStayAtItsExactDecibels)
{
    // Noise whose level stays under 10^-6: the follower stays at the floor, exactly, and outputs 0.
    for (const double amplitude : { 1.0e-9, 1.0e-7 })
    {
        ModulatorOutput output { -1.0 };
        EnvelopeFollowerStage follower (&output);
        follower.active = true;
        follower.prepareToPlay (rate, 512, 2);
        for (int b = 0; b < 50; ++b)
        {
            auto quiet = makeNoise (2, 512, amplitude, b + 3);
            follower.process (quiet);
            ASSERT_EQ (follower.getLevelDb(), EnvelopeFollowerStage::floorDb) << amplitude << ", block " << b;
            ASSERT_EQ (output.load(), 0.0);
        }
    }

    // Levels at 10^-6 (rounded down as a double) and the few doubles under it, where a logarithm
    // within an ulp can land just above -120 dB: the first step of a DC input makes the mean
    // square the coefficient exactly, and the sensitivity is picked to make the level the target.
    for (int ulpsUnder = 0; ulpsUnder < 16; ++ulpsUnder)
    {
        double target = 1.0e-6;
        for (int i = 0; i < ulpsUnder; ++i)
            target = std::nextafter (target, 0.0);

        ModulatorOutput atFloorOutput { -1.0 };
        EnvelopeFollowerStage atFloor (&atFloorOutput);
        atFloor.active = true;
        atFloor.attackSeconds = 0.0; // the level in dB taken at once
        atFloor.prepareToPlay (rate, 1, 1);
        auto dc = makeConstant (1, 1, 1.0);
        const double rms = std::sqrt (1.0 - std::exp (-1.0 / (EnvelopeFollowerStage::meanSquareSeconds * rate)));
        double gain = target / rms;
        while (rms * gain > target)
            gain = std::nextafter (gain, 0.0);
        while (rms * gain < target)
            gain = std::nextafter (gain, 1.0);
        ASSERT_EQ (rms * gain, target);
        atFloor.gain = gain;
        atFloor.process (dc);
        ASSERT_EQ (std::sqrt (atFloor.getMeanSquare()), rms); // so the level was the target
        EXPECT_EQ (atFloor.getLevelDb(), EnvelopeFollowerStage::floorDb) << ulpsUnder << " ulps under";
        EXPECT_EQ (atFloorOutput.load(), 0.0);
    }

    // A constant just under 10^-6 gives that level once the mean square settles.
    ModulatorOutput output { -1.0 };
    EnvelopeFollowerStage follower (&output);
    follower.active = true;
    follower.prepareToPlay (rate, 512, 2);
    for (int b = 0; b < 100; ++b)
    {
        auto atFloor = makeConstant (2, 512, 0.9999e-6);
        follower.process (atFloor);
    }
    EXPECT_EQ (follower.getLevelDb(), EnvelopeFollowerStage::floorDb);
}

// ---- LFO ---------------------------------------------------------------------------------------

namespace
{
struct LfoFixture : ::testing::Test
{
    ModulatorOutput output { -1.0 };
    LfoStage lfo { &output };
    juce::AudioBuffer<double> block { 2, 480 };

    void SetUp() override
    {
        lfo.active = true;
        lfo.prepareToPlay (rate, 480, 2);
    }

    double run (int samples = 480)
    {
        juce::AudioBuffer<double> buffer (2, samples);
        lfo.process (buffer);
        return output.load();
    }
};
} // namespace

TEST_F (LfoFixture, ShapesAtPhase)
{
    struct Case
    {
        int shape;
        double phase, expected;
    };
    const Case cases[] {
        { LfoStage::sine, 0.0, 0.5 },      { LfoStage::sine, 0.25, 1.0 },    { LfoStage::sine, 0.75, 0.0 },
        { LfoStage::triangle, 0.0, 0.0 },  { LfoStage::triangle, 0.5, 1.0 }, { LfoStage::triangle, 0.75, 0.5 },
        { LfoStage::saw, 0.3, 0.3 },       { LfoStage::saw, 0.9, 0.9 },
        { LfoStage::square, 0.2, 1.0 },    { LfoStage::square, 0.5, 0.0 },   { LfoStage::square, 0.7, 0.0 },
        { LfoStage::random, 0.0, 0.5 },    { LfoStage::random, 0.5, 0.5 },   // integer noise positions
        { LfoStage::random, 0.1, 0.5 + 0.5 * dsp_core::noise::valueNoise (0.4, LfoStage::defaultSeed) },
        { LfoStage::off, 0.3, 0.0 },       { 9, 0.3, 0.0 },
    };

    for (const auto& c : cases)
    {
        lfo.shape = c.shape;
        lfo.rateHz = 0.0;          // holds the phase at 0
        lfo.phaseOffset = c.phase; // so the offset is the phase
        EXPECT_NEAR (run(), c.expected, 1e-12) << "shape " << c.shape << " phase " << c.phase;
    }
}

TEST_F (LfoFixture, FreeRateAdvancesThePhasePerSample)
{
    struct Case
    {
        double rateHz;
        int blocks, blockSize;
        double expectedPhase;
    };
    const Case cases[] {
        { 1.0, 10, 480, 0.1 },
        { 5.0, 3, 4800, 0.5 },   // 1.5 cycles
        { 0.0, 7, 480, 0.0 },    // rate 0 holds the phase
        { -3.0, 7, 480, 0.0 },   // negative rates count as 0
        { 1000.0, 1, 1, 1000.0 / 48000.0 },
    };

    for (const auto& c : cases)
    {
        lfo.reset();
        lfo.shape = LfoStage::saw;
        lfo.rateHz = c.rateHz;
        double value = 0.0;
        for (int b = 0; b < c.blocks; ++b)
            value = run (c.blockSize);
        EXPECT_NEAR (lfo.getPhase(), c.expectedPhase, 1e-9) << c.rateHz;
        EXPECT_NEAR (value, c.expectedPhase, 1e-9);
    }
}

TEST_F (LfoFixture, TempoSyncedPhaseLocksToTheHostPosition)
{
    struct Case
    {
        int division, flavour;
        double bpm, ppq;
        int n;
        double cycleBeats;
    };
    const Case cases[] {
        { 2, LfoStage::straight, 120.0, 0.5, 480, 1.0 },      // "1/4"
        { 0, LfoStage::straight, 120.0, 3.1, 256, 0.25 },     // "1/16"
        { 1, LfoStage::dotted, 90.0, 1.0, 480, 0.75 },        // dotted "1/8"
        { 2, LfoStage::triplet, 140.0, 7.3, 100, 2.0 / 3.0 }, // triplet "1/4"
        { 3, LfoStage::straight, 120.0, 5.0, 480, 2.0 },      // "1/2"
        { 4, LfoStage::straight, 128.0, 13.0, 64, 4.0 },      // "Bar"
        { 5, LfoStage::straight, 60.0, 3.0, 480, 8.0 },       // "2 Bar"
        { 6, LfoStage::dotted, 120.0, 20.0, 480, 24.0 },      // dotted "4 Bar"
        { 11, LfoStage::straight, 120.0, 0.25, 480, 1.0 },    // unknown division: one beat
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (LfoStage::cycleBeats (c.division, c.flavour), c.cycleBeats, 1e-15);

        lfo.shape = LfoStage::saw;
        lfo.syncMode = LfoStage::tempoSynced;
        lfo.division = c.division;
        lfo.flavour = c.flavour;
        lfo.bpm = c.bpm;
        lfo.ppqPosition = c.ppq;
        lfo.playing = true;
        const double expected = std::fmod ((c.ppq + (c.n - 1) * c.bpm / (60.0 * rate)) / c.cycleBeats, 1.0);
        EXPECT_NEAR (run (c.n), expected, 1e-12) << "division " << c.division << " flavour " << c.flavour;
    }
}

TEST_F (LfoFixture, TempoSyncedWithoutTransportFreeRunsAtTheTempo)
{
    lfo.shape = LfoStage::saw;
    lfo.syncMode = LfoStage::tempoSynced;
    lfo.division = 2; // one beat: 2 Hz at 120 BPM
    lfo.bpm = 120.0;
    lfo.playing = false;
    for (int b = 0; b < 6; ++b)
        run (480);
    EXPECT_NEAR (lfo.getPhase(), std::fmod (6 * 480 * 2.0 / rate, 1.0), 1e-12);

    lfo.bpm = 0.0; // no tempo: the free rate applies
    lfo.rateHz = 0.0;
    const double held = lfo.getPhase();
    run (480);
    EXPECT_EQ (lfo.getPhase(), held);
}

TEST_F (LfoFixture, NegativePhaseOffsetWrapsAndGarbagePositionsAreSafe)
{
    lfo.shape = LfoStage::saw;
    lfo.rateHz = 0.0;
    lfo.phaseOffset = -0.25;
    EXPECT_NEAR (run(), 0.75, 1e-12);

    lfo.syncMode = LfoStage::tempoSynced;
    lfo.playing = true;
    lfo.ppqPosition = std::numeric_limits<double>::quiet_NaN();
    lfo.phaseOffset = 0.0;
    EXPECT_TRUE (std::isfinite (run()));
    lfo.ppqPosition = 1.0;
    EXPECT_TRUE (std::isfinite (run()));
}

TEST (ModulatorSlotTest, TypeSelectsTheSourceAndResetZeroesTheOutput)
{
    ModulatorOutput output { 0.0 };
    ModulatorSlotStage slot (&output);
    slot.getEnvelope().active = true;
    slot.getLfo().active = true;
    slot.getLfo().shape = LfoStage::square;
    slot.getLfo().rateHz = 0.0;
    slot.prepareToPlay (rate, 512, 2);

    auto silence = makeConstant (2, 512, 0.0);
    slot.process (silence);
    EXPECT_EQ (output.load(), 0.0); // envelope of silence

    slot.setType (ModulatorSlotStage::lfoType);
    slot.process (silence);
    EXPECT_EQ (output.load(), 1.0); // square at phase 0

    slot.setType (7); // anything but 0 is the LFO
    slot.process (silence);
    EXPECT_EQ (output.load(), 1.0);

    slot.reset();
    EXPECT_EQ (output.load(), 0.0);
    EXPECT_EQ (slot.getName(), "ModulatorSlot");
    EXPECT_EQ (slot.getEnvelope().getName(), "EnvelopeFollower");
    EXPECT_EQ (slot.getLfo().getName(), "Lfo");
}

} // namespace modulator_slot_test_cases
