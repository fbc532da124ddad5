#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

/** Sets a host parameter to a normalised value as one gesture of the user's (begin, value, end),
    so a host in touch or latch mode records it as it records a drag. Nothing happens when the
    parameter already holds the value: an undo step's first perform re-applies what the user's own
    gesture just set. Message thread. */
inline void setAsUserGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    if (parameter.getValue() == normalisedValue)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

} // namespace plugin_core
