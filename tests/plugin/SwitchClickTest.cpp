#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "support/AudioMeasures.h"
#include "ProcessorTestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// What a listener hears around a switch: every setting change and every restart of the
// processor must play without a click or a thump.
namespace switch_click_cases
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocks = 88; // room after the switch for the low band's window, a 200 ms glide and the largest latency
constexpr int switchBlock = 20;
constexpr int switchSample = switchBlock * blockSize;
constexpr int earlierVisitFrom = 4, earlierVisitTo = 10;

using Setting = std::function<void (PluginAudioProcessor&)>;
using Curve = double (*) (double);

double identity (double x) { return x; }
double saturation (double x) { return std::sin (juce::MathConstants<double>::halfPi * x); }
double offsetCurve (double x) { return 0.5 * x + 0.4; } // carries DC

Setting oversampling (int index) { return [index] (PluginAudioProcessor& p) { p.setOversamplingIndex (index); }; }
Setting dcBlocking (bool on) { return [on] (PluginAudioProcessor& p) { p.setDCBlockingEnabled (on); }; }
Setting overflow (OverflowMode mode)
{
    return [mode] (PluginAudioProcessor& p)
    {
        p.setOverflowMode (mode);
        p.transferFunction->renderSynchronously();
    };
}

struct Signal
{
    double amplitude, frequency, offset;
    double at (int n) const { return offset + amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate); }
};

// Runs the processor over `blocks` blocks of the signal (`after` from the switch block on),
// calling `atBlock` before each block and, as the message thread's poll would, collecting the
// latency report the audio thread asked for; returns channel 0 as a host plays it: each sample at
// the input time it answers, its time less the latency reported for its block. Where the latency
// shrinks, the host skips input times that no sample answers: NaN there. `asPlayed`, if given,
// receives channel 0 as it left the processor.
std::vector<double> render (PluginAudioProcessor& p, Signal before, Signal after, const std::function<void (int)>& atBlock,
                            std::vector<double>* asPlayed = nullptr)
{
    std::vector<double> out ((size_t) (blocks * blockSize), std::numeric_limits<double>::quiet_NaN());
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        atBlock (b);
        for (int i = 0; i < blockSize; ++i)
        {
            const int n = b * blockSize + i;
            const double x = (b < switchBlock ? before : after).at (n);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.collectLatencyReport();
        const int latency = p.getLatencySamples();
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            if (const int at = b * blockSize + i - latency; at >= 0)
                out[(size_t) at] = buffer.getSample (0, i);
        if (asPlayed != nullptr)
            for (int i = 0; i < blockSize; ++i)
                asPlayed->push_back (buffer.getSample (0, i));
    }
    return out;
}

double largestStep (const std::vector<double>& x, int from, int to)
{
    double step = 0.0;
    for (int n = from + 1; n < to; ++n)
        if (! std::isnan (x[(size_t) n]) && ! std::isnan (x[(size_t) n - 1]))
            step = std::max (step, std::abs (x[(size_t) n] - x[(size_t) n - 1]));
    return step;
}

struct Energy
{
    double total = 0.0, above16k = 0.0;
};

// Energy of a Hann-windowed stretch of 4096 samples around the switch, and its share above 16 kHz.
Energy energyAroundSwitch (const std::vector<double>& x)
{
    constexpr int order = 12, size = 1 << order, start = switchSample - size / 4;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int n = 0; n < size; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / size);
        data[(size_t) n] = (float) (hann * x[(size_t) (start + n)]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    Energy energy;
    const int firstHighBin = (int) std::ceil (16000.0 / rate * size);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double e = (double) data[(size_t) k] * data[(size_t) k];
        energy.total += e;
        if (k >= firstHighBin)
            energy.above16k += e;
    }
    return energy;
}

struct SwitchCase
{
    const char* name;
    Curve curve;
    Signal signal;
    Setting from, to;
    // The processor played with `to` for a while before, so it returns to state it used.
    bool visitedEarlier = false;
    // From this long after the block that asked for it, `to` plays as if it had always been set
    // (0: not checked).
    double completeWithinSeconds = 0.0;
    // The switch changes the latency: the output's delay glides to the new one, and a host's
    // compensation, which jumps by the difference in the block it reads it, is no measure of a
    // click; the output as played is.
    bool delayMoves = false;
};

struct Takes
{
    std::vector<double> switched, fixedFrom, fixedTo;          // as a host compensates them
    std::vector<double> switchedRaw, fixedFromRaw, fixedToRaw; // as played
};

Takes play (const SwitchCase& c, bool hysteresis)
{
    const auto take = [&c, hysteresis] (const Setting& initial, bool switchAtBlock, std::vector<double>& asPlayed)
    {
        PluginAudioProcessor p;
        processor_test::useSingleLaneCurve (p, c.curve);
        p.setHysteresisEnabled (hysteresis);
        initial (p);
        p.prepareToPlay (rate, blockSize);
        return render (p, c.signal, c.signal, [&] (int b)
        {
            if (! switchAtBlock)
                return;
            if (c.visitedEarlier && b == earlierVisitFrom)
                c.to (p);
            if (c.visitedEarlier && b == earlierVisitTo)
                c.from (p);
            if (b == switchBlock)
                c.to (p);
        }, &asPlayed);
    };
    Takes takes;
    takes.switched = take (c.from, true, takes.switchedRaw);
    takes.fixedFrom = take (c.from, false, takes.fixedFromRaw);
    takes.fixedTo = take (c.to, false, takes.fixedToRaw);
    // Input times the host skipped as the latency shrank hold what the old setting played there.
    for (size_t n = 0; n < takes.switched.size(); ++n)
        if (std::isnan (takes.switched[n]))
            takes.switched[n] = takes.fixedFrom[n];
    return takes;
}

