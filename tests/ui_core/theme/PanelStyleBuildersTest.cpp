/*
 * Checks the style records that the panel builders make from the process-wide theme settings. The
 * fixture puts the initial settings back before and after each test, so colours can be compared
 * with exact scale steps and a test may change the theme without affecting the next one. The first
 * tests pin the records field by field. The later ones pass the builders to the shared style
 * checks, which change the hues and apply records to real widgets, and the last one inspects the
 * finished mixer mode combo. A deliberate restyle therefore means changing the expected values
 * here too.
 */
#include "DefaultThemeFixture.h"
#include "StyleBuilderChecks.h"

#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/EmbeddedFaces.h"
#include "ui_core/theme/MixerModeCombo.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/Typography.h"

#include <cmath>

using namespace ui_core::theme;
using PanelStyleBuildersTest = DefaultThemeFixture;

namespace
{
juce::Font captionFont() { return ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f); }

// The colours both menu records share with the default theme.
void expectSharedPopupColours (const ui_core::PopupMenuStyle& popup)
{
    // The expected colours are read from the scales at the time of the call, so the popup must
    // have been built under the theme that is still current. A record kept from before a hue
    // change would fail here.
    EXPECT_EQ (popup.backgroundColour, neutralShade (1));
    EXPECT_EQ (popup.borderColour, neutralShade (3));
    EXPECT_EQ (popup.textColour, neutralShade (8));
    EXPECT_EQ (popup.highlightedTextColour, primaryShade (6));
    EXPECT_EQ (popup.pressedTextColour, neutralShade (8));
    EXPECT_EQ (popup.disabledTextColour, neutralShade (4));
    // The opacity is part of the colour itself, unlike the combo and number box fills, which keep
    // colour and alpha in separate fields. Both sides go through withAlpha, so they round to the
    // same 8-bit alpha, 153 for 0.6.
    EXPECT_EQ (popup.highlightedBackgroundColour, neutralShade (0).withAlpha (0.6f));
}
} // namespace

// Pins the drop-down's popup first, then the inline combo around it, and ends by requiring both to
// carry an equal popup record.
TEST_F (PanelStyleBuildersTest, MenuRecords)
{
    // Copies the popup out of the temporary drop-down record, so it can still be compared with the
    // combo's popup at the end of the test.
    const auto dropdown = makeDropdownStyle().popup;
    expectSharedPopupColours (dropdown);
    EXPECT_EQ (dropdown.font.getTypefacePtr(), embeddedTypeface (Face::nunitoRegular));
    // The height is fractional (15 times 1.07), so it is compared within a small tolerance. The
    // typeface is checked separately by pointer, which requires the very same embedded typeface
    // object and not just an equal name.
    EXPECT_NEAR (dropdown.font.getHeight(), 16.05f, 1.0e-4f);
    EXPECT_EQ (dropdown.pressedBackgroundColour, neutralShade (0).withAlpha (0.8f));
    EXPECT_FLOAT_EQ (dropdown.cornerRadius, 6.0f);
    EXPECT_EQ (dropdown.itemPaddingX, 16);
    EXPECT_EQ (dropdown.itemPaddingY, 8);

    // Colour and opacity are separate fields in this record, so both must be checked: the hover
    // fill and hover border share neutral step 3 and differ only in alpha, 0.6 against 0.8.
    const auto combo = makeInlineComboBoxStyle();
    EXPECT_EQ (combo.valueFont, ui_core::fonts::inter (2, 13.0f));
    EXPECT_EQ (combo.labelFont, captionFont());
    EXPECT_EQ (combo.justification, juce::Justification::centred);
    EXPECT_EQ (combo.labelColour, neutralShade (5));
    EXPECT_EQ (combo.valueColour, primaryShade (6));
    EXPECT_EQ (combo.labelGap, 2);
    EXPECT_EQ (combo.hoverFillColour, neutralShade (3));
    EXPECT_FLOAT_EQ (combo.hoverFillAlpha, 0.6f);
    EXPECT_EQ (combo.hoverBorderColour, neutralShade (3));
    EXPECT_FLOAT_EQ (combo.hoverBorderAlpha, 0.8f);
    EXPECT_FLOAT_EQ (combo.hoverBorderThickness, 1.0f);
    EXPECT_FLOAT_EQ (combo.cornerRadius, 4.0f);
    EXPECT_EQ (combo.paddingX, 6);
    EXPECT_EQ (combo.paddingY, 2);

    // The combo's item list opens in the one menu look, the overlay menus' drop-down style.
    EXPECT_EQ (combo.popup, dropdown);
}

