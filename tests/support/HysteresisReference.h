#pragma once

#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// How far the hysteresis stage lies from its magnetic model integrated finely: the same signal
// through the same IIR oversamplers, once through the stage and once through the reference below.
// Shared by the accuracy test and its bench.
namespace hysteresis_reference
{

// The Jiles-Atherton equations as the model states them (Ms 1, a 1, k 0.4, alpha 0.0016, the
// transfer table as the anhysteretic curve), integrated with fourth-order Runge-Kutta in `subSteps`
// steps per sample or more (no step longer than 0.01 in field), the field moving in a straight line from one sample to the next with dH/dt
// and the direction held, as the model holds them over its one step.
class FineModel
{
public:
    FineModel (const dsp_core::TransferTable& anhysteretic, double reversibility, double sampleRate, int steps)
        : curve (anhysteretic), c (reversibility), timeStep (1.0 / sampleRate), subSteps (steps)
    {
    }

    double process (double x)
    {
        if (! std::isfinite (x))
            return restart();

        const double h = std::clamp (x, -10.0, 10.0);
        const double deltaH = h - previousH;
        const double hDot = std::clamp (deltaH / timeStep, -1.0e6, 1.0e6);
        if (deltaH > 1.0e-12)
            direction = 1.0;
        else if (deltaH < -1.0e-12)
            direction = -1.0;

        // Runge-Kutta misjudges the slope across a kink of the curve by a share of the step: the
        // steps are also short in field, whatever the field's jump.
        const int steps = std::max (subSteps, static_cast<int> (std::ceil (std::abs (deltaH) / longestFieldStep)));
        const double t = timeStep / steps;
        for (int j = 0; j < steps; ++j)
        {
            const double h0 = previousH + deltaH * j / steps;
            const double h1 = previousH + deltaH * (j + 1) / steps;
            const double hMid = 0.5 * (h0 + h1);
            const double k1 = t * rate (M, h0, hDot);
            const double k2 = t * rate (M + 0.5 * k1, hMid, hDot);
            const double k3 = t * rate (M + 0.5 * k2, hMid, hDot);
            const double k4 = t * rate (M + k3, h1, hDot);
            M += k1 / 6.0 + k2 / 3.0 + k3 / 3.0 + k4 / 6.0;
        }

        if (! std::isfinite (M) || std::abs (M) > 20.0)
            return restart();
        previousH = h;
        return std::clamp (M, -15.848931924611135, 15.848931924611135);
    }

private:
    static constexpr double alpha = 0.0016, a = 1.0, k = 0.4, Ms = 1.0;
    static constexpr double longestFieldStep = 0.01;

    double rate (double m, double h, double hDot) const
    {
        const double q = (h + alpha * m) / a;
        const auto l = curve.evaluateWithSlope (q);
        const double d = Ms * l.value - m;
        const double kappa = (direction > 0.0) == (d >= 0.0) ? 1.0 : 0.0;
        const double denominator = 1.0 - c * alpha / a * l.slope;
        if (std::abs (denominator) < 1.0e-15)
            return 0.0;
        const double reversible = c / a * hDot * l.slope;
        const double pin = (1.0 - c) * direction * k - alpha * d;
        if (std::abs (pin) < 1.0e-15)
            return reversible / denominator;
        return ((1.0 - c) * kappa * d / pin * hDot + reversible) / denominator;
    }

    double restart()
    {
        M = 0.0;
        previousH = 0.0;
        return 0.0;
    }

