#include "plugin/StandaloneChangeWatch.h"

StandaloneChangeWatch::StandaloneChangeWatch (juce::AudioDeviceManager& d, juce::Value& mute, juce::Component& w,
                                              std::function<void()> audioSetup, std::function<void()> windowPlace)
    : devices (d), window (w), recordAudioSetup (std::move (audioSetup)), recordWindowPlace (std::move (windowPlace))
{
    // A Value of our own that refers to the holder's: listening to it does not add a listener
    // to the holder's object, which may go first.
    muteInput.referTo (mute);
    devices.addChangeListener (this);
    muteInput.addListener (this);
    window.addComponentListener (this);
}

StandaloneChangeWatch::~StandaloneChangeWatch()
{
    window.removeComponentListener (this);
    muteInput.removeListener (this);
    devices.removeChangeListener (this);
}

void StandaloneChangeWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (recordAudioSetup)
        recordAudioSetup();
}

void StandaloneChangeWatch::valueChanged (juce::Value&)
{
    if (recordAudioSetup)
        recordAudioSetup();
}

void StandaloneChangeWatch::componentMovedOrResized (juce::Component&, bool wasMoved, bool)
{
    if (wasMoved && recordWindowPlace)
        recordWindowPlace();
}
