/*
 * Fills the style records of larger parts from indexed slots of the theme tables and from fixed
 * values. The builders feed one another: makeDropdownStyle starts from the shared popup colours,
 * makeInlineComboBoxStyle takes over its finished popup, and makeThemeOverlayStyle embeds the text
 * button style of the control builders. The visualizer also reads the colour scales and the glow
 * settings directly. A change to a shared builder therefore shows in each record that includes it.
 */
#include "ui_core/theme/PanelStyleBuilders.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeSettings.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

#include <algorithm>

namespace ui_core::theme
{
namespace
{
// The popup colours both menu styles share; fonts, pressed colours and sizes differ per user.
PopupMenuStyle makeSharedPopupColours()
{
    // Leaves the fonts, the pressed text colour, the highlight and pressed backgrounds and the
    // sizes unset; the caller has to fill them in.
    const auto& colours = palette();
    const auto& surfaces = surfaceColours();

    PopupMenuStyle popup;
    popup.backgroundColour = colours[4];
    popup.borderColour = surfaces[3];
    popup.textColour = colours[8];
    popup.highlightedTextColour = colours[7];
    popup.disabledTextColour = colours[12];
    return popup;
}

juce::Font smallCaptionFont()
{
    return ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f);
}

// The visualizer tokens by their position in the listing: colours 0-14, floats 15-27.
juce::Colour visColour (std::size_t position) { return visualizerTokens().colours[position]; }
// Positions count on from the colours, so 15 is subtracted: visFloat (21) reads floats[6]. A
// position below 15 would wrap round to a huge index.
float visFloat (std::size_t position) { return visualizerTokens().floats[position - 15]; }
} // namespace

DropdownStyle makeDropdownStyle()
{
    const auto& surfaces = surfaceColours();
    const auto& alphas = opacities();

    DropdownStyle style;
    auto& popup = style.popup;
    // popup refers to the record inside style, and this assignment replaces all of it. It has to
    // come before the single fields below, or it would overwrite them.
    popup = makeSharedPopupColours();
    popup.font = makeFont (textStyles::bodyText).font;
    popup.pressedTextColour = buttonVariants().block3.colours[3];
    // Highlighted and pressed rows use the same surface colour and differ only in the opacity
    // entry, 1 or 2.
    popup.highlightedBackgroundColour = surfaces[0].withAlpha (alphas[1]);
    popup.pressedBackgroundColour = surfaces[0].withAlpha (alphas[2]);
    popup.cornerRadius = radii()[3];
    popup.itemPaddingX = spacing()[1];
    popup.itemPaddingY = spacing()[2];
    return style;
}

InlineComboBoxStyle makeInlineComboBoxStyle()
{
    const auto& colours = palette();
    const auto& control = controlTokens();
    // The combo box takes both hover alphas from the control tokens, fill from entry 0 and border
    // from entry 1, so retuning those tokens changes it without an edit here.
    const auto controlAlpha = control.floats[0];

    InlineComboBoxStyle style;
    style.valueFont = ui_core::fonts::inter (2, 13.0f);
    style.labelFont = smallCaptionFont();
    style.justification = juce::Justification::centred;
    style.labelColour = colours[11];
    style.valueColour = colours[45];
    style.labelGap = 2;
    style.hoverFillColour = control.colours[1];
    style.hoverFillAlpha = controlAlpha;
    style.hoverBorderColour = control.colours[2];
    style.hoverBorderAlpha = control.floats[1];
    style.hoverBorderThickness = control.outlineWidth;
    style.cornerRadius = control.floats[2];
    style.paddingX = spacing()[0];
    style.paddingY = spacing()[4];

    // The item list opens in the one menu look of the editor.
    style.popup = makeDropdownStyle().popup;
    return style;
}