    const dsp_core::TransferTable& curve;
    double c, timeStep;
    int subSteps;
    double M = 0.0, previousH = 0.0, direction = 1.0;
};

enum class Curve { identity, tanh };
enum class Signal { sine100, sine1k, noise };

struct Case
{
    double width;  // 0 or 1: reversibility 0.98 or 0.05
    double gainDb; // input gain before the model
    Curve curve;
    Signal signal;
    int factorIndex; // 1x to 16x
};

struct Accuracy
{
    double wholeBandDb; // error energy over the reference's, whole band
    double below5kDb;   // the same below 5 kHz, Hann-windowed
};

inline constexpr double hostRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int leadSamples = 512;     // the oversamplers' and the model's start, not measured
inline constexpr int measuredSamples = 2048; // 43 ms: four periods of 100 Hz and more

inline double hostInput (Signal signal, int n)
{
    if (signal == Signal::noise)
    {
        const auto hash = static_cast<std::uint32_t> ((n + 1) * 2654435761u);
        return 2.0 * (static_cast<double> (hash % 1000003u) / 1000002.0) - 1.0;
    }
    const double frequency = signal == Signal::sine100 ? 100.0 : 1000.0;
    return std::sin (juce::MathConstants<double>::twoPi * frequency * n / hostRate);
}

// Runs `model` over oversampled blocks of both channels in place.
using OversampledModel = std::function<void (juce::dsp::AudioBlock<double>&)>;

inline std::vector<double> renderThrough (const Case& c, const OversampledModel& model)
{
    juce::dsp::Oversampling<double> oversampler (2, static_cast<size_t> (c.factorIndex),
                                                 juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);

    const double gain = juce::Decibels::decibelsToGain (c.gainDb);
    std::vector<double> out;
    juce::AudioBuffer<double> buffer (2, blockSize);
    for (int start = 0; start < leadSamples + measuredSamples; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, gain * hostInput (c.signal, start + i));
        juce::dsp::AudioBlock<double> block (buffer);
        auto up = oversampler.processSamplesUp (block);
        model (up);
        oversampler.processSamplesDown (block);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

inline std::vector<double> curveSamples (Curve curve)
{
    std::vector<double> samples (dsp_core::TransferTable::tableSize);
    for (int i = 0; i < dsp_core::TransferTable::tableSize; ++i)
    {
        const double x = 2.0 * i / dsp_core::TransferTable::lastIndex - 1.0;
        samples[static_cast<size_t> (i)] = curve == Curve::identity ? x : std::tanh (x);
    }
    return samples;
}

// Energy of a Hann-windowed stretch, whole and below 5 kHz.
struct BandEnergy
{
    double total = 0.0, below5k = 0.0;
};

inline BandEnergy bandEnergy (const std::vector<double>& x)
{
    constexpr int order = 11, size = 1 << order;
    static_assert (size == measuredSamples);
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int n = 0; n < size; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / size);
        data[static_cast<size_t> (n)] = static_cast<float> (hann * x[static_cast<size_t> (leadSamples + n)]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    BandEnergy energy;
    const int lastLowBin = static_cast<int> (5000.0 / hostRate * size);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double e = static_cast<double> (data[static_cast<size_t> (k)]) * data[static_cast<size_t> (k)];
        energy.total += e;
        if (k <= lastLowBin)
            energy.below5k += e;
    }
    return energy;
}

// The stage's output against the reference's with `subStepsPerHostSample` Runge-Kutta steps per
// 48 kHz sample, spread over the oversampled samples.
inline Accuracy measure (const Case& c, int subStepsPerHostSample = 256)
{
    const double reversibility = 0.98 - 0.93 * c.width;
    const double rate = hostRate * (1 << c.factorIndex);

    auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    const auto samples = curveSamples (c.curve);
    transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
    transferFunction->tables.settle();

    dsp_core::audio_pipeline::HysteresisStage stage (*transferFunction);
    stage.setEnabled (true);
    stage.setReversibilityTarget (reversibility);
    stage.setMakeupGainTarget (1.0);
    stage.prepareToPlay (rate, blockSize << c.factorIndex, 2);
    const auto shipped = renderThrough (c, [&] (juce::dsp::AudioBlock<double>& block) {
        double* channels[2] { block.getChannelPointer (0), block.getChannelPointer (1) };
        juce::AudioBuffer<double> view (channels, 2, static_cast<int> (block.getNumSamples()));
        stage.process (view);
    });

    FineModel reference (transferFunction->tables.activeTable(), reversibility, rate,
                         std::max (1, subStepsPerHostSample >> c.factorIndex));
    const auto fine = renderThrough (c, [&] (juce::dsp::AudioBlock<double>& block) {
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const double y = reference.process (block.getSample (0, static_cast<int> (i)));
            block.setSample (0, static_cast<int> (i), y);
            block.setSample (1, static_cast<int> (i), y);
        }
    });

    std::vector<double> error (fine.size());
    double errorEnergy = 0.0, referenceEnergy = 0.0;
    for (size_t n = 0; n < fine.size(); ++n)
    {
        error[n] = shipped[n] - fine[n];
        if (n >= static_cast<size_t> (leadSamples))
        {
            errorEnergy += error[n] * error[n];
            referenceEnergy += fine[n] * fine[n];
        }
    }
    const auto errorBands = bandEnergy (error), referenceBands = bandEnergy (fine);
    const auto decibels = [] (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); };
    return { decibels (errorEnergy / referenceEnergy), decibels (errorBands.below5k / referenceBands.below5k) };
}

} // namespace hysteresis_reference
