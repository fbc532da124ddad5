#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginAudioProcessor;

/**
    Host gestures on one parameter that record no undo step: a drag that moves it by a delta from
    where it started, and a single request that sets it. A missing parameter makes every call do
    nothing. Message thread only.
*/
class ParameterDragGesture
{
public:
    ParameterDragGesture (PluginAudioProcessor& processor, juce::String parameterId);

    void begin();
    /** delta is the total change since begin, in normalised units; the value is clamped to 0..1. */
    void moveBy (float delta);
    void end();
    /** One complete gesture that sets the normalised value. */
    void set (double value);

private:
    juce::RangedAudioParameter* parameter() const;

    PluginAudioProcessor& processor;
    const juce::String parameterId;
    float startValue = 0.0f;
};
