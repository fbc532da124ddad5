/*
 * Checks that the embedded SVG drawings can be found by file name, parsed and recoloured, and that
 * a name which is not a drawing gives an empty string.
 */
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/IconButton.h"

#include <gtest/gtest.h>

TEST (EmbeddedDrawings, EveryDrawingParsesAndRecolours)
{
    const juce::StringArray names { "chevron-up.svg", "chevron-down.svg", "plus.svg",        "minus.svg",
                                    "save.svg",       "paintbrush.svg",   "spline.svg",      "function.svg",
                                    "folder-open.svg", "sine-wave.svg",   "magnet.svg",      "mirror.svg",
                                    "magic-wand.svg", "gauge.svg",        "paint-roller.svg", "spray-can.svg",
                                    "smudge.svg",     "texture.svg",      "stroke-thin.svg", "stroke-medium.svg",
                                    "stroke-thick.svg" };
    auto all = names;
    // The logo layers supply their own list of names, so they go through the same checks as the
    // icons.
    all.addArray (ui_core::logoLayerFileNames());

    for (const auto& name : all)
    {
        // The string is kept in a local because `toRawUTF8` points into it while the parser reads.
        const auto svg = ui_core::embeddedSvg (name);
        ASSERT_TRUE (svg.isNotEmpty()) << name;
        const auto drawable = ui_core::parseSvg (svg.toRawUTF8());
        ASSERT_NE (drawable, nullptr) << name;
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;

        // Drawn in black only, so the state colour reaches every part.
        auto copy = drawable->createCopy();
        // `replaceColour` returns true when it found the colour, so a drawing without any black
        // fails here.
        EXPECT_TRUE (copy->replaceColour (juce::Colour (0xFF000000), juce::Colours::red)) << name;
    }
}

TEST (EmbeddedDrawings, UnknownNamesGiveNothing)
{
    EXPECT_TRUE (ui_core::embeddedSvg ("no-such-icon.svg").isEmpty());
    EXPECT_TRUE (ui_core::embeddedSvg ("Inter-Regular.otf").isEmpty()) << "fonts are not drawings";
}