// Pins the number box's fonts, text colours, the colour and alpha of its fills and borders, and
// its metrics. At rest the fill and border are transparent with alpha 0, so the box gets its
// visible frame from the hover, drag and edit values.
TEST_F (PanelStyleBuildersTest, NumberBoxRecord)
{
    const auto style = makeNumberBoxStyle();
    EXPECT_EQ (style.valueFont, ui_core::fonts::spaceMono (15.0f));
    EXPECT_EQ (style.labelFont, captionFont());
    EXPECT_EQ (style.labelColour, neutralShade (5));
    EXPECT_EQ (style.valueColour, primaryShade (6));
    EXPECT_EQ (style.editorTextColour, primaryShade (9));

    // One row per colour and alpha pair. Keeping the two together shows which half of a pair is
    // wrong, and the name is printed on failure because the loop's line number is the same for
    // every row.
    struct FillCase
    {
        const char* name;
        juce::Colour colour;
        float alpha;
        juce::Colour expectedColour;
        float expectedAlpha;
    };
    const FillCase fills[] = {
        { "fill", style.fillColour, style.fillAlpha, juce::Colours::transparentBlack, 0.0f },
        { "hover fill", style.hoverFillColour, style.hoverFillAlpha, neutralShade (3), 0.3f },
        { "drag fill", style.dragFillColour, style.dragFillAlpha, neutralShade (3), 0.5f },
        { "edit fill", style.editFillColour, style.editFillAlpha, neutralShade (2), 0.8f },
        { "border", style.borderColour, style.borderAlpha, juce::Colours::transparentBlack, 0.0f },
        { "hover border", style.hoverBorderColour, style.hoverBorderAlpha, neutralShade (2), 0.6f },
        { "edit border", style.editBorderColour, style.editBorderAlpha, primaryShade (6), 0.8f },
    };
    for (const auto& f : fills)
    {
        EXPECT_EQ (f.colour, f.expectedColour) << f.name;
        EXPECT_FLOAT_EQ (f.alpha, f.expectedAlpha) << f.name;
    }
    EXPECT_EQ (style.paddingX, 2);
    EXPECT_EQ (style.paddingY, 2);
    EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
    EXPECT_FLOAT_EQ (style.cornerRadius, 4.0f);
    EXPECT_FLOAT_EQ (style.dragPixelsPerPercent, 4.0f);
    EXPECT_TRUE (style.suffix.isEmpty()) << "the record's default suffix is dropped";
}

// The title and message heights are fixed numbers, 18 and 14 times 1.07, checked within a small
// tolerance. The typefaces are compared by pointer with the embedded faces.
TEST_F (PanelStyleBuildersTest, ErrorOverlayRecordHasFixedFontHeights)
{
    const auto style = makeErrorOverlayStyle();
    EXPECT_EQ (style.backdropColour, neutralShade (0));
    // An opaque backdrop hides what lies behind the overlay. The check states that requirement on
    // its own, so it still holds if the backdrop is moved to another colour.
    EXPECT_TRUE (style.backdropColour.isOpaque());
    EXPECT_EQ (style.cardColour, neutralShade (1));
    EXPECT_EQ (style.borderColour, neutralShade (2));
    EXPECT_FLOAT_EQ (style.cornerRadius, 12.0f);
    EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
    EXPECT_EQ (style.cardPadding, 24);
    EXPECT_EQ (style.titleGap, 8);
    // Compared with a default-constructed record instead of a number: the builder leaves this
    // field alone, and a new default needs no change here.
    EXPECT_EQ (style.maxCardWidth, ui_core::ErrorOverlayStyle {}.maxCardWidth);
    EXPECT_EQ (style.titleColour, neutralShade (8));
    EXPECT_EQ (style.messageColour, neutralShade (5));
    EXPECT_EQ (style.titleFont.getTypefacePtr(), embeddedTypeface (Face::nunitoSemiBold));
    EXPECT_NEAR (style.titleFont.getHeight(), 19.26f, 1.0e-4f);
    EXPECT_EQ (style.messageFont.getTypefacePtr(), embeddedTypeface (Face::nunitoRegular));
    EXPECT_NEAR (style.messageFont.getHeight(), 14.98f, 1.0e-4f);
}

