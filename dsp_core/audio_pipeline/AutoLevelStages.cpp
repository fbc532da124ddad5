#include "dsp_core/audio_pipeline/AutoLevelStages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace dsp_core::audio_pipeline
{

namespace
{
    // Below this the envelope is silence; snapping keeps a long release out of denormals.
    constexpr double envelopeFloor = 1.0e-30;
}

void AutoSquashStage::prepareToPlay (double sampleRate, int maximumBlockSize, int)
{
    auto& s = *state;
    s.computeCoefficients (sampleRate);
    s.ensureGainCapacity (juce::jmax (1, maximumBlockSize));
    s.gainBuffer.clear();
    s.gainsAreUnity = false;
    s.unityGainSamples = 0;
    s.envelope = 0.0;
    s.holdCounter = 0;
    s.enableRamp = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    s.smoothedGain = 1.0;
    targetSmoother.reset (sampleRate > 0.0 ? sampleRate : 44100.0, targetRampSeconds);
    targetSmoother.setCurrentAndTargetValue (s.targetLevel);
}

namespace
{
    // The envelope's step for one sample's peak: attack on a rise (restarting the hold), then
    // the hold, then release. Written without branches: the peak of a noisy signal rises and
    // falls at random, which a branch predictor cannot follow.
    struct EnvelopeStep
    {
        double attackCoeff, releaseCoeff;
        int holdSamples;

        void operator() (double peak, double& envelope, int& holdCounter) const noexcept
        {
            const bool rising = peak > envelope;
            const bool holding = holdCounter > 0;
            const double coeff = rising ? attackCoeff : (holding ? 0.0 : releaseCoeff);
            envelope += (peak - envelope) * coeff; // + 0 while holding: unchanged
            holdCounter = rising ? holdSamples : (holding ? holdCounter - 1 : 0);
        }

        // The same steps over a block, for when nothing else needs the envelope meanwhile.
        // Through a hold, which covers almost every sample of a signal that keeps its level, the
        // envelope stays exactly as it is (the step adds 0) until a sample rises above it, so
        // those samples are only searched for that rise, not stepped one after the other.
        void runHolding (const double* const* data, int channels, int numSamples, double& envelope, int& holdCounter) const noexcept;
    };

    // The largest finite magnitude over the channels at sample i (NaN and infinity are skipped:
    // they would stick the envelope).
    double peakAt (const double* const* data, int channels, int i) noexcept
    {
        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const double magnitude = std::abs (data[c][i]);
            const bool usable = magnitude <= std::numeric_limits<double>::max();
            peak = usable && magnitude > peak ? magnitude : peak;
        }
        return peak;
    }
}

namespace
{
    bool usableAbove (double sample, double level) noexcept
    {
        const double magnitude = std::abs (sample);
        return (magnitude > level) & (magnitude <= std::numeric_limits<double>::max());
    }

    // The first sample in [begin, end) whose peak over the channels exceeds `level` (>= 0), else
    // `end`: one whose magnitude is finite and above it on any channel.
    int firstRiseAbove (const double* const* data, int channels, int begin, int end, double level) noexcept
    {
        int i = begin;
#if defined(__SSE2__)
        if (channels == 2)
        {
            const __m128d sign = _mm_set1_pd (-0.0), threshold = _mm_set1_pd (level);
            const __m128d largest = _mm_set1_pd (std::numeric_limits<double>::max());
            const auto rises = [&] (const double* samples) {
                const __m128d magnitude = _mm_andnot_pd (sign, _mm_loadu_pd (samples));
                return _mm_and_pd (_mm_cmpgt_pd (magnitude, threshold), _mm_cmple_pd (magnitude, largest));
            };
            for (; i + 2 <= end; i += 2)
                if (_mm_movemask_pd (_mm_or_pd (rises (data[0] + i), rises (data[1] + i))) != 0)
                    break;
        }
#endif
        for (; i < end; ++i)
        {
            bool rise = false;
            for (int c = 0; c < channels; ++c)
                rise |= usableAbove (data[c][i], level);
            if (rise)
                return i;
        }
        return end;
    }
} // namespace

void EnvelopeStep::runHolding (const double* const* data, int channels, int numSamples, double& envelope, int& holdCounter) const noexcept
{
    double value = envelope;
    int counter = holdCounter;
    for (int i = 0; i < numSamples;)
    {
        if (counter > 0)
        {
            const int end = i + std::min (counter, numSamples - i);
            const int rise = firstRiseAbove (data, channels, i, end, value);
            counter -= rise - i;
            i = rise;
            if (i == end)
                continue;
        }
        (*this) (peakAt (data, channels, i), value, counter);
        ++i;
    }
    envelope = value;
    holdCounter = counter;
}

