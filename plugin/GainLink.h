#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

/**
    The gain link: with it on, the output gain that plays is the Output Gain parameter offset by
    how far Input Gain has moved since the link was switched on, in normalised terms:

        played = clamp (output + reference - input, 0, 1)

    where `reference` is the normalised Input Gain at the moment the link was switched on (a
    setting saved with the state and with presets). It is a function of the two parameter values
    and the reference alone: the same values play the same gain in any host, from any start, in
    real time or offline. The link never writes a parameter; the host's Output Gain, its lane and
    its controls keep the user's own value, which the link offsets.

    Any thread, no lock or allocation: the ranges are plain copies (the gains' ranges have no
    conversion functions of their own).
*/
class GainLink
{
public:
    GainLink (const juce::NormalisableRange<float>& inputGainRange, const juce::NormalisableRange<float>& outputGainRange)
        : inputRange (inputGainRange), outputRange (outputGainRange)
    {
    }

    /** The normalised output gain that plays for normalised parameter values. */
    static float playedNormalised (float output, float input, float reference) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, output + reference - input);
    }

    /** The normalised Output Gain that plays `played`, or the nearest the range allows. */
    static float outputNormalisedFor (float played, float input, float reference) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, played - reference + input);
    }

    /** The same in the parameters' own units (dB). */
    float playedOutputGain (float outputGain, float inputGain, float reference) const noexcept
    {
        return outputRange.convertFrom0to1 (
            playedNormalised (outputRange.convertTo0to1 (outputGain), inputRange.convertTo0to1 (inputGain), reference));
    }

    float outputGainFor (float playedGain, float inputGain, float reference) const noexcept
    {
        return outputRange.convertFrom0to1 (
            outputNormalisedFor (outputRange.convertTo0to1 (playedGain), inputRange.convertTo0to1 (inputGain), reference));
    }

    /** The reference that switching the link on at `inputGain` (dB) takes. */
    float referenceAt (float inputGain) const noexcept { return inputRange.convertTo0to1 (inputGain); }

private:
    juce::NormalisableRange<float> inputRange, outputRange;
};

} // namespace plugin_core
