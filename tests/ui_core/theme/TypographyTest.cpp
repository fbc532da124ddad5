/*
 * Pins down how family and weight numbers turn into embedded faces, and how text styles turn into
 * fonts. Typefaces are compared by pointer, which works because embeddedTypeface hands out one
 * shared object per face; the first test checks that rule for the others. Two tests judge the
 * drawn glyphs by counting pixels, while the rest look at face, height, line height and kerning.
 */
#include "ui_core/theme/EmbeddedFaces.h"
#include "ui_core/theme/Typography.h"

#include <gtest/gtest.h>

#include <set>

using namespace ui_core::theme;

namespace
{
// Plain casts let the tables below hold raw numbers, among them 7 and 255, which are expected to
// fall back to a default face.
FontFamily family (int value) { return static_cast<FontFamily> (value); }
FontWeight weight (int value) { return static_cast<FontWeight> (value); }

// Pixels drawn by a line of text in the font, on a transparent image.
int inkOf (const juce::Font& font, const juce::String& text)
{
    // The image has to start cleared, since every pixel with enough alpha is counted, whoever drew
    // it.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    // Only alpha above 128 counts, so faint antialiased edges add nothing and the sum follows the
    // solid part of the strokes.
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    return ink;
}
} // namespace

TEST (Typography, EveryEmbeddedFaceLoadsAndDrawsGlyphs)
{
    const std::pair<Face, const char*> faces[] = {
        { Face::interRegular, "Inter" },       { Face::interMedium, "Inter" },     { Face::interSemiBold, "Inter" },
        { Face::interBold, "Inter" },          { Face::spaceMonoRegular, "Space Mono" }, { Face::spaceMonoBold, "Space Mono" },
        { Face::nunitoRegular, "Nunito" },     { Face::nunitoMedium, "Nunito" },   { Face::nunitoSemiBold, "Nunito" },
        { Face::nunitoBold, "Nunito" },
    };
    // Collects the raw pointers so that the size check after the loop fails if two faces share a
    // typeface, for instance when a medium face loads the regular one's data.
    std::set<juce::Typeface*> distinct;
    for (const auto& [face, familyName] : faces)
    {
        const auto typeface = embeddedTypeface (face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith (familyName)) << typeface->getName();
        EXPECT_EQ (typeface, embeddedTypeface (face)) << "one shared typeface per face";
        EXPECT_GT (inkOf (juce::Font (typeface).withHeight (24.0f), "Halvo 0.716"), 100) << familyName;
        distinct.insert (typeface.get());
    }
    EXPECT_EQ (distinct.size(), 10u);
}

TEST (Typography, HeavierWeightsDrawMoreInk)
{
    // Text and height are the same for each face, and faces are compared only within a family, so
    // the difference in ink comes from the weight.
    const auto ink = [] (Face face) { return inkOf (juce::Font (embeddedTypeface (face)).withHeight (24.0f), "Weight"); };
    EXPECT_LT (ink (Face::interRegular), ink (Face::interBold));
    EXPECT_LT (ink (Face::nunitoRegular), ink (Face::nunitoBold));
    EXPECT_LT (ink (Face::spaceMonoRegular), ink (Face::spaceMonoBold));
}

TEST (Typography, TypefaceMap)
{
    struct Case
    {
        int family, weight;
        Face face;
    };
    // Weight numbers do not run from light to heavy: in family 1, 0 is bold, 1 medium, 2 regular
    // and 3 semi-bold. Weight 4, and the families 2, 7 and 255, end at interRegular.
    const Case cases[] = {
        { 0, 0, Face::spaceMonoBold },  { 0, 1, Face::spaceMonoRegular }, { 0, 2, Face::spaceMonoRegular },
        { 0, 3, Face::spaceMonoRegular }, { 0, 4, Face::interRegular },   { 1, 0, Face::nunitoBold },
        { 1, 1, Face::nunitoMedium },   { 1, 2, Face::nunitoRegular },    { 1, 3, Face::nunitoSemiBold },
        { 1, 4, Face::interRegular },   { 2, 0, Face::interRegular },     { 7, 0, Face::interRegular },
        { 255, 3, Face::interRegular },
    };
    for (const auto& c : cases)
        EXPECT_EQ (typeface (family (c.family), weight (c.weight)), embeddedTypeface (c.face))
            << "family " << c.family << " weight " << c.weight;
}

TEST (Typography, MakeFontScalesNunitoOnly)
{
    struct Case
    {
        TextStyle style;
        float height, lineHeight;
        Face face;
    };
    // The Nunito rows expect 1.07 times a whole number, as in 17.12 = 1.07 * 16 and 25.68 = 1.07 *
    // 24. The last row goes in as 20 and 30 and comes out unchanged, and its bold weight still
    // yields interRegular.
    const Case cases[] = {
        { textStyles::buttonText, 17.12f, 25.68f, Face::nunitoSemiBold },
        { textStyles::bodyText, 16.05f, 23.54f, Face::nunitoRegular },
        { textStyles::smallText, 12.84f, 19.26f, Face::nunitoRegular },
        { textStyles::numericText, 13.0f, 18.0f, Face::spaceMonoRegular },
        { { FontFamily::inter, FontWeight::bold, 20.0f, 30.0f, 0.1f, 1 }, 20.0f, 30.0f, Face::interRegular },
    };
    for (const auto& c : cases)
    {
        const auto styled = makeFont (c.style);
        EXPECT_NEAR (styled.font.getHeight(), c.height, 1.0e-4f);
        EXPECT_NEAR (styled.lineHeight, c.lineHeight, 1.0e-4f);
        EXPECT_FLOAT_EQ (styled.kerning, c.style.kerning);
        // Kerning is expected twice, as a field of the result and inside the font itself, so the
        // two must be kept equal.
        EXPECT_FLOAT_EQ (styled.font.getExtraKerningFactor(), c.style.kerning);
        EXPECT_EQ (styled.flag, c.style.flag);
        EXPECT_EQ (styled.font.getTypefacePtr(), embeddedTypeface (c.face));
    }
}

TEST (Typography, InterAndSpaceMonoHelpers)
{
    struct Case
    {
        std::uint8_t weight;
        Face face;
    };
    // This helper has its own weight order, 0 regular up to 3 bold, unlike the FontWeight numbers
    // above; an unknown 9 gives regular.
    const Case cases[] = { { 0, Face::interRegular }, { 1, Face::interMedium }, { 2, Face::interSemiBold },
                           { 3, Face::interBold },    { 9, Face::interRegular } };
    for (const auto& c : cases)
    {
        const auto font = ui_core::fonts::inter (c.weight, 11.0f);
        // The cast makes a failure print a number, as a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ (font.getTypefacePtr(), embeddedTypeface (c.face)) << int (c.weight);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    }
    EXPECT_EQ (ui_core::fonts::spaceMono (15.0f).getTypefacePtr(), embeddedTypeface (Face::spaceMonoRegular));
    EXPECT_FLOAT_EQ (ui_core::fonts::spaceMono (15.0f).getHeight(), 15.0f);
}
