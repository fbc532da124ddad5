#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Records the Standalone's audio set-up and its window's place into the settings as they change,
    not only at the close: a device, rate or buffer chosen in the settings dialog, the input muted
    or not, the window moved. The settings then write them shortly after (StandaloneSettings), so
    a session that ends without a close (a logout) keeps them.

    JUCE's plug-in holder and window set these values only while they are deleted; the record
    functions given here set the same values the same way. Message thread only.
*/
class StandaloneChangeWatch final : private juce::ChangeListener,
                                    private juce::Value::Listener,
                                    private juce::ComponentListener
{
public:
    /** Watches until it goes; each of them must outlive it. */
    StandaloneChangeWatch (juce::AudioDeviceManager& devices, juce::Value& muteInput, juce::Component& window,
                           std::function<void()> recordAudioSetup, std::function<void()> recordWindowPlace);
    ~StandaloneChangeWatch() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioDeviceManager& devices;
    juce::Value muteInput;
    juce::Component& window;
    std::function<void()> recordAudioSetup, recordWindowPlace;

    JUCE_DECLARE_NON_COPYABLE (StandaloneChangeWatch)
};
