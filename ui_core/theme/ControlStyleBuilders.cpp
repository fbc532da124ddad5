/*
 * Maps slots of the theme tables, together with fixed sizes and alphas, onto style records for
 * single widgets. The icon buttons all go through makeIconButtonStyle, which fills the shared
 * fields and takes the differences from an IconFlavour; the two toolbar variants in namespace Gui
 * use the same path. The other builders fill their records directly, with captionFont shared by
 * the label and the toggle. Each record is returned by value, so a later theme change doesn't
 * reach it until its builder is called again.
 */
#include "ui_core/theme/ControlStyleBuilders.h"

#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

namespace ui_core::theme
{
namespace
{
// What sets one icon-button flavour apart from the others; everything else is shared.
struct IconFlavour
{
    // These two are palette indices, resolved in makeIconButtonStyle, whereas the on colours below
    // are finished colours. That lets a flavour pass a toolbar token or a transparent colour
    // there.
    int iconPaletteIndex;
    int hoverPaletteIndex;
    juce::Colour onColour;
    juce::Colour borderOnColour;
    // A reference, not a copy: a flavour must not outlive the variant block it names. The builders
    // here pass it as a temporary that lasts only for the call.
    const ButtonVariantBlock<7>& variant;
    int margin;
    int iconSize;
};

// Callers fill the flavour by position: icon index, hover index, on colour, on border, variant
// block, margin, icon size. The two indices and the two last integers are easily swapped without a
// compile error.
IconButtonStyle makeIconButtonStyle (const IconFlavour& flavour)
{
    const auto& colours = palette();

    IconButtonStyle style;
    style.iconColour = colours[(size_t) flavour.iconPaletteIndex];
    style.iconHoverColour = colours[(size_t) flavour.hoverPaletteIndex];
    style.iconDownColour = colours[57];
    style.iconDisabledColour = colours[58];
    style.backgroundColour = juce::Colours::transparentBlack;
    // Only entries 1 and 2 of the variant's colours and alphas are used, for hover and pressed. At
    // rest the background is transparent whatever the flavour.
    style.backgroundHoverColour = flavour.variant.colours[1];
    style.backgroundDownColour = flavour.variant.colours[2];
    style.focusColour = colours[19];
    style.iconOnColour = flavour.onColour;
    style.borderOnColour = flavour.borderOnColour;
    style.hoverAlpha = flavour.variant.floats[1];
    style.downAlpha = flavour.variant.floats[2];
    style.cornerRadius = toolbarTokens().cornerRadius;
    style.margin = flavour.margin;
    style.iconSize = flavour.iconSize;
    style.showFocusRing = false;
    return style;
}

// The index must be a valid palette position; the cast would turn a negative one into a huge
// number.
juce::Colour paletteAt (int index) { return palette()[(size_t) index]; }

// The small upper-case caption face shared by labels and toggles.
juce::Font captionFont()
{
    return ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f);
}
} // namespace

IconButtonStyle makeAccentIconButtonStyle()
{
    return makeIconButtonStyle ({ 49, 50, paletteAt (49), paletteAt (25), buttonVariants().block1, 3, 18 });
}

IconButtonStyle makeCompactIconButtonStyle()
{
    return makeIconButtonStyle ({ 55, 54, paletteAt (54), paletteAt (19), buttonVariants().block5, 0, 15 });
}

IconButtonStyle makeToolIconButtonStyle()
{
    return makeIconButtonStyle ({ 55, 49, paletteAt (49), paletteAt (25), buttonVariants().block5, 0, 15 });
}

IconButtonStyle makePanelIconButtonStyle()
{
    // Idle and hover share palette entry 55, so hovering leaves the icon colour alone and shows
    // through the background. The on state draws a transparent border.
    return makeIconButtonStyle ({ 55, 55, paletteAt (49), juce::Colours::transparentBlack, buttonVariants().block3, 2, 20 });
}

IconButtonStyle makeSmallToolbarIconStyle()
{
    // The on colour comes from the toolbar tokens here, while the larger toolbar styles take
    // palette entry 54. Changing one doesn't change the other.
    return makeIconButtonStyle ({ 55, 54, toolbarTokens().colours[2], paletteAt (19), buttonVariants().block3, 2, 14 });
}

