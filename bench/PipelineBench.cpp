// Cost of the audio chain and of each stage, stereo at 48 kHz in 512-sample blocks. The counter
// "per_frame" is the time per input sample frame (both channels); at 48 kHz a frame arrives every
// 20833 ns, so per_frame / 20833 ns is the share of one core. "load" is the machine's one-minute
// load average when the figure was taken: figures from a busy machine compare only as ratios
// within one run.

#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/AudioInputWriter.h"
#include "dsp_core/audio_pipeline/PolyphaseIirOversampler.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"
#include "plugin/PluginAudioProcessor.h"
#include "ui_core/ParameterIds.h"

#include "MachineLoad.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <memory>
#include <vector>

using namespace dsp_core::audio_pipeline;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<double> makeInput()
{
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.7 * std::sin (0.013 * i + c) + 0.2 * (2.0 * random.nextDouble() - 1.0));
    return buffer;
}

void publishDriveCurve (dsp_core::SeamlessTransferFunction& transferFunction)
{
    std::vector<double> samples (dsp_core::TransferTable::tableSize);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = std::tanh (3.0 * (2.0 * static_cast<double> (k) / 16383.0 - 1.0));
    transferFunction.tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
}

// The one-minute load average, or -1 where the system does not tell.
double machineLoad()
{
    std::ifstream file ("/proc/loadavg");
    double load = -1.0;
    if (! (file >> load))
        return -1.0;
    return load;
}

void setCounters (benchmark::State& state, int framesPerBlock = blockSize)
{
    const auto frames = static_cast<double> (state.iterations()) * framesPerBlock;
    // Seconds per frame; shown with an "n" suffix for nanoseconds.
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load"] = machineLoad();
}

// Runs `process` on a fresh copy of `input` each block (copy cost is part of every figure,
// including the baseline); "per_frame" counts `hostFrames` frames per block.
template <typename Process>
void runBlocks (benchmark::State& state, const juce::AudioBuffer<double>& input, int hostFrames, Process&& process)
{
    juce::AudioBuffer<double> buffer (input.getNumChannels(), input.getNumSamples());
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setCounters (state, hostFrames);
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    runBlocks (state, makeInput(), blockSize, process);
}

constexpr int oversampling = 16;

// Input at the 16x rate (768 kHz, 16 x 512 samples per block): a band-limited mix, as the oversampler's output is: two partials, a slow swell, peaks just past 1.
juce::AudioBuffer<double> makeOversampledInput()
{
    const double rate = sampleRate * oversampling;
    juce::AudioBuffer<double> buffer (2, blockSize * oversampling);
    constexpr double twoPi = 6.283185307179586;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = i / rate;
            buffer.setSample (c, i, (0.6 + 0.3 * std::sin (twoPi * 7.0 * t)) * std::sin (twoPi * 220.0 * t + c)
                                        + 0.15 * std::sin (twoPi * 1370.0 * t + 2.0 * c));
        }
    return buffer;
}

// The chain's input (makeInput) as the 16x oversampler hands it to the stages.
juce::AudioBuffer<double> makeUpsampledInput()
{
    juce::dsp::Oversampling<double> oversampler (2, 4, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);
    auto input = makeInput();
    juce::AudioBuffer<double> upsampled (2, blockSize * oversampling);
    for (int pass = 0; pass < 2; ++pass) // the second block is past the filters' start
    {
        juce::dsp::AudioBlock<double> block (input);
        auto up = oversampler.processSamplesUp (block);
        for (int c = 0; c < 2; ++c)
            upsampled.copyFrom (c, 0, up.getChannelPointer (static_cast<size_t> (c)), upsampled.getNumSamples());
    }
    return upsampled;
}

struct Chain
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    dsp_core::AutoLevelState autoLevel;
    dsp_core::AudioInputFifo fifo;
    std::array<ModulatorOutput, 2> modulatorValues {};
    ProcessorChain chain = buildProcessorChain ({ *transferFunction, autoLevel, fifo, &modulatorValues[0], &modulatorValues[1] });

    Chain (int factorIndex, bool hysteresis)
    {
        publishDriveCurve (*transferFunction);
        fifo.prepare (2);
        chain.oversampling->setFactorIndex (factorIndex);
        chain.inputGain->setGainLinear (1.0);
        chain.outputGain->setGainLinear (1.0);
        chain.dryWet->setMix (1.0);
        chain.hysteresis->setEnabled (hysteresis);
        chain.hysteresis->setReversibilityTarget (0.98 - 0.93 * 0.5);
        chain.hysteresis->setMakeupGainTarget (hysteresis ? 1.175 : 1.0);
        chain.root->prepareToPlay (sampleRate, blockSize, 2);
    }

    void process (juce::AudioBuffer<double>& buffer) { chain.root->process (buffer); }
};