// The panel contributes only its layout: fill, border and shadow alphas are 0 and the border width
// is 0, while the sizes still reserve room for the header, rows and buttons. The colours are
// pinned as well, because they would show as soon as an alpha is raised.
TEST_F (PanelStyleBuildersTest, EditorPanelRecordIsAnInvisibleLayoutFrame)
{
    const auto style = makeEditorPanelStyle();
    // The two arrays are matched by position, so a new field must be added at the same place in
    // both. The failure message gives that position: "size 5" is centreButtonGap, expected to be
    // 6.
    const int sizes[] = { style.headerHeight, style.optionRowHeight, style.rowGap, style.centreButtonSize,
                          style.sideButtonSize, style.centreButtonGap, style.sideButtonGap, style.sideMargin,
                          style.padding, style.shadowRadius, style.shadowOffsetY };
    const int expectedSizes[] = { 24, 28, 2, 24, 24, 6, 2, 8, 6, 3, 0 };
    // The bound comes from the first array alone, so the expected array must not be shorter or the
    // loop reads past its end.
    for (size_t i = 0; i < std::size (sizes); ++i)
        EXPECT_EQ (sizes[i], expectedSizes[i]) << "size " << i;

    EXPECT_EQ (style.fillColour, neutralShade (0));
    EXPECT_EQ (style.borderColour, neutralShade (2));
    EXPECT_FLOAT_EQ (style.fillAlpha, 0.0f);
    EXPECT_FLOAT_EQ (style.borderAlpha, 0.0f);
    EXPECT_FLOAT_EQ (style.borderWidth, 0.0f);
    EXPECT_FLOAT_EQ (style.shadowAlpha, 0.0f);
    EXPECT_FLOAT_EQ (style.cornerRadius, 8.0f);
}

