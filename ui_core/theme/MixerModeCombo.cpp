/*
 * Builds the mode selector with its three items and sizes it from the text width of "Series" in
 * the theme's value font.
 */
#include "ui_core/theme/MixerModeCombo.h"

#include "ui_core/theme/PanelStyleBuilders.h"

#include <cmath>

namespace ui_core::theme
{

int mixerModeComboWidth (const InlineComboBoxStyle& style)
{
    // Rounding up keeps a fractional width from cutting the text: 41.2 becomes 42, plus 8 pixels
    // of padding per side gives 58.
    const auto textWidth = (int) std::ceil (style.valueFont.getStringWidthFloat ("Series"));
    return textWidth + 2 * style.paddingX;
}

std::unique_ptr<CompactComboBox> createMixerModeCombo()
{
    auto combo = std::make_unique<CompactComboBox> (juce::String());
    combo->setStyle (makeInlineComboBoxStyle());
    combo->addItem ("Blend", blendItemId);
    combo->addItem ("Scan", scanItemId);
    combo->addItem ("Series", seriesItemId);
    // Must follow setStyle, because the width is measured with the combo's own style.
    combo->setSize (mixerModeComboWidth (combo->getStyle()), 20);
    combo->setTooltip (mixerModeTooltip);
    return combo;
}

} // namespace ui_core::theme
