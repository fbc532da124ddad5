#include "dsp_core/audio_pipeline/DCBlockingFilter.h"

#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"

namespace dsp_core::audio_pipeline
{

DCBlockingFilter::DCBlockingFilter (double cutoff)
    : cutoffHz (cutoff)
{
    coefficients = makeFirstOrderHighPass (sampleRate, cutoffHz);
}

void DCBlockingFilter::ensureFilters (int count)
{
    while (static_cast<int> (filters.size()) < count)
    {
        filters.emplace_back (coefficients);
        filters.back().reset();
    }
}

void DCBlockingFilter::prepareToPlay (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    setFirstOrderHighPass (*coefficients, sampleRate, cutoffHz);
    ensureFilters (juce::jmax (2, numChannels));
}

void DCBlockingFilter::process (juce::AudioBuffer<double>& buffer)
{
    const int channels = buffer.getNumChannels();
    if (channels > static_cast<int> (filters.size()))
        ensureFilters (channels); // more channels than prepared: outside the host contract

    if (! enabled)
        return;

    const int n = buffer.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        // JUCE's block path runs the first-order recurrence with the coefficients in registers.
        auto& filter = filters[static_cast<size_t> (c)];
        double* data = buffer.getWritePointer (c);
        juce::dsp::AudioBlock<double> block (&data, 1, static_cast<size_t> (n));
        filter.process (juce::dsp::ProcessContextReplacing<double> (block));
        filter.snapToZero();
    }
}

void DCBlockingFilter::reset()
{
    for (auto& filter : filters)
        filter.reset();
}

} // namespace dsp_core::audio_pipeline
