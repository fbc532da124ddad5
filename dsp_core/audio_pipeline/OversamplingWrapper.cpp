#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "dsp_core/TransferTableSet.h"

#include <algorithm>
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
    hostFactorIndex = factorIndex;
    publishedSettledFactor.store (factorIndex);

    // Latency depends only on the filter design, not on the channel count: fixed here, so the
    // message thread can read it while the oversamplers are rebuilt for another channel count.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        exactLatencies[i] = static_cast<double> (oversamplers[i]->getLatencyInSamples());
        latencies[i] = static_cast<int> (exactLatencies[i]);
    }
}

void OversamplingWrapper::createOversamplers (int channels)
{
    for (int i = 0; i < numFactors; ++i)
    {
        oversamplers[static_cast<size_t> (i)] = std::make_unique<PolyphaseIirOversampler> (channels, i);
    }
    upsampledChannels.assign (static_cast<size_t> (channels), nullptr);
}

void OversamplingWrapper::setFactorIndex (int index) noexcept
{
    requestedFactorIndex.store (juce::jlimit (0, maxFactorIndex, index), std::memory_order_release);
}

void OversamplingWrapper::setHostLatencyFactor (int index, bool waitForHost) noexcept
{
    hostFactorIndex = juce::jlimit (0, maxFactorIndex, index);
    waitsForHost = waitForHost;
}

int OversamplingWrapper::getLatencySamplesFor (int index) const
{
    index = juce::jlimit (0, maxFactorIndex, index);
    const int innerLatency = inner != nullptr ? inner->getLatencySamples() : 0;
    return latencies[static_cast<size_t> (index)] + innerLatency / (1 << index);
}

double OversamplingWrapper::getExactLatencyFor (int index) const
{
    index = juce::jlimit (0, maxFactorIndex, index);
    const int innerLatency = inner != nullptr ? inner->getLatencySamples() : 0;
    return exactLatencies[static_cast<size_t> (index)] + static_cast<double> (innerLatency / (1 << index));
}

int OversamplingWrapper::glideLengthFor (double delay) const noexcept
{
    const double samples = std::max (sampleRate * glideSeconds, std::abs (delay) * glideSamplesPerSampleOfDelay);
    return static_cast<int> (std::clamp (std::ceil (samples), 1.0, 1.0e6));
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
        oversampler->initProcessing (blockSize);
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

    // Room for the largest difference between two factors' delays and the interpolator's span.
    double shortest = 1.0e9, longest = 0.0;
    for (int i = 0; i < numFactors; ++i)
    {
        shortest = std::min (shortest, getExactLatencyFor (i));
        longest = std::max (longest, getExactLatencyFor (i));
    }
    for (auto& history : pathHistories)
        history.prepare (numChannels, static_cast<int> (std::ceil (longest - shortest)) + 8);
    for (auto& delay : pathDelays)
        delay.prepare (numChannels);
    currentPath = 0;
    glide.stop();
    pendingFactorIndex = -1;
    runAheadTarget = 0;
    fadePosition = fadeLength;
    // Whoever prepares reports the latency of the factor it prepared.
    hostFactorIndex = factorIndex;
    awaitedFactor = -1;
    glideHeldForHost = false;
    publishState();

    for (auto* scratch : { &pieceInput, &oldOutput, &rawOutput, &warmUpBuffer })
        scratch->setSize (numChannels, blockSize, false, true, true);
}

void OversamplingWrapper::process (juce::AudioBuffer<double>& buffer)
{
    // Channels beyond those prepared (outside the host contract) pass unprocessed.
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    if (n == 0 || channels == 0)
        return;

    // Read once: a change starts at a block's start, never partway through one.
    const int requested = getFactorIndex();

    // A block longer than prepared goes through in prepared-size pieces instead of overrunning
    // the oversampler's buffers. Each step of a change takes only the samples up to its end, so
    // every point of the change falls on the same sample whatever the host's block size.
    for (int start = 0; start < n;)
    {
        const int available = juce::jmin (blockSize, n - start);
        followHost (requested);
        if (isFading())
            start += fadePiece (buffer, start, available, channels);
        else if (pendingFactorIndex >= 0 && samplesUntilSwitch() <= 0)
        {
            // Going up, the old result now plays exactly the new factor's delay late; going down,
            // the new factor has settled alongside and plays the old one's delay late: either way
            // the switch lines up.
            const int index = pendingFactorIndex;
            pendingFactorIndex = -1;
            const bool settled = carriedState != nullptr && samplesRunAhead >= inputHistory.getCapacity();
            const double difference = getExactLatencyFor (index) - getExactLatencyFor (factorIndex);
            start += difference > 0.0 ? switchTo (index, glide.current(), 0.0, settled, buffer, start, available, channels)
                                      : switchTo (index, 0.0, -difference, settled, buffer, start, available, channels);
        }
        else if (const int next = nextFactor (requested); next != factorIndex && pendingFactorIndex < 0 && ! glide.isGliding())
            start += beginChange (next, buffer, start, available, channels);
        else
        {
            const int length = pendingFactorIndex >= 0 ? juce::jmin (available, samplesUntilSwitch()) : available;
            processPiece (buffer, start, length, channels);
            start += length;
        }
    }
    publishState();
}