// The editor's meter drains the FIFO every 16 ms on its own thread, as in the plug-in.
class MeterReader
{
public:
    explicit MeterReader (dsp_core::AudioInputFifo& fifoToRead)
        : fifo (fifoToRead), thread ([this] {
              while (! stop.load())
              {
                  fifo.readPeak();
                  std::this_thread::sleep_for (std::chrono::milliseconds (16));
              }
          })
    {
    }

    ~MeterReader()
    {
        stop = true;
        thread.join();
    }

private:
    dsp_core::AudioInputFifo& fifo;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void BM_Chain (benchmark::State& state)
{
    Chain chain (static_cast<int> (state.range (0)), state.range (1) != 0);
    MeterReader meter (chain.fifo);
    runBlocks (state, [&] (auto& buffer) { chain.process (buffer); });
}
BENCHMARK (BM_Chain)->ArgNames ({ "factorIndex", "hysteresis" })->ArgsProduct ({ { 0, 2, 4 }, { 0, 1 } });

// A factor change in every block, 1x to 16x and back, on loud noise: each block is the block of a
// change (one pass at each factor plus the new factor's warm-up), the most a host's settings
// changes can make the chain do. Compare with BM_Chain at factorIndex 4.
void BM_ChainFactorChangeEveryBlock (benchmark::State& state)
{
    Chain chain (0, state.range (0) != 0);
    MeterReader meter (chain.fifo);
    juce::AudioBuffer<double> noise (2, blockSize);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 2.0 * random.nextDouble() - 1.0);

    int next = 4;
    runBlocks (state, noise, blockSize, [&] (auto& buffer) {
        chain.chain.oversampling->setFactorIndex (next);
        next = 4 - next;
        chain.process (buffer);
    });
}
BENCHMARK (BM_ChainFactorChangeEveryBlock)->ArgName ("hysteresis")->Arg (0)->Arg (1);

// The yardstick: JUCE's oversampler with the same factor and filter around std::tanh.
class BareOversamplerTanh
{
public:
    explicit BareOversamplerTanh (int factorIndex)
        : oversampler (2, static_cast<size_t> (factorIndex), juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false)
    {
        oversampler.initProcessing (blockSize);
    }

    void process (juce::AudioBuffer<double>& buffer)
    {
        juce::dsp::AudioBlock<double> block (buffer);
        auto up = oversampler.processSamplesUp (block);
        for (size_t c = 0; c < up.getNumChannels(); ++c)
        {
            auto* data = up.getChannelPointer (c);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                data[i] = std::tanh (data[i]);
        }
        oversampler.processSamplesDown (block);
    }

private:
    juce::dsp::Oversampling<double> oversampler;
};

void BM_BareOversamplerTanh (benchmark::State& state)
{
    BareOversamplerTanh tanhShaper (static_cast<int> (state.range (0)));
    runBlocks (state, [&] (auto& buffer) { tanhShaper.process (buffer); });
}
BENCHMARK (BM_BareOversamplerTanh)->ArgName ("factorIndex")->Arg (0)->Arg (2)->Arg (4);

// The oversampler alone, up and down with nothing between, at each factor: "juce" 0 is JUCE's
// (the yardstick's), 1 the chain's own, whose output equals it to the bit.
void BM_OversamplerUpAndDown (benchmark::State& state)
{
    const int factorIndex = static_cast<int> (state.range (0));
    const bool own = state.range (1) != 0;
    juce::dsp::Oversampling<double> reference (2, static_cast<size_t> (factorIndex), juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR,
                                               true, false);
    PolyphaseIirOversampler oversampler (2, factorIndex);
    reference.initProcessing (blockSize);
    oversampler.initProcessing (blockSize);
    runBlocks (state, [&] (auto& buffer) {
        juce::dsp::AudioBlock<double> block (buffer);
        if (own)
        {
            benchmark::DoNotOptimize (oversampler.processSamplesUp (block).getChannelPointer (0));
            oversampler.processSamplesDown (block);
        }
        else
        {
            benchmark::DoNotOptimize (reference.processSamplesUp (block).getChannelPointer (0));
            reference.processSamplesDown (block);
        }
    });
}
BENCHMARK (BM_OversamplerUpAndDown)->ArgNames ({ "factorIndex", "own" })->ArgsProduct ({ { 1, 4 }, { 0, 1 } });

