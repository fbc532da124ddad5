#pragma once

#include "plugin/PluginAudioProcessor.h"

namespace editor_test
{

/** A host's play head over the processor while it lives, and the blocks the host processes with
    its transport playing or stopped. */
class HostTransport final : public juce::AudioPlayHead
{
public:
    explicit HostTransport (PluginAudioProcessor& played) : processor (played)
    {
        processor.setPlayHead (this);
        processor.prepareToPlay (48000.0, 256);
    }

    ~HostTransport() override { processor.setPlayHead (nullptr); }

    /** One block of silence, the transport playing or stopped. */
    void playBlock (bool transportPlays)
    {
        playing = transportPlays;
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }

private:
    PluginAudioProcessor& processor;
    bool playing = false;
};

} // namespace editor_test
