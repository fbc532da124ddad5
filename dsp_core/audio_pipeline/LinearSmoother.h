#pragma once

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{

// A linearly smoothed value that steps as juce::SmoothedValue<double, Linear> does (same steps,
// same results) and can also carry a ramp under way over to another sample rate: when the
// oversampler changes its factor, a stage takes its held smoother back at the new rate with the
// same value, target and remaining time, instead of jumping to the target. Audio thread.
class LinearSmoother
{
public:
    explicit LinearSmoother (double initial = 0.0) noexcept : current (initial), target (initial) {}

    // Later target changes ramp over `rampSeconds` at `sampleRate`; a ramp under way ends at its
    // target, as JUCE's reset does.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        rate = sampleRate;
        seconds = rampSeconds;
        stepsToTarget = stepsAt (rate);
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (double value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (double value) noexcept
    {
        if (value == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<double> (countdown);
    }

    double getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    // Writes the next `count` values getNextValue would return, to the bit, in one tight loop: a
    // stage applies them to each channel apart instead of stepping the smoother per frame.
    void fillNextValues (double* values, int count) noexcept
    {
        int i = 0;
        const int adding = countdown > 0 ? std::min (count, countdown - 1) : 0;
        double value = current;
        for (; i < adding; ++i)
        {
            value += step;
            values[i] = value;
        }
        current = value;
        countdown -= adding;
        if (i < count && countdown > 0)
        {
            countdown = 0;
            current = target;
        }
        for (; i < count; ++i)
            values[i] = target;
    }

    // Steps `samples` times as getNextValue does, to the same value, without returning each one:
    // a ramp that ends inside lands on its target at once, one that goes on adds its steps in a
    // tight loop (a stage switched off keeps a moving target current at every sample this way).
    void skip (int samples) noexcept
    {
        if (countdown <= 0 || samples <= 0)
            return;
        if (samples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return;
        }
        double value = current;
        for (int i = 0; i < samples; ++i)
            value += step;
        current = value;
        countdown -= samples;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    double getCurrentValue() const noexcept { return current; }
    double getTargetValue() const noexcept { return target; }

    // Takes `held`'s value, target and the time left of its ramp, counted at this smoother's
    // rate (the one of its last reset); the ramp length for later changes stays this one's.
    void resumeFrom (const LinearSmoother& held) noexcept
    {
        current = held.current;
        target = held.target;
        countdown = 0;
        if (held.countdown <= 0)
            return;
        if (held.rate <= 0.0 || rate <= 0.0)
        {
            current = target; // no time to carry over
            return;
        }
        const double left = static_cast<double> (held.countdown) * rate / held.rate;
        countdown = std::max (1, static_cast<int> (std::lround (std::min (left, 1.0e9))));
        step = (target - current) / static_cast<double> (countdown);
    }

private:
    int stepsAt (double sampleRate) const noexcept
    {
        return sampleRate > 0.0 ? static_cast<int> (std::floor (std::min (seconds * sampleRate, 1.0e9))) : 0;
    }

    double current = 0.0, target = 0.0, step = 0.0;
    int countdown = 0;
    int stepsToTarget = 0;
    double rate = 0.0, seconds = 0.0;
};

} // namespace dsp_core::audio_pipeline