// The whole plug-in with hysteresis on, at 16x, in real use: the processor's own block path
// (parameter update, sidechain hand-over, checks) around the chain, with its default curve.
class ProcessorAt16x
{
public:
    explicit ProcessorAt16x (float inputGainDb = 0.0f)
    {
        processor.settings.oversampling = 4;
        processor.settings.hysteresis = true;
        if (auto* inputGain = processor.parameters.getParameter (plugin_core::ParameterIds::inputGain))
            inputGain->setValueNotifyingHost (inputGain->convertTo0to1 (inputGainDb));
        processor.prepareToPlay (sampleRate, blockSize);

        // Past the start: the first-block fade, the table's first crossfade and the hysteresis
        // warm-up and fade in (50 ms).
        const auto input = makeInput();
        juce::AudioBuffer<double> buffer;
        for (int i = 0; i < 40; ++i)
        {
            buffer.makeCopyOf (input, true);
            process (buffer);
        }
    }

    void process (juce::AudioBuffer<double>& buffer) { processor.processBlock (buffer, midi); }

private:
    PluginAudioProcessor processor;
    juce::MidiBuffer midi;
};

// The plug-in's cost over the bare oversampled tanh at 16x with hysteresis on, measured in one
// run: blocks of the two alternate, so both see the same load. Subject 0 is the chain as the
// processor builds it (with a drive curve), subject 1 the whole processor; "inputGainDb" drives
// the model (at +36 dB the field jumps far within a sample; the tanh sees the same input either
// way); "noise" replaces the usual input (a sine with some noise) by full-scale noise. "ratio"
// compares the median block times; "ratio_min" the fastest blocks, the figure least disturbed by
// other work on a busy machine. Both are what the hysteresis path is held to: at most 2.6 at 0 dB
// (noise too), and +36 dB at most twice that.
juce::AudioBuffer<double> makeFullScaleNoise()
{
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 2.0 * random.nextDouble() - 1.0);
    return buffer;
}

void BM_HysteresisPluginOverTanh16x (benchmark::State& state)
{
    const bool wholeProcessor = state.range (0) != 0;
    const auto inputGainDb = static_cast<float> (state.range (1));
    const bool noise = state.range (2) != 0;
    std::unique_ptr<Chain> chain;
    std::unique_ptr<ProcessorAt16x> processor;
    if (wholeProcessor)
    {
        processor = std::make_unique<ProcessorAt16x> (inputGainDb);
    }
    else
    {
        chain = std::make_unique<Chain> (4, true);
        chain->chain.inputGain->setGainLinear (juce::Decibels::decibelsToGain (static_cast<double> (inputGainDb)));
    }
    BareOversamplerTanh tanhShaper (4);

    const auto input = noise ? makeFullScaleNoise() : makeInput();
    juce::AudioBuffer<double> buffer (2, blockSize);
    using Clock = std::chrono::steady_clock;
    std::vector<double> pluginSeconds, tanhSeconds;
    pluginSeconds.reserve (1 << 16);
    tanhSeconds.reserve (1 << 16);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        const auto start = Clock::now();
        if (wholeProcessor)
            processor->process (buffer);
        else
            chain->process (buffer);
        const auto middle = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        buffer.makeCopyOf (input, true);
        const auto restart = Clock::now();
        tanhShaper.process (buffer);
        const auto end = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        if (pluginSeconds.size() < pluginSeconds.capacity())
        {
            pluginSeconds.push_back (std::chrono::duration<double> (middle - start).count());
            tanhSeconds.push_back (std::chrono::duration<double> (end - restart).count());
        }
    }

    if (pluginSeconds.empty())
        return;

    const auto median = [] (std::vector<double> values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    };
    const auto fastest = [] (const std::vector<double>& values) { return *std::min_element (values.begin(), values.end()); };
    const double pluginMedian = median (pluginSeconds), tanhMedian = median (tanhSeconds);
    state.counters["plugin_per_frame_ns"] = 1.0e9 * pluginMedian / blockSize;
    state.counters["tanh_per_frame_ns"] = 1.0e9 * tanhMedian / blockSize;
    state.counters["ratio"] = pluginMedian / tanhMedian;
    state.counters["ratio_min"] = fastest (pluginSeconds) / fastest (tanhSeconds);
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_HysteresisPluginOverTanh16x)->ArgNames ({ "wholeProcessor", "inputGainDb", "noise" })->ArgsProduct ({ { 0, 1 }, { 0, 36 }, { 0, 1 } });

