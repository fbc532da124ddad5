/*
 * Checks how a six-layer SVG logo button scales, colours, keeps and repaints its picture, by
 * reading its layer transform and single pixels of rendered images. Tests that draw layers set the
 * style, hand over the SVG texts, call rebuildLayers and then give the button its bounds before
 * rendering. Each layer has its own normal and hover colour, so one pixel inside a shape tells
 * which layer and which state were drawn. The last test also counts calls of the paint method, to
 * tell a reused picture from a fresh one.
 */
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/MultiLayerLogoButton.h"

#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using ui_core::MultiLayerLogoButton;

namespace
{
// Hues lie a sixth of the circle apart, so no two layers share a colour: layer 1 gets hue 1/6,
// pure yellow, and on hover the same hue at half saturation and half brightness. Tests call this
// again for their expected colours, so it must return the same values each time.
ui_core::MultiLayerLogoStyle logoStyle()
{
    ui_core::MultiLayerLogoStyle style;
    for (size_t k = 0; k < 6; ++k)
    {
        style.layerColours[k] = juce::Colour::fromHSV ((float) k / 6.0f, 1.0f, 1.0f, 1.0f);
        style.layerHoverColours[k] = juce::Colour::fromHSV ((float) k / 6.0f, 0.5f, 0.5f, 1.0f);
    }
    return style;
}

void loadEmbeddedLayers (MultiLayerLogoButton& logo)
{
    const auto names = ui_core::logoLayerFileNames();
    for (int k = 0; k < names.size(); ++k)
        logo.setLayerSvg (k, ui_core::embeddedSvg (names[k]).toRawUTF8());
    // Runs once, after the whole set of texts is in place; the tests query and draw layers only
    // after it.
    logo.rebuildLayers();
}
} // namespace

TEST (MultiLayerLogoButton, LayersAreScaledFromTheCanvasAndCentred)
{
    struct Case
    {
        int width, height, logoSize, margin;
        float x, y;
    };
    // A logo of 30 is scaled by 30 / 6.35, about 4.72. In the 60 x 40 button it starts at (60 -
    // 30) / 2 = 15 and (40 - 30) / 2 = 5. In the 4 x 4 button the margins take more than the
    // width, and the offset is 3 - 15 = -12, not (4 - 30) / 2 = -13: the inner area stops at zero
    // size instead of turning negative.
    const Case cases[] = {
        { 36, 36, 30, 3, 3.0f, 3.0f },
        { 60, 40, 30, 3, 15.0f, 5.0f },
        { 4, 4, 30, 3, -12.0f, -12.0f },
    };
    for (const auto& c : cases)
    {
        MultiLayerLogoButton logo ("logo");
        auto style = logo.getStyle();
        style.logoSize = c.logoSize;
        style.margin = c.margin;
        style.layerColours[0] = juce::Colours::white; // differs from the default, so the style is stored
        logo.setStyle (style);
        logo.setBounds (0, 0, c.width, c.height);
        const auto& t = logo.getLayerTransform();
        EXPECT_NEAR (t.mat00, (float) c.logoSize / 6.35f, 1e-5f);
        EXPECT_NEAR (t.mat11, (float) c.logoSize / 6.35f, 1e-5f);
        EXPECT_NEAR (t.mat02, c.x, 1e-4f);
        EXPECT_NEAR (t.mat12, c.y, 1e-4f);
    }
}

TEST (MultiLayerLogoButton, DrawsEachLayerInItsColourAndSwapsOnHover)
{
    MultiLayerLogoButton logo ("logo");
    logo.setStyle (logoStyle());
    loadEmbeddedLayers (logo);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE (logo.hasLayer (k)) << k;

    logo.setBounds (0, 0, 36, 36);
    const auto normal = halvo_test::renderComponent (logo);
    // Inside the filled ellipse (layer 1), away from the details.
    EXPECT_EQ (normal.getPixelAt (10, 13), logoStyle().layerColours[1]);
    EXPECT_EQ (normal.getPixelAt (0, 0).getAlpha(), 0);

    // Sets the state directly, without a pointer or a window.
    logo.setState (juce::Button::buttonOver);
    const auto hovered = halvo_test::renderComponent (logo);
    EXPECT_EQ (hovered.getPixelAt (10, 13), logoStyle().layerHoverColours[1]);

    logo.setState (juce::Button::buttonDown);
    const auto pressed = halvo_test::renderComponent (logo);
    EXPECT_EQ (pressed.getPixelAt (10, 13), logoStyle().layerHoverColours[1]) << "pressing adds nothing of its own";
}

