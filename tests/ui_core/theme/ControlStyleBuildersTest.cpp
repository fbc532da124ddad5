/*
 * Checks the records that the theme's style builders return: colours, sizes, alphas and fonts. A
 * test calls a builder under the fixture's theme and compares the record's fields with shades
 * looked up by step in that same theme, so a colour check pins the chosen step and not a fixed RGB
 * value; sizes and alphas are literals. Builders take no arguments and read the theme as it
 * stands, so settings have to be applied before the record is built. The last two tests pass the
 * builders themselves to shared helpers, which cover changes of hue and repeated application to
 * live controls.
 */
#include "DefaultThemeFixture.h"
#include "StyleBuilderChecks.h"

#include "support/RepaintCounter.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/EmbeddedFaces.h"
#include "ui_core/theme/Typography.h"

#include <functional>
#include <optional>

using namespace ui_core::theme;
using ControlStyleBuildersTest = DefaultThemeFixture;

namespace
{
// One row of expectations for an icon button flavour. Colours are kept as scale steps and turned
// into colours by shade() only when a row is checked, so the table itself holds no RGB values. A
// field belongs here only if flavours differ in it; what they share is a literal in the test body.
struct IconCase
{
    const char* name;
    // Holds the builder and not its result, so the record is made inside the loop, under the trace
    // that names its row.
    std::function<ui_core::IconButtonStyle()> build;
    ScaleStep icon, hover;
    ScaleStep backgroundHover, backgroundDown;
    ScaleStep on;
    std::optional<ScaleStep> borderOn; // none: transparent
    float hoverAlpha, downAlpha;
    int margin, iconSize;
};
} // namespace

// Expectations that read from c vary by flavour, and those with a literal hold for all seven rows.
// If one flavour needs its own value for a shared field, such as the corner radius of 8, that
// field has to move into IconCase and gain a value in each row.
TEST_F (ControlStyleBuildersTest, IconButtonFlavoursDifferOnlyInTheirTableFields)
{
    // Rows are filled by position, in the order of IconCase's fields. Neighbours of the same type
    // can be swapped without a compile error: in the accent row 0.2 is the hover alpha and 0.3 the
    // down alpha, then 3 is the margin and 18 the icon size.
    const IconCase cases[] = {
        { "accent", makeAccentIconButtonStyle, S (6), S (7), S (7), S (5), S (6), S (6), 0.2f, 0.3f, 3, 18 },
        { "compact", makeCompactIconButtonStyle, N (8), P (6), N (4), N (4), P (6), P (5), 0.0f, 0.3f, 0, 15 },
        { "tool", makeToolIconButtonStyle, N (8), S (6), N (4), N (4), S (6), S (6), 0.0f, 0.3f, 0, 15 },
        { "panel", makePanelIconButtonStyle, N (8), N (8), N (4), N (4), S (6), std::nullopt, 0.6f, 0.6f, 2, 20 },
        { "toolbar", Gui::makeToolbarIconStyle, N (8), P (6), N (4), N (4), P (6), P (5), 0.6f, 0.6f, 2, 20 },
        { "large toolbar", Gui::makeLargeToolbarIconStyle, N (8), P (6), N (4), N (4), P (6), P (5), 0.6f, 0.6f, 3, 25 },
        { "small toolbar", makeSmallToolbarIconStyle, N (8), P (6), N (4), N (4), P (7), P (5), 0.6f, 0.6f, 2, 14 },
    };

    for (const auto& c : cases)
    {
        // EXPECT failures do not stop the loop, so several rows may fail in one run; the trace
        // tells which flavour a message belongs to.
        SCOPED_TRACE (c.name);
        const auto style = c.build();
        EXPECT_EQ (style.iconColour, shade (c.icon));
        EXPECT_EQ (style.iconHoverColour, shade (c.hover));
        EXPECT_EQ (style.iconDownColour, neutralShade (1));
        EXPECT_EQ (style.iconDisabledColour, neutralShade (4));
        EXPECT_EQ (style.backgroundColour, juce::Colours::transparentBlack);
        EXPECT_EQ (style.backgroundHoverColour, shade (c.backgroundHover));
        EXPECT_EQ (style.backgroundDownColour, shade (c.backgroundDown));
        EXPECT_EQ (style.focusColour, primaryShade (5));
        EXPECT_EQ (style.iconOnColour, shade (c.on));
        // The optional is read only when it holds a step. The panel row has none, so its border in
        // the on state must equal transparentBlack exactly, colour channels as well as alpha.
        EXPECT_EQ (style.borderOnColour, c.borderOn ? shade (*c.borderOn) : juce::Colours::transparentBlack);
        EXPECT_FLOAT_EQ (style.hoverAlpha, c.hoverAlpha);
        EXPECT_FLOAT_EQ (style.downAlpha, c.downAlpha);
        EXPECT_FLOAT_EQ (style.cornerRadius, 8.0f);
        EXPECT_EQ (style.margin, c.margin);
        EXPECT_EQ (style.iconSize, c.iconSize);
        EXPECT_FALSE (style.showFocusRing);
    }
}