// Each stage of the processor's chain alone at the 16x rate on the chain's upsampled input,
// prepared as the oversampler prepares it: where the chain's time goes around the hysteresis.
// "per_frame" is per host frame; about 6 ns of it is the copy of the input every figure includes.
void BM_ChainStageAt16x (benchmark::State& state)
{
    const auto id = static_cast<StageId> (state.range (0));
    Chain chain (4, true);
    auto* stage = chain.chain.registry.at (stageIdToName (id));
    state.SetLabel (stageIdToName (id));
    runBlocks (state, makeUpsampledInput(), blockSize, [&] (auto& buffer) { stage->process (buffer); });
}
BENCHMARK (BM_ChainStageAt16x)
    ->ArgName ("stage")
    ->Arg (static_cast<int> (StageId::inputGain))
    ->Arg (static_cast<int> (StageId::modulator1))
    ->Arg (static_cast<int> (StageId::autoSquash))
    ->Arg (static_cast<int> (StageId::audioInputWriter))
    ->Arg (static_cast<int> (StageId::surge))
    ->Arg (static_cast<int> (StageId::hysteresis))
    ->Arg (static_cast<int> (StageId::dcBlock))
    ->Arg (static_cast<int> (StageId::outputGain))
    ->Arg (static_cast<int> (StageId::autoRestore));

// The dry/wet mix around an empty chain at 16x, fully wet as the plug-in's default.
void BM_DryWetMixStageAt16x (benchmark::State& state)
{
    DryWetMixStage stage (std::make_unique<AudioPipeline>());
    stage.setMix (1.0);
    stage.prepareToPlay (sampleRate * 16, blockSize * 16, 2);
    runBlocks (state, makeUpsampledInput(), blockSize, [&] (auto& buffer) { stage.process (buffer); });
}
BENCHMARK (BM_DryWetMixStageAt16x);

// ---- Each stage alone (at the host rate) -------------------------------------------------------

template <typename Stage>
void runStage (benchmark::State& state, Stage& stage)
{
    stage.prepareToPlay (sampleRate, blockSize, 2);
    runBlocks (state, [&] (auto& buffer) { stage.process (buffer); });
}

void BM_GainStage (benchmark::State& state)
{
    GainStage gain;
    gain.setGainLinear (0.5);
    gain.prepareToPlay (sampleRate, blockSize, 2);
    const auto input = makeInput();
    juce::AudioBuffer<double> buffer (2, blockSize);
    bool up = true;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        if (state.range (0) != 0)
            gain.setGainLinear ((up = ! up) ? 0.5 : 0.6); // always ramping
        gain.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCounters (state);
}
BENCHMARK (BM_GainStage)->ArgName ("ramping")->Arg (0)->Arg (1);

void BM_DryWetMixStage (benchmark::State& state)
{
    DryWetMixStage stage (std::make_unique<AudioPipeline>());
    stage.setMix (0.5);
    runStage (state, stage);
}
BENCHMARK (BM_DryWetMixStage);

void BM_OversamplingWrapper (benchmark::State& state)
{
    OversamplingWrapper stage (std::make_unique<AudioPipeline>(), static_cast<int> (state.range (0)));
    runStage (state, stage);
}
BENCHMARK (BM_OversamplingWrapper)->ArgName ("factorIndex")->Arg (0)->Arg (2)->Arg (4);

void BM_DCBlockingFilter (benchmark::State& state)
{
    DCBlockingFilter stage;
    runStage (state, stage);
}
BENCHMARK (BM_DCBlockingFilter);

void BM_SurgeStage (benchmark::State& state)
{
    SurgeStage stage;
    stage.setEnabled (true);
    runStage (state, stage);
}
BENCHMARK (BM_SurgeStage);

void BM_AutoSquashStage (benchmark::State& state)
{
    dsp_core::AutoLevelState level;
    level.enabled = true;
    AutoSquashStage stage (level);
    runStage (state, stage);
}
BENCHMARK (BM_AutoSquashStage);