void AutoSquashStage::process (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    auto& s = *state;
    s.ensureGainCapacity (n);
    auto* gains = s.gainBuffer.getWritePointer (0);

    const double e = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    const double rampStep = 1.0 / static_cast<double> (s.enableRampSamples);
    targetSmoother.setTargetValue (s.targetLevel);

    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    const double minGain = 1.0 / s.maxGain;
    const EnvelopeStep followEnvelope { s.attackCoeff, s.releaseCoeff, s.holdSamples };

    double envelope = s.envelope;
    int holdCounter = s.holdCounter;
    double enableRamp = s.enableRamp;
    double smoothedGain = s.smoothedGain;

    // Switched off and settled: every gain is exactly 1 (the ramp holds at 0, the smoothed gain
    // at 1, whatever the target), so only the envelope and the target's ramp run on, to be current
    // when the effect is switched on again. An automated input gain moves the target at every
    // grid point; that alone must not cost the whole gain computation.
    if (e == 0.0 && enableRamp == 0.0 && smoothedGain == 1.0)
    {
        targetSmoother.skip (n);
        followEnvelope.runHolding (data, channels, n, envelope, holdCounter);

        if (s.unityGainSamples < n)
        {
            std::fill (gains, gains + n, 1.0);
            s.unityGainSamples = n;
        }
        s.gainsAreUnity = true;
        s.envelope = envelope < envelopeFloor ? 0.0 : envelope;
        s.holdCounter = holdCounter;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const double t = targetSmoother.getNextValue();
        followEnvelope (peakAt (data, channels, i), envelope, holdCounter);

        double gain = 1.0;
        if (envelope > s.threshold)
            gain = std::max (minGain, std::min (s.maxGain, t / envelope));

        enableRamp = enableRamp < e ? std::min (enableRamp + rampStep, e) : std::max (enableRamp - rampStep, e);
        gain = (gain - 1.0) * enableRamp + 1.0;

        if (gain >= smoothedGain)
            smoothedGain += (gain - smoothedGain) * s.gainSmoothingCoeff;
        else
            smoothedGain = gain; // reductions act at once, increases are smoothed

        gains[i] = smoothedGain;
        for (int c = 0; c < channels; ++c)
            data[c][i] *= smoothedGain;
    }

    s.gainsAreUnity = false;
    s.unityGainSamples = 0;
    s.envelope = envelope < envelopeFloor ? 0.0 : envelope;
    s.holdCounter = holdCounter;
    s.enableRamp = enableRamp;
    s.smoothedGain = smoothedGain;
}

void AutoSquashStage::reset()
{
    auto& s = *state;
    s.envelope = 0.0;
    s.holdCounter = 0;
    s.enableRamp = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    s.smoothedGain = 1.0;
    s.gainBuffer.clear();
    s.gainsAreUnity = false;
    s.unityGainSamples = 0;
    targetSmoother.setCurrentAndTargetValue (s.targetLevel);
}

void AutoSquashStage::holdState()
{
    const auto& s = *state;
    held = { s.envelope, s.enableRamp, s.smoothedGain, s.sampleRate, s.holdCounter, targetSmoother };
}

void AutoSquashStage::restoreHeldState()
{
    auto& s = *state;
    s.envelope = held.envelope;
    s.enableRamp = held.enableRamp;
    s.smoothedGain = held.smoothedGain;
    // The hold is counted in samples of the rate it was taken at.
    const double ratio = held.sampleRate > 0.0 && s.sampleRate > 0.0 ? s.sampleRate / held.sampleRate : 1.0;
    s.holdCounter = std::min (s.holdSamples, static_cast<int> (std::lround (held.holdCounter * ratio)));
    targetSmoother.resumeFrom (held.target);
}

void AutoRestoreStage::prepareToPlay (double sampleRate, int maximumBlockSize, int)
{
    state->computeCoefficients (sampleRate);
    state->ensureGainCapacity (juce::jmax (1, maximumBlockSize));
}

void AutoRestoreStage::process (juce::AudioBuffer<double>& buffer)
{
    if (state->gainsAreUnity)
        return; // dividing by 1 changes nothing

    const int n = std::min (buffer.getNumSamples(), state->gainBuffer.getNumSamples());
    const auto* gains = state->gainBuffer.getReadPointer (0);
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        const double g = gains[i];
        if (g > 0.0 && g != 1.0)
        {
            const double inverse = 1.0 / g;
            for (int c = 0; c < channels; ++c)
                data[c][i] *= inverse;
        }
    }
}

} // namespace dsp_core::audio_pipeline
