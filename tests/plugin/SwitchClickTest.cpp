#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "support/AudioMeasures.h"
#include "ProcessorTestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <limits>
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
// calling `atBlock` before each block; returns channel 0 as a host plays it: each sample at the
// input time it answers, its time less the latency reported for its block. Where the latency
// shrinks, the host skips input times that no sample answers: NaN there.
std::vector<double> render (PluginAudioProcessor& p, Signal before, Signal after, const std::function<void (int)>& atBlock)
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
        const int latency = p.getLatencySamples();
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            if (const int at = b * blockSize + i - latency; at >= 0)
                out[(size_t) at] = buffer.getSample (0, i);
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
    // From 10 ms after the block that asked for it, `to` plays as if it had always been set.
    bool completeWithin10ms = false;
};

struct Takes
{
    std::vector<double> switched, fixedFrom, fixedTo;
};

Takes play (const SwitchCase& c, bool hysteresis)
{
    const auto take = [&c, hysteresis] (const Setting& initial, bool switchAtBlock)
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
        });
    };
    Takes takes { take (c.from, true), take (c.from, false), take (c.to, false) };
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
        { "oversampling 1x to 2x", saturation, sine, oversampling (0), oversampling (1), false, true },
        { "oversampling 2x to 8x", saturation, sine, oversampling (1), oversampling (3), false, true },
        { "oversampling 16x to 1x", saturation, sine, oversampling (4), oversampling (0), false, true },
        { "oversampling 8x to 2x", saturation, sine, oversampling (3), oversampling (1), false, true },
        { "oversampling back to 4x, used before", saturation, sine, oversampling (0), oversampling (2), true, true },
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

        const int from = switchSample - blockSize, to = switchSample + 2048;
        const double fixedStep = std::max (largestStep (takes.fixedFrom, from, to), largestStep (takes.fixedTo, from, to));
        EXPECT_LE (largestStep (takes.switched, from, to), 1.2 * fixedStep);
        // Nor a dip: no 1 ms stretch is more than 1 dB below the quieter of the two settings.
        EXPECT_GE (test_support::shortWindowRmsFloorDb (takes.switched, takes.fixedFrom, takes.fixedTo, from, to, (int) (0.001 * rate)), -1.0);

        const auto switched = energyAroundSwitch (takes.switched);
        const auto fixedFrom = energyAroundSwitch (takes.fixedFrom);
        const auto fixedTo = energyAroundSwitch (takes.fixedTo);
        const double addedAbove16k = switched.above16k - std::max (fixedFrom.above16k, fixedTo.above16k);
        EXPECT_LE (addedAbove16k, 1.0e-6 * std::max (fixedFrom.total, fixedTo.total)); // -60 dB

        if (c.completeWithin10ms)
        {
            // Within -50 dB of the sine: what remains is a subsonic residue of the restarted
            // oversampler that the DC blocker lets decay.
            double largestDifference = 0.0;
            for (size_t n = switchSample + (size_t) (0.010 * rate); n < takes.switched.size(); ++n)
                if (! std::isnan (takes.switched[n]) && ! std::isnan (takes.fixedTo[n]))
                    largestDifference = std::max (largestDifference, std::abs (takes.switched[n] - takes.fixedTo[n]));
            EXPECT_LT (largestDifference, c.signal.amplitude * juce::Decibels::decibelsToGain (-50.0));
        }

        {
            // No dropout: the 1 ms level through the switch and whatever glide follows it stays
            // within 3 dB of the quieter setting's quietest.
            namespace audio = test_support::audio;
            const int glideEnd = switchSample + 10240;
            const double floorRms = std::min (audio::rms1ms (takes.fixedFrom, from, glideEnd, rate).lowest,
                                              audio::rms1ms (takes.fixedTo, from, glideEnd, rate).lowest);
            EXPECT_GE (audio::rms1ms (takes.switched, from, glideEnd, rate).lowest, juce::Decibels::decibelsToGain (-3.0) * floorRms);

            // No thump: the switch adds nothing between 20 and 200 Hz (-60 dB of the signal), seen
            // through 340 ms, long enough to tell 20 Hz from a glide of the offset.
            const auto lowBand = [] (const std::vector<double>& x) { return audio::lowBandEnergy (x, switchSample - 1024, 16384, rate); };
            const auto lowSwitched = lowBand (takes.switched), lowFrom = lowBand (takes.fixedFrom), lowTo = lowBand (takes.fixedTo);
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

// An oversampling change while playing: a crossfade between the two factors aligned by their
// latencies, with the new latency reported in the block whose output first has the new delay.
namespace oversampling_change_cases
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocks = 24;
constexpr int switchBlock = 12;
constexpr int switchSample = switchBlock * blockSize;
constexpr int millisecond = 48;
constexpr double amplitude = 0.5;

enum class Source { sine50, sine5k, noise };

std::vector<double> makeSignal (Source source)
{
    std::vector<double> x ((size_t) (blocks * blockSize));
    juce::Random random (7);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = (double) n / rate;
        x[n] = source == Source::noise    ? amplitude * (2.0 * random.nextDouble() - 1.0)
             : source == Source::sine50   ? amplitude * std::sin (juce::MathConstants<double>::twoPi * 50.0 * t)
                                          : amplitude * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t);
    }
    return x;
}