int OversamplingWrapper::nextFactor (int requested) const noexcept
{
    if (awaitedFactor >= 0)
        return awaitedFactor;
    // The host was told this latency with a request since replaced: the delay goes there first.
    if (waitsForHost && hostFactorIndex != factorIndex && getExactLatencyFor (hostFactorIndex) > getExactLatencyFor (factorIndex))
        return hostFactorIndex;
    return requested;
}

void OversamplingWrapper::followHost (int requested) noexcept
{
    // The host already reads the latency of the latest request (told with it, as a state restore
    // does): a factor on the way there waits for no report of its own, which would never come.
    const bool hostReadsRequest = hostReads (requested);
    if (glideHeldForHost)
    {
        if (hostReads (factorIndex) || hostReadsRequest)
        {
            // The glide out starts here, or where the crossfade ends if it still runs.
            glide.setHold (isFading() ? fadeLength - fadePosition : 0);
            glideHeldForHost = false;
            awaitedFactor = -1;
        }
        else if (! isFading())
            awaitedFactor = factorIndex; // playing alone at the old delay: ready for the report
    }
    else if (awaitedFactor >= 0 && (hostReads (awaitedFactor) || hostReadsRequest))
        awaitedFactor = -1; // a change up starts now (`nextFactor`), or a reset's jump is reported
}

void OversamplingWrapper::publishState() noexcept
{
    publishedAwaitedFactor.store (awaitedFactor, std::memory_order_release);
    const bool settled = awaitedFactor < 0 && ! isChanging() && hostReads (factorIndex);
    publishedSettledFactor.store (settled ? factorIndex : -1, std::memory_order_release);
}

void OversamplingWrapper::processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    if (pendingFactorIndex >= 0 && carriedState != nullptr)
        runAhead (pendingFactorIndex, buffer, startSample, numSamples, channels);
    inputHistory.write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
    processChunk (buffer, startSample, numSamples, channels);
    delayOutput (buffer, startSample, numSamples, channels);
}

void OversamplingWrapper::delayOutput (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    if (! glide.isGliding() && glide.current() == 0.0)
    {
        pathHistory().write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
        return;
    }

    for (int c = 0; c < channels; ++c)
        rawOutput.copyFrom (c, 0, buffer, c, startSample, numSamples);
    const PathSamples path { rawOutput, pathHistory() };
    auto* const* out = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const double delay = glide.next();
        for (int c = 0; c < channels; ++c)
            out[c][startSample + i] = pathDelay().read (path, c, i, delay);
    }
    pathHistory().write (rawOutput.getArrayOfReadPointers(), channels, 0, numSamples);
}

int OversamplingWrapper::beginChange (int index, juce::AudioBuffer<double>& buffer, int startSample, int available, int channels)
{
    const double difference = getExactLatencyFor (index) - getExactLatencyFor (factorIndex);
    if (difference > 0.0 && ! hostReads (index))
    {
        // The old factor plays on unchanged until the host reads the longer latency.
        awaitedFactor = index;
        processPiece (buffer, startSample, available, channels);
        return available;
    }
    if (difference <= 0.0 && carriedState == nullptr)
        return switchTo (index, 0.0, -difference, false, buffer, startSample, available, channels);

    // Going up, the old factor plays on, later and later, until it is as late as the new one.
    // Going down, it plays on unchanged while the new one warms up alongside, so no piece pays
    // for the whole warm-up and the old factor's run at once: the new one is cheaper, and the
    // old one played at this cost before the change anyway.
    pendingFactorIndex = index;
    runAheadTarget = difference > 0.0 ? 0 : inputHistory.getCapacity();
    if (difference > 0.0)
        glide.start (0.0, difference, glideLengthFor (difference));
    // With the chain's cleared state carried, the new factor runs alongside meanwhile.
    oversamplers[static_cast<size_t> (index)]->reset();
    pathHistories[static_cast<size_t> (1 - currentPath)].clear();
    samplesRunAhead = 0;
    keepCarried (carriedSlotOf (1 - currentPath)); // it starts from where the playing factor is
    pathDelay().startFrom ({ rawOutput, pathHistory() }, channels, 0, 0.0);
    const int length = juce::jmin (available, samplesUntilSwitch());
    processPiece (buffer, startSample, length, channels);
    return length;
}

