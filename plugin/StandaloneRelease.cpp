#include "plugin/StandaloneRelease.h"

namespace StandaloneRelease
{
void release (juce::Component& window, juce::AudioDeviceManager& devices)
{
    // Destroying the peer destroys the native window and syncs with the display server.
    window.setVisible (false);
    if (window.isOnDesktop())
        window.removeFromDesktop();

    // Stops the device's callbacks, then closes its stream.
    devices.closeAudioDevice();
}
} // namespace StandaloneRelease
