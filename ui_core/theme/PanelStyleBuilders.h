#pragma once

#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/ErrorOverlayPanel.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/NumberBox.h"
#include "ui_core/ThemeOverlayPanel.h"
#include "ui_core/visualizer/WaveformVisualizerStyle.h"
#include "ui_core/EditorPanelStyle.h"

// Style builders for menus, combo boxes, the visualizer, the number box, the error overlay and the
// tool-area panel. Like the control builders they read the theme on every call and keep no state:
// owners call them when a widget is made and after a theme change, never while painting.
namespace ui_core::theme
{

DropdownStyle makeDropdownStyle();
InlineComboBoxStyle makeInlineComboBoxStyle();
WaveformVisualizerStyle makeWaveformVisualizerStyle();
NumberBoxStyle makeNumberBoxStyle();
ErrorOverlayStyle makeErrorOverlayStyle();
ui_panels::EditorPanelStyle makeEditorPanelStyle();

// The "Customize Colors" card in the editor's look; its buttons use makeTextButtonStyle.
ThemeOverlayStyle makeThemeOverlayStyle();

} // namespace ui_core::theme