struct Take
{
    std::vector<double> out;
    std::vector<int> latency; // read as a host does, before each block
    // The output placed at the input time it answers (sample time minus the block's reported
    // latency), as a host's delay compensation plays it; NaN where no sample landed.
    std::vector<double> compensated;
};

Take play (const std::vector<double>& signal, int fromIndex, int toIndex)
{
    PluginAudioProcessor p;
    processor_test::useSingleLaneCurve (p, switch_click_cases::saturation);
    p.setOversamplingIndex (fromIndex);
    p.prepareToPlay (rate, blockSize);

    Take take;
    take.compensated.assign (signal.size(), std::numeric_limits<double>::quiet_NaN());
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == switchBlock)
            p.setOversamplingIndex (toIndex);
        take.latency.push_back (p.getLatencySamples());
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + b * blockSize, blockSize);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const int n = b * blockSize + i;
            take.out.push_back (buffer.getSample (0, i));
            if (n - take.latency.back() >= 0)
                take.compensated[(size_t) (n - take.latency.back())] = buffer.getSample (0, i);
        }
    }
    return take;
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b, int from, int to)
{
    double largest = 0.0;
    for (int n = from; n < to; ++n)
        if (! std::isnan (a[(size_t) n]) && ! std::isnan (b[(size_t) n]))
            largest = std::max (largest, std::abs (a[(size_t) n] - b[(size_t) n]));
    return largest;
}

TEST (OversamplingChange, CrossfadesAlignedByLatencyAndReportsTheLatencyInTheBlockWhoseDelayChanges)
{
    const std::pair<int, int> changes[] = { { 0, 1 }, { 1, 0 }, { 0, 4 }, { 4, 0 }, { 1, 4 }, { 4, 1 } };
    const std::pair<const char*, Source> sources[] = { { "50 Hz", Source::sine50 }, { "5 kHz", Source::sine5k }, { "noise", Source::noise } };

    for (const auto& [sourceName, source] : sources)
    {
        const auto signal = makeSignal (source);
        for (const auto& [from, to] : changes)
        {
            SCOPED_TRACE (juce::String (sourceName) + ", factor " + juce::String (1 << from) + "x to " + juce::String (1 << to) + "x");
            const auto switched = play (signal, from, to);
            const auto fixedFrom = play (signal, from, from);
            const auto fixedTo = play (signal, to, to);

            // The host reads the old latency up to the block of the change and the new one from it.
            ASSERT_NE (fixedFrom.latency.front(), fixedTo.latency.front());
            for (int b = 0; b < blocks; ++b)
                EXPECT_EQ (switched.latency[(size_t) b], (b < switchBlock ? fixedFrom : fixedTo).latency.front()) << "block " << b;

            // Played with that latency compensated, the output is the old factor's up to the
            // change, then the new factor's: a delay that changed in any other block would put
            // whole stretches out of step with both.
            const int changeTime = switchSample - std::max (fixedFrom.latency.front(), fixedTo.latency.front());
            const int settledTime = switchSample - fixedTo.latency.front() + blockSize;
            EXPECT_EQ (largestDifference (switched.compensated, fixedFrom.compensated, 0, changeTime), 0.0);
            const double factorsDiffer = largestDifference (fixedFrom.compensated, fixedTo.compensated, changeTime, settledTime);
            EXPECT_LE (largestDifference (switched.compensated, fixedTo.compensated, changeTime, settledTime), factorsDiffer + 0.01 * amplitude);
            EXPECT_LE (largestDifference (switched.compensated, fixedTo.compensated, settledTime, (int) signal.size() - blockSize),
                       0.003 * amplitude);

            // No 1 ms stretch dips by more than 1 dB, as played and as compensated.
            const int regionFrom = switchSample - 2 * blockSize, regionTo = switchSample + 2 * blockSize;
            EXPECT_GE (test_support::shortWindowRmsFloorDb (switched.compensated, fixedFrom.compensated, fixedTo.compensated,
                                                            regionFrom, regionTo, millisecond),
                       -1.0);
            EXPECT_GE (test_support::shortWindowRmsFloorDb (switched.out, fixedFrom.out, fixedTo.out, regionFrom, regionTo, millisecond), -1.0);
        }
    }
}

} // namespace
} // namespace oversampling_change_cases