WaveformVisualizerStyle makeWaveformVisualizerStyle()
{
    const auto& colours = palette();
    const auto sidePadding = (float) spacing()[7];

    WaveformVisualizerStyle style;
    style.backgroundColour = colours[5];
    style.curveColour = visColour (5);
    style.curveThickness = visFloat (21);
    // The style holds this switch as an integer, hence the 1 or 0. The intensity is copied even
    // when the glow is off.
    style.glowEnabled = currentSettings.glowEnabled ? 1 : 0;
    style.glowIntensity = currentSettings.glowIntensity;
    style.glowWidthScale = 1.0f;
    style.glowInnerAlpha = visFloat (19);
    style.glowInnerWidth = 1.0f;
    style.glowOuterAlpha = visFloat (20);
    style.glowOuterWidth = 24.0f;
    style.coreColour = visColour (6);
    style.coreThickness = 1.0f;
    style.laneCurveColour = visColour (7);
    style.laneCoreColour = visColour (8);
    style.laneCurveThickness = 1.75f;
    style.laneCurveOpacity = 0.7f;
    // These two come straight from the colour scales, not from the palette. Both steps are in the
    // text range, so they also get the contrast adjustment.
    style.levelEdgeColour = primaryShade (10);
    style.levelFillColour = neutralShade (9);
    style.gridColour = visColour (9);
    style.gridThickness = visFloat (22);
    // The plain grid is switched off although its colour, thickness and divisions are filled in;
    // the value grid further down is the one switched on.
    style.showGrid = 0;
    style.gridDivisions = 8;
    style.crosshairColour = visColour (10);
    style.paddingLeft = sidePadding;
    style.paddingRight = sidePadding;
    style.paddingTop = 0.0f;
    style.paddingBottom = 0.0f;
    style.showValueGrid = 1;
    style.valueGridMinorColour = visColour (11);
    style.valueGridMinorAlpha = visFloat (15);
    style.valueGridMajorEvery = 2;
    style.valueGridMajorColour = visColour (12);
    style.valueGridMajorAlpha = visFloat (16);
    style.valueGridCentreColour = visColour (13);
    style.valueGridCentreAlpha = visFloat (17);
    style.valueGridBorderColour = visColour (14);
    style.valueGridBorderAlpha = visFloat (18);
    style.valueGridBorderThickness = visFloat (26);
    style.cornerRadius = visFloat (27);
    style.showOuterFade = 1;
    style.outerFadeColour = colours[1];
    style.showInnerFade = 1;
    // Set to the side padding so that the inner fade is as wide as the space left and right of the
    // curve; changing the spacing entry moves both.
    style.innerFadeWidth = sidePadding;
    style.innerFadeStrength = 0.5f;

    auto& anchor = style.anchorStyle;
    anchor.fillColour = neutralShade (9);
    anchor.outlineColour = neutralShade (0);
    // The anchor scales with a visualizer token, and the halo below with the anchor: a token of 4
    // gives a radius of 5 and a halo of 7.5. The radius must be set first. The hit radius is a
    // fixed 7 and doesn't follow the token.
    anchor.radius = visualizerTokens().float31 * 1.25f;
    anchor.outlineThickness = 0.0f;
    anchor.hitRadius = 7.0f;
    anchor.haloColour = neutralShade (6);
    anchor.haloAlpha = 0.4f;
    anchor.haloAlphaSelected = 0.8f;
    anchor.haloRadius = anchor.radius * 1.5f;
    anchor.gestureColour = colours[45];
    return style;
}

