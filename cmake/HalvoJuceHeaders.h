// The JUCE module headers most of the code includes, precompiled once per set of compiler flags
// (see HalvoBuildSpeed.cmake). Sources still include what they use; this only saves the parsing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