TEST (SwitchClicks, EverySettingSwitchPlaysAsSmoothlyAsTheSignalWithTheSettingFixed)
{
    const Signal sine { 0.8, 1000.0, 0.0 }, loudSine { 1.5, 500.0, 0.0 };
    const SwitchCase cases[] = {
        { "oversampling 1x to 2x", saturation, sine, oversampling (0), oversampling (1), false, 0.025, true },
        { "oversampling 2x to 8x", saturation, sine, oversampling (1), oversampling (3), false, 0.025, true },
        { "oversampling 16x to 1x", saturation, sine, oversampling (4), oversampling (0), false, 0.025, true },
        { "oversampling 8x to 2x", saturation, sine, oversampling (3), oversampling (1), false, 0.025, true },
        { "oversampling back to 4x, used before", saturation, sine, oversampling (0), oversampling (2), true, 0.025, true },
        { "overflow Hard to Mirror beyond full scale", identity, loudSine, overflow (OverflowMode::Hard), overflow (OverflowMode::Mirror) },
        { "overflow Mirror to Linear beyond full scale", identity, loudSine, overflow (OverflowMode::Mirror), overflow (OverflowMode::Linear) },
        { "overflow Surge to Mirror beyond full scale", identity, loudSine, overflow (OverflowMode::Surge), overflow (OverflowMode::Mirror) },
        { "DC blocking off with an offset curve", offsetCurve, sine, dcBlocking (true), dcBlocking (false) },
        { "DC blocking on again with an offset curve", offsetCurve, sine, dcBlocking (false), dcBlocking (true), true },
    };

    for (const bool hysteresis : { false, true })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (hysteresis ? ", hysteresis on" : ", hysteresis off"));
        const auto takes = play (c, hysteresis);

        const auto& heardSwitched = c.delayMoves ? takes.switchedRaw : takes.switched;
        const auto& heardFrom = c.delayMoves ? takes.fixedFromRaw : takes.fixedFrom;
        const auto& heardTo = c.delayMoves ? takes.fixedToRaw : takes.fixedTo;
        const int from = switchSample - blockSize, to = switchSample + 2048;
        const double fixedStep = std::max (largestStep (heardFrom, from, to), largestStep (heardTo, from, to));
        EXPECT_LE (largestStep (heardSwitched, from, to), 1.2 * fixedStep);
        // Nor a dip: no 1 ms stretch is more than 1 dB below the quieter of the two settings.
        EXPECT_GE (test_support::shortWindowRmsFloorDb (heardSwitched, heardFrom, heardTo, from, to, (int) (0.001 * rate)), -1.0);

        const auto switched = energyAroundSwitch (heardSwitched);
        const auto fixedFrom = energyAroundSwitch (heardFrom);
        const auto fixedTo = energyAroundSwitch (heardTo);
        const double addedAbove16k = switched.above16k - std::max (fixedFrom.above16k, fixedTo.above16k);
        EXPECT_LE (addedAbove16k, 1.0e-6 * std::max (fixedFrom.total, fixedTo.total)); // -60 dB

        if (c.completeWithinSeconds > 0.0)
        {
            // Within -50 dB of the sine: what remains is a subsonic residue of the restarted
            // oversampler that the DC blocker lets decay.
            double largestDifference = 0.0;
            for (size_t n = switchSample + (size_t) (c.completeWithinSeconds * rate); n < takes.switched.size(); ++n)
                if (! std::isnan (takes.switched[n]) && ! std::isnan (takes.fixedTo[n]))
                    largestDifference = std::max (largestDifference, std::abs (takes.switched[n] - takes.fixedTo[n]));
            EXPECT_LT (largestDifference, c.signal.amplitude * juce::Decibels::decibelsToGain (-50.0));
        }

        {
            // No dropout: the 1 ms level through the switch and whatever glide follows it stays
            // within 3 dB of the quieter setting's quietest.
            namespace audio = test_support::audio;
            const int glideEnd = switchSample + 10240;
            const double floorRms = std::min (audio::rms1ms (heardFrom, from, glideEnd, rate).lowest,
                                              audio::rms1ms (heardTo, from, glideEnd, rate).lowest);
            EXPECT_GE (audio::rms1ms (heardSwitched, from, glideEnd, rate).lowest, juce::Decibels::decibelsToGain (-3.0) * floorRms);

            // No thump: the switch adds nothing between 20 and 200 Hz (-60 dB of the signal), seen
            // through 340 ms, long enough to tell 20 Hz from a glide of the offset.
            const auto lowBand = [] (const std::vector<double>& x) { return audio::lowBandEnergy (x, switchSample - 1024, 16384, rate); };
            const auto lowSwitched = lowBand (heardSwitched), lowFrom = lowBand (heardFrom), lowTo = lowBand (heardTo);
            EXPECT_LE (lowSwitched.band - std::max (lowFrom.band, lowTo.band), 1.0e-6 * std::max (lowFrom.total, lowTo.total))
                << "low band " << audio::decibels (std::sqrt (lowSwitched.band / std::max (lowFrom.total, lowTo.total))) << " dB";
        }
    }
}

