/*
 * Produces one low-frequency control value per block. Process moves the stored phase, a fraction
 * of a cycle, either from the host's beat position or by the block's length, then adds the offset,
 * shapes the sum and publishes the result. The phase persists between blocks, so a change of rate
 * or shape goes on from where the cycle stands.
 */
#include "dsp_core/audio_pipeline/LfoStage.h"

#include "dsp_core/Noise.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{

namespace
{
    double positiveFraction (double value) noexcept
    {
        if (! std::isfinite (value))
            return 0.0; // a garbage host position must not leave the phase NaN for good
        double f = value - std::floor (value);
        return f >= 1.0 ? 0.0 : f; // floor rounding can leave exactly 1 for tiny negatives
    }
}

double LfoStage::cycleBeats (int divisionIndex, int flavourIndex) noexcept
{
    double beats = 1.0;
    switch (divisionIndex)
    {
        case 0: beats = 0.25; break;
        case 1: beats = 0.5; break;
        case 2: beats = 1.0; break;
        case 3: beats = 2.0; break;
        case 4: beats = 4.0; break;
        case 5: beats = 8.0; break;
        case 6: beats = 16.0; break;
        // An index outside 0 to 6 keeps the one-beat cycle; as a triplet that gives 2/3 of a beat,
        // dotted 1.5.
        default: break;
    }

    if (flavourIndex == triplet)
        return beats * 2.0 / 3.0;
    if (flavourIndex == dotted)
        return beats * 1.5;
    return beats;
}

double LfoStage::valueAt (double p) const noexcept
{
    switch (shape)
    {
        case sine: return 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * p);
        case triangle: return 1.0 - std::abs (2.0 * p - 1.0);
        case saw: return p;
        case square: return p < 0.5 ? 1.0 : 0.0;
        case random: return 0.5 + 0.5 * dsp_core::noise::valueNoise (4.0 * p, seed); // four cells per cycle
        default: return 0.0;
    }
}

void LfoStage::prepareToPlay (double newSampleRate, int, int)
{
    // Process divides by this rate, so zero or a negative one falls back to 48 kHz.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
}

void LfoStage::advanceFreeRunning (double increment, int numSamples) noexcept
{
    // Equivalent to n single steps that each wrap at 1, without n additions.
    phase = positiveFraction (phase + increment * static_cast<double> (numSamples));
}

void LfoStage::process (juce::AudioBuffer<double>& buffer)
{
    if (! active || shape == off)
    {
        writeOutput (0.0);
        return;
    }

    const int n = buffer.getNumSamples();
    if (syncMode == tempoSynced && bpm > 0.0)
    {
        // While the host plays, the phase is recomputed from the position of the block's last
        // sample, so it follows jumps and loops. Stopped, it runs on at the same tempo: at 120
        // bpm, 48 kHz and one beat per cycle, 1/24000 per sample.
        const double beats = cycleBeats (division, flavour);
        if (playing)
            phase = positiveFraction ((ppqPosition + static_cast<double> (n - 1) * bpm / (60.0 * sampleRate)) / beats);
        else
            advanceFreeRunning (bpm / 60.0 / beats / sampleRate, n);
    }
    else
    {
        advanceFreeRunning (std::max (rateHz, 0.0) / sampleRate, n);
    }

    // The offset is not stored in the phase; phase 0.1 with offset -0.25 reads the shape at 0.85.
    writeOutput (valueAt (positiveFraction (phaseOffset + phase)));
}

void LfoStage::reset()
{
    phase = 0.0;
    writeOutput (0.0);
}

} // namespace dsp_core::audio_pipeline
