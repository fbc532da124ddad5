#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/**
    Runs `onChange` on the message thread after any of a processor's parameters changed, from
    whatever thread the host set it on (automation may come from its audio thread): the change only
    raises the updater's flag there. Many changes before the delivery give one call. Listens from
    construction to destruction; the owner outlives neither the processor nor `onChange`'s target.
*/
class ParameterChangeWake final : private juce::AudioProcessorParameter::Listener,
                                  private dsp_core::RealtimeAsyncUpdater
{
public:
    ParameterChangeWake (juce::AudioProcessor& processorToWatch, std::function<void()> onChangeToRun)
        : processor (processorToWatch), onChange (std::move (onChangeToRun))
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterChangeWake() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
        stopDeliveries();
    }

private:
    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override
    {
        if (onChange)
            onChange();
    }

    juce::AudioProcessor& processor;
    std::function<void()> onChange;
};