TEST (SwitchClicks, PrepareAndResetStartFromRestAfterMaterialWithDC)
{
    // A host stops and starts again: whatever played before, the processor answers the next
    // material exactly as one that had only heard silence.
    struct Case
    {
        const char* name;
        std::function<void (PluginAudioProcessor&)> restart;
    };
    const Case cases[] = {
        { "prepare", [] (PluginAudioProcessor& p) { p.prepareToPlay (rate, blockSize); } },
        { "reset", [] (PluginAudioProcessor& p) { p.reset(); } },
    };
    const Signal withDC { 0.3, 1000.0, 0.5 }, silence { 0.0, 0.0, 0.0 }, quiet { 0.2, 700.0, 0.0 };

    for (const Curve curve : { identity, offsetCurve })
    for (const bool hysteresis : { false, true })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (curve == identity ? ", identity" : ", offset curve")
                      + (hysteresis ? ", hysteresis on" : ", hysteresis off"));
        const auto take = [&c, &quiet, curve, hysteresis] (Signal before)
        {
            PluginAudioProcessor p;
            processor_test::useSingleLaneCurve (p, curve);
            p.setHysteresisEnabled (hysteresis);
            p.setOversamplingIndex (2);
            p.prepareToPlay (rate, blockSize);
            return render (p, before, quiet, [&] (int b)
            {
                if (b == switchBlock)
                    c.restart (p);
            });
        };
        const auto afterDC = take (withDC);
        const auto afterSilence = take (silence);

        double largestDifference = 0.0;
        for (size_t n = (size_t) switchSample; n < afterDC.size(); ++n)
            if (! std::isnan (afterDC[n]))
                largestDifference = std::max (largestDifference, std::abs (afterDC[n] - afterSilence[n]));
        EXPECT_LT (largestDifference, 1.0e-9);
    }
}

} // namespace
} // namespace switch_click_cases

// An oversampling change while playing: the output's delay moves smoothly from the old factor's
// to the new one, never skipping or repeating samples, and the host reads the new latency from
// the block in which the delay starts to move, the message thread's poll collecting the report
// the audio thread asks for between blocks; with hysteresis off and on.
namespace oversampling_change_cases
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int switchBlock = 12;
constexpr int switchSample = switchBlock * blockSize;
constexpr int millisecond = 48;
constexpr int blocks = switchBlock + (100 * millisecond) / blockSize + 2; // the change's 100 ms and more
constexpr double amplitude = 0.5;                                          // -6 dBFS
constexpr double changeSeconds = 0.025; // longer than any glide, switch and warm-up residue

enum class Source { sine50, sine5k, noise };

std::vector<double> makeSignal (Source source, double sampleRate = rate)
{
    std::vector<double> x ((size_t) (blocks * blockSize));
    juce::Random random (7);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = (double) n / sampleRate;
        x[n] = source == Source::noise    ? amplitude * (2.0 * random.nextDouble() - 1.0)
             : source == Source::sine50   ? amplitude * std::sin (juce::MathConstants<double>::twoPi * 50.0 * t)
                                          : amplitude * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t);
    }
    return x;
}

struct Take
{
    std::vector<double> out;  // as played
    std::vector<int> latency; // read as a host does, before each block
    // The output placed at the input time it answers (sample time minus the block's reported
    // latency), as a host's delay compensation plays it; NaN where no sample landed.
    std::vector<double> compensated;
    // The output's delay at each block's end, in samples: the playing factor's own and the
    // fractional delay added while a change absorbs the difference.
    std::vector<double> delay;
    double delayBefore = 0.0; // as the first block starts
};

// How the host drives the processor: its rate and block size, and after how many blocks its
// message thread's poll comes round each time.
struct Host
{
    double rate = oversampling_change_cases::rate;
    int blockSize = oversampling_change_cases::blockSize;
    int pollEvery = 1;
    // The poll comes round after a block rather than before the next: as a host whose audio runs
    // on while its message thread restores, however long the restore takes (run on the one thread
    // here, a slow restore would otherwise look like audio that stopped).
    bool pollAfterBlock = false;
};

using Action = std::function<void (PluginAudioProcessor&)>;

Action requestFactor (int index) { return [index] (PluginAudioProcessor& p) { p.setOversamplingIndex (index); }; }

double outputDelay (const PluginAudioProcessor& p)
{
    const auto& oversampling = *p.getChain().oversampling;
    return oversampling.getExactLatencyFor (oversampling.getActiveFactorIndex()) + oversampling.getAddedDelay();
}

// Plays `signal` from factor `fromIndex`, calling `actions` (by the input sample at which they
// come, each on a host block's start) before the blocks; `setup`, if given, before the prepare.
Take playWith (const std::vector<double>& signal, int fromIndex, const std::vector<std::pair<int, Action>>& actions, bool hysteresis,
               Host host = {}, const Action& setup = {})
{
    PluginAudioProcessor p;
    processor_test::useSingleLaneCurve (p, switch_click_cases::saturation);
    p.setHysteresisEnabled (hysteresis);
    p.setOversamplingIndex (fromIndex);
    if (setup)
        setup (p);
    p.prepareToPlay (host.rate, host.blockSize);

    Take take;
    take.delayBefore = outputDelay (p);
    take.compensated.assign (signal.size(), std::numeric_limits<double>::quiet_NaN());
    juce::AudioBuffer<double> buffer (2, host.blockSize);
    juce::MidiBuffer midi;
    const int blockCount = (int) signal.size() / host.blockSize;
    for (int b = 0; b < blockCount; ++b)
    {
        const int first = b * host.blockSize;
        for (const auto& [at, action] : actions)
            if (at == first)
                action (p);
        if (b % host.pollEvery == 0 && ! host.pollAfterBlock)
            p.collectLatencyReport();
        take.latency.push_back (p.getLatencySamples());
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + first, host.blockSize);
        p.processBlock (buffer, midi);
        if (b % host.pollEvery == 0 && host.pollAfterBlock)
            p.collectLatencyReport();
        take.delay.push_back (outputDelay (p));
        for (int i = 0; i < host.blockSize; ++i)
        {
            const int n = first + i;
            take.out.push_back (buffer.getSample (0, i));
            if (n - take.latency.back() >= 0)
                take.compensated[(size_t) (n - take.latency.back())] = buffer.getSample (0, i);
        }
    }
    return take;
}