TEST_F (ControlStyleBuildersTest, TextButtonHasTheNeutralVariantSizesAndSurfaces)
{
    const auto style = makeTextButtonStyle();

    EXPECT_EQ (style.height, 32);
    EXPECT_EQ (style.minimumWidth, 72);
    EXPECT_EQ (style.marginX, 16);
    EXPECT_EQ (style.marginY, 8);
    EXPECT_FLOAT_EQ (style.cornerRadius, 8.0f);

    // Typeface pointers compare by identity, not by name: the font must carry the very object that
    // embeddedTypeface returns, and a second copy of the same face would fail.
    EXPECT_EQ (style.font.getTypefacePtr(), embeddedTypeface (Face::nunitoSemiBold));
    // The tolerance is absolute and wider than EXPECT_FLOAT_EQ's four units in the last place,
    // which come to about 0.000008 at this size, so a height reached by arithmetic may carry some
    // rounding.
    EXPECT_NEAR (style.font.getHeight(), 17.12f, 1.0e-4f);
    EXPECT_EQ (style.justification, juce::Justification::centred);
    EXPECT_FALSE (style.upperCase);

    EXPECT_EQ (style.textColour, neutralShade (8));
    EXPECT_EQ (style.textHoverColour, neutralShade (8));
    EXPECT_EQ (style.textDownColour, primaryShade (9));
    EXPECT_EQ (style.textDisabledColour, neutralShade (4));
    EXPECT_EQ (style.textOnColour, primaryShade (6));
    // One surface shade serves these four states. Text and border shades are also equal at rest
    // and on hover, so among the fields checked here only the alpha, going from 0.4 to 0.6, marks
    // the hover.
    for (auto background : { style.backgroundColour, style.backgroundHoverColour, style.backgroundDownColour,
                             style.backgroundOnColour })
        EXPECT_EQ (background, neutralShade (0));
    EXPECT_EQ (style.borderColour, neutralShade (3));
    EXPECT_EQ (style.borderHoverColour, neutralShade (3));
    EXPECT_EQ (style.borderDownColour, neutralShade (4));
    EXPECT_EQ (style.borderOnColour, primaryShade (5));

    // The two arrays run in parallel, so an alpha added to one needs its partner at the same index
    // in the other. The index in the failure message counts from zero: "alpha 4" is onHoverAlpha.
    const float alphas[] = { style.backgroundAlpha, style.hoverAlpha, style.downAlpha,
                             style.onAlpha, style.onHoverAlpha, style.onDownAlpha };
    const float expectedAlphas[] = { 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f };
    for (size_t i = 0; i < std::size (alphas); ++i)
        EXPECT_FLOAT_EQ (alphas[i], expectedAlphas[i]) << "alpha " << i;
}

