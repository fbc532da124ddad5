#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "dsp_core/TransferTableSet.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{

OversamplingWrapper::OversamplingWrapper (std::unique_ptr<AudioProcessingStage> innerStage, int initialFactorIndex, int channels)
    : inner (std::move (innerStage)),
      factorIndex (juce::jlimit (0, maxFactorIndex, initialFactorIndex)),
      requestedFactorIndex (factorIndex),
      numChannels (juce::jmax (1, channels))
{
    createOversamplers (numChannels);

    // Latency depends only on the filter design, not on the channel count: fixed here, so the
    // message thread can read it while the oversamplers are rebuilt for another channel count.
    for (size_t i = 0; i < oversamplers.size(); ++i)
        latencies[i] = static_cast<int> (oversamplers[i]->getLatencyInSamples());
}

void OversamplingWrapper::createOversamplers (int channels)
{
    for (int i = 0; i < numFactors; ++i)
    {
        oversamplers[static_cast<size_t> (i)] = std::make_unique<juce::dsp::Oversampling<double>> (
            static_cast<size_t> (channels), static_cast<size_t> (i),
            juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    }
    upsampledChannels.assign (static_cast<size_t> (channels), nullptr);
}

void OversamplingWrapper::setFactorIndex (int index) noexcept
{
    requestedFactorIndex.store (juce::jlimit (0, maxFactorIndex, index), std::memory_order_release);
}

void OversamplingWrapper::prepareInner (int index)
{
    if (inner != nullptr)
        inner->prepareToPlay (sampleRate * static_cast<double> (1 << index), blockSize << index, numChannels);
}

void OversamplingWrapper::prepareToPlay (double newSampleRate, int maximumBlockSize, int channels)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, maximumBlockSize);
    if (channels > 0 && channels != numChannels)
    {
        numChannels = channels;
        createOversamplers (numChannels);
    }

    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing (static_cast<size_t> (blockSize));
        oversampler->reset();
    }

    // Size every inner buffer for the largest factor first, so later factor changes on the audio
    // thread only re-prepare within storage that already exists.
    factorIndex = getFactorIndex();
    if (factorIndex != maxFactorIndex)
        prepareInner (maxFactorIndex);
    prepareInner (factorIndex);

    const auto samplesOf = [this] (double seconds) { return static_cast<int> (std::min (std::round (sampleRate * seconds), 1.0e9)); };
    fadeLength = juce::jmax (1, samplesOf (switchFadeSeconds));
    settleLength = juce::jmax (0, samplesOf (switchSettleSeconds));
    fadePosition = fadeLength;
    settleLeft = 0;
}

void OversamplingWrapper::switchTo (int index)
{
    factorIndex = index;
    oversamplers[static_cast<size_t> (index)]->reset();
    prepareInner (index);
    settleLeft = settleLength;
}

void OversamplingWrapper::process (juce::AudioBuffer<double>& buffer)
{
    // Channels beyond those prepared (outside the host contract) pass unprocessed.
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    if (n == 0 || channels == 0)
        return;

    // A block longer than prepared goes through in prepared-size pieces instead of overrunning
    // the oversampler's buffers; a factor change cuts a piece where the fade out ends.
    for (int start = 0; start < n;)
    {
        const int requested = getFactorIndex();
        if (requested != factorIndex && fadePosition == 0)
            switchTo (requested);

        const bool leaving = requested != factorIndex;
        int length = juce::jmin (blockSize, n - start);
        if (leaving)
            length = juce::jmin (length, fadePosition);

        processChunk (buffer, start, length, channels);
        applySwitchFade (buffer, start, length, channels, leaving);
        start += length;
    }
}

void OversamplingWrapper::applySwitchFade (juce::AudioBuffer<double>& buffer, int startSample, int numSamples,
                                           int channels, bool leaving) noexcept
{
    if (! leaving && fadePosition == fadeLength)
        return;

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        if (leaving)
            fadePosition = juce::jmax (0, fadePosition - 1);
        else if (settleLeft > 0)
            --settleLeft;
        else
            fadePosition = juce::jmin (fadeLength, fadePosition + 1);

        const double w = TransferTableSet::smoothstep (static_cast<double> (fadePosition) / static_cast<double> (fadeLength));
        for (int c = 0; c < channels; ++c)
            data[c][i] *= w;
    }
}

void OversamplingWrapper::processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    auto& oversampler = *oversamplers[static_cast<size_t> (factorIndex)];

    juce::dsp::AudioBlock<double> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                         static_cast<size_t> (startSample), static_cast<size_t> (numSamples));
    auto upsampled = oversampler.processSamplesUp (juce::dsp::AudioBlock<const double> (block));

    for (int c = 0; c < channels; ++c)
        upsampledChannels[static_cast<size_t> (c)] = upsampled.getChannelPointer (static_cast<size_t> (c));

    juce::AudioBuffer<double> view (upsampledChannels.data(), channels, static_cast<int> (upsampled.getNumSamples()));
    if (inner != nullptr)
        inner->process (view);

    oversampler.processSamplesDown (block);
}

void OversamplingWrapper::reset()
{
    // Everything starts from rest anyway: a pending factor change needs no fade.
    if (const int requested = getFactorIndex(); requested != factorIndex)
    {
        factorIndex = requested;
        prepareInner (factorIndex);
    }
    fadePosition = fadeLength;
    settleLeft = 0;

    for (auto& oversampler : oversamplers)
        oversampler->reset();
    if (inner != nullptr)
        inner->reset();
}

juce::String OversamplingWrapper::getName() const
{
    const int index = getFactorIndex();
    return juce::String (1 << index) + "x(" + (inner != nullptr ? inner->getName() : juce::String()) + ")";
}

int OversamplingWrapper::getLatencySamples() const
{
    const int index = getFactorIndex();
    const int innerLatency = inner != nullptr ? inner->getLatencySamples() : 0;
    return latencies[static_cast<size_t> (index)] + innerLatency / (1 << index);
}

} // namespace dsp_core::audio_pipeline
