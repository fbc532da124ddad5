#pragma once

namespace ui_core
{

// The "Log" display scale: a base-16 logarithmic warp of normalised positions, symmetric about
// the centre 0.5, that spreads the region around curve value 0 over more of the screen. 0, 0.5
// and 1 stay fixed. With `enabled` false both functions return u unchanged. Every conversion
// between curve positions and visualizer pixels goes through this pair.
double applyDisplayWarp (double u, bool enabled) noexcept;
double invertDisplayWarp (double u, bool enabled) noexcept;

} // namespace ui_core