void BM_AutoRestoreStage (benchmark::State& state)
{
    dsp_core::AutoLevelState level;
    level.enabled = true;
    AutoSquashStage squash (level);
    squash.prepareToPlay (sampleRate, blockSize, 2);
    auto input = makeInput();
    squash.process (input); // a realistic gain curve in the shared buffer
    AutoRestoreStage stage (level);
    runStage (state, stage);
}
BENCHMARK (BM_AutoRestoreStage);

void BM_HysteresisStage (benchmark::State& state)
{
    auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    publishDriveCurve (*transferFunction);
    HysteresisStage stage (*transferFunction);
    stage.setEnabled (state.range (0) != 0);
    stage.setReversibilityTarget (0.515);
    runStage (state, stage);
}
BENCHMARK (BM_HysteresisStage)->ArgName ("hysteresis")->Arg (0)->Arg (1);

// ---- The hysteresis stage driven softly and as hard as the plug-in allows ------------------------
// The stage alone on its real input (the host signal times the input gain, upsampled as the
// oversampler does), two subjects in alternating blocks so both see the same load: a 0 dBFS sine
// at 0 dB input gain, and full-scale noise at +36 dB, where the field jumps across the whole curve
// from one sample to the next. "ratio" (median block times) and "ratio_min" (fastest blocks) are
// noise over sine; the model's cost is held to at most twice the sine's, whatever the signal.
// "sine_fastest_us" and "noise_fastest_us" are the fastest blocks themselves: on a busy machine the
// figures that compare best between builds.

juce::AudioBuffer<double> makeStageInput (int factorIndex, bool loudNoise)
{
    juce::AudioBuffer<double> host (2, blockSize);
    juce::Random random (11);
    const double gain = loudNoise ? juce::Decibels::decibelsToGain (36.0) : 1.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            host.setSample (c, i, gain * (loudNoise ? 2.0 * random.nextDouble() - 1.0 : std::sin (6.283185307179586 * 1000.0 * i / sampleRate + c)));
    if (factorIndex == 0)
        return host;

    juce::dsp::Oversampling<double> oversampler (2, static_cast<size_t> (factorIndex), juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);
    juce::AudioBuffer<double> upsampled (2, blockSize << factorIndex);
    for (int pass = 0; pass < 2; ++pass) // the second block is past the filters' start
    {
        juce::dsp::AudioBlock<double> block (host);
        auto up = oversampler.processSamplesUp (block);
        for (int c = 0; c < 2; ++c)
            upsampled.copyFrom (c, 0, up.getChannelPointer (static_cast<size_t> (c)), upsampled.getNumSamples());
    }
    return upsampled;
}

void BM_HysteresisLoudNoiseOverSine (benchmark::State& state)
{
    const int factorIndex = static_cast<int> (state.range (0));
    const double rate = sampleRate * (1 << factorIndex);
    auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    publishDriveCurve (*transferFunction);
    transferFunction->tables.acquireLatestTable();
    std::array<std::unique_ptr<HysteresisStage>, 2> stages;
    for (auto& stage : stages)
    {
        stage = std::make_unique<HysteresisStage> (*transferFunction);
        stage->setEnabled (true);
        stage->setReversibilityTarget (0.515);
        stage->setMakeupGainTarget (1.175);
        stage->prepareToPlay (rate, blockSize << factorIndex, 2);
    }
    const std::array<juce::AudioBuffer<double>, 2> inputs { makeStageInput (factorIndex, false), makeStageInput (factorIndex, true) };

    juce::AudioBuffer<double> buffer (2, blockSize << factorIndex);
    using Clock = std::chrono::steady_clock;
    std::array<std::vector<double>, 2> seconds;
    for (auto& s : seconds)
        s.reserve (1 << 16);

    for (auto _ : state)
        for (size_t subject = 0; subject < 2; ++subject)
        {
            buffer.makeCopyOf (inputs[subject], true);
            const auto start = Clock::now();
            stages[subject]->process (buffer);
            const auto end = Clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            if (seconds[subject].size() < seconds[subject].capacity())
                seconds[subject].push_back (std::chrono::duration<double> (end - start).count());
        }

    if (seconds[0].empty())
        return;

    const auto median = [] (std::vector<double> values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    };
    const auto fastest = [] (const std::vector<double>& values) { return *std::min_element (values.begin(), values.end()); };
    state.counters["sine_block_us"] = 1.0e6 * median (seconds[0]);
    state.counters["noise_block_us"] = 1.0e6 * median (seconds[1]);
    state.counters["ratio"] = median (seconds[1]) / median (seconds[0]);
    state.counters["ratio_min"] = fastest (seconds[1]) / fastest (seconds[0]);
    state.counters["sine_fastest_us"] = 1.0e6 * fastest (seconds[0]);
    state.counters["noise_fastest_us"] = 1.0e6 * fastest (seconds[1]);
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_HysteresisLoudNoiseOverSine)->ArgName ("factorIndex")->Arg (0)->Arg (4);

