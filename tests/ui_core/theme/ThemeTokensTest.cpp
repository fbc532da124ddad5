/*
 * Checks the token groups that sit between the colour scales and the style records. Plain numbers
 * are compared with fixed values and colours with scale steps, under the default theme that the
 * fixture sets. The last test changes the primary hue to show that colours follow the theme while
 * radii and spacing stay.
 */
#include "DefaultThemeFixture.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ThemeTokens.h"

using namespace ui_core::theme;

using ThemeTokensTest = DefaultThemeFixture;

// Values repeat within these records, so position is what tells them apart: the expected lists
// must follow the order in which the fields are declared.
TEST_F (ThemeTokensTest, PlainScalesHoldTheirListedValues)
{
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ (radii(), (Radii { 0, 2, 4, 6, 8, 8, 10, 12 }));
    EXPECT_EQ (spacing(), (Spacing { 6, 16, 8, 0, 2, 3, 4, 8, 12 }));
    EXPECT_EQ (strokeWidths(), (StrokeWidths { 4.0f, 1.0f, 1.5f, 2.0f, 2.5f }));

    const Opacities expectedOpacities { 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.6f, 0.4f, 0.6f,
                                        0.6f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f, 0, 0, 0, 0,
                                        0, 0, 1.0f, 0.8f, 0.6f, 0.4f, 0.15f, 0.1f, 0.05f, 0 };
    EXPECT_EQ (opacities(), expectedOpacities);
}

// Samples the variant blocks: block 1 takes its first colour from the secondary scale, the sampled
// colour of block 2 is primary, and block 3 is neutral throughout.
TEST_F (ThemeTokensTest, ButtonVariantBlocks)
{
    const auto& variants = buttonVariants();
    EXPECT_EQ (variants.block1.colours[0], secondaryShade (6));
    EXPECT_EQ (variants.block2.colours[5], primaryShade (9));
    // The array's length is deduced from the list and is part of its type, so a missing or extra
    // colour fails to compile instead of comparing unequal.
    EXPECT_EQ (variants.block3.colours, (std::array { neutralShade (4), neutralShade (4), neutralShade (4),
                                                      neutralShade (8), neutralShade (8), neutralShade (1) }));
    EXPECT_FLOAT_EQ (variants.block2.floats[6], 6.0f);
    EXPECT_FLOAT_EQ (variants.block3.floats[6], 8.0f);
    EXPECT_EQ (variants.block3.ints, (std::array { 16, 8, 32, 72 }));
    EXPECT_EQ (variants.block5.ints, (std::array { 0, 0, 32, 72 }));
    EXPECT_FLOAT_EQ (variants.block5.floats[1], 0.0f);

    // Block 4 has one float fewer; its integers follow the sixth float (2.0).
    static_assert (std::tuple_size_v<decltype (variants.block4.floats)> == 6);
    EXPECT_FLOAT_EQ (variants.block4.floats[5], 2.0f);
    EXPECT_EQ (variants.block4.horizontalMargin(), 16);
}

// Whole arrays are compared for the small groups, while the larger visualizer and editor groups
// are sampled at single positions.
TEST_F (ThemeTokensTest, ColourBlocksAreScaleSteps)
{
    EXPECT_EQ (toolbarTokens().colours, (std::array { primaryShade (6), neutralShade (8), primaryShade (7),
                                                      neutralShade (4), neutralShade (1), primaryShade (6) }));
    EXPECT_EQ (toolbarTokens().ints, (std::array { 14, 24, 26, 6 }));
    EXPECT_FLOAT_EQ (toolbarTokens().cornerRadius, 8.0f);

    EXPECT_EQ (surfaceColours(), (SurfaceColours { neutralShade (0), neutralShade (9), neutralShade (6), neutralShade (3),
                                                   primaryShade (5), primaryShade (8), neutralShade (0) }));

    const auto& control = controlTokens();
    EXPECT_EQ (control.colours, (std::array { neutralShade (8), neutralShade (3), neutralShade (3) }));
    EXPECT_EQ (control.floats, (std::array { 0.6f, 0.8f, 4.0f }));
    EXPECT_EQ (control.ints, (std::array { 16, 6 }));
    EXPECT_FLOAT_EQ (control.outlineWidth, 1.0f);

    const auto& visualizer = visualizerTokens();
    EXPECT_EQ (visualizer.colours[6], primaryShade (10));
    EXPECT_EQ (visualizer.colours[8], secondaryShade (10));
    EXPECT_FLOAT_EQ (visualizer.floats[12], 6.0f);
    EXPECT_EQ (visualizer.integer28, 16);
    EXPECT_EQ (visualizer.colours29[1], primaryShade (7));
    EXPECT_FLOAT_EQ (visualizer.float31, 3.75f);
    EXPECT_EQ (visualizer.integer32, 4);
    EXPECT_FLOAT_EQ (visualizer.float33, 1.5f);

    // The editor group is read by index through one accessor per value type, so an entry has to be
    // asked for with the accessor that matches its type.
    const auto& editor = editorTokens();
    EXPECT_FLOAT_EQ (editor.floatAt (7), 6.0f);
    EXPECT_EQ (editor.colourAt (12), neutralShade (2));
    EXPECT_EQ (editor.colourAt (14), neutralShade (1));
    EXPECT_FLOAT_EQ (editor.floatAt (21), 0.8f);
    EXPECT_EQ (editor.colourAt (31), neutralShade (3));
    EXPECT_EQ (editor.intAt (37), 4);
    EXPECT_FLOAT_EQ (editor.floatAt (38), 1.0f);
}

TEST_F (ThemeTokensTest, NewPrimaryHueMovesColoursNotNumbers)
{
    // These are copies. References could show the updated tokens after the change, and the
    // comparisons below would then prove nothing.
    const auto radiiBefore = radii();
    const auto spacingBefore = spacing();
    const auto toolbarBefore = toolbarTokens().colours[0];

    // Only the primary hue differs from the initial settings, so any moved colour is due to it.
    applySettings (currentSettings, 0.45f, 0.086f, 1.0f, 1.0f, true, 0.716f);
    EXPECT_NE (toolbarTokens().colours[0], toolbarBefore);
    // Step 6 keeps its saturation of 0.623 and brightness of 0.9 and takes only the new hue, so no
    // contrast correction is expected at 0.45.
    EXPECT_EQ (toolbarTokens().colours[0], juce::Colour::fromHSV (0.45f, 0.623f, 0.9f, 1.0f));
    // Two separate groups use the same primary step. Their agreement after the change shows that
    // neither still holds the old colour.
    EXPECT_EQ (buttonVariants().block0.colours[0], toolbarTokens().colours[0]);
    EXPECT_EQ (radii(), radiiBefore);
    EXPECT_EQ (spacing(), spacingBefore);
}
