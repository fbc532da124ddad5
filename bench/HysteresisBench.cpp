// The hysteresis stage inside a 16x oversampler: stereo at 768 kHz, 512 host frames per block.
// "per_frame" is the time per host sample frame (16 oversampled frames, both channels); at
// 48 kHz a frame arrives every 20833 ns.

#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace dsp_core::audio_pipeline;

namespace
{
constexpr int oversampling = 16;
constexpr double hostRate = 48000.0;
constexpr double stageRate = hostRate * oversampling;
constexpr int hostBlock = 512;
constexpr int stageBlock = hostBlock * oversampling;

// A band-limited mix, as the oversampler's output is: two partials and a slow swell.
juce::AudioBuffer<double> makeOversampledInput()
{
    juce::AudioBuffer<double> buffer (2, stageBlock);
    constexpr double twoPi = 6.283185307179586;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stageBlock; ++i)
        {
            const double t = i / stageRate;
            buffer.setSample (c, i, (0.6 + 0.3 * std::sin (twoPi * 7.0 * t)) * std::sin (twoPi * 220.0 * t + c)
                                        + 0.15 * std::sin (twoPi * 1370.0 * t + 2.0 * c));
        }
    return buffer;
}

void publishDriveCurve (dsp_core::SeamlessTransferFunction& transferFunction)
{
    std::vector<double> samples (dsp_core::TransferTable::tableSize);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = std::tanh (3.0 * (2.0 * static_cast<double> (k) / 16383.0 - 1.0));
    transferFunction.tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
}

struct OversampledStage
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    HysteresisStage stage { *transferFunction };

    OversampledStage()
    {
        publishDriveCurve (*transferFunction);
        stage.setEnabled (true);
        stage.setReversibilityTarget (0.515);
        stage.setMakeupGainTarget (1.175);
        stage.prepareToPlay (stageRate, stageBlock, 2);
    }
};

template <typename Process>
void runOversampledBlocks (benchmark::State& state, Process&& process)
{
    const auto input = makeOversampledInput();
    juce::AudioBuffer<double> buffer (2, stageBlock);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double> (state.iterations()) * hostBlock;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The stage as it runs: both channels' models in the vector kernel.
void BM_HysteresisStage16x (benchmark::State& state)
{
    OversampledStage s;
    runOversampledBlocks (state, [&] (auto& buffer) { s.stage.process (buffer); });
}
BENCHMARK (BM_HysteresisStage16x);

// Baseline: the same stage with the models in their plain scalar form, one channel after the other.
void BM_HysteresisStage16xScalarBaseline (benchmark::State& state)
{
    OversampledStage s;
    s.stage.setUsesReferenceModels (true);
    runOversampledBlocks (state, [&] (auto& buffer) { s.stage.process (buffer); });
}
BENCHMARK (BM_HysteresisStage16xScalarBaseline);

} // namespace