// No layers are loaded here, so a colour at (18, 1) can only come from the hover background.
TEST (MultiLayerLogoButton, HoverBackgroundOnlyWithAlpha)
{
    MultiLayerLogoButton logo ("logo");
    auto style = logoStyle();
    style.hoverBackgroundColour = juce::Colours::white;
    logo.setStyle (style);
    logo.setBounds (0, 0, 36, 36);
    logo.setState (juce::Button::buttonOver);
    EXPECT_EQ (halvo_test::renderComponent (logo).getPixelAt (18, 1).getAlpha(), 0);

    // The button is still in the hover state, so the alpha alone makes the difference.
    style.hoverBackgroundAlpha = 1.0f;
    logo.setStyle (style);
    EXPECT_EQ (halvo_test::renderComponent (logo).getPixelAt (18, 1), juce::Colours::white);
}

TEST (MultiLayerLogoButton, MissingOrBrokenLayersAreSkipped)
{
    MultiLayerLogoButton logo ("logo");
    logo.setStyle (logoStyle());
    logo.setLayerSvg (1, ui_core::embeddedSvg ("logo-layer-1.svg").toRawUTF8());
    // Text that is not SVG must leave slot 2 empty without disturbing slot 1. Index 7 is past the
    // last layer and is answered with false.
    logo.setLayerSvg (2, "not svg");
    logo.rebuildLayers();
    EXPECT_TRUE (logo.hasLayer (1));
    EXPECT_FALSE (logo.hasLayer (2));
    EXPECT_FALSE (logo.hasLayer (7));
    logo.setBounds (0, 0, 36, 36);
    EXPECT_EQ (halvo_test::renderComponent (logo).getPixelAt (10, 13), logoStyle().layerColours[1]);
}

TEST (MultiLayerLogoButton, EqualStyleDoesNotRepaint)
{
    MultiLayerLogoButton logo ("logo");
    // Sized before the counter is attached, so this repaint is not counted. The first setStyle
    // differs from the default and costs one repaint, the second costs none.
    logo.setSize (36, 36);
    halvo_test::RepaintCounter repaints (logo);
    logo.setStyle (logoStyle());
    logo.setStyle (logoStyle());
    EXPECT_EQ (repaints.count(), 1);
}

// The logo sits where the visualizer's glow runs on, so its parent repaints around it with every
// frame of a moving curve: it draws its layers only when its look changed.
TEST (MultiLayerLogoButton, DrawsItsLayersAgainOnlyWhenItsLookChanged)
{
    struct CountingLogo final : MultiLayerLogoButton
    {
        using MultiLayerLogoButton::MultiLayerLogoButton;
        int drawn = 0;
        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override
        {
            ++drawn;
            MultiLayerLogoButton::paintButton (g, isHighlighted, isDown);
        }
    };
    juce::Component parent;
    parent.setSize (60, 60);
    CountingLogo logo ("logo");
    parent.addAndMakeVisible (logo);
    logo.setStyle (logoStyle());
    loadEmbeddedLayers (logo);
    logo.setBounds (0, 0, 36, 36);

    // The logo sits at the parent's origin, so (10, 13) is the same point in both. Rendering the
    // parent takes the path of a repaint around the logo.
    const auto pixel = [&parent] { return halvo_test::renderComponent (parent).getPixelAt (10, 13); };
    EXPECT_EQ (pixel(), logoStyle().layerColours[1]);
    EXPECT_EQ (pixel(), logoStyle().layerColours[1]);
    EXPECT_EQ (logo.drawn, 1) << "an unchanged logo is not drawn again";

    // The pointer over the logo and away again, through the window's peer.
    halvo_test::HeadlessWindow window (parent);
    window.mouse ({ 10.0f, 13.0f }, {}, juce::Time::currentTimeMillis());
    ASSERT_TRUE (logo.isOver());
    EXPECT_EQ (pixel(), logoStyle().layerHoverColours[1]);
    // Inside the 60 px parent but outside the 36 px logo, so the pointer leaves the logo and not
    // the window.
    window.mouse ({ 55.0f, 55.0f }, {}, juce::Time::currentTimeMillis() + 100);
    ASSERT_FALSE (logo.isOver());
    // No picture is taken between the pointer leaving and this style change, so the two cost one
    // drawing together. The total of 4 is the first picture, the hover, the white style and the
    // lost layer.
    auto style = logoStyle();
    style.layerColours[1] = juce::Colours::white;
    logo.setStyle (style);
    EXPECT_EQ (pixel(), juce::Colours::white);
    logo.setLayerSvg (1, "not svg");
    logo.rebuildLayers();
    EXPECT_NE (pixel(), juce::Colours::white) << "a layer gone is gone from the picture";
    EXPECT_EQ (logo.drawn, 4);
}
