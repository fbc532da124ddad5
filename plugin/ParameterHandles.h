#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace plugin_core
{

// A parameter with its two modulation depths and its range.
struct ModulatedParameter
{
    const std::atomic<float>* base = nullptr;
    const std::atomic<float>* depth1 = nullptr;
    const std::atomic<float>* depth2 = nullptr;
    double minimum = 0.0;
    double maximum = 1.0;
};

struct ModulatorSlotParameters
{
    const std::atomic<float>* type = nullptr;
    const std::atomic<float>* envInput = nullptr;
    const std::atomic<float>* envGain = nullptr;
    const std::atomic<float>* envAttack = nullptr;
    const std::atomic<float>* envRelease = nullptr;
    const std::atomic<float>* envHpfHz = nullptr;
    const std::atomic<float>* lfoShape = nullptr;
    const std::atomic<float>* lfoUnits = nullptr;
    const std::atomic<float>* lfoRate = nullptr;
    const std::atomic<float>* lfoDiv = nullptr;
    const std::atomic<float>* lfoFlavor = nullptr;
    const std::atomic<float>* lfoPhase = nullptr;
};

// The parameters' values in their own units (as the tree's raw values, but following every set,
// announced or not) that the audio thread reads every grid point, looked up once on
// the message thread: a lookup by id builds a string, which must not happen on the audio thread.
struct ParameterHandles
{
    ModulatedParameter inputGain, outputGain, dryWetMix, hysteresisWidth, surgeDuration, morph;
    std::array<ModulatorSlotParameters, 2> slots;

    // Every handle is set; a missing id is a programming error caught by an assertion.
    static ParameterHandles fromTree (juce::AudioProcessorValueTreeState& tree);
};

inline float read (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

} // namespace plugin_core
