#pragma once

#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The one look of the editor's menus, shared by the JUCE popup menus (combo boxes, panel menus) and
// the menus drawn as overlays (logo menu, browser menus): a rounded panel with an outline and rows
// of one height, inset from the outline so a highlighted row stays inside the rounded corners.
namespace ui_core::popup_look
{

constexpr int rowHeight = 28;
// Between the outline and the rows, on every side.
constexpr int menuInset = 4;
constexpr int separatorHeight = 9;

// A row's highlight nests in the menu's rounded outline.
float rowCornerRadius (const PopupMenuStyle& style);

// Room for the tick before an item's text, after the left padding.
int tickColumnWidth (const PopupMenuStyle& style);

// The panel behind the rows: background and a one-pixel outline, both rounded.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PopupMenuStyle& style);

// The look of an overlay menu's row button.
TextButtonStyle makeRowStyle (const PopupMenuStyle& style);

} // namespace ui_core::popup_look
