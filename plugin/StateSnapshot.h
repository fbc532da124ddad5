#pragma once

#include "transfer_function_editor/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <map>

namespace plugin_undo
{

/**
    The whole plug-in state that a whole-state undo step switches between: the editing state of
    every registered curve editor, the parameter tree, five of the plug-in settings (not the
    hysteresis switch) with the gain link's reference, and the mixer mode.

    Two snapshots are equal when nothing a user could hear or see differs: the editing states,
    the preset path, the mixer mode, the parameter values and the settings. Label and timestamp
    are descriptions and never compared.
*/
struct StateSnapshot
{
    std::map<juce::String, transfer_function_editor::Snapshot> controllers;
    /** Normalised values of the parameter tree's parameters, by id; compared within 1e-6. */
    std::map<juce::String, float> parameterValues;
    juce::ValueTree parameterTree;

    int oversampling = 0;
    bool dcBlocking = true;
    int overflowMode = 0;
    bool gainLink = false;
    float gainLinkReference = 0.5f; // compared while the link is on
    bool autoNormalize = false;
    bool hasSettings = false;

    int mixerMode = 0;
    bool hasMixerMode = false;

    juce::String presetPath;
    juce::String label;
    std::int64_t timestamp = 0;

    friend bool operator== (const StateSnapshot& a, const StateSnapshot& b);
    friend bool operator!= (const StateSnapshot& a, const StateSnapshot& b) { return ! (a == b); }
};

} // namespace plugin_undo