TEST_F (ControlStyleBuildersTest, KnobRingAndEntryRecords)
{
    const auto knob = makeRotaryKnobStyle();
    // withAlpha rounds to one of 256 levels, and 0.2 becomes 51. Exact equality works because the
    // expected colour goes through the same rounding.
    EXPECT_EQ (knob.trackColour, neutralShade (5).withAlpha (0.2f));
    EXPECT_EQ (knob.valueArcColour, primaryShade (6));
    EXPECT_EQ (knob.accentColour, primaryShade (6));
    EXPECT_EQ (knob.bodyColour, neutralShade (4));
    EXPECT_FLOAT_EQ (knob.arcThickness, 3.0f);
    EXPECT_FLOAT_EQ (knob.pointerWidth, 2.0f);
    // A default-constructed record supplies the expected angles, so changing the defaults moves
    // both sides together; the test fails only if the builder sets angles of its own.
    const ui_core::Rotary3DKnobStyle knobDefaults;
    EXPECT_FLOAT_EQ (knob.startAngle, knobDefaults.startAngle) << "angles keep the record's defaults";
    EXPECT_FLOAT_EQ (knob.endAngle, knobDefaults.endAngle);

    const auto ring = makeModDepthRingStyle();
    EXPECT_EQ (ring.trackColour, neutralShade (4));
    EXPECT_EQ (ring.depthColour, secondaryShade (6));
    EXPECT_EQ (ring.thumbColour, secondaryShade (6));
    EXPECT_FLOAT_EQ (ring.trackAlpha, 0.18f);
    EXPECT_FLOAT_EQ (ring.depthWidth, 2.5f);
    EXPECT_FLOAT_EQ (ring.thumbRadius, 4.5f);
    EXPECT_FLOAT_EQ (ring.minimumRadius, 22.0f);
    EXPECT_FLOAT_EQ (ring.hitTolerance, 8.0f);
    // Three quarters of pi is 135 degrees, so twice this half sweep spans 270 degrees.
    EXPECT_NEAR (ring.halfSweep, juce::MathConstants<float>::pi * 0.75f, 1.0e-6f);

    const auto entry = makeSliderTextEntryStyle();
    EXPECT_EQ (entry.font.getTypefacePtr(), embeddedTypeface (Face::spaceMonoRegular));
    EXPECT_FLOAT_EQ (entry.font.getHeight(), 13.0f);
    EXPECT_EQ (entry.textColour, primaryShade (6));
    EXPECT_EQ (entry.caretColour, secondaryShade (6));
    EXPECT_EQ (entry.backdropColour, neutralShade (1).withAlpha (0.85f));
    EXPECT_FLOAT_EQ (entry.cornerRadius, 6.0f);
}

TEST_F (ControlStyleBuildersTest, SaturationScaleReachesTheKnobArc)
{
    // At an orange that reads on the panels without giving up saturation (a saturated red gives
    // some up for contrast).
    applySettings (currentSettings, 0.086f, 0.086f, 2.0f, 1.0f, true, 0.716f);
    // The record holds finished colours, so it has to be built after applySettings; one made
    // earlier would keep the old arc colour. Saturation tops out at 1, which means that the
    // colour's lowest channel is zero.
    EXPECT_FLOAT_EQ (makeRotaryKnobStyle().valueArcColour.getSaturation(), 1.0f);
}

TEST_F (ControlStyleBuildersTest, VerticalSliderRecord)
{
    const auto style = makeVerticalSliderStyle();
    EXPECT_EQ (style.outlineColour, primaryShade (6));
    EXPECT_EQ (style.outlineHoverColour, primaryShade (7));
    EXPECT_EQ (style.outlineDragColour, primaryShade (10));
    EXPECT_EQ (style.outlineDisabledColour, neutralShade (4));
    EXPECT_EQ (style.fillColour, primaryShade (6).withAlpha (0.72f));
    EXPECT_EQ (style.fillHoverColour, primaryShade (7).withAlpha (0.88f));
    EXPECT_EQ (style.fillDragColour, primaryShade (5));
    EXPECT_EQ (style.fillDisabledColour, neutralShade (4).withAlpha (0.3f));
    EXPECT_EQ (style.backgroundColour, juce::Colours::transparentBlack);
    EXPECT_EQ (style.focusColour, primaryShade (5));
    EXPECT_EQ (style.inset, 1);
    EXPECT_FLOAT_EQ (style.outlineThickness, 1.0f);
    EXPECT_FLOAT_EQ (style.cornerRadius, 6.0f);
    EXPECT_FLOAT_EQ (style.fillInset, 2.0f);
    EXPECT_EQ (style.captionColour, neutralShade (5));
    EXPECT_EQ (style.captionHoverColour, neutralShade (8));
    EXPECT_EQ (style.captionDragColour, primaryShade (9));
    // The last two fields are compared with an untouched record, not with numbers: the builder is
    // expected to leave them at their defaults, whatever those are.
    const ui_core::VerticalSliderStyle defaults;
    EXPECT_EQ (style.captionOffset, defaults.captionOffset);
    EXPECT_FLOAT_EQ (style.valueLineMix, defaults.valueLineMix);
}

