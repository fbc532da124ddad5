#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

// Where a parameter's new value comes from, as the VST3 wrapper tells it: the host's controller
// (the host's own control, or the host echoing what it was told) or the host's process call (its
// automation, or values it hands back). Any other change is the plug-in's own (its editor, an
// undo step). Each begin is paired with an end on the same thread, with no lock, allocation or wait.
class HostParameterValues
{
public:
    virtual ~HostParameterValues() = default;

    // The host's controller takes `value` for `parameter`, which holds another value, on the
    // host's UI thread; until the end, a change of the parameter on this thread is that value.
    virtual void hostControllerValueBegins (juce::AudioProcessorParameter& parameter, float value) noexcept = 0;
    virtual void hostControllerValueEnds() noexcept = 0;

    // The host's process call on this thread: the parameter changes it brings (at grid points,
    // at the block's end) are the host's values.
    virtual void hostProcessBegins() noexcept = 0;
    virtual void hostProcessEnds() noexcept = 0;
};

} // namespace plugin_core