NumberBoxStyle makeNumberBoxStyle()
{
    const auto& colours = palette();

    NumberBoxStyle style;
    style.valueFont = ui_core::fonts::spaceMono (15.0f);
    style.labelFont = smallCaptionFont();
    style.justification = juce::Justification::centred;
    style.labelColour = colours[11];
    style.valueColour = colours[45];
    style.editorTextColour = colours[9];
    style.labelGap = 2;
    // At rest the box has neither fill nor border. The fill then steps up with interaction, from
    // 0.3 on hover to 0.5 while dragging and 0.8 while editing.
    style.fillColour = juce::Colours::transparentBlack;
    style.fillAlpha = 0.0f;
    style.hoverFillColour = colours[2];
    style.hoverFillAlpha = 0.3f;
    style.dragFillColour = colours[2];
    style.dragFillAlpha = 0.5f;
    style.editFillColour = colours[0];
    style.editFillAlpha = 0.8f;
    style.borderColour = juce::Colours::transparentBlack;
    style.borderAlpha = 0.0f;
    // Borders are set for hover and editing only; this record gets no separate border for
    // dragging, unlike the fill.
    style.hoverBorderColour = colours[17];
    style.hoverBorderAlpha = 0.6f;
    style.editBorderColour = colours[45];
    style.editBorderAlpha = 0.8f;
    style.borderWidth = 1.0f;
    style.cornerRadius = 4.0f;
    style.paddingX = spacing()[4];
    style.paddingY = spacing()[4];
    style.dragPixelsPerPercent = 4.0f;
    style.suffix = {};
    return style;
}

ErrorOverlayStyle makeErrorOverlayStyle()
{
    const auto& colours = palette();

    ErrorOverlayStyle style;
    style.backdropColour = colours[5];
    // Card colour, border colour, corner radius and border width use the same slots as
    // makeThemeOverlayStyle. Change both builders together to keep the two cards alike.
    style.cardColour = colours[1];
    style.borderColour = colours[17];
    style.cornerRadius = radii()[7];
    style.borderWidth = strokeWidths()[1];
    style.cardPadding = 24;
    style.titleGap = spacing()[7];
    style.titleColour = colours[8];
    // Fixed heights (18 and 14 pixels scaled by 1.07), whatever the sizes of the text styles.
    style.titleFont = makeFont (textStyles::buttonText).font.withHeight (19.26f);
    style.messageColour = colours[11];
    style.messageFont = makeFont (textStyles::smallText).font.withHeight (14.98f);
    return style;
}

ui_panels::EditorPanelStyle makeEditorPanelStyle()
{
    const auto& colours = palette();
    const auto& gaps = spacing();

    ui_panels::EditorPanelStyle style;
    // The centre gap and the padding share spacing entry 0, so they can't be tuned apart through
    // the table.
    style.centreButtonGap = gaps[0];
    style.sideButtonGap = gaps[4];
    style.sideMargin = gaps[7];
    style.padding = gaps[0];
    // Invisible frame: no fill, outline or shadow; it only lays out the tool area.
    style.fillColour = colours[5];
    style.fillAlpha = 0.0f;
    style.borderColour = colours[17];
    style.borderAlpha = 0.0f;
    // The width is zero as well as the alpha, so raising the border alpha alone would not bring
    // the frame back.
    style.borderWidth = 0.0f;
    style.cornerRadius = radii()[5];
    style.shadowAlpha = 0.0f;
    style.shadowOffsetY = 0;
    return style;
}

ThemeOverlayStyle makeThemeOverlayStyle()
{
    const auto& colours = palette();
    // Made once and used for both labels and values, so the two columns of text keep the same face
    // and size.
    const auto smallFont = makeFont (textStyles::smallText).font;

    ThemeOverlayStyle style;
    style.cardColour = colours[1];
    style.borderColour = colours[17];
    style.cornerRadius = radii()[7];
    style.borderWidth = strokeWidths()[1];
    style.padding = 24;
    style.cardWidth = 320;
    style.titleColour = colours[8];
    style.titleFont = makeFont (textStyles::buttonText).font;
    style.labelColour = colours[11];
    style.labelFont = smallFont;
    style.valueColour = colours[8];
    style.valueFont = smallFont;
    style.trackColour = colours[16];
    style.thumbColour = colours[8];
    style.rowHeight = 20;
    style.gap = spacing()[7];
    style.swatchSize = 20;
    style.swatchRadius = radii()[1];
    // The whole button look is embedded, including its own height and margins; the card's
    // buttonHeight of 28 below is a separate value and doesn't follow the button style.
    style.buttonStyle = makeTextButtonStyle();
    style.buttonHeight = 28;
    style.buttonGap = spacing()[6];
    return style;
}

} // namespace ui_core::theme
