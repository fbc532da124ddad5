#pragma once

#include "ui_core/theme/ThemeSettings.h"

#include <gtest/gtest.h>

// Tests that change the process-wide theme start from, and leave behind, the initial settings.
class DefaultThemeFixture : public ::testing::Test
{
protected:
    static void restoreInitialTheme()
    {
        constexpr ui_core::theme::ThemeSettings initial {};
        ui_core::theme::applySettings (ui_core::theme::currentSettings, initial.primaryHue, initial.secondaryHue,
                                       initial.primarySaturationScale, initial.secondarySaturationScale,
                                       initial.glowEnabled, initial.glowIntensity);
    }

    void SetUp() override { restoreInitialTheme(); }
    void TearDown() override { restoreInitialTheme(); }
};
