#pragma once

#include "ui_core/CustomScrollBarLookAndFeel.h"
#include "ui_core/IconButton.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/ModDepthRing.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/SliderTextEntry.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"
#include "ui_core/TextLabel.h"
#include "ui_core/VerticalSlider.h"

// Style builders for the controls: each turns the current theme into a complete record for one
// widget. They read the theme tables on every call and keep no state, so owners call them when a
// widget is made and again after the theme changes, never while painting or laying out.
namespace ui_core::theme
{

// Icon buttons, one flavour per role.
IconButtonStyle makeAccentIconButtonStyle();  // tool and option buttons of the curve panel
IconButtonStyle makeCompactIconButtonStyle(); // small buttons inside dense panels
IconButtonStyle makeToolIconButtonStyle();    // buttons of the editing tools
IconButtonStyle makePanelIconButtonStyle();   // panel headers
IconButtonStyle makeSmallToolbarIconStyle();  // the settings strip

TextButtonStyle makeTextButtonStyle();
Rotary3DKnobStyle makeRotaryKnobStyle();
ModDepthRingStyle makeModDepthRingStyle();
SliderTextEntryStyle makeSliderTextEntryStyle();
VerticalSliderStyle makeVerticalSliderStyle();
TextEditorStyle makeTextEditorStyle();
TextLabelStyle makeCaptionLabelStyle();
InlineToggleStyle makeInlineToggleStyle();
ScrollBarStyle makeScrollBarStyle();

} // namespace ui_core::theme

// The top-bar icon styles of the plug-in editor and the preset panel.
namespace Gui
{

ui_core::IconButtonStyle makeToolbarIconStyle();
ui_core::IconButtonStyle makeLargeToolbarIconStyle();

} // namespace Gui