int OversamplingWrapper::samplesUntilSwitch() const noexcept
{
    return juce::jmax (glide.remaining(), runAheadTarget - samplesRunAhead);
}

void OversamplingWrapper::runAlongside (int index, int path, const juce::AudioBuffer<double>& buffer, int startSample, int numSamples,
                                        int channels)
{
    // Everything the other factor's pass moves in the chain is taken back before the pass that
    // plays; what it carries (the models' state) goes on from the path's own last pass. Its
    // output is left in `warmUpBuffer`.
    for (int c = 0; c < channels; ++c)
        warmUpBuffer.copyFrom (c, 0, buffer, c, startSample, numSamples);
    if (inner != nullptr)
        inner->holdState();
    keepCarried (CarriedState::pieceStartSlot);
    prepareInner (index);
    // The settings the prepare reset (the models' reversibility, a transition) as the playing
    // chain has them, and held again at once, which keeps this pass's output from the meter.
    if (inner != nullptr)
    {
        inner->restoreHeldState();
        inner->holdState();
    }
    takeBackCarried (carriedSlotOf (path));
    processChunkAt (index, warmUpBuffer, 0, numSamples, channels);
    keepCarried (carriedSlotOf (path));
    prepareInner (factorIndex);
    if (inner != nullptr)
        inner->restoreHeldState();
    takeBackCarried (CarriedState::pieceStartSlot);
}

void OversamplingWrapper::runAhead (int index, const juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    // The factor to come runs on the same input, its output kept as the new path's past.
    runAlongside (index, 1 - currentPath, buffer, startSample, numSamples, channels);
    pathHistories[static_cast<size_t> (1 - currentPath)].write (warmUpBuffer.getArrayOfReadPointers(), channels, 0, numSamples);
    samplesRunAhead += numSamples;
}

int OversamplingWrapper::switchTo (int index, double oldDelay, double newDelay, bool settled, juce::AudioBuffer<double>& buffer,
                                   int startSample, int available, int channels)
{
    const int numSamples = juce::jmin (available, fadeLength);

    // The old factor's result for this piece, from the input kept aside. The chain's host-time
    // state is held, so that the pass that counts, below, starts from where this one did.
    for (int c = 0; c < channels; ++c)
        pieceInput.copyFrom (c, 0, buffer, c, startSample, numSamples);
    if (inner != nullptr)
        inner->holdState();
    keepCarried (CarriedState::pieceStartSlot);
    processChunk (buffer, startSample, numSamples, channels);
    for (int c = 0; c < channels; ++c)
        oldOutput.copyFrom (c, 0, buffer, c, startSample, numSamples);
    keepCarried (carriedSlotOf (currentPath)); // the old factor goes on from here through the fade

    // The new factor, settled on the input that came before this piece (having run alongside, or
    // by a warm-up over it now); its outputs there are the new path's past.
    fadeFromIndex = factorIndex;
    factorIndex = index;
    currentPath = 1 - currentPath;
    prepareInner (index);
    if (! settled)
    {
        // From the state the piece started with, not what the old pass over it left behind, so
        // the warm-up does not depend on the piece's length; held again at once (at the new rate,
        // so nothing changes), which keeps this pass's output from the meter.
        if (inner != nullptr)
        {
            inner->restoreHeldState();
            inner->holdState();
        }
        pathHistory().clear();
        oversamplers[static_cast<size_t> (index)]->reset();
        warmUp (channels);
    }
    if (inner != nullptr)
        inner->restoreHeldState();
    // The new factor takes the magnetisation the old one has as the piece starts: the one that
    // ran alongside drifts from where a steady run at its factor would be.
    takeBackCarried (CarriedState::pieceStartSlot);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, startSample, pieceInput, c, 0, numSamples);
    inputHistory.write (pieceInput.getArrayOfReadPointers(), channels, 0, numSamples);
    processChunk (buffer, startSample, numSamples, channels);
    for (int c = 0; c < channels; ++c)
        rawOutput.copyFrom (c, 0, buffer, c, startSample, numSamples);

    // The new result's extra delay holds through the fade and glides out after it.
    // Until the host reads the new latency the output keeps the old one's delay.
    glide.stop();
    glideHeldForHost = newDelay > 0.0 && ! hostReads (index);
    if (newDelay > 0.0)
        glide.start (newDelay, 0.0, glideLengthFor (newDelay), glideHeldForHost ? DelayGlide::holdUntilReleased : fadeLength);

    fadeOldDelay = oldDelay;
    fadePosition = 0;
    fadeOldPower = fadeNewPower = fadeProduct = 0.0;
    pathDelay().startFrom ({ rawOutput, pathHistory() }, channels, 0, newDelay);
    if (oldDelay == 0.0)
        oldPathDelay().startFrom ({ oldOutput, oldPathHistory() }, channels, 0, 0.0);
    mixFade (buffer, startSample, numSamples, channels);
    return numSamples;
}

