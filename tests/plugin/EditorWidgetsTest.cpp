/*
 * Checks the editor's widget factories without opening an editor: each test calls the make
 * functions and compares the returned widgets or style records with literal labels, sizes and
 * theme tokens. Widgets are inspected through their public getters, while style records are
 * compared field by field or whole with ==. The colours come from a theme held in one shared
 * settings object, so a test that changes the hues must put it back before the next test runs.
 * Widths are measured again here with the same text measuring function, so the expected values
 * follow the fonts in the styles.
 */
#include "plugin/editor/EditorWidgets.h"

#include "support/ComponentRendering.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeSettings.h"
#include "ui_panels/TextMeasure.h"

#include <gtest/gtest.h>

namespace
{
using namespace editor_widgets;

// Puts the theme back to its initial settings when a test changed it.
struct ThemeRestorer
{
    // Runs at the end of the scope, so the shared theme is put back even when a failed ASSERT
    // leaves the test early.
    ~ThemeRestorer()
    {
        // Taken from a default-built record rather than from literals, so the restored values
        // follow the defaults of ThemeSettings when those change.
        constexpr ui_core::theme::ThemeSettings initial {};
        ui_core::theme::applySettings (ui_core::theme::currentSettings, initial.primaryHue, initial.secondaryHue,
                                       initial.primarySaturationScale, initial.secondarySaturationScale,
                                       initial.glowEnabled, initial.glowIntensity);
    }
};

// Only the two hues vary; saturation and glow go to their defaults, so a colour difference seen
// afterwards comes from the hues. It writes to the shared current settings, so the calling test
// needs a ThemeRestorer.
void setHues (float primary, float secondary)
{
    constexpr ui_core::theme::ThemeSettings initial {};
    ui_core::theme::applySettings (ui_core::theme::currentSettings, primary, secondary, initial.primarySaturationScale,
                                   initial.secondarySaturationScale, initial.glowEnabled, initial.glowIntensity);
}

// Flattens a combo's items into tuples, so one EXPECT_EQ covers ids, texts, short texts and their
// order. The id becomes a string to match the other two fields: the third clip item gives { "3",
// "Linear", "Lin" }.
std::vector<std::tuple<juce::String, juce::String, juce::String>> itemsOf (const ui_core::InlineComboBox& combo)
{
    std::vector<std::tuple<juce::String, juce::String, juce::String>> items;
    for (const auto& item : combo.getItems())
        items.emplace_back (juce::String (item.id), item.text, item.shortText);
    return items;
}

TEST (EditorWidgets, SelectorsCarryTheirItemsIdsAndShortLabels)
{
    const auto os = makeOversamplingCombo();
    EXPECT_EQ (os->getLabel(), "OS");
    // The ids count from 1 and are not the factors: the factor is 2 to the power of id - 1, so id
    // 3 is 4x and id 5 is 16x.
    EXPECT_EQ (itemsOf (*os), (std::vector<std::tuple<juce::String, juce::String, juce::String>> {
                                  { "1", "1x", "" }, { "2", "2x", "" }, { "3", "4x", "" }, { "4", "8x", "" }, { "5", "16x", "" } }));

    const auto clip = makeClipModeCombo();
    EXPECT_EQ (clip->getLabel(), "Clip");
    EXPECT_EQ (itemsOf (*clip), (std::vector<std::tuple<juce::String, juce::String, juce::String>> {
                                    { "1", "Hard", "" }, { "2", "Soft", "" }, { "3", "Linear", "Lin" },
                                    { "4", "Mirror", "Mir" }, { "5", "Surge", "Sur" } }));
    // An item without a short text shows its full one: id 1 shows "Hard", while id 3 shows "Lin"
    // and not "Linear". Only the first pair names its type, because the braces after it take the
    // element type from it.
    for (const auto& [id, shown] : { std::pair { 1, "Hard" }, { 2, "Soft" }, { 3, "Lin" }, { 4, "Mir" }, { 5, "Sur" } })
    {
        clip->setSelectedId (id);
        EXPECT_EQ (clip->getShownText(), shown);
    }
}

TEST (EditorWidgets, WidgetsCarryTheirNamesTooltipsAndSizes)
{
    const auto norm = makeAutoNormalizeButton();
    const auto os = makeOversamplingCombo();
    const auto clip = makeClipModeCombo();
    const auto dc = makeDcBlockToggle();
    const auto hysteresis = makeHysteresisToggle();
    const auto env = makeEnvelopeChip();
    const auto lfo = makeLfoChip();
    const auto menu = makeMenuButton();
    const auto undo = makeUndoButton();

    // Refers to the widgets held by the locals above, which must therefore outlive the table.
    struct Case
    {
        juce::Component& widget;
        juce::String name;
        juce::String tooltip;
    };
    const Case cases[] = {
        { *norm, "autoNormalize",
          "Normalize input and apply inverse to output to restore the dynamics. Allows hitting the waveshaper at a "
          "consistent level regardless of input dynamics." },
        { *os, "OS", "Oversampling: Increase internal sampling rate to mitigate aliasing artifacts." },
        { *clip, "Clip",
          "Clipping/extrapolation behavior for signals exceeding the transfer function range.\nHard: Hard clamp at "
          "table edges.\nSoft: Soft clip input before waveshaping.\nLinear: Extrapolate beyond table edges using edge "
          "slope.\nMirror: Reflect the curve back at table edges.\nSurge: Linear extrapolation that decays to clamp "
          "over ~50ms." },
        { *dc, "DC",
          "DC blocking filter. Removes DC offset from the audio signal\nusing a high-pass filter with a very low cutoff "
          "frequency.\n\nRecommended: ON for all applications." },
        { *hysteresis, "Hysteresis", "Magnetic hysteresis physical modeling. Click to toggle on/off." },
        { *env, "Env", "Click to configure modulator. Right-click for type and reset options." },
        { *lfo, "LFO", "Click to configure modulator. Right-click for type and reset options." },
        { *menu, "menu", "Menu" },
        { *undo, "undo", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.widget.getName(), c.name);
        // A juce::Component has no tooltip of its own; the text is reached by a cast to the
        // separate TooltipClient interface. The ASSERT below stops the test before a null client
        // is used.
        auto* client = dynamic_cast<juce::TooltipClient*> (&c.widget);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), c.tooltip) << c.name;
    }

    // The NORM sentence appears once.
    EXPECT_EQ (norm->getTooltip().indexOf ("regardless"), norm->getTooltip().lastIndexOf ("regardless"));
    EXPECT_EQ (norm->getText(), "NORM");
    EXPECT_TRUE (norm->getClickingTogglesState());

    const auto& osStyle = os->getStyle();
    // The selector is as wide as the wider of its label and the value "16x", plus padding and 3
    // more pixels on both sides. With ink widths of 14 and 20 and a paddingX of 5 that would be 20
    // + 2 * (5 + 3) = 36.
    EXPECT_EQ (os->getWidth(), juce::jmax (ui_panels::textInkWidth (osStyle.labelFont, "OS"),
                                           ui_panels::textInkWidth (osStyle.valueFont, "16x"))
                                   + 2 * (osStyle.paddingX + 3));
    // Measured in capitals although getLabel() gives "Clip", and from the label alone: unlike the
    // OS selector, no value text enters this width.
    EXPECT_EQ (clip->getWidth(), ui_panels::textInkWidth (clip->getStyle().labelFont, "CLIP") + 2 * clip->getStyle().paddingX);
    EXPECT_EQ (hysteresis->getWidth(),
               ui_panels::textInkWidth (hysteresis->getStyle().font, "HYSTERESIS") + 2 * hysteresis->getStyle().paddingX);
    EXPECT_EQ (env->getWidth(), lfo->getWidth());
    // The list type is spelled out because the pointers have different widget types, from which no
    // common element type could be deduced.
    for (auto* widget : std::initializer_list<juce::Component*> { os.get(), clip.get(), dc.get(), hysteresis.get(), env.get() })
        EXPECT_EQ (widget->getHeight(), 40);
    EXPECT_FALSE (hysteresis->getStyle().showDot);

    const auto odd = makeModSourceChip ("A much longer name", "x");
    EXPECT_EQ (odd->getWidth(), env->getWidth()); // width does not follow the name
}

