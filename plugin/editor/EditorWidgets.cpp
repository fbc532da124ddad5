/*
 * Builds the editor's controls and fills the style records of its panels from the theme's palette,
 * spacing, radius and stroke tables. Private helpers construct the toolbar buttons, settings
 * combos and toggles, and the public factories add what differs: items, drawings, tooltips and
 * widths. Where a width is measured, the style comes first, because the text is measured with that
 * style's fonts and padding. Derived looks start from a base record and override a few fields, so
 * a change to a base record reaches them too. Nothing is cached between calls.
 */
#include "plugin/editor/EditorWidgets.h"

#include "gui/PresetPanel.h"

#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/MainButtonOnly.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"
#include "ui_panels/TextMeasure.h"

namespace editor_widgets
{

namespace
{
using namespace ui_core::theme;

// Common height of the combos, toggles and chips; the logo, the toolbar buttons and the NORM
// button are not given it here.
constexpr int widgetHeight = 40;

// The index is not range-checked, so it must lie inside the theme's palette. The colour is
// returned by value: a style record keeps the old colour after a theme change until its factory is
// called again.
juce::Colour paletteAt (std::size_t index)
{
    return palette()[index];
}

// A theme colour with the dimmed alpha the editor uses for outlines and secondary marks.
juce::Colour dimmed (juce::Colour colour)
{
    // Replaces the colour's own alpha instead of scaling it: 0xB8 is 184 of 255, about 72 %. The
    // cast selects JUCE's 8-bit overload; a plain int would be ambiguous with the float one.
    return colour.withAlpha ((juce::uint8) 0xB8);
}

// Kerning is a fraction of the font height, so 0.1 at height 11 adds about 1.1 px after each
// character. Text measured with such a font includes that spacing.
juce::Font interFont (std::uint8_t weight, float height, float kerning = 0.0f)
{
    return ui_core::fonts::inter (weight, height).withExtraKerningFactor (kerning);
}

// Used for the NORM button, the mixer labels and the chip titles. The chips measure their width
// with it, so a larger font here widens them as well.
juce::Font captionFont()
{
    return interFont (1, 11.0f, 0.1f); // Inter Medium 11
}

std::unique_ptr<ui_core::IconButton> makeToolbarButton (const juce::String& name, const char* svgFile)
{
    auto button = std::make_unique<ui_core::IconButton> (name);
    button->setStyle (Gui::makeToolbarIconStyle());
    // The raw pointer belongs to the string that embeddedSvg returns, which may end with this
    // statement, so it must not be kept beyond the call.
    button->setIconSvg (ui_core::embeddedSvg (svgFile).toRawUTF8());
    return button;
}

// Leaves the combo unsized: each caller measures with the style set here and then sets its own
// width.
std::unique_ptr<ui_core::InlineComboBox> makeSettingsCombo (const juce::String& name,
                                                            std::initializer_list<std::pair<const char*, const char*>> items,
                                                            const char* tooltip)
{
    auto combo = std::make_unique<ui_core::InlineComboBox> (name);
    combo->setName (name);
    combo->setStyle (makeInlineComboBoxStyle());
    // Ids follow the order of the list, starting at 1. Inserting or reordering an item shifts the
    // ids after it, and with them the index or mode the owner derives from an id.
    int id = 1;
    for (const auto& [text, shortText] : items)
        combo->addItem (text, id++, shortText);
    combo->setTooltip (tooltip);
    return combo;
}

// Takes the finished style instead of building one, so the caller's width is measured with the
// same font and padding that the toggle then uses.
std::unique_ptr<ui_core::InlineToggleButton> makeToggle (const juce::String& name, const ui_core::InlineToggleStyle& style,
                                                         int width, const char* tooltip)
{
    auto toggle = std::make_unique<ui_core::InlineToggleButton> (name);
    // The component keeps its mixed-case name while the caption is upper case: "Hysteresis" is
    // shown as "HYSTERESIS", the string its caller measures.
    toggle->setButtonText (name.toUpperCase()); // the caption, as the width was measured
    toggle->setStyle (style);
    toggle->setSize (width, widgetHeight);
    toggle->setTooltip (tooltip);
    return toggle;
}
} // namespace

//==============================================================================
// Widgets

std::unique_ptr<ui_core::MultiLayerLogoButton> makeLogoButton()
{
    auto logo = std::make_unique<ui_core::MultiLayerLogoButton> ("logo");
    logo->setStyle (makeLogoStyle());
    const auto files = ui_core::logoLayerFileNames();
    // Bounded by both counts: surplus file names are ignored, and with too few the remaining
    // layers get no drawing. The layer number also picks the entry in the colour lists of
    // makeLogoStyle, so the file order and those lists must agree.
    for (int layer = 0; layer < ui_core::MultiLayerLogoButton::layerCount && layer < files.size(); ++layer)
        logo->setLayerSvg (layer, ui_core::embeddedSvg (files[layer]).toRawUTF8());
    // Comes after the style and all the drawings are set, so one rebuild covers them all.
    logo->rebuildLayers();
    return logo;
}

std::unique_ptr<ui_core::IconButton> makeUndoButton()
{
    return makeToolbarButton ("undo", "undo.svg");
}

std::unique_ptr<ui_core::IconButton> makeRedoButton()
{
    return makeToolbarButton ("redo", "redo.svg");
}

std::unique_ptr<ui_core::IconButton> makeMenuButton()
{
    auto button = makeToolbarButton ("menu", "menu.svg");
    button->setTooltip (tooltips::menu);
    return button;
}

std::unique_ptr<ui_core::TextButton> makeAutoNormalizeButton()
{
    // The owner receives it as a plain TextButton; destroying the wrapper through that base type
    // works because JUCE components have a virtual destructor.
    auto button = std::make_unique<ui_core::MainButtonOnly<ui_core::TextButton>> ("autoNormalize");
    button->setStyle (makeAutoNormalizeStyle());
    button->setText ("NORM");
    // JUCE flips the toggle state itself on a click, so a click handler should read the state and
    // not flip it again.
    button->setClickingTogglesState (true);
    button->setTooltip (tooltips::autoNormalize);
    return button;
}

std::unique_ptr<ui_core::InlineComboBox> makeOversamplingCombo()
{
    // The factor doubles with each id, as 2 to the power of id - 1: id 1 is 1x, id 3 is 4x and id
    // 5 is 16x.
    auto combo = makeSettingsCombo ("OS", { { "1x", "" }, { "2x", "" }, { "4x", "" }, { "8x", "" }, { "16x", "" } },
                                    tooltips::oversampling);
    // Fixed from the widest item, so the width never depends on the selection.
    const auto& style = combo->getStyle();
    // "16x" stands for the widest value, so a wider item added to the list needs this string
    // changed too.
    combo->setSize (ui_panels::captionedControlWidth ("OS", "16x", style.labelFont, style.valueFont, style.paddingX + 3),
                    widgetHeight);
    return combo;
}

std::unique_ptr<ui_core::InlineComboBox> makeClipModeCombo()
{
    auto combo = makeSettingsCombo ("Clip",
                                    { { "Hard", "" }, { "Soft", "" }, { "Linear", "Lin" }, { "Mirror", "Mir" }, { "Surge", "Sur" } },
                                    tooltips::clipMode);
    // The box shows short labels, never wider than its caption.
    const auto& style = combo->getStyle();
    // Only the caption and the padding count: a caption 26 px wide with a padding of 8 gives 42. A
    // short label wider than "CLIP" would not widen the box.
    combo->setSize (ui_panels::textInkWidth (style.labelFont, "CLIP") + 2 * style.paddingX, widgetHeight);
    return combo;
}

std::unique_ptr<ui_core::InlineToggleButton> makeDcBlockToggle()
{
    const auto style = makeInlineToggleStyle();
    // The wider of caption and dot decides, plus the padding and 3 px more on each side. With a
    // caption of 15, a dot of 16.4 and a padding of 8 this is 16 + 2 * 11 = 38.
    const auto width = juce::jmax (ui_panels::textInkWidth (style.font, "DC"), juce::roundToInt (style.dotDiameter))
                       + 2 * (style.paddingX + 3);
    return makeToggle ("DC", style, width, tooltips::dcBlock);
}

std::unique_ptr<ui_core::InlineToggleButton> makeHysteresisToggle()
{
    const auto style = makeHysteresisToggleStyle();
    // No dot enters the width, unlike for the DC toggle, because this style hides it.
    const auto width = ui_panels::textInkWidth (style.font, "HYSTERESIS") + 2 * style.paddingX;
    return makeToggle ("Hysteresis", style, width, tooltips::hysteresis);
}

std::unique_ptr<ui_core::ModSourceChip> makeModSourceChip (const juce::String& name, const juce::String& tooltip)
{
    auto chip = std::make_unique<ui_core::ModSourceChip> (name);
    chip->setButtonText (name);
    const auto normal = makeModSourceChipStyle();
    // The chip holds two records: the plain one for the inactive look and the accented one as its
    // main style. Restyling after a theme change has to set both, or one state keeps the old
    // colours.
    chip->setInactiveStyle (normal);
    chip->setStyle (makeActiveModSourceChipStyle());
    // Both chips get the width of the wider caption, whatever their own name.
    const auto captionWidth = juce::jmax (ui_panels::textInkWidth (normal.titleFont, "ENV"),
                                          ui_panels::textInkWidth (normal.titleFont, "LFO"), 40);
    // The caption part is at least 40 px: captions of 24 and 22 still give 40 plus both margins.
    // The plain style's margin serves both looks, since the active record is a copy with other
    // colours.
    chip->setSize (captionWidth + 2 * normal.marginX, widgetHeight);
    chip->setTooltip (tooltip);
    return chip;
}

std::unique_ptr<ui_core::ModSourceChip> makeEnvelopeChip()
{
    return makeModSourceChip ("Env", tooltips::modulatorChip);
}

std::unique_ptr<ui_core::ModSourceChip> makeLfoChip()
{
    return makeModSourceChip ("LFO", tooltips::modulatorChip);
}

//==============================================================================
// Styles

ui_core::MultiLayerLogoStyle makeLogoStyle()
{
    const auto n0 = neutralShade (0), n8 = neutralShade (8), n9 = neutralShade (9);
    ui_core::MultiLayerLogoStyle style;
    // One entry per layer, in the order of the logo's files. Layers 2 and 4, counted from 0, have
    // the same colour in both lists, so hovering leaves them unchanged.
    style.layerColours = { n8, n8, n0, n8, n0, n8 };
    style.layerHoverColours = { n9, primaryShade (10), n0, n9, n0, paletteAt (45) };
    style.logoSize = 54;
    style.margin = 2;
    style.cornerRadius = 6.0f;
    style.hoverBackgroundColour = juce::Colours::transparentBlack;
    style.hoverBackgroundAlpha = 0.0f;
    return style;
}

ui_core::TextButtonStyle makeAutoNormalizeStyle()
{
    const auto& variant = buttonVariants().block3;
    ui_core::TextButtonStyle style;
    style.font = captionFont();
    style.justification = juce::Justification::centred;
    style.upperCase = true;
    style.textColour = paletteAt (8);
    style.textHoverColour = paletteAt (7);
    style.textDownColour = paletteAt (10);
    style.textDisabledColour = paletteAt (12);
    style.textOnColour = paletteAt (7);
    style.backgroundColour = variant.colours[0];
    style.backgroundHoverColour = variant.colours[1];
    style.backgroundDownColour = variant.colours[2];
    // The same colour as at rest: the switched-on state is told apart by its alpha, its text
    // colour and its border.
    style.backgroundOnColour = variant.colours[0];
    style.borderOnColour = paletteAt (19);
    // Fixed at 0 and not read from the variant, so at rest only the text shows; the variant's
    // alphas apply from hover on.
    style.backgroundAlpha = 0.0f;
    style.hoverAlpha = variant.floats[1];
    style.downAlpha = variant.floats[2];
    style.onAlpha = variant.floats[3];
    style.onHoverAlpha = variant.floats[4];
    style.onDownAlpha = variant.floats[5];
    style.cornerRadius = 8.0f;
    style.marginX = 4;
    style.marginY = 1;
    style.height = 0;
    return style;
}

ui_panels::HorizontalStripStyle makeTopBarStripStyle()
{
    ui_panels::HorizontalStripStyle style;
    style.backgroundColour = paletteAt (0);
    style.backgroundAlpha = 1.0f;
    style.borderColour = paletteAt (18);
    style.borderAlpha = 0.3f;
    style.borderWidth = 1.0f;
    style.cornerRadius = 6.0f;
    style.shadowAlpha = 0.06f;
    style.shadowOffsetY = 1;
    style.shadowRadius = 3;
    style.gap = spacing()[6];
    style.paddingX = spacing()[0];
    style.paddingY = spacing()[6];
    style.separatorColour = juce::Colours::white;
    // The separators are invisible at this alpha, whatever their colour, width and inset.
    style.separatorAlpha = 0.0f;
    style.separatorWidth = 1.0f;
    style.separatorInset = 0.25f;
    return style;
}

// Background, border, shadow and separators all have alpha 0, so the strip paints nothing of its
// own and the record only shapes the layout. Gap and side padding use the same spacing entries as
// the top bar; changing one strip alone makes the two rows differ.
ui_panels::HorizontalStripStyle makeSettingsStripStyle()
{
    ui_panels::HorizontalStripStyle style;
    style.backgroundColour = paletteAt (1);
    style.backgroundAlpha = 0.0f;
    style.borderColour = paletteAt (18);
    style.borderAlpha = 0.0f;
    style.borderWidth = 0.0f;
    style.cornerRadius = 0.0f;
    style.shadowAlpha = 0.0f;
    style.shadowOffsetY = 0;
    style.shadowRadius = 0;
    style.gap = spacing()[6];
    style.paddingX = spacing()[0];
    style.paddingY = 0;
    style.separatorColour = juce::Colours::white;
    style.separatorAlpha = 0.0f;
    style.separatorWidth = 1.0f;
    style.separatorInset = 0.0f;
    return style;
}

ui_panels::ControlPanelStyle makeControlPanelStyle()
{
    const auto n3 = neutralShade (3);
    ui_panels::ControlPanelStyle style;
    style.backgroundColour = n3;
    style.backgroundAlpha = 0.7f;
    // The same shade as the background, so the outline stands out only through its own alpha.
    style.borderColour = n3;
    style.borderAlpha = 0.8f;
    style.borderWidth = 1.0f;
    style.cornerRadius = 6.0f;
    style.shadowAlpha = 0.14f;
    style.shadowOffsetY = 4;
    style.shadowRadius = 9;
    style.columnGap = 4;
    style.labelGap = 4;
    style.contentInset = spacing()[4];
    style.linkLineWidth = 1.5f;
    style.linkBendRadius = 6.0f;
    style.linkGap = 3.0f;
    style.linkOnColour = paletteAt (45);
    style.linkOnAlpha = 1.0f;
    style.linkOffColour = paletteAt (8);
    style.linkOffAlpha = 0.25f;
    return style;
}

ui_core::MixerDisplayStyle makeMixerDisplayStyle()
{
    ui_core::MixerDisplayStyle style;
    // A monospaced face gives every digit the same width, so a changing value does not shift
    // sideways.
    style.valueFont = ui_core::fonts::spaceMono (14.0f);
    style.labelFont = captionFont();
    style.unitFont = interFont (1, 11.0f);
    style.labelColour = paletteAt (11);
    style.valueColour = paletteAt (45);
    style.unitColour = dimmed (paletteAt (45));
    style.backgroundColour = neutralShade (2);
    style.backgroundHoverColour = neutralShade (3);
    style.backgroundPressedColour = neutralShade (1);
    style.backgroundAlpha = 0.0f;
    style.backgroundHoverAlpha = 0.6f;
    // Equal to the hover alpha: pressing differs from hovering only by the colour.
    style.backgroundPressedAlpha = 0.6f;
    style.borderColour = neutralShade (3);
    style.borderAlpha = 0.8f;
    style.borderThickness = 1.0f;
    style.cornerRadius = 6.0f;
    style.paddingX = spacing()[4];
    style.paddingY = spacing()[4];
    return style;
}

ui_core::MixerIndicatorPillboxStyle makeIndicatorPillboxStyle()
{
    ui_core::MixerIndicatorPillboxStyle style;
    style.font = interFont (2, 10.0f, 0.1f);
    style.textColour = paletteAt (12);
    // Must contrast with activeFillColour, which lies behind it; the accent used for the fill
    // would make the text vanish.
    style.activeTextColour = paletteAt (1);
    style.borderColour = dimmed (paletteAt (12));
    style.activeBorderColour = dimmed (paletteAt (45));
    style.activeFillColour = paletteAt (45);
    style.dividerColour = dimmed (paletteAt (12));
    style.borderThickness = strokeWidths()[1];
    style.cornerRadius = radii()[3];
    style.paddingX = spacing()[6];
    style.paddingY = 1;
    return style;
}

ui_core::InlineToggleStyle makeHysteresisToggleStyle()
{
    // No switch: the caption sits on a pill that shows the toggle state.
    auto style = makeInlineToggleStyle();
    style.showDot = false;
    style.showLevelBar = true;
    // Follows the dot size of the shared toggle style, although the dot itself is hidden here.
    style.barHeight = style.dotDiameter;
    style.barOutlineWidth = strokeWidths()[1];
    style.barInset = (float) spacing()[4];
    style.barCornerRadius = radii()[3];
    style.dotGap = spacing()[6];
    style.barFillColourOff = paletteAt (12);
    style.barFillColourOn = paletteAt (45);
    style.barOutlineColourOff = dimmed (paletteAt (12));
    style.barOutlineColourOn = dimmed (paletteAt (45));
    style.barBackgroundColour = paletteAt (4);
    return style;
}

ui_core::ModSourceChipStyle makeModSourceChipStyle()
{
    const auto& control = controlTokens();
    ui_core::ModSourceChipStyle style;
    style.titleColour = paletteAt (11);
    style.valueColour = paletteAt (12);
    style.valueOnColour = paletteAt (45);
    style.lineGap = 2;
    style.backgroundColour = juce::Colours::transparentBlack;
    style.hoverColour = control.colours[1];
    style.hoverAlpha = control.floats[0];
    style.hoverBorderColour = control.colours[2];
    style.hoverBorderAlpha = control.floats[1];
    style.borderThickness = control.outlineWidth;
    style.cornerRadius = control.floats[2];
    style.valueFont = interFont (2, 13.0f);
    style.titleFont = captionFont();
    // Also enters the chip's width, which is computed once in makeModSourceChip.
    style.marginX = spacing()[0];
    style.marginY = spacing()[4];
    style.showMeter = true;
    style.meterHeight = 10.0f;
    style.meterBorderWidth = strokeWidths()[1];
    style.meterInset = 2.0f;
    style.meterRadius = radii()[3];
    style.meterFillColour = paletteAt (12);
    style.meterFillOnColour = paletteAt (45);
    style.meterBorderColour = dimmed (paletteAt (12));
    style.meterBorderOnColour = dimmed (paletteAt (45));
    style.meterTrackColour = paletteAt (4);
    return style;
}

// Only the three "on" colours change. Fonts and margins must stay those of the plain chip, because
// the width was measured with them.
ui_core::ModSourceChipStyle makeActiveModSourceChipStyle()
{
    auto style = makeModSourceChipStyle();
    const auto secondary = paletteAt (49);
    style.valueOnColour = secondary;
    style.meterFillOnColour = secondary;
    style.meterBorderOnColour = dimmed (secondary);
    return style;
}

ui_core::TooltipPanelStyle makeTooltipPanelStyle()
{
    ui_core::TooltipPanelStyle style;
    style.backgroundColour = paletteAt (1);
    style.textColour = neutralShade (6);
    // The height comes to 15 * 1.07 = 16.05, and the kerning adds about 0.8 px per character.
    style.font = juce::Font (typeface (FontFamily::nunito, FontWeight::medium)).withHeight (15.0f * 1.07f).withExtraKerningFactor (0.05f);
    style.horizontalPadding = spacing()[1];
    style.cornerRadius = 0.0f;
    style.borderColour = juce::Colours::transparentBlack;
    style.borderWidth = 0.0f;
    style.backgroundOpacity = 1.0f;
    return style;
}

ui_core::TooltipPanelStyle makeStatusLineStyle()
{
    // Inherits the tooltip's font, so its height of 16.05 also sets how small a squeezed hint
    // gets: 16.05 * 0.82 is about 13.2 px.
    auto style = makeTooltipPanelStyle();
    style.backgroundColour = surfaceColours()[0];
    style.backgroundOpacity = 0.0f;
    style.borderColour = surfaceColours()[3];
    style.borderWidth = 0.0f;
    style.cornerRadius = 0.0f;
    // A hint a little wider than the line is drawn whole, a little squeezed and smaller, before it
    // is shortened: no narrower than letters still read at a glance (about 13 px high).
    style.narrowing = { 0.9f, 0.82f };
    return style;
}

ui_core::ThemeOverlayStyle makeThemeOverlayStyle()
{
    // The qualification is needed: the bare name would find this function first and call itself
    // without end.
    return ui_core::theme::makeThemeOverlayStyle();
}

// The header only forward-declares the return type, so a caller needs the full definition from
// gui/PresetPanel.h.
Gui::PresetPanelStyle makePresetPanelStyle()
{
    Gui::PresetPanelStyle style;
    style.backgroundColour = paletteAt (0);
    style.backgroundAlpha = 1.0f;
    style.borderColour = paletteAt (18);
    // Hides the border although its width is 1; raising this alpha alone would bring it up.
    style.borderAlpha = 0.0f;
    style.borderWidth = 1.0f;
    style.cornerRadius = 6.0f;
    style.shadowAlpha = 0.06f;
    style.shadowOffsetY = 1;
    style.shadowRadius = 3;
    style.saveColumnWidth = 28;
    style.gap = spacing()[6];
    return style;
}

transfer_function_editor::TransferFunctionPanel::Style makeTransferFunctionPanelStyle()
{
    transfer_function_editor::TransferFunctionPanel::Style style;
    style.backgroundColour = paletteAt (1);
    style.backgroundAlpha = 1.0f;
    style.cornerRadius = 6.0f;
    style.shadowAlpha = 0.06f;
    style.shadowOffsetY = 1;
    style.shadowRadius = 3;
    style.margin = spacing()[4];
    style.visualizerHeaderHeight = 0; // the visualizer starts right under the resize handle: no empty band
    style.laneMixerHeight = 115;
    // The compact form is 45 px lower than the full mixer height above.
    style.compactLaneMixerHeight = 70;
    return style;
}

} // namespace editor_widgets