int OversamplingWrapper::fadePiece (juce::AudioBuffer<double>& buffer, int startSample, int available, int channels)
{
    // The fade goes on over later pieces: the old factor runs alongside the new one.
    const int numSamples = juce::jmin (available, fadeLength - fadePosition);
    runAlongside (fadeFromIndex, 1 - currentPath, buffer, startSample, numSamples, channels);
    for (int c = 0; c < channels; ++c)
        oldOutput.copyFrom (c, 0, warmUpBuffer, c, 0, numSamples);
    inputHistory.write (buffer.getArrayOfReadPointers(), channels, startSample, numSamples);
    processChunk (buffer, startSample, numSamples, channels);
    for (int c = 0; c < channels; ++c)
        rawOutput.copyFrom (c, 0, buffer, c, startSample, numSamples);
    mixFade (buffer, startSample, numSamples, channels);
    return numSamples;
}

void OversamplingWrapper::mixFade (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    // Lined up, the two results still differ by their aliasing and by the phase their filters do
    // not share at high frequencies: the mix is scaled by how alike they have been since the fade
    // began, so that its power holds wherever they part.
    const PathSamples oldPath { oldOutput, oldPathHistory() };
    const PathSamples newPath { rawOutput, pathHistory() };
    auto* const* out = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const double delay = glide.next();
        for (int c = 0; c < channels; ++c)
        {
            const double a = oldPathDelay().read (oldPath, c, i, fadeOldDelay);
            const double b = pathDelay().read (newPath, c, i, delay);
            fadeOldPower += a * a;
            fadeNewPower += b * b;
            fadeProduct += a * b;
            out[c][startSample + i] = a;
            pieceInput.setSample (c, i, b);
        }
        const double alike = fadeOldPower > 0.0 && fadeNewPower > 0.0
                                 ? juce::jlimit (0.0, 1.0, fadeProduct / std::sqrt (fadeOldPower * fadeNewPower))
                                 : 1.0;
        const double w = TransferTableSet::smoothstep (static_cast<double> (fadePosition + i + 1) / static_cast<double> (fadeLength + 1));
        const double gain = 1.0 / std::sqrt ((1.0 - w) * (1.0 - w) + w * w + 2.0 * alike * w * (1.0 - w));
        for (int c = 0; c < channels; ++c)
            out[c][startSample + i] = gain * ((1.0 - w) * out[c][startSample + i] + w * pieceInput.getSample (c, i));
    }
    fadePosition += numSamples;
    oldPathHistory().write (oldOutput.getArrayOfReadPointers(), channels, 0, numSamples);
    pathHistory().write (rawOutput.getArrayOfReadPointers(), channels, 0, numSamples);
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
        pathHistory().write (warmUpBuffer.getArrayOfReadPointers(), channels, 0, length);
        done += length;
    }
}

void OversamplingWrapper::processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    processChunkAt (factorIndex, buffer, startSample, numSamples, channels);
}

void OversamplingWrapper::processChunkAt (int index, juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels)
{
    auto& oversampler = *oversamplers[static_cast<size_t> (index)];

    juce::dsp::AudioBlock<double> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                         static_cast<size_t> (startSample), static_cast<size_t> (numSamples));
    auto upsampled = oversampler.processSamplesUp (block);

    for (int c = 0; c < channels; ++c)
        upsampledChannels[static_cast<size_t> (c)] = upsampled.getChannelPointer (static_cast<size_t> (c));

    juce::AudioBuffer<double> view (upsampledChannels.data(), channels, static_cast<int> (upsampled.getNumSamples()));
    if (inner != nullptr)
        inner->process (view);

    oversampler.processSamplesDown (block);
}

