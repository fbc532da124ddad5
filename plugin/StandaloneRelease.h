#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Lets go of what a quitting Standalone shows and plays, ahead of anything that may wait.

    A process keeps its connections to the display and to the sound server until its last thread
    has ended, and a thread waiting in the kernel (a read of a mount that does not answer) ends
    only when the kernel lets it, whatever signal comes. So the window is destroyed and the audio
    device closed here, explicitly, rather than left to the process's end: the display and the
    sound server have let go of them when this returns. Message thread only.
*/
namespace StandaloneRelease
{
/** Takes `window` off the screen (its native window destroyed, the display told at once) and
    closes the device `devices` has open; either may already be gone. */
void release (juce::Component& window, juce::AudioDeviceManager& devices);
} // namespace StandaloneRelease