// Compares the record with the scale steps and numbers expected at the default theme, then changes
// only the glow settings and builds again to show that the builder reads them on every call.
TEST_F (PanelStyleBuildersTest, VisualizerRecordReadsTheVisualizerTokensAndTheGlowSettings)
{
    const auto style = makeWaveformVisualizerStyle();

    struct ColourCase
    {
        const char* name;
        juce::Colour actual, expected;
    };
    // Lane colours come from the secondary scale and the main curve from the primary one, so the
    // two hues can be told apart in the plot. The grid, fade and most anchor colours are neutral
    // steps.
    const ColourCase colours[] = {
        { "background", style.backgroundColour, neutralShade (0) },
        { "curve", style.curveColour, primaryShade (6) },
        { "core", style.coreColour, primaryShade (10) },
        { "lane curve", style.laneCurveColour, secondaryShade (7) },
        { "lane core", style.laneCoreColour, secondaryShade (10) },
        { "level edge", style.levelEdgeColour, primaryShade (10) },
        { "level fill", style.levelFillColour, neutralShade (9) },
        { "grid", style.gridColour, neutralShade (4) },
        { "crosshair", style.crosshairColour, primaryShade (7) },
        { "minor grid", style.valueGridMinorColour, neutralShade (4) },
        { "centre grid", style.valueGridCentreColour, neutralShade (4) },
        { "outer fade", style.outerFadeColour, neutralShade (1) },
        { "anchor fill", style.anchorStyle.fillColour, neutralShade (9) },
        { "anchor outline", style.anchorStyle.outlineColour, neutralShade (0) },
        { "anchor halo", style.anchorStyle.haloColour, neutralShade (6) },
        { "gesture", style.anchorStyle.gestureColour, primaryShade (6) },
    };
    for (const auto& c : colours)
        EXPECT_EQ (c.actual, c.expected) << c.name;

    struct NumberCase
    {
        const char* name;
        float actual, expected;
    };
    // The halo radius is 1.5 times the anchor radius: 4.6875 * 1.5 = 7.03125. Changing one without
    // the other alters how far the halo reaches beyond the anchor.
    const NumberCase numbers[] = {
        { "curve thickness", style.curveThickness, 2.0f },
        { "glow inner alpha", style.glowInnerAlpha, 0.8f },
        { "glow inner width", style.glowInnerWidth, 1.0f },
        { "glow outer alpha", style.glowOuterAlpha, 0.1f },
        { "glow outer width", style.glowOuterWidth, 24.0f },
        { "lane thickness", style.laneCurveThickness, 1.75f },
        { "padding left", style.paddingLeft, 8.0f },
        { "padding right", style.paddingRight, 8.0f },
        { "padding top", style.paddingTop, 0.0f },
        { "minor alpha", style.valueGridMinorAlpha, 0.05f },
        { "major alpha", style.valueGridMajorAlpha, 0.1f },
        { "centre alpha", style.valueGridCentreAlpha, 0.15f },
        { "border alpha", style.valueGridBorderAlpha, 0.0f },
        { "corner radius", style.cornerRadius, 6.0f },
        { "inner fade width", style.innerFadeWidth, 8.0f },
        { "anchor radius", style.anchorStyle.radius, 4.6875f },
        { "anchor outline", style.anchorStyle.outlineThickness, 0.0f },
        { "anchor hit radius", style.anchorStyle.hitRadius, 7.0f },
        { "halo radius", style.anchorStyle.haloRadius, 7.03125f },
        { "halo alpha", style.anchorStyle.haloAlpha, 0.4f },
        { "halo alpha selected", style.anchorStyle.haloAlphaSelected, 0.8f },
    };
    for (const auto& n : numbers)
        EXPECT_FLOAT_EQ (n.actual, n.expected) << n.name;

    // The switches are compared as the integers 0 and 1. The plain grid is off although it has a
    // colour above; the value grid is the one in use.
    EXPECT_EQ (style.showGrid, 0);
    EXPECT_EQ (style.showValueGrid, 1);
    EXPECT_EQ (style.showOuterFade, 1);
    EXPECT_EQ (style.showInnerFade, 1);
    EXPECT_EQ (style.valueGridMajorEvery, 2);
    // These fields are expected to keep the record's own defaults, so they are compared with a
    // fresh record and not with fixed values.
    const ui_core::WaveformVisualizerStyle defaults;
    EXPECT_EQ (style.selectionFillColour, defaults.selectionFillColour);
    EXPECT_EQ (style.showCrosshair, defaults.showCrosshair);
    EXPECT_EQ (style.logScaleX, defaults.logScaleX);

    EXPECT_EQ (style.glowEnabled, 1);
    EXPECT_FLOAT_EQ (style.glowIntensity, 0.716f);
    // Hues and saturation scales repeat the initial values, so only the glow differs. Switching it
    // off must not reset the intensity: 0.3 still reaches the record beside the 0 flag. TearDown
    // restores the theme afterwards.
    applySettings (currentSettings, 0.011f, 0.086f, 1.0f, 1.0f, false, 0.3f);
    const auto withoutGlow = makeWaveformVisualizerStyle();
    EXPECT_EQ (withoutGlow.glowEnabled, 0);
    EXPECT_FLOAT_EQ (withoutGlow.glowIntensity, 0.3f);
}

