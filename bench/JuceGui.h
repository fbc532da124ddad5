#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvo_bench
{

// Starts JUCE's GUI once for the whole run and never shuts it down: shutting it down among the
// static destructors, after the figures were printed, crashed the run on exit.
inline void ensureJuceGui()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

} // namespace halvo_bench
