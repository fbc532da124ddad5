/*
 * Feeds harmonic indices to the display and checks the caption, active flag and palette colour its
 * label ends up with. It also checks that a new display starts in the inactive state and that its
 * label takes the component's whole area.
 */
#include "ui_components/HarmonicBalanceDisplay.h"

#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

TEST (HarmonicBalanceDisplay, CaptionNamesWhatTheMorphDoes)
{
    struct Case
    {
        int index;
        const char* text;
        bool active;
    };
    const Case cases[] = {
        { -1, "Harmonic Balance", false }, { -7, "Harmonic Balance", false }, { 0, "Wavetable Mix", true },
        { 3, "Harmonic 3 Mix", true },     { 12, "Harmonic 12 Mix", true },
    };

    // One display runs through all the cases, so each index must replace what the one before it
    // left: going from -7 to 0 has to change the caption, the active flag and the colour together.
    ui_components::HarmonicBalanceDisplay display;
    const auto& palette = ui_core::theme::palette();
    for (const auto& c : cases)
    {
        display.setHarmonicIndex (c.index);
        EXPECT_EQ (display.getLabel().getText(), juce::String (c.text)) << c.index;
        EXPECT_EQ (display.getLabel().isActive(), c.active) << c.index;
        EXPECT_EQ (display.getLabel().currentColour(), c.active ? palette[7] : palette[8]) << c.index;
    }
}

TEST (HarmonicBalanceDisplay, StartsAsHarmonicBalanceAndTheLabelFillsIt)
{
    ui_components::HarmonicBalanceDisplay display;
    EXPECT_EQ (display.getLabel().getText(), juce::String ("Harmonic Balance"));
    EXPECT_FALSE (display.getLabel().isActive());
    display.setBounds (0, 0, 180, 20);
    EXPECT_EQ (display.getLabel().getBounds(), display.getLocalBounds());
    EXPECT_TRUE (display.getLabel().isVisible());
}
