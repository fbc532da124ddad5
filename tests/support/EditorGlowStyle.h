#pragma once

#include "ui_core/WaveformVisualizerStyle.h"

namespace test_support
{

/** `style` with the editor theme's glow shape: a thin bright halo stroke under ever wider, fainter
    ones. Whether the glow is on stays as the caller has it. */
inline ui_core::WaveformVisualizerStyle withEditorGlow (ui_core::WaveformVisualizerStyle style)
{
    style.glowIntensity = 0.716f;
    style.glowInnerWidth = 1.0f;
    style.glowOuterWidth = 24.0f;
    style.glowInnerAlpha = 0.8f;
    style.glowOuterAlpha = 0.1f;
    return style;
}

} // namespace test_support