TEST (EditorWidgets, IconsAndLogoComeFromTheProjectsDrawings)
{
    for (const auto* file : { "undo.svg", "redo.svg", "menu.svg" })
        EXPECT_TRUE (ui_core::embeddedSvg (file).contains ("viewBox=\"0 0 24 24\"")) << file;
    // The path data shows that each name leads to its own drawing. Undo and redo mirror each other
    // in the 24 wide box: undo starts at x = 5, redo at 24 - 5 = 19, with the arc's sweep flag
    // turned from 1 to 0.
    EXPECT_TRUE (ui_core::embeddedSvg ("undo.svg").contains ("M5 10h11a4 4 0 1 1 0 8h-1"));
    EXPECT_TRUE (ui_core::embeddedSvg ("redo.svg").contains ("M19 10h-11a4 4 0 1 0 0 8h1"));
    EXPECT_TRUE (ui_core::embeddedSvg ("menu.svg").contains ("M4 18l16 0"));

    EXPECT_TRUE (makeUndoButton()->hasIcon());
    EXPECT_TRUE (makeRedoButton()->hasIcon());
    EXPECT_TRUE (makeMenuButton()->hasIcon());

    const auto logo = makeLogoButton();
    EXPECT_EQ (logo->getName(), "logo");
    for (int layer = 0; layer < ui_core::MultiLayerLogoButton::layerCount; ++layer)
        EXPECT_TRUE (logo->hasLayer (layer)) << layer;
    EXPECT_EQ (logo->getStyle().logoSize, 54);
    // The control panel's linkOnColour is checked against the same palette entry, 45, so changing
    // that token affects both.
    EXPECT_EQ (logo->getStyle().layerHoverColours[5], ui_core::theme::palette()[45]);
}

