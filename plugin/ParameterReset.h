#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

/**
    Every host parameter of the processor except the automation slots back to its default, its
    listeners and the host told as for a host edit (no change gesture). Runs on the caller's
    thread; a state restore may call it from a host thread.
*/
void resetParametersToDefaults (juce::AudioProcessor& processor);

} // namespace plugin_core
