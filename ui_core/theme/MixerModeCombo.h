#pragma once

#include "ui_core/InlineComboBox.h"

#include <memory>

namespace ui_core::theme
{

inline constexpr const char* mixerModeTooltip =
    "Morph: Blend mixes lanes by amplitude. Scan sweeps across lanes like a wavetable. Series chains lanes: "
    "y = F(G(H(...(x)))), slider = drive gain (0.5 = unity).";

// Item ids of the selector: the lane mixer's mode number plus one.
enum MixerModeItemId
{
    blendItemId = 1,
    scanItemId = 2,
    seriesItemId = 3,
};

// The width that fits the widest item ("Series") in `style`'s value font between the paddings.
int mixerModeComboWidth (const InlineComboBoxStyle& style);

// A new compact selector of the lane mixer's modes, styled from the theme and sized to its widest
// item, 20 pixels high. The owner places it, selects the mode and wires it.
std::unique_ptr<CompactComboBox> createMixerModeCombo();

} // namespace ui_core::theme