TEST_F (ControlStyleBuildersTest, TextRecords)
{
    const auto editor = makeTextEditorStyle();
    EXPECT_EQ (editor.font.getTypefacePtr(), embeddedTypeface (Face::nunitoRegular));
    EXPECT_NEAR (editor.font.getHeight(), 16.05f, 1.0e-4f);
    EXPECT_EQ (editor.justification, juce::Justification::centredLeft);
    EXPECT_EQ (editor.textColour, neutralShade (9));
    EXPECT_EQ (editor.highlightColour, primaryShade (8));
    EXPECT_EQ (editor.caretColour, secondaryShade (6));
    EXPECT_EQ (editor.backgroundColour, neutralShade (0));
    EXPECT_EQ (editor.outlineColour, neutralShade (3));
    EXPECT_EQ (editor.focusedOutlineColour, primaryShade (5));
    EXPECT_EQ (editor.shadowColour, neutralShade (0));
    EXPECT_FLOAT_EQ (editor.backgroundAlpha, 0.4f);
    EXPECT_FLOAT_EQ (editor.focusedOutlineAlpha, 0.9f);
    EXPECT_EQ (editor.indentX, 8);
    EXPECT_EQ (editor.indentY, 4);
    // Unlike the editor's other colours checked here, this one is expected to stay at the record's
    // default and not to come from the theme's scales.
    EXPECT_EQ (editor.scrollBarThumbColour, ui_core::TextEditorStyle {}.scrollBarThumbColour);

    const auto caption = makeCaptionLabelStyle();
    // Comparing whole fonts covers face, height and kerning in one check. The kerning factor is a
    // proportion of the font height, so 0.1 at a height of 11 adds 1.1 units between characters.
    EXPECT_EQ (caption.font, ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f));
    EXPECT_TRUE (caption.upperCase);
    EXPECT_EQ (caption.justification, juce::Justification::centred);
    EXPECT_EQ (caption.textColour, neutralShade (5));
    EXPECT_EQ (caption.disabledTextColour, neutralShade (4));
    EXPECT_EQ (caption.minimumHeight, 14);

    const auto toggle = makeInlineToggleStyle();
    // The expected font is the one the caption builder just returned, which ties the two records
    // together: a new caption font must reach the toggle as well.
    EXPECT_EQ (toggle.font, caption.font);
    EXPECT_EQ (toggle.dotColourOn, primaryShade (6));
    EXPECT_EQ (toggle.dotOutlineColourOff, neutralShade (4).withAlpha (0.72f));
    EXPECT_EQ (toggle.hoverFillColour, neutralShade (3));
    EXPECT_FLOAT_EQ (toggle.hoverFillAlpha, 0.6f);
    EXPECT_FLOAT_EQ (toggle.dotDiameter, 10.0f);
    EXPECT_FLOAT_EQ (toggle.dotInset, 2.0f);
    EXPECT_EQ (toggle.paddingX, 6);
    EXPECT_EQ (toggle.paddingY, 2);
    EXPECT_FLOAT_EQ (toggle.cornerRadius, 4.0f);
    EXPECT_TRUE (toggle.showDot);
    EXPECT_FALSE (toggle.showLevelBar);
}

