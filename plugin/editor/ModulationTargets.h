#pragma once

#include "ui_core/ParameterIds.h"

#include <array>

// The six parameters a modulator slot can act on, in the order the editor keeps their knobs and
// depth rings.
namespace modulation_targets
{

enum Index
{
    morph = 0,
    surge,
    coercivity,
    inputGain,
    outputGain,
    mix,
    count
};

struct Target
{
    const char* label;     // in the depth ring's undo step name
    const char* baseId;    // the parameter the depth acts on
    double minimum, maximum; // the range the modulated value is shown in
};

inline constexpr std::array<Target, count> targets { {
    { "Morph", plugin_core::ParameterIds::morph, 0.0, 1.0 },
    { "Surge", plugin_core::ParameterIds::surgeDuration, 0.0, 2.0 },
    { "Coercivity", plugin_core::ParameterIds::hysteresisWidth, 0.0, 1.0 },
    { "Input Gain", plugin_core::ParameterIds::inputGain, -36.0, 36.0 },
    { "Output Gain", plugin_core::ParameterIds::outputGain, -36.0, 36.0 },
    { "Mix", plugin_core::ParameterIds::dryWetMix, 0.0, 100.0 },
} };

// The depth parameter of slot 0 or 1 on target `index`.
inline const char* depthId (int slot, int index)
{
    const auto& d = plugin_core::ParameterIds::depths[(size_t) slot];
    const std::array<const char*, count> ids { d.morph, d.surgeDuration, d.coercivity, d.inputGain, d.outputGain, d.dryWetMix };
    return ids[(size_t) index];
}

} // namespace modulation_targets
