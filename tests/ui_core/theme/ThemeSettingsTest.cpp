/*
 * Checks the theme settings record and the function that writes to it: the initial values, the
 * clamping of incoming values and the revision counter. The tests work on local records and leave
 * the process-wide settings alone, so they need no fixture to restore the theme.
 */
#include "ui_core/theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ui_core::theme;

// The default theme fixture restores these values, and the NaN row in the next test repeats them,
// so a new default has to be changed in both tests.
TEST (ThemeSettings, InitialValuesAreTheDefaultTheme)
{
    constexpr ThemeSettings initial {};
    EXPECT_FLOAT_EQ (initial.primaryHue, 0.011f);
    EXPECT_FLOAT_EQ (initial.secondaryHue, 0.086f);
    EXPECT_FLOAT_EQ (initial.primarySaturationScale, 1.0f);
    EXPECT_FLOAT_EQ (initial.secondarySaturationScale, 1.0f);
    EXPECT_TRUE (initial.glowEnabled);
    EXPECT_FLOAT_EQ (initial.glowIntensity, 0.716f);
    EXPECT_EQ (initial.revision, 0u);
}

TEST (ThemeSettings, ApplyClampsEveryValueToItsRange)
{
    struct Case
    {
        float in[5]; // primary hue, secondary hue, primary scale, secondary scale, intensity
        bool glow;
        float out[5];
    };
    // NaN compares false with both limits, so a plain clamp would let it through; it needs its own
    // case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first row leaves every range: hue 1.5 becomes 1.0, hue -0.2 becomes 0.0, scale 0.1
    // becomes 0.25. The second lies inside and passes unchanged, and the third shows that the
    // limits themselves are allowed.
    const Case cases[] = {
        { { 1.5f, -0.2f, 0.1f, 3.0f, 2.0f }, true, { 1.0f, 0.0f, 0.25f, 2.0f, 1.0f } },
        { { 0.3f, 0.7f, 1.5f, 0.5f, 0.4f }, false, { 0.3f, 0.7f, 1.5f, 0.5f, 0.4f } },
        { { 0.0f, 1.0f, 0.25f, 2.0f, 0.0f }, true, { 0.0f, 1.0f, 0.25f, 2.0f, 0.0f } },
        // A damaged settings file must not poison every colour: NaN falls back to the initial value.
        { { nan, nan, nan, nan, nan }, true, { 0.011f, 0.086f, 1.0f, 1.0f, 0.716f } },
    };

    for (const auto& c : cases)
    {
        // A new record per row keeps one row's values out of the next.
        ThemeSettings settings;
        applySettings (settings, c.in[0], c.in[1], c.in[2], c.in[3], c.glow, c.in[4]);
        EXPECT_FLOAT_EQ (settings.primaryHue, c.out[0]);
        EXPECT_FLOAT_EQ (settings.secondaryHue, c.out[1]);
        EXPECT_FLOAT_EQ (settings.primarySaturationScale, c.out[2]);
        EXPECT_FLOAT_EQ (settings.secondarySaturationScale, c.out[3]);
        EXPECT_EQ (settings.glowEnabled, c.glow);
        EXPECT_FLOAT_EQ (settings.glowIntensity, c.out[4]);
    }
}

// The palette is rebuilt when the revision moves, so the counter must advance on every apply,
// without comparing values.
TEST (ThemeSettings, EveryApplyMovesTheRevisionEvenWithEqualValues)
{
    ThemeSettings settings;
    const auto before = settings.revision;
    applySettings (settings, settings.primaryHue, settings.secondaryHue, settings.primarySaturationScale,
                   settings.secondarySaturationScale, settings.glowEnabled, settings.glowIntensity);
    EXPECT_EQ (settings.revision, before + 1);
    applySettings (settings, settings.primaryHue, settings.secondaryHue, settings.primarySaturationScale,
                   settings.secondarySaturationScale, settings.glowEnabled, settings.glowIntensity);
    EXPECT_EQ (settings.revision, before + 2);

    // One step past the largest 32-bit value gives 0, so a reader can test the revision only for
    // being different, not for being larger.
    settings.revision = std::numeric_limits<std::uint32_t>::max();
    applySettings (settings, 0.5f, 0.5f, 1.0f, 1.0f, true, 0.5f);
    EXPECT_EQ (settings.revision, 0u) << "the revision wraps";
}
