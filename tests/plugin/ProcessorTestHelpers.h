/*
 * Puts a processor's lane mixer into a known state, reads and writes its parameters, and streams a
 * test sine through it. The setup functions edit the mixer in place, while BlockRunner owns the
 * audio buffer and the running sample position. Each block is filled from that position, so the
 * sine has no phase jump between blocks.
 */
#pragma once

#include "plugin/PluginAudioProcessor.h"

#include <cmath>
#include <functional>
#include <vector>
#include <optional>

namespace processor_test
{

// Blend mode with Morph weighing nothing: only two lanes sound (and the last one, when asked), and
// Morph moves their shapes. A spline lane whose middle anchor's gesture lifts it from 0 to 0.8, and
// an equation lane in m.
inline void shapeFollowingLanes (dsp_core::LaneMixer& mixer, bool lastLaneSounds = false)
{
    using dsp_core::AnchorPoint;
    // Declared first so that it stays alive across every edit below, including the final
    // notification.
    const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        // The condition covers the whole || expression, so lanes 0 and 1 get 0.5 with or without
        // the flag.
        mixer.setLaneAmplitude (i, i < 2 || (lastLaneSounds && i == mixer.numLanes - 1) ? 0.5 : 0.0);
        mixer.setLaneBlendDepth (i, 0.0);
    }

    auto& spline = mixer.lanes[0];
    AnchorPoint middle;
    middle.gesture = { { 0.0, 0.0 }, { 0.0, 0.4 }, { 0.0, 0.8 } };
    spline.anchors = { AnchorPoint { -1.0, -1.0 }, middle, AnchorPoint { 1.0, 1.0 } };
    spline.contentType = dsp_core::LaneMixer::Spline;

    auto& equation = mixer.lanes[1];
    // At x = 0.5 this gives tanh (0.5), about 0.46, for m = 0 and tanh (3.5), about 0.998, for m =
    // 1.
    equation.equationText = "tanh (x * (1 + 6 * m))";
    equation.equationNormalized = true;
    equation.contentType = dsp_core::LaneMixer::Equation;
    // The lane fields above are written directly rather than through setters, so the mixer is told
    // once they are all in place.
    mixer.notifyContentChanged();
}

// Only lane 0 sounds, with the given curve, rendered before this returns.
inline void useSingleLaneCurve (PluginAudioProcessor& p, const std::function<double (double)>& curve)
{
    auto& mixer = p.transferFunction->laneMixer;
    std::vector<double> samples ((size_t) dsp_core::TransferTable::tableSize);
    // Maps index 0 to x = -1 and lastIndex to x = 1.
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = curve (2.0 * (double) k / dsp_core::TransferTable::lastIndex - 1.0);
    mixer.setLaneCurve (0, samples);
    for (int lane = 0; lane < mixer.numLanes; ++lane)
    {
        mixer.setLaneAmplitude (lane, lane == 0 ? 1.0 : 0.0);
        mixer.setLaneBlendDepth (lane, 0.0);
        mixer.setLaneModulationDepth (lane, 0, 0.0);
        mixer.setLaneModulationDepth (lane, 1, 0.0);
    }
    p.transferFunction->renderSynchronously();
}

// Sets a parameter to a value in its own units, as the host would.
inline void setRaw (PluginAudioProcessor& processor, const juce::String& id, float value)
{
    // The id must name an existing parameter: the assertion is active only in debug builds.
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    // The host-facing setter takes a normalised 0 to 1 value, hence the conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Reads back in the units setRaw takes, not normalised; the id must exist.
inline float raw (const PluginAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Pass the count of samples already sent as firstSample to continue a wave. With the defaults a
// period is 100 samples, so sample 25 peaks at 0.8.
template <typename Sample>
void fillSine (juce::AudioBuffer<Sample>& buffer, int firstSample, double frequency = 441.0,
               double sampleRate = 44100.0, double amplitude = 0.8)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (Sample) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                    * (firstSample + i) / sampleRate)));
}

// Stops at the first NaN or infinity; an empty buffer counts as finite.
template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Streams consecutive sine blocks through a processor.
template <typename Sample>
class BlockRunner
{
public:
    // The processor is held by reference, so it must outlive the runner, and it must be prepared
    // before the first block.
    BlockRunner (PluginAudioProcessor& p, int blockSize, int channels = 2) : processor (p), buffer (channels, blockSize) {}

    juce::AudioBuffer<Sample>& next()
    {
        buffer.clear();
        fillSine (buffer, position);
        position += buffer.getNumSamples();
        processor.processBlock (buffer, midi);
        return buffer;
    }

    // Returns only the last block, in the buffer that the following call overwrites. The loop runs
    // one short because the return processes the final block: run (4) is 3 + 1, and run (0) still
    // processes one.
    juce::AudioBuffer<Sample>& run (int blocks)
    {
        for (int b = 1; b < blocks; ++b)
            next();
        return next();
    }

private:
    PluginAudioProcessor& processor;
    juce::AudioBuffer<Sample> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

// A host play head with a fixed tempo (or none).
class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedPlayHead (std::optional<double> tempo, double ppq = 0.0, bool playing = false)
        : bpm (tempo), position (ppq), isPlaying (playing) {}

    // Position stays the same on every call, even when playing is true. Without a tempo, the BPM
    // field is left unset rather than zero.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        info.setPpqPosition (position);
        info.setIsPlaying (isPlaying);
        return info;
    }

private:
    std::optional<double> bpm;
    double position;
    bool isPlaying;
};

} // namespace processor_test
