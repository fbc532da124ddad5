/*
 * Blends layers of known coverage into small pictures and compares pixels with values worked out
 * beforehand. Masks from one helper are paired with a colour and an opacity and handed to
 * compose() in drawing order. Two of the tests call compose() repeatedly on one object, so
 * anything left from an earlier picture would show in a later one.
 */
#include "plugin/editor/LayeredGlowImage.h"

#include <gtest/gtest.h>

namespace
{
// A SingleChannel image keeps alpha alone, so the value goes in as the colour's alpha.
juce::Image coverage (int width, int height, juce::uint8 value)
{
    juce::Image image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour::fromRGBA (0, 0, 0, value));
    return image;
}
} // namespace

TEST (LayeredGlowImage, LaysEachLayerOverTheOnesBeforeInItsColourAndOpacity)
{
    struct Case
    {
        const char* what;
        juce::uint8 first, second;  // coverage of the red layer, then of the blue one laid over it
        float firstOpacity, secondOpacity;
        juce::PixelARGB expected;   // premultiplied
    };
    // Blue over half red, worked through: red at 0.5 gives about 128; blue at 0.5 keeps half of
    // that, 64, and adds 128 of its own, so alpha comes to about 191.
    const Case cases[] = {
        { "nothing", 0, 0, 1.0f, 1.0f, juce::PixelARGB (0, 0, 0, 0) },
        { "red alone, full", 255, 0, 1.0f, 1.0f, juce::PixelARGB (255, 255, 0, 0) },
        { "red alone at 0.6", 255, 0, 0.6f, 1.0f, juce::PixelARGB (153, 153, 0, 0) },
        { "blue over half red", 255, 255, 0.5f, 0.5f, juce::PixelARGB (191, 64, 0, 128) },
        { "opaque blue hides red", 255, 255, 1.0f, 1.0f, juce::PixelARGB (255, 0, 0, 255) },
        { "opacity past 1 counts as 1", 255, 0, 3.0f, 1.0f, juce::PixelARGB (255, 255, 0, 0) },
    };
    LayeredGlowImage layers;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const LayeredGlowImage::Layer laid[] = { { coverage (5, 4, c.first), juce::Colours::red, c.firstOpacity },
                                                 { coverage (5, 4, c.second), juce::Colours::blue, c.secondOpacity } };
        const auto picture = layers.compose (3, 2, laid);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 3, 2));
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        // Read raw, because getPixelAt() would undo the premultiplication that the expected values
        // carry.
        const auto got = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (2, 1));
        EXPECT_EQ (got.getNativeARGB(), c.expected.getNativeARGB())
            << (int) got.getAlpha() << " " << (int) got.getRed() << " " << (int) got.getGreen() << " " << (int) got.getBlue();
    }
}

TEST (LayeredGlowImage, AColourLayerKeepsItsOwnColoursAndASmallerLayerIsLeftOut)
{
    juce::Image colour (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
    colour.clear (colour.getBounds(), juce::Colour::fromRGBA (0, 255, 0, 128));
    LayeredGlowImage layers;
    // Red is paired with an ARGB layer, whose own green must survive it; the blue mask, 1 x 1, is
    // smaller than the 2 x 2 picture.
    const LayeredGlowImage::Layer laid[] = { { colour, juce::Colours::red, 1.0f }, { coverage (1, 1, 255), juce::Colours::blue, 1.0f } };
    const auto pixel = layers.compose (2, 2, laid).getPixelAt (1, 1);
    EXPECT_EQ (pixel.getAlpha(), 128);
    // getPixelAt() divides the alpha back out, so a premultiplied 128 reads as about 255.
    EXPECT_GT (pixel.getGreen(), 250);
    EXPECT_EQ (pixel.getRed() + pixel.getBlue(), 0);
}

TEST (LayeredGlowImage, PixelsNoLayerDrawsAreTransparentAlsoAfterAFullPicture)
{
    LayeredGlowImage layers;
    const LayeredGlowImage::Layer full[] = { { coverage (6, 3, 255), juce::Colours::red, 1.0f } };
    // Leaves opaque red at the same size, so pixels not cleared would come out red below.
    layers.compose (6, 3, full);

    // One pixel in the middle row of each layer, apart: only those two are drawn.
    auto left = coverage (6, 3, 0), right = coverage (6, 3, 0);
    left.setPixelAt (1, 1, juce::Colour::fromRGBA (0, 0, 0, 255));
    right.setPixelAt (4, 1, juce::Colour::fromRGBA (0, 0, 0, 255));
    const LayeredGlowImage::Layer sparse[] = { { left, juce::Colours::red, 1.0f }, { right, juce::Colours::blue, 1.0f } };
    const auto picture = layers.compose (6, 3, sparse);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const auto expected = y == 1 && x == 1 ? juce::Colours::red : y == 1 && x == 4 ? juce::Colours::blue : juce::Colours::transparentBlack;
            EXPECT_EQ (picture.getPixelAt (x, y).getARGB(), expected.getARGB()) << x << " " << y;
        }
}
