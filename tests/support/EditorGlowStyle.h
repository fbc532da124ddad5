#pragma once

#include "ui_core/visualizer/WaveformVisualizerStyle.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemeSettings.h"

namespace test_support
{

/** `style` with the editor theme's glow shape, as the editor's style builder gives it (a thin
    bright halo stroke under ever wider, fainter ones), at the theme's default intensity whatever
    the current settings hold. Whether the glow is on stays as the caller has it. */
inline ui_core::WaveformVisualizerStyle withEditorGlow (ui_core::WaveformVisualizerStyle style)
{
    const auto editor = ui_core::theme::makeWaveformVisualizerStyle();
    style.glowIntensity = ui_core::theme::ThemeSettings {}.glowIntensity;
    style.glowWidthScale = editor.glowWidthScale;
    style.glowInnerWidth = editor.glowInnerWidth;
    style.glowOuterWidth = editor.glowOuterWidth;
    style.glowInnerAlpha = editor.glowInnerAlpha;
    style.glowOuterAlpha = editor.glowOuterAlpha;
    return style;
}

} // namespace test_support