Take play (const std::vector<double>& signal, int fromIndex, int toIndex, bool hysteresis, Host host = {})
{
    return playWith (signal, fromIndex, { { switchSample, requestFactor (toIndex) } }, hysteresis, host);
}

// The host is told a latency before the output's delay moves to it, never after: a block in which
// the delay moves reads the latency of where it comes to rest; a block through which it stands
// still reads that delay's latency, or already the latency of where its next move takes it.
// Returns the first block in which the delay moved (-1: never).
int expectLatencyFollowsTheDelay (const Take& take)
{
    PluginAudioProcessor reference;
    const auto& oversampling = *reference.getChain().oversampling;
    const auto latencyOfDelay = [&oversampling] (double delay)
    {
        for (int i = 0; i <= dsp_core::audio_pipeline::OversamplingWrapper::maxFactorIndex; ++i)
            if (std::abs (oversampling.getExactLatencyFor (i) - delay) < 1.0e-9)
                return oversampling.getLatencySamplesFor (i);
        return -1; // a delay between two factors' as a block ends: moving
    };

    const int count = (int) take.delay.size();
    const auto moves = [&take] (int b) { return take.delay[(size_t) b] != (b == 0 ? take.delayBefore : take.delay[(size_t) b - 1]); };
    // Where the delay rests after block b: this block's end when it stands still through it, else
    // the end of the first later block through which it stands still (`count`: never).
    const auto restAfter = [&] (int b)
    {
        int rest = b;
        if (moves (b))
            for (rest = b + 1; rest < count && moves (rest);)
                ++rest;
        return rest;
    };
    int firstMove = -1;
    for (int b = 0; b < count; ++b)
    {
        if (moves (b) && firstMove < 0)
            firstMove = b;
        const int rest = restAfter (b);
        if (rest == count)
        {
            ADD_FAILURE() << "the delay still moves at the end, block " << b;
            break;
        }
        const int expected = latencyOfDelay (take.delay[(size_t) rest]);
        EXPECT_NE (expected, -1) << "block " << rest << " rests between two factors' delays";
        if (moves (b) || take.latency[(size_t) b] == expected)
        {
            EXPECT_EQ (take.latency[(size_t) b], expected) << "block " << b << (moves (b) ? " (the delay moving)" : "");
            continue;
        }
        // Standing still, told ahead: the latency of where the delay's next move takes it.
        int nextMove = b + 1;
        while (nextMove < count && ! moves (nextMove))
            ++nextMove;
        const int nextRest = nextMove < count ? restAfter (nextMove) : count;
        const int ahead = nextRest < count ? latencyOfDelay (take.delay[(size_t) nextRest]) : -1;
        EXPECT_EQ (take.latency[(size_t) b], ahead) << "block " << b << " (the delay standing still)";
    }
    return firstMove;
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b, int from, int to)
{
    double largest = 0.0;
    for (int n = from; n < to; ++n)
        if (! std::isnan (a[(size_t) n]) && ! std::isnan (b[(size_t) n]))
            largest = std::max (largest, std::abs (a[(size_t) n] - b[(size_t) n]));
    return largest;
}

double largestStep (const std::vector<double>& x, int from, int to)
{
    double step = 0.0;
    for (int n = from + 1; n < to; ++n)
        step = std::max (step, std::abs (x[(size_t) n] - x[(size_t) n - 1]));
    return step;
}

TEST (OversamplingChange, GlidesToTheNewDelayAndReportsTheLatencyInTheBlockWhereTheDelayStartsToMove)
{
    const std::pair<int, int> changes[] = { { 0, 1 }, { 1, 0 }, { 0, 4 }, { 4, 0 }, { 1, 4 }, { 4, 1 } };
    const std::pair<const char*, Source> sources[] = { { "50 Hz", Source::sine50 }, { "5 kHz", Source::sine5k }, { "noise", Source::noise } };

    for (const bool hysteresis : { false, true })
        for (const auto& [sourceName, source] : sources)
        {
            const auto signal = makeSignal (source);
            for (const auto& [from, to] : changes)
            {
                SCOPED_TRACE (juce::String (sourceName) + ", factor " + juce::String (1 << from) + "x to " + juce::String (1 << to)
                              + "x, hysteresis " + (hysteresis ? "on" : "off"));
                const auto switched = play (signal, from, to, hysteresis);
                const auto fixedFrom = play (signal, from, from, hysteresis);
                const auto fixedTo = play (signal, to, to, hysteresis);

                // The host reads the new latency from the request's block on, and the delay
                // moves no earlier; the output is the old factor's up to the request's block and
                // changes in it.
                ASSERT_NE (fixedFrom.latency.front(), fixedTo.latency.front());
                EXPECT_EQ (switched.latency.back(), fixedTo.latency.front());
                EXPECT_GE (expectLatencyFollowsTheDelay (switched), switchBlock);
                EXPECT_EQ (largestDifference (switched.out, fixedFrom.out, 0, switchSample), 0.0);
                EXPECT_GT (largestDifference (switched.out, fixedFrom.out, switchSample, switchSample + blockSize), 0.0);

                // No click as played: through the change's 100 ms no sample step beyond 1.5 times
                // the largest of the steady signal at either factor ...
                const int regionFrom = switchSample - blockSize, regionTo = switchSample + 100 * millisecond;
                const double steadyStep = std::max (largestStep (fixedFrom.out, regionFrom, regionTo), largestStep (fixedTo.out, regionFrom, regionTo));
                EXPECT_LE (largestStep (switched.out, regionFrom, regionTo), 1.5 * steadyStep);
                // ... and no 1 ms stretch more than 1 dB below the quieter of the two.
                EXPECT_GE (test_support::shortWindowRmsFloorDb (switched.out, fixedFrom.out, fixedTo.out, regionFrom, regionTo, millisecond), -1.0);

                // Once the change is over, the new factor plays, lined up with the latency reported.
                const double settledBound = 0.003 * amplitude;
                EXPECT_LE (largestDifference (switched.compensated, fixedTo.compensated, switchSample + (int) (changeSeconds * rate),
                                              (int) signal.size() - blockSize),
                           settledBound);
            }
        }
}

