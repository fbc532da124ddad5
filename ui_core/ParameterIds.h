#pragma once

#include <array>

// Identifiers of the host parameters in the parameter tree "PARAMETERS". Stored in host projects
// and presets: never rename.
namespace plugin_core::ParameterIds
{

inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* dryWetMix = "dry_wet_mix";
inline constexpr const char* morph = "morph";
inline constexpr const char* hysteresisWidth = "hysteresisWidth";
inline constexpr const char* surgeDuration = "surgeDuration";

// The parameters of one modulator slot.
struct Slot
{
    const char* type;
    const char* envGain;
    const char* envAttack;
    const char* envRelease;
    const char* envInput;
    const char* envHpfHz;
    const char* lfoShape;
    const char* lfoRate;
    const char* lfoUnits;
    const char* lfoDiv;
    const char* lfoFlavor;
    const char* lfoPhase;
};

inline constexpr std::array<Slot, 2> slots { {
    { "slot1_type", "slot1_env_gain", "slot1_env_attack", "slot1_env_release", "slot1_env_input", "slot1_env_hpfHz",
      "slot1_lfo_shape", "slot1_lfo_rate", "slot1_lfo_units", "slot1_lfo_div", "slot1_lfo_flavor", "slot1_lfo_phase" },
    { "slot2_type", "slot2_env_gain", "slot2_env_attack", "slot2_env_release", "slot2_env_input", "slot2_env_hpfHz",
      "slot2_lfo_shape", "slot2_lfo_rate", "slot2_lfo_units", "slot2_lfo_div", "slot2_lfo_flavor", "slot2_lfo_phase" },
} };

// The depths of one modulator slot on the six modulated parameters.
struct Depths
{
    const char* morph;
    const char* surgeDuration;
    const char* coercivity; // acts on "hysteresisWidth"
    const char* inputGain;
    const char* outputGain;
    const char* dryWetMix;
};

inline constexpr std::array<Depths, 2> depths { {
    { "modDepth_slot1_morph", "modDepth_slot1_surgeDuration", "modDepth_slot1_coercivity",
      "modDepth_slot1_inputGain", "modDepth_slot1_outputGain", "modDepth_slot1_dryWetMix" },
    { "modDepth_slot2_morph", "modDepth_slot2_surgeDuration", "modDepth_slot2_coercivity",
      "modDepth_slot2_inputGain", "modDepth_slot2_outputGain", "modDepth_slot2_dryWetMix" },
} };

inline constexpr int count = 42;

} // namespace plugin_core::ParameterIds