// ---- The hysteresis stage inside a 16x oversampler -------------------------------------------------
// "per_frame" is per host frame (16 oversampled frames). The baseline runs the same stage with the
// models in their plain scalar form.

void runHysteresisAt16x (benchmark::State& state, bool referenceModels)
{
    auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    publishDriveCurve (*transferFunction);
    HysteresisStage stage (*transferFunction);
    stage.setEnabled (true);
    stage.setReversibilityTarget (0.515);
    stage.setMakeupGainTarget (1.175);
    stage.setUsesReferenceModels (referenceModels);
    stage.prepareToPlay (sampleRate * oversampling, blockSize * oversampling, 2);
    runBlocks (state, makeOversampledInput(), blockSize, [&] (auto& buffer) { stage.process (buffer); });
}

void BM_HysteresisStage16x (benchmark::State& state) { runHysteresisAt16x (state, false); }
void BM_HysteresisStage16xScalarBaseline (benchmark::State& state) { runHysteresisAt16x (state, true); }
BENCHMARK (BM_HysteresisStage16x);
BENCHMARK (BM_HysteresisStage16xScalarBaseline);

void BM_EnvelopeFollowerStage (benchmark::State& state)
{
    ModulatorOutput output { 0.0 };
    EnvelopeFollowerStage stage (&output);
    stage.active = true;
    stage.highPassEnabled = state.range (0) != 0;
    runStage (state, stage);
}
BENCHMARK (BM_EnvelopeFollowerStage)->ArgName ("highPass")->Arg (0)->Arg (1);

// One modulator slot following its main input, as inside the oversampler: prepared at the
// factor's rate and fed that many frames per host block of full-scale noise (the worst case: the
// level moves at every frame). The processor cuts a block into 32-sample pieces while a follower
// runs, so "piece" 1 feeds it one piece at a time. "per_frame" is per host frame.
void BM_ModulatorSlotEnvelope (benchmark::State& state)
{
    const int factor = 1 << static_cast<int> (state.range (0));
    const bool highPass = state.range (1) != 0;
    const int piece = state.range (2) != 0 ? 32 * factor : blockSize * factor;

    ModulatorOutput output { 0.0 };
    ModulatorSlotStage slot (&output);
    slot.setType (ModulatorSlotStage::envelopeType);
    auto& envelope = slot.getEnvelope();
    envelope.active = true;
    envelope.highPassEnabled = highPass;
    envelope.highPassHz = 50.0;
    envelope.attackSeconds = 0.3125;
    envelope.releaseSeconds = 0.3125;
    slot.prepareToPlay (sampleRate * factor, blockSize * factor, 2);

    juce::AudioBuffer<double> input (2, blockSize * factor);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 2.0 * random.nextDouble() - 1.0);

    runBlocks (state, input, blockSize, [&] (auto& buffer) {
        for (int start = 0; start < buffer.getNumSamples(); start += piece)
        {
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 2, start, std::min (piece, buffer.getNumSamples() - start));
            slot.process (view);
        }
    });
}
BENCHMARK (BM_ModulatorSlotEnvelope)->ArgNames ({ "factorIndex", "highPass", "piece" })->ArgsProduct ({ { 0, 4 }, { 0, 1 }, { 0, 1 } });

void BM_LfoStage (benchmark::State& state)
{
    ModulatorOutput output { 0.0 };
    LfoStage stage (&output);
    stage.active = true;
    stage.shape = LfoStage::random;
    runStage (state, stage);
}
BENCHMARK (BM_LfoStage);

void BM_AudioInputWriter (benchmark::State& state)
{
    dsp_core::AudioInputFifo fifo;
    fifo.prepare (2);
    AudioInputWriter stage (fifo);
    stage.prepareToPlay (sampleRate, blockSize, 2);
    runBlocks (state, [&] (auto& buffer) {
        stage.process (buffer);
        fifo.readPeak();
    });
}
BENCHMARK (BM_AudioInputWriter);

} // namespace