// Wherever the host's blocks fall against the change's steps, and however late its message
// thread's poll comes round: at 32, 64 and 256-sample blocks and at 96 kHz, every ordered pair of
// factors, the host reads the new latency from the request's block on, and the delay moves no
// earlier. Going up it starts to move in the request's block; going down, once the new factor
// has warmed up and faded in at the old delay.
TEST (OversamplingChange, ReportsTheNewLatencyInTheBlockInWhichTheDelayStartsToMoveAtAnyBlockSizeAndRate)
{
    const Host hosts[] = { { 48000.0, 32, 1 }, { 48000.0, 64, 1 }, { 48000.0, 256, 1 }, { 96000.0, 256, 1 },
                           { 48000.0, 32, 7 }, { 96000.0, 64, 3 } };
    constexpr int factors = dsp_core::audio_pipeline::OversamplingWrapper::numFactors;
    for (const bool hysteresis : { false, true })
    for (const auto& host : hosts)
    {
        const auto signal = makeSignal (Source::sine5k, host.rate);
        for (int from = 0; from < factors; ++from)
            for (int to = 0; to < factors; ++to)
            {
                if (from == to)
                    continue;
                SCOPED_TRACE (juce::String (host.rate) + " Hz, host blocks of " + juce::String (host.blockSize) + ", poll every "
                              + juce::String (host.pollEvery) + " blocks, factor " + juce::String (1 << from) + "x to "
                              + juce::String (1 << to) + "x, hysteresis " + (hysteresis ? "on" : "off"));
                const auto take = play (signal, from, to, hysteresis, host);
                const int firstMove = expectLatencyFollowsTheDelay (take);
                if (to > from)
                    EXPECT_EQ (firstMove, switchSample / host.blockSize);
                else
                    EXPECT_GE (firstMove, switchSample / host.blockSize);
                PluginAudioProcessor fixed;
                fixed.setOversamplingIndex (to);
                EXPECT_EQ (take.latency[(size_t) (switchSample / host.blockSize)], fixed.getLatencySamples()) << "not told with the request";
                EXPECT_EQ (take.latency.back(), fixed.getLatencySamples());
            }
    }
}

