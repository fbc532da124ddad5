#include "dsp_core/Noise.h"
#include "dsp_core/audio_pipeline/ModulatorSlotStage.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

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