// Each factory is called twice and the results compared. The whole-record comparisons in the tests
// below mean something only if a factory gives equal records while the theme stays the same.
TEST (EditorWidgets, StyleFactoriesAreStableOnAnUnchangedTheme)
{
    EXPECT_EQ (makeLogoStyle(), makeLogoStyle());
    EXPECT_EQ (makeAutoNormalizeStyle(), makeAutoNormalizeStyle());
    EXPECT_EQ (makeTopBarStripStyle(), makeTopBarStripStyle());
    EXPECT_EQ (makeSettingsStripStyle(), makeSettingsStripStyle());
    EXPECT_EQ (makeControlPanelStyle(), makeControlPanelStyle());
    EXPECT_EQ (makeMixerDisplayStyle(), makeMixerDisplayStyle());
    EXPECT_EQ (makeIndicatorPillboxStyle(), makeIndicatorPillboxStyle());
    EXPECT_EQ (makeHysteresisToggleStyle(), makeHysteresisToggleStyle());
    EXPECT_EQ (makeModSourceChipStyle(), makeModSourceChipStyle());
    EXPECT_EQ (makeTooltipPanelStyle(), makeTooltipPanelStyle());
    EXPECT_EQ (makeStatusLineStyle(), makeStatusLineStyle());
    EXPECT_EQ (makeThemeOverlayStyle(), makeThemeOverlayStyle());
}

TEST (EditorWidgets, TheStatusLineDrawsTheTooltipTextOnly)
{
    const auto tooltip = makeTooltipPanelStyle();
    const auto line = makeStatusLineStyle();
    EXPECT_EQ (line.textColour, tooltip.textColour);
    EXPECT_EQ (line.font, tooltip.font);
    EXPECT_EQ (line.horizontalPadding, tooltip.horizontalPadding);

    // The panel is given no text, so any pixel that is not transparent would come from a
    // background or border. The points are two opposite corners and the middle; in a 200 by 20
    // panel the last pixel is (199, 19).
    ui_core::TooltipDisplayPanel panel;
    panel.setStyle (line);
    panel.setSize (200, 20);
    const auto image = halvo_test::renderComponent (panel);
    for (auto [x, y] : { std::pair { 0, 0 }, { 100, 10 }, { 199, 19 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (EditorWidgets, StripAndPanelRecordsTakeTheirTokens)
{
    const auto top = makeTopBarStripStyle();
    const auto settings = makeSettingsStripStyle();
    EXPECT_EQ (top.gap, 4);
    EXPECT_EQ (top.paddingX, 6);
    EXPECT_EQ (top.paddingY, 4);
    EXPECT_EQ (top.cornerRadius, 6.0f);
    EXPECT_EQ (top.backgroundColour, ui_core::theme::palette()[0]);
    EXPECT_EQ (settings.backgroundAlpha, 0.0f);
    EXPECT_EQ (settings.paddingY, 0);
    EXPECT_EQ (settings.separatorInset, 0.0f);

    const auto panel = makeControlPanelStyle();
    EXPECT_EQ (panel.contentInset, 2);
    EXPECT_EQ (panel.columnGap, 4);
    EXPECT_EQ (panel.linkOnColour, ui_core::theme::palette()[45]);
    EXPECT_EQ (panel.linkOffAlpha, 0.25f);

    const auto active = makeActiveModSourceChipStyle();
    const auto normal = makeModSourceChipStyle();
    EXPECT_EQ (active.valueOnColour, ui_core::theme::palette()[49]);
    // 0xB8 is 184 of 255, so the border is drawn at about 72 % opacity.
    EXPECT_EQ (active.meterBorderOnColour.getAlpha(), 0xB8);
    // Start from the normal style and copy over the three fields allowed to differ; comparing
    // whole records then fails as soon as a fourth field differs.
    auto expected = normal;
    expected.valueOnColour = active.valueOnColour;
    expected.meterFillOnColour = active.meterFillOnColour;
    expected.meterBorderOnColour = active.meterBorderOnColour;
    EXPECT_EQ (active, expected); // only the three accent fields differ
}

TEST (EditorWidgets, ThemeChangeRecoloursButNeverResizes)
{
    // Declared before the hues change, so that its destructor undoes the change however the test
    // ends.
    ThemeRestorer restore;
    // The style and the widths must be taken before setHues, because the factories read the theme
    // at the time of the call. The values after it come from newly made widgets, not from these.
    const auto before = makeModSourceChipStyle();
    const auto osBefore = makeOversamplingCombo()->getWidth();
    const auto chipBefore = makeEnvelopeChip()->getWidth();

    setHues (0.55f, 0.8f);
    const auto after = makeModSourceChipStyle();
    EXPECT_NE (before.valueOnColour, after.valueOnColour);
    EXPECT_EQ (makeOversamplingCombo()->getWidth(), osBefore);
    EXPECT_EQ (makeEnvelopeChip()->getWidth(), chipBefore);
    EXPECT_NE (makeLogoStyle(), (ui_core::MultiLayerLogoStyle {}));
}

} // namespace
