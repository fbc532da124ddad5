#pragma once

#include <juce_core/juce_core.h>

/**
    Whether the Standalone app has a display to open its window on. JUCE's window code meets a
    display that does not answer with a crash, so the app asks before it makes any window: the X
    library (loaded at run time, as JUCE loads it, and left loaded for JUCE) opens a connection
    to the display and closes it again.
*/
namespace StandaloneDisplayCheck
{

/** Empty when the X server of `displayName` answers; else what is wrong, in words ("DISPLAY is
    not set", "the display :99 does not answer"). A null or empty name is a DISPLAY not set. */
juce::String problemWith (const char* displayName);

/** problemWith this process's DISPLAY. */
juce::String problem();

} // namespace StandaloneDisplayCheck