TextButtonStyle makeTextButtonStyle()
{
    const auto& colours = palette();
    const auto& surfaces = surfaceColours();
    const auto& variant = buttonVariants().block3;
    const auto& alphas = opacities();
    const auto text = makeFont (textStyles::buttonText);

    TextButtonStyle style;
    style.font = text.font;
    style.justification = juce::Justification::centred;
    // The text style carries its capitals as a flag beside the font, so the flag has to be copied
    // separately or the setting is lost.
    style.upperCase = text.flag != 0;
    style.textColour = variant.colours[3];
    style.textHoverColour = variant.colours[4];
    style.textDownColour = colours[9];
    style.textDisabledColour = colours[12];
    style.textOnColour = colours[7];
    // The four background states share one surface colour. What can set them apart is the alphas
    // taken from entries 6 to 11 below, along with the text and border colours.
    style.backgroundColour = surfaces[0];
    style.backgroundHoverColour = surfaces[0];
    style.backgroundDownColour = surfaces[0];
    style.backgroundOnColour = surfaces[0];
    style.borderColour = surfaces[3];
    style.borderHoverColour = colours[16];
    style.borderDownColour = colours[18];
    style.borderOnColour = surfaces[4];
    style.backgroundAlpha = alphas[6];
    style.hoverAlpha = alphas[7];
    style.downAlpha = alphas[8];
    style.onAlpha = alphas[9];
    style.onHoverAlpha = alphas[10];
    style.onDownAlpha = alphas[11];
    style.cornerRadius = variant.floats[6];
    // The margins and sizes come from the variant block's own accessors, so the button's geometry
    // follows the same block as its text colours and corner radius.
    style.marginX = variant.horizontalMargin();
    style.marginY = variant.verticalMargin();
    style.minimumWidth = variant.minimumWidth();
    style.height = variant.height();
    return style;
}

Rotary3DKnobStyle makeRotaryKnobStyle()
{
    const auto& colours = palette();

    Rotary3DKnobStyle style;
    // withAlpha replaces the palette colour's alpha rather than multiplying it, so the track's
    // strength depends on the opacity table alone.
    style.trackColour = colours[11].withAlpha (opacities()[13]);
    style.valueArcColour = colours[45];
    style.arcThickness = 3.0f;
    style.pointerWidth = 2.0f;
    style.showFocusRing = false;
    style.bodyColour = colours[3];
    style.accentColour = colours[45];
    return style;
}

ModDepthRingStyle makeModDepthRingStyle()
{
    const auto& colours = palette();

    ModDepthRingStyle style;
    style.trackColour = colours[18];
    style.trackAlpha = 0.18f;
    style.trackWidth = 2.0f;
    style.depthColour = colours[49];
    style.depthAlpha = 0.85f;
    style.depthWidth = 2.5f;
    style.thumbColour = colours[49];
    style.thumbAlpha = 1.0f;
    style.thumbRadius = 4.5f;
    style.minimumRadius = 22.0f;
    style.hitTolerance = 8.0f;
    // Three quarters of pi, or 135 degrees in radians; both halves together make a sweep of 270
    // degrees.
    style.halfSweep = 2.3561945f;
    return style;
}

SliderTextEntryStyle makeSliderTextEntryStyle()
{
    const auto& colours = palette();

    SliderTextEntryStyle style;
    // Only the font is taken from the text style; its upper-case flag is dropped, as typed text
    // has no use for it in this record.
    style.font = makeFont (textStyles::numericText).font;
    style.textColour = colours[7];
    style.caretColour = colours[49];
    style.backdropColour = colours[4].withAlpha (0.85f);
    style.cornerRadius = radii()[3];
    return style;
}

VerticalSliderStyle makeVerticalSliderStyle()
{
    const auto& colours = palette();

    VerticalSliderStyle style;
    style.outlineColour = colours[20];
    style.outlineHoverColour = colours[21];
    style.outlineDragColour = colours[22];
    style.outlineDisabledColour = colours[12];
    // The fill gains strength with interaction: 0.72 at rest, 0.88 on hover, and while dragging
    // the palette colour with its own alpha. Each state also moves one palette entry on, from 45
    // to 47.
    style.fillColour = colours[45].withAlpha (0.72f);
    style.fillHoverColour = colours[46].withAlpha (0.88f);
    style.fillDragColour = colours[47];
    style.fillDisabledColour = colours[12].withAlpha (0.3f);
    style.backgroundColour = juce::Colours::transparentBlack;
    style.focusColour = colours[24];
    style.outlineThickness = strokeWidths()[1];
    style.inset = 1;
    style.cornerRadius = radii()[3];
    style.fillInset = (float) spacing()[4];
    style.captionColour = colours[11];
    style.captionHoverColour = colours[8];
    style.captionDragColour = colours[9];
    return style;
}