// The shared check builds under the default hues, then under other hues, then under the defaults
// again. It relies on the fixture having set the default theme first, since the last record must
// equal the first one.
TEST_F (PanelStyleBuildersTest, BuildersAreRepeatableAndFollowTheHueWithoutChangingSizes)
{
    using style_checks::expectHueMovesColoursOnly;
    // Used for two combo checks, one following a primary colour and one a neutral colour. Fonts
    // and paddings of the nested popup are included, so a hue cannot alter the item list's layout
    // either.
    const auto comboSizes = [] (const auto& s)
    { return std::tuple (s.valueFont, s.labelFont, s.paddingX, s.paddingY, s.cornerRadius, s.popup.font, s.popup.itemPaddingX); };
    expectHueMovesColoursOnly ("combo value", makeInlineComboBoxStyle, comboSizes, [] (const auto& s) { return s.valueColour; });
    expectHueMovesColoursOnly ("combo hover", makeInlineComboBoxStyle, comboSizes, [] (const auto& s) { return s.hoverFillColour; });
    expectHueMovesColoursOnly ("dropdown", makeDropdownStyle,
                               [] (const auto& s) { return std::tuple (s.popup.font, s.popup.itemPaddingY); },
                               [] (const auto& s) { return s.popup.highlightedTextColour; });
    expectHueMovesColoursOnly ("number box", makeNumberBoxStyle,
                               [] (const auto& s) { return std::tuple (s.valueFont, s.paddingX, s.cornerRadius); },
                               [] (const auto& s) { return s.valueColour; });
    // The card colour is a neutral step, yet it must move: neutrals are tinted with the primary
    // hue. The editor panel's border below relies on the same rule.
    expectHueMovesColoursOnly ("error overlay", makeErrorOverlayStyle,
                               [] (const auto& s) { return std::tuple (s.titleFont, s.messageFont, s.cardPadding); },
                               [] (const auto& s) { return s.cardColour; });
    expectHueMovesColoursOnly ("visualizer", makeWaveformVisualizerStyle,
                               [] (const auto& s) { return std::tuple (s.paddingLeft, s.cornerRadius, s.anchorStyle.radius); },
                               [] (const auto& s) { return s.curveColour; });
    expectHueMovesColoursOnly ("editor panel", makeEditorPanelStyle,
                               [] (const auto& s) { return std::tuple (s.padding, s.sideMargin, s.cornerRadius); },
                               [] (const auto& s) { return s.borderColour; });
}

// Guards the widgets' equality test in setStyle: an equal record must cause no repaint, while a
// record for other hues must cause at least one.
TEST_F (PanelStyleBuildersTest, ApplyingARebuiltRecordRepaintsNothing)
{
    // The check leaves its widget styled for the other hues, so each builder gets a widget of its
    // own.
    ui_core::InlineComboBox combo ("Mode");
    ui_core::NumberBox numberBox ("Harmonic");
    ui_core::ErrorOverlayPanel overlay;
    ui_core::WaveformVisualizer visualizer;

    using style_checks::expectSecondApplyIsSilent;
    expectSecondApplyIsSilent ("combo", combo, makeInlineComboBoxStyle);
    expectSecondApplyIsSilent ("number box", numberBox, makeNumberBoxStyle);
    expectSecondApplyIsSilent ("error overlay", overlay, makeErrorOverlayStyle);
    expectSecondApplyIsSilent ("visualizer", visualizer, makeWaveformVisualizerStyle);
}

// Checks the ready-made combo from the outside: style, items, size and tooltip.
TEST_F (PanelStyleBuildersTest, MixerModeSelector)
{
    const auto combo = createMixerModeCombo();
    // Assertions that stop the test are used here and for the item count, because the lines after
    // them dereference the pointer and index a three-entry array.
    ASSERT_NE (combo, nullptr);

    EXPECT_TRUE (combo->getName().isEmpty());
    EXPECT_TRUE (combo->getStyle() == makeInlineComboBoxStyle());

    const auto& items = combo->getItems();
    ASSERT_EQ (items.size(), 3u);
    const std::pair<const char*, int> expectedItems[] = { { "Blend", 1 }, { "Scan", 2 }, { "Series", 3 } };
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, expectedItems[i].first);
        EXPECT_EQ (items[i].id, expectedItems[i].second);
    }

    const auto& style = combo->getStyle();
    // The text width is rounded up so a fraction of a pixel cannot cut off the last letter. The 12
    // is the horizontal padding of 6 on both sides: a text width of 40.2 would give 41 + 12 = 53.
    const auto seriesWidth = (int) std::ceil (style.valueFont.getStringWidthFloat ("Series"));
    EXPECT_EQ (combo->getHeight(), 20);
    EXPECT_EQ (combo->getWidth(), seriesWidth + 12);
    EXPECT_EQ (style.paddingX, 6);
    EXPECT_EQ (combo->getTooltip(),
               "Morph: Blend mixes lanes by amplitude. Scan sweeps across lanes like a wavetable. Series chains lanes: "
               "y = F(G(H(...(x)))), slider = drive gain (0.5 = unity).");
}
