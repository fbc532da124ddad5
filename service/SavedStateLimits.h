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

// Our texts are ids, names, paths and equations (at most about 8 KiB); our largest state holds
// 100 lanes of stored curves and spline anchors with gestures, well below 32 MiB. A block or a
// text beyond is refused before anything reads it, since reading alone costs time per byte.
constexpr std::size_t maxTextBytes = 64 * 1024;
constexpr std::size_t maxBlockBytes = 32 * 1024 * 1024;

} // namespace Service::saved_state_limits