TextEditorStyle makeTextEditorStyle()
{
    const auto& surfaces = surfaceColours();

    TextEditorStyle style;
    style.font = makeFont (textStyles::bodyText).font;
    style.justification = juce::Justification::centredLeft;
    style.textColour = surfaces[1];
    style.highlightColour = surfaces[5];
    // This record keeps alphas in fields of their own instead of baking them into the colours as
    // the slider builder does, so either can be changed separately.
    style.highlightAlpha = 0.3f;
    style.caretColour = palette()[49];
    style.backgroundColour = surfaces[0];
    style.backgroundAlpha = opacities()[6];
    style.outlineColour = surfaces[3];
    style.outlineAlpha = 0.7f;
    style.focusedOutlineColour = surfaces[4];
    style.focusedOutlineAlpha = 0.9f;
    style.shadowColour = surfaces[6];
    style.shadowAlpha = 0.5f;
    style.indentX = 8;
    style.indentY = 4;
    style.multiLine = false;
    style.readOnly = false;
    return style;
}

TextLabelStyle makeCaptionLabelStyle()
{
    const auto& colours = palette();

    TextLabelStyle style;
    style.font = captionFont();
    style.justification = juce::Justification::centred;
    // The font itself has no capitals setting; without this flag the caption would keep the case
    // of its source text.
    style.upperCase = true;
    style.textColour = colours[11];
    style.disabledTextColour = colours[12];
    style.marginX = 0;
    style.marginY = 0;
    style.minimumHeight = 14;
    return style;
}

InlineToggleStyle makeInlineToggleStyle()
{
    const auto& colours = palette();
    const auto& control = controlTokens();

    InlineToggleStyle style;
    style.textColour = colours[11];
    style.dotColourOff = colours[12];
    style.dotColourOn = colours[45];
    // The outlines reuse the dot colours at 0.72, so a new dot colour has to be entered in both
    // places.
    style.dotOutlineColourOff = colours[12].withAlpha (0.72f);
    style.dotOutlineColourOn = colours[45].withAlpha (0.72f);
    style.dotDiameter = 10.0f;
    style.dotOutlineWidth = strokeWidths()[1];
    style.dotInset = (float) spacing()[4];
    style.captionGap = 2;
    // Both backgrounds are transparent, which leaves the dot and its outline as the only fields
    // that tell on from off.
    style.backgroundColourOff = juce::Colours::transparentBlack;
    style.backgroundColourOn = juce::Colours::transparentBlack;
    // The hover colours and corner radius are the control tokens that makeInlineComboBoxStyle also
    // uses, but the alphas are fixed here while the combo box reads its own from the tokens.
    style.hoverFillColour = control.colours[1];
    style.hoverFillAlpha = 0.6f;
    style.hoverOutlineColour = control.colours[2];
    style.hoverOutlineAlpha = 0.8f;
    style.hoverOutlineWidth = 1.0f;
    style.font = captionFont();
    style.paddingX = spacing()[0];
    style.paddingY = spacing()[4];
    style.cornerRadius = control.floats[2];
    return style;
}

ScrollBarStyle makeScrollBarStyle()
{
    const auto thumb = palette()[55];

    ScrollBarStyle style;
    // One palette colour at three strengths, 0.25, 0.4 and 0.6, so the thumb darkens or lightens
    // by alpha alone. The track stays invisible until hover gives it 0.05.
    style.thumbColour = thumb.withAlpha (0.25f);
    style.thumbHoverColour = thumb.withAlpha (0.4f);
    style.thumbDownColour = thumb.withAlpha (0.6f);
    style.trackColour = juce::Colours::transparentBlack;
    style.trackHoverColour = palette()[3].withAlpha (0.05f);
    style.width = 8.0f;
    style.thumbCornerRadius = 2.0f;
    return style;
}

} // namespace ui_core::theme

namespace Gui
{

ui_core::IconButtonStyle makeToolbarIconStyle()
{
    using namespace ui_core::theme;
    // The using directive also makes the unnamed namespace's helpers visible, which is how this
    // function reaches makeIconButtonStyle from outside ui_core::theme.
    return makeIconButtonStyle ({ 55, 54, paletteAt (54), paletteAt (19), buttonVariants().block3, 2, 20 });
}

ui_core::IconButtonStyle makeLargeToolbarIconStyle()
{
    using namespace ui_core::theme;
    // Differs from makeToolbarIconStyle only in margin and icon size, 3 and 25 instead of 2 and
    // 20; keep the colours in step when editing either.
    return makeIconButtonStyle ({ 55, 54, paletteAt (54), paletteAt (19), buttonVariants().block3, 3, 25 });
}

} // namespace Gui
