#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

// A plug-in that takes the values of automated parameters at its control grid points itself. The
// VST3 wrapper follows each parameter's automation curve at the grid, and inside a host block
// hands each new value here instead of setting the parameter (whose set converts the value through
// its range, stores it atomically and calls back, at every grid point). The parameter itself, and
// its listeners, take the block's final value at the block's end, as without the sink.
class SampledParameterSink
{
public:
    virtual ~SampledParameterSink() = default;

    // The audio thread, between two pieces of one host block: `parameter` plays `normalisedValue`
    // from the next piece on. False when the plug-in does not take this parameter's values itself:
    // the wrapper then sets the parameter.
    virtual bool takeSampledValue (juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept = 0;

    // The audio thread, before a host block's first piece: the samples from the block's start to
    // the first control grid point in it (0 when it starts on one). The plug-in restarts its grid
    // itself (when prepared, reset, or of its own accord), so the wrapper asks rather than counts;
    // a restart due at the next block is taken now, so the answer holds for the block about to run.
    virtual int samplesToFirstGridPoint() noexcept = 0;
};

} // namespace plugin_core
