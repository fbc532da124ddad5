#pragma once

#include "support/RepaintCounter.h"
#include "ui_core/theme/ThemeSettings.h"

#include <gtest/gtest.h>

// Checks every style builder shares: repeatable results, colours that follow the theme while sizes
// and fonts stay, and widgets that ignore a rebuilt but equal record.
namespace style_checks
{

inline void applyHues (float primaryHue, float secondaryHue)
{
    constexpr ui_core::theme::ThemeSettings initial {};
    ui_core::theme::applySettings (ui_core::theme::currentSettings, primaryHue, secondaryHue,
                                   initial.primarySaturationScale, initial.secondarySaturationScale,
                                   initial.glowEnabled, initial.glowIntensity);
}

inline void applyDefaultHues()
{
    constexpr ui_core::theme::ThemeSettings initial {};
    applyHues (initial.primaryHue, initial.secondaryHue);
}

// A hue far from both defaults, for both scales.
inline void applyOtherHues() { applyHues (0.55f, 0.72f); }

// `sizesOf` picks the fields that must not move with the hues (a tuple), `colourOf` one colour that
// must move.
template <typename Build, typename Sizes, typename Colour>
void expectHueMovesColoursOnly (const char* name, Build build, Sizes sizesOf, Colour colourOf)
{
    SCOPED_TRACE (name);
    const auto before = build();
    EXPECT_TRUE (before == build()) << "two calls without a theme change give equal records";

    applyOtherHues();
    const auto after = build();
    applyDefaultHues();

    EXPECT_NE (colourOf (before), colourOf (after));
    EXPECT_TRUE (sizesOf (before) == sizesOf (after)) << "sizes and fonts do not follow the hues";
    EXPECT_TRUE (before == build()) << "the default theme gives the first record again";
}

// Applying the builder's record a second time must neither repaint nor lay out; a record built for
// other hues must repaint (which shows the counter sees the widget's repaints at all).
template <typename Widget, typename Build>
void expectSecondApplyIsSilent (const char* name, Widget& widget, Build build)
{
    SCOPED_TRACE (name);
    widget.setStyle (build());
    {
        halvo_test::RepaintCounter counter (widget);
        widget.setStyle (build());
        EXPECT_EQ (counter.count(), 0);

        applyOtherHues();
        widget.setStyle (build());
        applyDefaultHues();
        EXPECT_GT (counter.count(), 0);
    }
}

} // namespace style_checks