void OversamplingWrapper::reset()
{
    // Everything starts from rest anyway: the latest request applies at once, with no crossfade
    // or glide (one under way ends here).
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
    for (auto& history : pathHistories)
        history.clear();
    glide.stop();
    pendingFactorIndex = -1;
    runAheadTarget = 0;
    fadePosition = fadeLength;
    // The delay jumped with everything else: the host has yet to read its latency.
    glideHeldForHost = false;
    awaitedFactor = hostReads (factorIndex) ? -1 : factorIndex;
    publishState();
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
void OversamplingWrapper::DelayGlide::start (double fromDelay, double toDelay, int glideLength, int holdLength) noexcept
{
    from = fromDelay;
    to = toDelay;
    value = fromDelay;
    hold = juce::jmax (0, holdLength);
    length = juce::jmax (1, glideLength);
    position = 0;
}

double OversamplingWrapper::DelayGlide::next() noexcept
{
    if (hold > 0)
    {
        --hold;
        return value;
    }
    if (position < length)
    {
        ++position;
        const double t = static_cast<double> (position) / static_cast<double> (length);
        value = position == length ? to : from + (to - from) * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t));
    }
    return value;
}

int OversamplingWrapper::DelayGlide::remaining() const noexcept
{
    return hold + length - position;
}

double OversamplingWrapper::PathSamples::delayed (int channel, int index, double delay) const noexcept
{
    const double position = static_cast<double> (index) - delay;
    const int whole = static_cast<int> (std::floor (position));
    // Centred on the two samples around the position where the samples after it exist yet.
    const int first = whole + 2 <= index ? whole - 1 : index - 3;
    const double x = position - static_cast<double> (first);
    const double w0 = -(x - 1.0) * (x - 2.0) * (x - 3.0) / 6.0;
    const double w1 = x * (x - 2.0) * (x - 3.0) / 2.0;
    const double w2 = -x * (x - 1.0) * (x - 3.0) / 2.0;
    const double w3 = x * (x - 1.0) * (x - 2.0) / 6.0;
    return w0 * at (channel, first) + w1 * at (channel, first + 1) + w2 * at (channel, first + 2) + w3 * at (channel, first + 3);
}

void OversamplingWrapper::AllpassDelay::startFrom (const PathSamples& path, int channels, int index, double delay) noexcept
{
    channels = juce::jmin (channels, static_cast<int> (last.size()));
    for (int c = 0; c < channels; ++c)
        last[static_cast<size_t> (c)] = path.delayed (c, index - 1, delay);
}

double OversamplingWrapper::AllpassDelay::read (const PathSamples& path, int channel, int index, double delay) noexcept
{
    auto& previous = last[static_cast<size_t> (channel)];
    if (delay <= 0.0)
        return previous = path.at (channel, index);

    // Whole samples first, then between half a sample and one and a half through the allpass,
    // where its delay is most even across frequencies; below half a sample it takes the rest.
    const int whole = delay >= 0.5 ? static_cast<int> (std::floor (delay - 0.5)) : 0;
    const double fraction = delay - static_cast<double> (whole);
    const double a = (1.0 - fraction) / (1.0 + fraction);
    return previous = a * path.at (channel, index - whole) + path.at (channel, index - whole - 1) - a * previous;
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
    // Only the newest `capacity` samples can ever be read. They go in as at most two runs (up to
    // the ring's end, then from its start): a piece is written whole, not sample by sample.
    const int skip = juce::jmax (0, numSamples - capacity);
    const int count = numSamples - skip;
    if (count <= 0) // nothing to write, or never prepared (no room at all)
        return;
    const int firstRun = juce::jmin (count, capacity - writePosition);
    channels = juce::jmin (channels, samples.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        const double* from = data[c] + startSample + skip;
        double* ring = samples.getWritePointer (c);
        std::copy (from, from + firstRun, ring + writePosition);
        std::copy (from + firstRun, from + count, ring);
    }
    writePosition = (writePosition + count) % capacity;
}

double OversamplingWrapper::History::back (int channel, int age) const noexcept
{
    if (age < 1 || age > capacity || channel >= samples.getNumChannels())
        return 0.0;
    const int index = writePosition - age;
    return samples.getSample (channel, index < 0 ? index + capacity : index);
}

} // namespace dsp_core::audio_pipeline
