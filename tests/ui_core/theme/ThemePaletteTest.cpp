#include "DefaultThemeFixture.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ThemePalette.h"

#include <set>

using namespace ui_core::theme;

namespace
{
void applyHues (float primaryHue, float secondaryHue, float primaryScale = 1.0f, float secondaryScale = 1.0f)
{
    applySettings (currentSettings, primaryHue, secondaryHue, primaryScale, secondaryScale, true, 0.716f);
}

// Both accents at every hue (5 degree steps) and every saturation the colour panel offers.
template <typename Check>
void forEveryHueAndSaturation (Check&& check)
{
    const float scales[] = { 0.25f, 0.5f, 1.0f, 1.5f, 2.0f };
    for (int h = 0; h < 72; ++h)
    {
        const auto hue = (float) h / 72.0f;
        for (const auto scale : scales)
        {
            applyHues (hue, hue, scale, scale);
            check (hue, scale);
        }
    }
}
} // namespace

using ThemePaletteTest = DefaultThemeFixture;

TEST_F (ThemePaletteTest, EntriesAreTheirScaleStepsAtTheDefaultTheme)
{
    struct Case
    {
        std::size_t entry;
        float hue, saturation, brightness;
    };
    const Case cases[] = {
        { 7, 0.011f, 0.623f, 0.90f },  // P6
        { 45, 0.011f, 0.623f, 0.90f }, // P6
        { 49, 0.086f, 0.822f, 0.90f }, // S6
        { 5, 0.011f, 0.027f, 0.07f },  // N0
        { 22, 0.011f, 0.474f, 0.99f }, // P10
        { 27, 0.086f, 0.625f, 0.99f }, // S10
        { 30, 0.011f, 0.027f, 0.94f }, // N9
        { 0, 0.011f, 0.041f, 0.14f },  // N2
        { 70, 0.011f, 0.027f, 0.83f }, // N8
    };
    const auto& entries = palette();
    for (const auto& c : cases)
        EXPECT_EQ (entries[c.entry], juce::Colour::fromHSV (c.hue, c.saturation, c.brightness, 1.0f)) << "entry " << c.entry;

    for (const auto& colour : entries)
        EXPECT_TRUE (colour.isOpaque());
}

TEST_F (ThemePaletteTest, RebuildsOnlyWhenTheRevisionMoved)
{
    const auto& first = palette();
    const auto copy = first;
    const auto builds = paletteBuildCount();

    const auto& second = palette();
    EXPECT_EQ (&first, &second);
    EXPECT_EQ (second, copy);
    EXPECT_EQ (paletteBuildCount(), builds) << "a read without a settings change recomputes nothing";

    applyHues (currentSettings.primaryHue, currentSettings.secondaryHue);
    palette();
    EXPECT_EQ (paletteBuildCount(), builds + 1) << "equal values still move the revision";
    EXPECT_EQ (palette(), copy);
}

TEST_F (ThemePaletteTest, SecondaryHueMovesOnlyTheSecondaryEntries)
{
    const auto before = palette();
    applyHues (currentSettings.primaryHue, 0.55f);
    const auto& after = palette();

    const std::set<std::size_t> secondaryEntries { 25, 26, 27, 28, 49, 50, 51, 52, 61 };
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (before[i] != after[i], secondaryEntries.count (i) == 1) << "entry " << i;
}

TEST_F (ThemePaletteTest, PrimaryHueTintsPrimaryAndNeutralEntries)
{
    const auto before = palette();
    applyHues (0.6f, currentSettings.secondaryHue);
    const auto& after = palette();
    EXPECT_NE (before[45], after[45]);
    EXPECT_NE (before[1], after[1]) << "neutrals carry the primary hue";
    EXPECT_EQ (before[49], after[49]);
}

TEST_F (ThemePaletteTest, SaturationScaleSaturatesStepsAndIsClampedPerStep)
{
    // The text steps (6 and up) may give up saturation for contrast; the others saturate fully.
    applyHues (0.011f, 0.086f, 2.0f, 2.0f);
    for (std::size_t step = 0; step < firstTextStep; ++step)
        EXPECT_FLOAT_EQ (primaryShade (step).getSaturation(), 1.0f) << "P" << step;
    EXPECT_EQ (neutralShade (4), juce::Colour::fromHSV (0.011f, 0.108f, 0.27f, 1.0f));
    for (std::size_t step = 0; step < firstTextStep; ++step)
        EXPECT_FLOAT_EQ (secondaryShade (step).getSaturation(), 1.0f) << "S" << step;

    // P10 at twice its saturation (0.948) reads well enough at the secondary hue's orange.
    applyHues (0.086f, 0.086f, 2.0f, 2.0f);
    EXPECT_EQ (primaryShade (10), juce::Colour::fromHSV (0.086f, 0.948f, 0.99f, 1.0f));
}

TEST_F (ThemePaletteTest, StepsPastTheLastGiveTheLast)
{
    EXPECT_EQ (primaryShade (11), primaryShade (10));
    EXPECT_EQ (primaryShade (1000), primaryShade (10));
    EXPECT_EQ (secondaryShade (11), secondaryShade (10));
    EXPECT_EQ (neutralShade (10), neutralShade (9));
}

// Text and values in the accent colours stay readable on the panels at every hue and saturation the
// colour panel offers: only as much lightness as needed is added, the hue stays.
TEST_F (ThemePaletteTest, TextStepsKeepTheirContrastAtEveryHueAndSaturation)
{
    forEveryHueAndSaturation ([] (float hue, float scale)
    {
        for (std::size_t background = 0; background <= 2; ++background)
            for (std::size_t step = firstTextStep; step <= 10; ++step)
            {
                EXPECT_GE (contrastRatio (primaryShade (step), neutralShade (background)), minimumTextContrast)
                    << "P" << step << " on N" << background << " at hue " << hue << ", saturation x" << scale;
                EXPECT_GE (contrastRatio (secondaryShade (step), neutralShade (background)), minimumTextContrast)
                    << "S" << step << " on N" << background << " at hue " << hue << ", saturation x" << scale;
            }
    });
}

// The grey of captions and labels (N5) and the lighter neutrals read on the panels at every hue and
// saturation as the accent text steps do.
TEST_F (ThemePaletteTest, NeutralTextStepsKeepTheirContrastAtEveryHueAndSaturation)
{
    forEveryHueAndSaturation ([] (float hue, float scale)
    {
        for (std::size_t background = 0; background <= 2; ++background)
            for (std::size_t step = firstNeutralTextStep; step <= 9; ++step)
                EXPECT_GE (contrastRatio (neutralShade (step), neutralShade (background)), minimumTextContrast)
                    << "N" << step << " on N" << background << " at hue " << hue << ", saturation x" << scale;
    });
}

TEST_F (ThemePaletteTest, ContrastAdjustmentKeepsTheHue)
{
    applyHues (0.62f, 0.62f); // the blue that reads worst on near-black
    const auto adjusted = secondaryShade (7);
    EXPECT_NE (adjusted, juce::Colour::fromHSV (0.62f, 0.839f, 0.99f, 1.0f)) << "brightened";
    EXPECT_NEAR (adjusted.getHue(), 0.62f, 0.01f);
    EXPECT_GE (contrastRatio (adjusted, neutralShade (2)), minimumTextContrast);
}
