#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "dsp_core/TransferTableSet.h"

#include <algorithm>
#include <climits>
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

int OversamplingWrapper::getLatencySamplesFor (int index) const
{
    index = juce::jlimit (0, maxFactorIndex, index);
    const int innerLatency = inner != nullptr ? inner->getLatencySamples() : 0;
    return latencies[static_cast<size_t> (index)] + innerLatency / (1 << index);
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

    // Bounded for absurd rates: the warm-up only needs to outlast the filters' ringing.
    const auto samplesOf = [this] (double seconds) { return static_cast<int> (std::clamp (std::round (sampleRate * seconds), 1.0, 65536.0)); };
    fadeLength = samplesOf (switchFadeSeconds);
    inputHistory.prepare (numChannels, samplesOf (warmUpSeconds));

    int shortest = INT_MAX, longest = 0;
    for (int i = 0; i < numFactors; ++i)
    {
        shortest = std::min (shortest, getLatencySamplesFor (i));
        longest = std::max (longest, getLatencySamplesFor (i));
    }
    outputHistory.prepare (numChannels, juce::jmax (1, longest - shortest));

    for (auto* scratch : { &pieceInput, &oldOutput, &warmUpBuffer })
        scratch->setSize (numChannels, blockSize, false, true, true);
}

void OversamplingWrapper::process (juce::AudioBuffer<double>& buffer)
{
    // Channels beyond those prepared (outside the host contract) pass unprocessed.
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    if (n == 0 || channels == 0)
        return;

    // Read once: a change always starts a block, the block whose latency the host was told.
    const int requested = getFactorIndex();

    // A block longer than prepared goes through in prepared-size pieces instead of overrunning
    // the oversampler's buffers.
    for (int start = 0; start < n;)
    {
        const int length = juce::jmin (blockSize, n - start);
        if (requested != factorIndex)
            switchTo (requested, buffer, start, length, channels);
        else
            processPiece (buffer, start, length, channels);
        start += length;
    }
}

void OversamplingWrapper::processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    inputHistory.write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
    processChunk (buffer, startSample, numSamples, channels);
    outputHistory.write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
}

void OversamplingWrapper::switchTo (int index, juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    // The old factor's result for this piece, from the input kept aside. The chain's host-time
    // state is held, so that the pass that counts, below, starts from where this one did.
    for (int c = 0; c < channels; ++c)
        pieceInput.copyFrom (c, 0, buffer, c, startSample, numSamples);
    if (inner != nullptr)
        inner->holdState();
    processChunk (buffer, startSample, numSamples, channels);
    for (int c = 0; c < channels; ++c)
        oldOutput.copyFrom (c, 0, buffer, c, startSample, numSamples);

    // The new factor, settled on the input that came before this piece.
    const int shift = getLatencySamplesFor (index) - getLatencySamplesFor (factorIndex);
    factorIndex = index;
    oversamplers[static_cast<size_t> (index)]->reset();
    prepareInner (index);
    warmUp (channels);
    if (inner != nullptr)
        inner->restoreHeldState();

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, startSample, pieceInput, c, 0, numSamples);
    inputHistory.write (pieceInput.getArrayOfReadPointers(), channels, 0, numSamples);
    processChunk (buffer, startSample, numSamples, channels);

    // Old sample i plays at i + shift: from the delivered output while shift > i, and only
    // while i + shift stays inside the piece when the delay shrinks.
    const int fade = shift >= 0 ? juce::jmin (fadeLength, numSamples) : juce::jmin (fadeLength, juce::jmax (0, numSamples + shift));
    const auto oldAt = [&] (int c, int i) { return i - shift >= 0 ? oldOutput.getSample (c, i - shift) : outputHistory.back (c, shift - i); };
    auto* const* out = buffer.getArrayOfWritePointers();

    // The two results differ by their aliasing and by the fraction of a sample that their
    // latencies do not share, more so the more high content the signal has: the mix is scaled
    // by how alike they are over the fade, so that its power holds wherever they part.
    double oldPower = 0.0, newPower = 0.0, product = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < fade; ++i)
        {
            const double a = oldAt (c, i), b = out[c][startSample + i];
            oldPower += a * a;
            newPower += b * b;
            product += a * b;
        }
    const double alike = oldPower > 0.0 && newPower > 0.0 ? juce::jlimit (0.0, 1.0, product / std::sqrt (oldPower * newPower)) : 1.0;

    for (int i = 0; i < fade; ++i)
    {
        const double w = TransferTableSet::smoothstep (static_cast<double> (i + 1) / static_cast<double> (fade + 1));
        const double gain = 1.0 / std::sqrt ((1.0 - w) * (1.0 - w) + w * w + 2.0 * alike * w * (1.0 - w));
        for (int c = 0; c < channels; ++c)
            out[c][startSample + i] = gain * ((1.0 - w) * oldAt (c, i) + w * out[c][startSample + i]);
    }
    outputHistory.write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
}

void OversamplingWrapper::warmUp (int channels)
{
    const int total = inputHistory.getCapacity();
    auto* const* data = warmUpBuffer.getArrayOfWritePointers();
    for (int done = 0; done < total;)
    {
        const int length = juce::jmin (blockSize, total - done);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                data[c][i] = inputHistory.back (c, total - done - i);
        processChunk (warmUpBuffer, 0, length, channels);
        done += length;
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
    // Everything starts from rest anyway: a pending factor change needs no crossfade.
    if (const int requested = getFactorIndex(); requested != factorIndex)
    {
        factorIndex = requested;
        prepareInner (factorIndex);
    }

    for (auto& oversampler : oversamplers)
        oversampler->reset();
    if (inner != nullptr)
        inner->reset();
    inputHistory.clear();
    outputHistory.clear();
}

juce::String OversamplingWrapper::getName() const
{
    const int index = getFactorIndex();
    return juce::String (1 << index) + "x(" + (inner != nullptr ? inner->getName() : juce::String()) + ")";
}

int OversamplingWrapper::getLatencySamples() const
{
    return getLatencySamplesFor (getFactorIndex());
}

//==============================================================================
void OversamplingWrapper::History::prepare (int channels, int newCapacity)
{
    capacity = juce::jmax (1, newCapacity);
    samples.setSize (juce::jmax (1, channels), capacity, false, true, true);
    clear();
}

void OversamplingWrapper::History::clear() noexcept
{
    samples.clear();
    writePosition = 0;
}

void OversamplingWrapper::History::write (const double* const* data, int channels, int startSample, int numSamples) noexcept
{
    // Only the newest `capacity` samples can ever be read.
    const int skip = juce::jmax (0, numSamples - capacity);
    channels = juce::jmin (channels, samples.getNumChannels());
    for (int i = skip; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
            samples.setSample (c, writePosition, data[c][startSample + i]);
        writePosition = writePosition + 1 == capacity ? 0 : writePosition + 1;
    }
}

double OversamplingWrapper::History::back (int channel, int age) const noexcept
{
    if (age < 1 || age > capacity || channel >= samples.getNumChannels())
        return 0.0;
    const int index = writePosition - age;
    return samples.getSample (channel, index < 0 ? index + capacity : index);
}

} // namespace dsp_core::audio_pipeline