TEST_F (ControlStyleBuildersTest, ScrollBarThumbsShareOneColourAtThreeAlphas)
{
    const auto style = makeScrollBarStyle();
    const float alphas[] = { 0.25f, 0.4f, 0.6f };
    const juce::Colour thumbs[] = { style.thumbColour, style.thumbHoverColour, style.thumbDownColour };
    for (size_t i = 0; i < 3; ++i)
    {
        // Alpha is forced to full on the thumb so that only its colour is compared; the alpha is
        // checked on its own in the next step.
        EXPECT_EQ (thumbs[i].withAlpha (1.0f), neutralShade (8));
        // Alpha is stored in 8 bits, so the tolerance is one level. For example, 0.25 falls
        // between levels 63 and 64, which read back as 0.2471 and 0.2510, and either one passes.
        EXPECT_NEAR (thumbs[i].getFloatAlpha(), alphas[i], 1.0f / 255.0f);
    }
    EXPECT_EQ (style.trackColour, juce::Colours::transparentBlack);
    EXPECT_EQ (style.trackHoverColour, neutralShade (4).withAlpha (0.05f));
    EXPECT_FLOAT_EQ (style.width, 8.0f);
}

// Each call passes a label, a builder and two generic lambdas: the first gathers sizes, and for
// some records the font, and the second picks one colour. std::tuple copies the fields it is
// given, so the gathered values stay valid after the record they came from is gone.
TEST_F (ControlStyleBuildersTest, BuildersAreRepeatableAndFollowTheHueWithoutChangingSizes)
{
    using style_checks::expectHueMovesColoursOnly;
    expectHueMovesColoursOnly ("accent icon", makeAccentIconButtonStyle,
                               [] (const auto& s) { return std::tuple (s.margin, s.iconSize, s.cornerRadius); },
                               [] (const auto& s) { return s.focusColour; });
    expectHueMovesColoursOnly ("text button", makeTextButtonStyle,
                               [] (const auto& s) { return std::tuple (s.font, s.height, s.minimumWidth, s.marginX, s.marginY); },
                               [] (const auto& s) { return s.textOnColour; });
    expectHueMovesColoursOnly ("knob", makeRotaryKnobStyle,
                               [] (const auto& s) { return std::tuple (s.arcThickness, s.pointerWidth); },
                               [] (const auto& s) { return s.valueArcColour; });
    expectHueMovesColoursOnly ("vertical slider", makeVerticalSliderStyle,
                               [] (const auto& s) { return std::tuple (s.inset, s.cornerRadius, s.fillInset); },
                               [] (const auto& s) { return s.outlineColour; });
    expectHueMovesColoursOnly ("text editor", makeTextEditorStyle,
                               [] (const auto& s) { return std::tuple (s.font, s.indentX, s.indentY); },
                               [] (const auto& s) { return s.focusedOutlineColour; });
    expectHueMovesColoursOnly ("inline toggle", makeInlineToggleStyle,
                               [] (const auto& s) { return std::tuple (s.font, s.paddingX, s.dotDiameter); },
                               [] (const auto& s) { return s.dotColourOn; });
    // The colour picked here is built on a neutral shade, while the calls above pick primary ones,
    // so this is the call that brings the neutral scale into the hue check.
    expectHueMovesColoursOnly ("scroll bar", makeScrollBarStyle,
                               [] (const auto& s) { return std::tuple (s.width, s.thumbCornerRadius); },
                               [] (const auto& s) { return s.thumbColour; });
}

// A rebuilt record is a new object with equal values, so a control can stay silent only by
// comparing contents. A builder whose result varied from call to call would break this too.
TEST_F (ControlStyleBuildersTest, ApplyingARebuiltRecordRepaintsNothing)
{
    // The controls have no parent or window, and each is paired below with a builder of its own
    // style type. The icon button gets the tool flavour alone, as the flavours share one record
    // type.
    ui_core::IconButton icon ("icon");
    ui_core::TextButton text ("text");
    ui_core::Rotary3DKnob knob;
    ui_core::VerticalSlider slider;
    ui_core::TextLabel label ("Caption");
    ui_core::InlineToggleButton toggle ("toggle");

    using style_checks::expectSecondApplyIsSilent;
    expectSecondApplyIsSilent ("icon", icon, makeToolIconButtonStyle);
    expectSecondApplyIsSilent ("text", text, makeTextButtonStyle);
    expectSecondApplyIsSilent ("knob", knob, makeRotaryKnobStyle);
    expectSecondApplyIsSilent ("slider", slider, makeVerticalSliderStyle);
    expectSecondApplyIsSilent ("label", label, makeCaptionLabelStyle);
    expectSecondApplyIsSilent ("toggle", toggle, makeInlineToggleStyle);
}
