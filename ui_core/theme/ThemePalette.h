#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace ui_core::theme
{

// The 71 opaque colours every style reads, addressed by index. Each entry is one step of one of
// the three scales; which step is fixed, the colour follows the current settings.
using ThemePalette = std::array<juce::Colour, 71>;

// The palette of the current settings, rebuilt on the first read after a settings change. The
// reference stays valid for the life of the process.
const ThemePalette& palette();

// How often the palette has been built (for tests of the cache rule).
std::uint64_t paletteBuildCount();

} // namespace ui_core::theme
