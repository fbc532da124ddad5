#pragma once

#include <cstddef>

/**
    The most a saved state of the plug-in may hold, shared by every reader of one: the host's state
    block and the ".plvpreset" file, which carry the same parameter, settings and lane trees. Our
    own largest states stay below every limit (100 lanes with 128 spline anchors each are about
    120000 elements); the limits keep reading and applying anything, however crafted, well within
    a second.
*/
namespace Service::saved_state_limits
{

// Most trees, properties and values each tree may hold.
constexpr int maxParameterElements = 20000;
constexpr int maxSettingsElements = 1000;
constexpr int maxLaneMixerElements = 200000;
constexpr int maxMappingElements = 20000;

// Most children one tree may have. Ours hold at most about 450 parameters, 400 slot mappings,
// 100 lanes and 256 anchors of a lane; a tree with more is refused before JUCE builds its
// children (copies of one lane or anchor by the thousand cost more than the format's limits
// that would cut them later).
constexpr int maxParameterChildren = 2048;
constexpr int maxSettingsChildren = 64;
constexpr int maxLaneMixerChildren = 1024;
constexpr int maxMappingChildren = 2048;

// Our texts are ids, names, paths and equations (at most about 8 KiB); our largest state holds
// 100 lanes of stored curves and spline anchors with gestures, well below 32 MiB. A block or a
// text beyond is refused before anything reads it, since reading alone costs time per byte.
// The VST3 wrapper refuses a larger stream before copying it (JUCE_VST3_MAX_STATE_SIZE, set in
// cmake/HalvoPatchedJuceClient.cmake to this limit with room for the wrapper's trailer).
constexpr std::size_t maxTextBytes = 64 * 1024;
constexpr std::size_t maxBlockBytes = 32 * 1024 * 1024;

} // namespace Service::saved_state_limits
