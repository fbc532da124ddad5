#pragma once

#include "ui_core/IconButton.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/TextButton.h"
#include "ui_core/ThemeOverlayPanel.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_panels/ControlPanelStyle.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_panels/HorizontalStrip.h"

#include <memory>

namespace Gui { struct PresetPanelStyle; }

// The editor's characteristic controls and the style records of its panels. Widget factories
// return a styled, named, sized widget that the caller places and wires; style factories read the
// current theme on every call, so calling them again after a theme change restyles, and calling
// them twice on an unchanged theme gives equal records (an owner comparing before storing then
// does not repaint). Sizes are fixed when a widget is built; theme changes never resize.
namespace editor_widgets
{

// Widgets.
std::unique_ptr<ui_core::MultiLayerLogoButton> makeLogoButton();
std::unique_ptr<ui_core::IconButton> makeUndoButton();
std::unique_ptr<ui_core::IconButton> makeRedoButton();
std::unique_ptr<ui_core::IconButton> makeMenuButton();
std::unique_ptr<ui_core::TextButton> makeAutoNormalizeButton();
// Items are the oversampling index + 1 ("1x" 1 to "16x" 5).
std::unique_ptr<ui_core::InlineComboBox> makeOversamplingCombo();
// Items are the overflow mode + 1 (Hard 1 to Surge 5); the last three show short labels.
std::unique_ptr<ui_core::InlineComboBox> makeClipModeCombo();
std::unique_ptr<ui_core::InlineToggleButton> makeDcBlockToggle();
std::unique_ptr<ui_core::InlineToggleButton> makeHysteresisToggle();
std::unique_ptr<ui_core::ModSourceChip> makeModSourceChip (const juce::String& name, const juce::String& tooltip);
std::unique_ptr<ui_core::ModSourceChip> makeEnvelopeChip();
std::unique_ptr<ui_core::ModSourceChip> makeLfoChip();

// Styles.
ui_core::MultiLayerLogoStyle makeLogoStyle();
ui_core::TextButtonStyle makeAutoNormalizeStyle();
ui_panels::HorizontalStripStyle makeTopBarStripStyle();
ui_panels::HorizontalStripStyle makeSettingsStripStyle();
Gui::PresetPanelStyle makePresetPanelStyle();
transfer_function_editor::TransferFunctionPanel::Style makeTransferFunctionPanelStyle();
ui_panels::ControlPanelStyle makeControlPanelStyle();
ui_core::MixerDisplayStyle makeMixerDisplayStyle();
ui_core::MixerIndicatorPillboxStyle makeIndicatorPillboxStyle();
ui_core::InlineToggleStyle makeHysteresisToggleStyle();
ui_core::ModSourceChipStyle makeModSourceChipStyle();
// The chip's look while its slot's modulation is active: the secondary accent in place of the
// primary one.
ui_core::ModSourceChipStyle makeActiveModSourceChipStyle();
ui_core::TooltipPanelStyle makeTooltipPanelStyle();
// The tooltip record as the editor's status line wears it: text only, no background or border.
ui_core::TooltipPanelStyle makeStatusLineStyle();
ui_core::ThemeOverlayStyle makeThemeOverlayStyle();

// Tooltips the editor shows on these widgets.
namespace tooltips
{
    inline constexpr const char* menu = "Menu";
    inline constexpr const char* autoNormalize = "Normalize input and apply inverse to output to restore the dynamics. "
                                                 "Allows hitting the waveshaper at a consistent level regardless of input "
                                                 "dynamics.";
    inline constexpr const char* oversampling = "Oversampling: Increase internal sampling rate to mitigate aliasing "
                                                "artifacts.";
    inline constexpr const char* clipMode =
        "Clipping/extrapolation behavior for signals exceeding the transfer function range.\n"
        "Hard: Hard clamp at table edges.\n"
        "Soft: Soft clip input before waveshaping.\n"
        "Linear: Extrapolate beyond table edges using edge slope.\n"
        "Mirror: Reflect the curve back at table edges.\n"
        "Surge: Linear extrapolation that decays to clamp over ~50ms.";
    inline constexpr const char* dcBlock = "DC blocking filter. Removes DC offset from the audio signal\n"
                                           "using a high-pass filter with a very low cutoff frequency.\n\n"
                                           "Recommended: ON for all applications.";
    inline constexpr const char* hysteresis = "Magnetic hysteresis physical modeling. Click to toggle on/off.";
    inline constexpr const char* modulatorChip = "Click to configure modulator. Right-click for type and reset options.";
} // namespace tooltips

} // namespace editor_widgets
