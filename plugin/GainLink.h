#pragma once

#include "plugin/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace plugin_core
{

/**
    Output gain following input gain: with the link on, normalised input plus normalised output
    stays at the sum taken when the link was switched on (or when the user last moved the output
    gain himself), clamped to the output's range.

    Runs on whatever thread changed a gain, the audio thread included: the fields are atomics.

    The processor's own write of the output gain comes back as a change of that parameter. It is
    recognised as the echo either while the write is still running or, when it arrives later, by
    carrying exactly the value written, so a real move of the output gain is never mistaken for
    it and always re-bases the link.
*/
class GainLink
{
public:
    /** `enabledFlag` is the setting that switches the link (the plug-in settings' gainLink). */
    GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag);

    /** Switches the link; switching it on takes the current sum. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.get(); }

    /** Takes normalised input plus normalised output as the new sum. */
    void rebase();
    float getSum() const noexcept { return sum.load(); }
    void setSum (float newSum) noexcept { sum.store (newSum); }

    /** To be called after "inputGain" changed. */
    void inputGainChanged();
    /** To be called after "outputGain" changed. */
    void outputGainChanged();

    /** While one exists, gain changes are not linked (a restore writes both gains itself). */
    class ScopedSuspend
    {
    public:
        explicit ScopedSuspend (GainLink& l) : link (l) { ++link.suspended; }
        ~ScopedSuspend() { --link.suspended; }
        ScopedSuspend (const ScopedSuspend&) = delete;
        ScopedSuspend& operator= (const ScopedSuspend&) = delete;

    private:
        GainLink& link;
    };

    bool isEchoPending() const noexcept { return echoPending.load(); }

private:
    bool beginUpdate() noexcept;

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;

    SharedSetting<bool>& enabled;
    std::atomic<float> sum { 0.0f };
    std::atomic<bool> updating { false };
    std::atomic<bool> echoPending { false };
    std::atomic<float> echoValue { 0.0f };
    std::atomic<int> suspended { 0 };
};

} // namespace plugin_core