// A further request, a reset, a prepare or a state restore while a change is under way: the
// host still reads, block by block, the latency of the delay the output has or moves to.
TEST (OversamplingChange, TheLatencyFollowsTheDelayThroughFurtherRequestsResetsPreparesAndRestores)
{
    const auto savedAt = [] (int index)
    {
        PluginAudioProcessor source;
        processor_test::useSingleLaneCurve (source, switch_click_cases::saturation);
        source.setOversamplingIndex (index);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    };
    const auto restore = [] (juce::MemoryBlock state)
    {
        return Action ([state] (PluginAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
    };
    struct Case
    {
        const char* what;
        int from;
        std::vector<std::pair<int, Action>> actions; // by the input sample before which they come
        bool needsPollEveryBlock;                    // a jump is reported by the next poll
    };
    const auto casesFor = [] (const Host& host)
    {
        constexpr int s = switchSample;
        const auto reset = Action ([] (PluginAudioProcessor& p) { p.reset(); });
        const auto prepare = Action ([host] (PluginAudioProcessor& p) { p.prepareToPlay (host.rate, host.blockSize); });
        return std::vector<Case> {
            { "16x to 1x, back to 16x while it warms up", 4, { { s, requestFactor (0) }, { s + 64, requestFactor (4) } }, false },
            { "16x to 2x, on to 1x while it waits for the report", 4, { { s, requestFactor (1) }, { s + 512, requestFactor (0) } }, false },
            { "16x to 1x, up to 4x while it waits for the report", 4, { { s, requestFactor (0) }, { s + 512, requestFactor (2) } }, false },
            { "1x to 16x, down to 2x while it glides", 0, { { s, requestFactor (4) }, { s + 64, requestFactor (1) } }, false },
            { "1x to 16x and on to 2x before a block", 0, { { s, requestFactor (4) }, { s, requestFactor (1) } }, false },
            { "2x to 16x and on to 1x before a block", 1, { { s, requestFactor (4) }, { s, requestFactor (0) } }, false },
            { "16x to 1x, reset while it warms up", 4, { { s, requestFactor (0) }, { s + 64, reset } }, true },
            { "16x to 1x, reset while it waits for the report", 4, { { s, requestFactor (0) }, { s + 512, reset } }, true },
            { "16x to 1x, prepared again while it waits for the report", 4, { { s, requestFactor (0) }, { s + 512, prepare } }, false },
        };
    };

    const auto signal = makeSignal (Source::sine5k);
    for (const bool slowPoll : { false, true })
        for (const int blockSize : { 32, 64 })
        {
            const Host host { rate, blockSize, slowPoll ? 5 : 1 };
            for (const auto& c : casesFor (host))
            {
                if (slowPoll && c.needsPollEveryBlock)
                    continue;
                SCOPED_TRACE (juce::String (c.what) + ", host blocks of " + juce::String (blockSize) + ", poll every "
                              + juce::String (host.pollEvery) + " blocks");
                expectLatencyFollowsTheDelay (playWith (signal, c.from, c.actions, false, host));
            }
            SCOPED_TRACE ("a restored state at 1x while 16x plays, host blocks of " + juce::String (blockSize));
            const auto take = playWith (signal, 4, { { switchSample, restore (savedAt (0)) } }, false, host);
            EXPECT_GE (expectLatencyFollowsTheDelay (take), switchSample / blockSize);
            EXPECT_EQ (take.latency.back(), 0);
        }
}

// The state of a processor at factor `index` with `drive` dB of input gain (the default curve).
juce::MemoryBlock drivenAt (int index, float drive, bool hysteresis = false)
{
    PluginAudioProcessor source;
    processor_test::setRaw (source, "inputGain", drive);
    source.setHysteresisEnabled (hysteresis);
    source.setOversamplingIndex (index);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

Action restoredFrom (const juce::MemoryBlock& state)
{
    return Action ([state] (PluginAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
}

int latencyAt (int index)
{
    PluginAudioProcessor fixed;
    fixed.setOversamplingIndex (index);
    return fixed.getLatencySamples();
}

// A 5 kHz sine at -6 dBFS from 100 ms on, at the host's rate, with room for 200 ms after that; the
// first sample after 100 ms at which a host block starts.
struct Programme
{
    explicit Programme (const Host& host)
        : ms ((int) (host.rate / 1000.0)),
          first ((int) std::ceil (0.1 * host.rate / host.blockSize) * host.blockSize),
          signal ((size_t) (first + 200 * ms))
    {
        for (size_t n = 0; n < signal.size(); ++n)
            signal[n] = amplitude * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * (double) n / host.rate);
    }

    // How far the output stands from the input it answers, at the least, over 1 ms windows: a
    // stretch of the unprocessed input, at any delay, brings it near zero where the shaper works hard.
    double shaping (const std::vector<double>& out, int from, int to) const
    {
        double lowest = 1.0e9;
        for (int start = from; start + ms <= to; start += ms / 2)
        {
            double sum = 0.0;
            for (int n = start; n < start + ms; ++n)
                sum += (out[(size_t) n] - signal[(size_t) n]) * (out[(size_t) n] - signal[(size_t) n]);
            lowest = std::min (lowest, std::sqrt (sum / ms));
        }
        return lowest;
    }

    const int ms, first;
    std::vector<double> signal;
};

// A host restores two states a few milliseconds apart while playing (switching between two
// takes, say), each with another oversampling factor: the two play as one restore does. The
// output's delay moves on from wherever the first change took it, never starting again from rest:
// no sample step beyond what the steady signal has at the factors involved, no stretch of the
// unprocessed input (judged where the states drive the shaper hard, so that their output stands
// far from the dry input at any delay), and the host reads each restored factor's latency as its
// restore returns. At 96 kHz in blocks of 32 and at 48 kHz in blocks of 512, for gaps from none
// to 20 ms.
TEST (OversamplingChange, TwoRestoresAtAnyDistancePlayAsOne)
{
    struct Restores
    {
        int from, first, second;
    };
    const Restores restoreCases[] = { { 4, 0, 2 }, { 0, 4, 1 }, { 1, 4, 0 }, { 2, 0, 4 } };
    const Host hosts[] = { { 96000.0, 32, 1, true }, { 48000.0, 512, 1, true } };
    const double gapsMs[] = { 0.0, -1.0 /* one host block */, 3.0, 8.0, 20.0 };

    for (const auto& host : hosts)
    {
        const Programme programme (host);
        const int ms = programme.ms, first = programme.first;
        const auto& signal = programme.signal;

        for (const float drive : { 0.0f, 18.0f })
        for (const auto& r : restoreCases)
        {
            const bool hard = drive > 0.0f;
            const auto playing = drivenAt (r.from, drive), firstState = drivenAt (r.first, drive), secondState = drivenAt (r.second, drive);
            // The steady signal at each factor involved: its largest step, and its shaping.
            double steadyStep = 0.0, steadyShaping = 1.0e9;
            const int regionFrom = first - host.blockSize, regionTo = first + 150 * ms;
            for (const int factor : { r.from, r.first, r.second })
            {
                const auto steady = playWith (signal, factor, {}, false, host, restoredFrom (drivenAt (factor, drive)));
                steadyStep = std::max (steadyStep, largestStep (steady.out, regionFrom, regionTo));
                steadyShaping = std::min (steadyShaping, programme.shaping (steady.out, regionFrom, regionTo));
            }
            if (hard)
                ASSERT_GT (steadyShaping, 0.2);

            for (const double gapMs : gapsMs)
            {
                const int gap = gapMs < 0.0 ? host.blockSize
                                            : (int) std::ceil (gapMs * ms / host.blockSize) * host.blockSize;
                SCOPED_TRACE (juce::String (host.rate) + " Hz, host blocks of " + juce::String (host.blockSize) + ", "
                              + juce::String (1 << r.from) + "x playing, restores of " + juce::String (1 << r.first) + "x and "
                              + juce::String (1 << r.second) + "x " + juce::String (gap) + " samples apart, input gain "
                              + juce::String (drive) + " dB");
                std::vector<int> latencyAfterRestore;
                const auto restore = [&latencyAfterRestore] (const juce::MemoryBlock& state)
                {
                    return Action ([&latencyAfterRestore, state] (PluginAudioProcessor& p)
                    {
                        p.setStateInformation (state.getData(), (int) state.getSize());
                        latencyAfterRestore.push_back (p.getLatencySamples());
                    });
                };
                const auto take = playWith (signal, r.from, { { first, restore (firstState) }, { first + gap, restore (secondState) } },
                                            false, host, restoredFrom (playing));

                EXPECT_EQ (latencyAfterRestore, (std::vector<int> { latencyAt (r.first), latencyAt (r.second) }));
                EXPECT_EQ (take.latency.back(), latencyAt (r.second));
                EXPECT_LE (largestStep (take.out, regionFrom, regionTo), 1.1 * steadyStep);
                if (hard)
                    EXPECT_GE (programme.shaping (take.out, regionFrom, regionTo), 0.5 * steadyShaping) << "a stretch of the unprocessed input";
            }
        }
    }
}

// A host that calls for no block for a while right after a restore (it holds processing while it
// restores, or its audio stalls), a host that deactivates and reactivates the processor with the
// same set-up while the change plays (Ardour does so after every latency change it hears of:
// processing off, which resets, a release, a prepare and processing on), and a host that restores
// ten states one block apart: the sound and its change go on where they were, never starting again
// from rest. No sample step beyond what the steady signal has at the factors involved and no
// stretch of the unprocessed input, with hysteresis off and on. (A reactivation with no change
// under way is a host's stop, which starts from rest: RestartSound.)
TEST (OversamplingChange, APauseOrAReactivationAroundARestoreContinuesTheSound)
{
    struct Event
    {
        double atMs; // after the first restore, rounded up to a host block's start
        enum Kind { restore, pause, reactivation } kind;
        int factor = 0; // restored
    };
    struct Case
    {
        const char* what;
        int from;
        std::vector<Event> events;
    };
    constexpr double oneBlock = -1.0; // at the start of the block after the first
    const Case cases[] = {
        { "8x to 1x, a pause of 100 ms right after", 3, { { 0, Event::restore, 0 }, { 0, Event::pause } } },
        { "1x to 8x, a pause of 100 ms right after", 0, { { 0, Event::restore, 3 }, { 0, Event::pause } } },
        { "16x to 2x, then 8x a block later, a pause of 100 ms right after", 4,
          { { 0, Event::restore, 1 }, { oneBlock, Event::restore, 3 }, { oneBlock, Event::pause } } },
        { "8x to 1x, reactivated with the next block", 3, { { 0, Event::restore, 0 }, { oneBlock, Event::reactivation } } },
        { "8x to 1x, reactivated 30 ms later", 3, { { 0, Event::restore, 0 }, { 30, Event::reactivation } } },
        { "1x to 8x, reactivated with the next block", 0, { { 0, Event::restore, 3 }, { oneBlock, Event::reactivation } } },
        { "1x to 8x, reactivated 30 ms later", 0, { { 0, Event::restore, 3 }, { 30, Event::reactivation } } },
        { "ten restores one block apart", 2,
          [] {
              std::vector<Event> events;
              const int factors[] = { 4, 0, 3, 1, 4, 2, 0, 4, 1, 3 };
              for (int i = 0; i < 10; ++i)
                  events.push_back ({ i == 0 ? 0.0 : oneBlock * i, Event::restore, factors[i] });
              return events;
          }() },
    };
    const Host hosts[] = { { 48000.0, 512, 1, true }, { 48000.0, 64, 1, true } };

    for (const auto& host : hosts)
    {
        const Programme programme (host);
        const int ms = programme.ms, first = programme.first;
        const int regionFrom = first - host.blockSize, regionTo = first + 150 * ms;
        const auto sampleOf = [&] (double atMs)
        {
            return first + (atMs < 0.0 ? (int) -atMs * host.blockSize : (int) std::ceil (atMs * ms / host.blockSize) * host.blockSize);
        };

        for (const bool hysteresis : { false, true })
        for (const float drive : { 0.0f, 18.0f })
        for (const auto& c : cases)
        {
            const bool hard = drive > 0.0f;
            std::vector<int> factors { c.from };
            std::vector<std::pair<int, Action>> actions;
            for (const auto& event : c.events)
            {
                const int at = sampleOf (event.atMs);
                if (event.kind == Event::restore)
                {
                    factors.push_back (event.factor);
                    actions.emplace_back (at, restoredFrom (drivenAt (event.factor, drive, hysteresis)));
                }
                else if (event.kind == Event::pause)
                {
                    // The host's message thread comes round meanwhile; then the blocks go on.
                    actions.emplace_back (at, [] (PluginAudioProcessor& p)
                    {
                        juce::Thread::sleep (100);
                        p.collectLatencyReport();
                    });
                }
                else
                {
                    actions.emplace_back (at, [host] (PluginAudioProcessor& p)
                    {
                        p.reset();
                        p.releaseResources();
                        p.prepareToPlay (host.rate, host.blockSize);
                    });
                }
            }

            double steadyStep = 0.0, steadyShaping = 1.0e9;
            for (const int factor : factors)
            {
                const auto steady = playWith (programme.signal, factor, {}, hysteresis, host,
                                              restoredFrom (drivenAt (factor, drive, hysteresis)));
                steadyStep = std::max (steadyStep, largestStep (steady.out, regionFrom, regionTo));
                steadyShaping = std::min (steadyShaping, programme.shaping (steady.out, regionFrom, regionTo));
            }
            if (hard)
                ASSERT_GT (steadyShaping, 0.2);

            SCOPED_TRACE (juce::String (c.what) + ", host blocks of " + juce::String (host.blockSize) + ", input gain "
                          + juce::String (drive) + " dB, hysteresis " + (hysteresis ? "on" : "off"));
            const auto take = playWith (programme.signal, c.from, actions, hysteresis, host,
                                        restoredFrom (drivenAt (c.from, drive, hysteresis)));
            EXPECT_EQ (take.latency.back(), latencyAt (factors.back()));
            EXPECT_LE (largestStep (take.out, regionFrom, regionTo), 1.1 * steadyStep)
                << "steady " << steadyStep << ", " << largestStep (take.out, regionFrom, regionTo) / steadyStep << " times that";
            if (hard)
                EXPECT_GE (programme.shaping (take.out, regionFrom, regionTo), 0.5 * steadyShaping) << "a stretch of the unprocessed input";
        }
    }
}

// Offline, every point and length of a change counts samples from the sample at which it began,
// so the host's block size changes nothing: hosts of 32, 64, 256 and 512 samples and random sizes, the
// request made at a block start they share, play the same output, with hysteresis off and on.
TEST (OversamplingChange, PlaysTheSameAtAnyHostBlockSize)
{
    constexpr int preparedSize = 512;
    const auto run = [] (const std::vector<double>& signal, int from, int to, bool hysteresis, bool dcBlocking,
                         const std::function<int (int)>& nextSize)
    {
        PluginAudioProcessor p;
        processor_test::useSingleLaneCurve (p, switch_click_cases::saturation);
        p.setHysteresisEnabled (hysteresis);
        p.setDCBlockingEnabled (dcBlocking);
        p.setOversamplingIndex (from);
        // Offline, as a render: playing, the delay waits for the host's next block after the
        // message thread reported the latency, which no block size can fix.
        p.setNonRealtime (true);
        p.prepareToPlay (rate, preparedSize);

        std::vector<double> out;
        juce::AudioBuffer<double> buffer (2, preparedSize);
        juce::MidiBuffer midi;
        const int total = (int) signal.size();
        for (int start = 0; start < total;)
        {
            int n = std::min (nextSize (start), total - start);
            if (start < switchSample)
                n = std::min (n, switchSample - start); // the request lands on a block start
            if (start == switchSample)
                p.setOversamplingIndex (to);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + start, n);
            p.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i));
            start += n;
        }
        return out;
    };
    const auto fixedSize = [] (int size) { return std::function<int (int)> ([size] (int) { return size; }); };
    const std::pair<const char*, std::function<int (int)>> hosts[] = {
        { "32", fixedSize (32) }, { "64", fixedSize (64) }, { "512", fixedSize (512) },
        { "random 1..512", [random = std::make_shared<juce::Random> (11)] (int) { return 1 + random->nextInt (preparedSize); } },
    };
    const std::pair<int, int> changes[] = { { 0, 1 }, { 1, 0 }, { 0, 4 }, { 4, 0 }, { 1, 4 }, { 4, 1 } };

    // The DC filter's memory is carried per path like the models' magnetisation: a factor running
    // alongside goes on from its own last pass, not from the playing one's, so with the filter on
    // the output nulls as it does with the filter off.
    const struct
    {
        bool dcBlocking;
        double bound;
    } dcCases[] = { { false, 1.0e-5 * amplitude }, { true, 1.0e-5 * amplitude } };

    for (const auto& dc : dcCases)
        for (const auto source : { Source::sine5k, Source::noise })
        {
            const auto signal = makeSignal (source);
            for (const bool hysteresis : { false, true })
                for (const auto& [from, to] : changes)
                {
                    const auto reference = run (signal, from, to, hysteresis, dc.dcBlocking, fixedSize (256));
                    for (const auto& [hostName, nextSize] : hosts)
                    {
                        SCOPED_TRACE (juce::String ("host blocks ") + hostName + ", factor " + juce::String (1 << from) + "x to "
                                      + juce::String (1 << to) + "x, hysteresis " + (hysteresis ? "on" : "off")
                                      + (source == Source::noise ? ", noise" : ", 5 kHz") + ", DC filter " + (dc.dcBlocking ? "on" : "off"));
                        EXPECT_LE (largestDifference (run (signal, from, to, hysteresis, dc.dcBlocking, nextSize), reference, 0,
                                                      (int) signal.size()),
                                   dc.bound);
                    }
                }
        }
}

// A request that arrives while the audio thread is partway through a host block (here from the
// audio thread's own per-step morph update, as a message thread may at any moment) waits for the
// next host block: the host read the old latency for this one, so its output keeps the old delay.
TEST (OversamplingChange, ARequestPartwayThroughAHostBlockStartsWithTheNextOne)
{
    // Host blocks of 200 samples: a morph update (every 512 samples) falls inside the request block.
    constexpr int hostBlock = 200, hostBlocks = 40, requestBlock = 12;
    const auto signal = makeSignal (Source::sine5k);
    const auto run = [&signal] (bool partway)
    {
        PluginAudioProcessor p;
        processor_test::useSingleLaneCurve (p, switch_click_cases::saturation);
        // An LFO on Morph: the morph update runs at control steps inside the block.
        const auto setRaw = [&p] (const char* id, float value)
        {
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        setRaw ("slot1_type", 1.0f);
        setRaw ("slot1_lfo_shape", 1.0f); // sine
        setRaw ("slot1_lfo_units", 0.0f); // Hz
        setRaw ("slot1_lfo_rate", 5.0f);
        setRaw ("morph", 0.5f);
        setRaw ("modDepth_slot1_morph", 0.4f);
        p.setOversamplingIndex (0);
        p.prepareToPlay (rate, hostBlock);

        int block = 0;
        bool requested = false;
        p.setMorphPositionTarget ([&] (double)
        {
            if (partway && block == requestBlock && ! requested)
            {
                requested = true;
                p.setOversamplingIndex (4);
            }
        });

        Take take;
        juce::AudioBuffer<double> buffer (2, hostBlock);
        juce::MidiBuffer midi;
        for (block = 0; block < hostBlocks; ++block)
        {
            if (! partway && block == requestBlock + 1)
                p.setOversamplingIndex (4);
            take.latency.push_back (p.getLatencySamples());
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + block * hostBlock, hostBlock);
            p.processBlock (buffer, midi);
            for (int i = 0; i < hostBlock; ++i)
                take.out.push_back (buffer.getSample (0, i));
        }
        return take;
    };

    const auto partway = run (true), betweenBlocks = run (false);
    ASSERT_NE (partway.latency.back(), 0) << "the request was made";
    EXPECT_EQ (partway.latency, betweenBlocks.latency);
    EXPECT_EQ (largestDifference (partway.out, betweenBlocks.out, 0, (int) partway.out.size()), 0.0);
}

} // namespace
} // namespace oversampling_change_cases
