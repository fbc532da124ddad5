#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace ui_core::theme
{

// Any value other than these two stands for Inter.
enum class FontFamily : std::uint8_t
{
    spaceMono = 0,
    nunito = 1,
    inter = 2,
};

enum class FontWeight : std::uint8_t
{
    bold = 0,
    medium = 1,
    regular = 2,
    semiBold = 3,
};

// A compact text style: face, size and line height in pixels, JUCE kerning factor, and a flag that
// makes the text upper case where a style takes it.
struct TextStyle
{
    FontFamily family = FontFamily::inter;
    FontWeight weight = FontWeight::regular;
    float size = 14.0f;
    float lineHeight = 18.0f;
    float kerning = 0.0f;
    std::uint32_t flag = 0;
};

namespace textStyles
{
    // Text buttons, the error overlay, dialogs.
    inline constexpr TextStyle buttonText { FontFamily::nunito, FontWeight::semiBold, 16.0f, 24.0f, 0.0f, 0 };
    // Text editors, dropdowns, the preset panel and browser.
    inline constexpr TextStyle bodyText { FontFamily::nunito, FontWeight::regular, 15.0f, 22.0f, 0.0f, 0 };
    // Secondary texts of overlays and dialogs.
    inline constexpr TextStyle smallText { FontFamily::nunito, FontWeight::regular, 12.0f, 18.0f, 0.0f, 0 };
    // Typed values over knobs and sliders.
    inline constexpr TextStyle numericText { FontFamily::spaceMono, FontWeight::regular, 13.0f, 18.0f, 0.0f, 0 };
} // namespace textStyles

struct StyledFont
{
    juce::Font font;
    float lineHeight = 0.0f;
    float kerning = 0.0f;
    std::uint32_t flag = 0;
};

// The embedded typeface for a family and weight; unknown families and weights give Inter Regular.
// The same request always gives the same shared typeface.
juce::Typeface::Ptr typeface (FontFamily family, FontWeight weight);

// The font of a text style. Nunito is drawn 7 % larger (size and line height) so it sits at the
// optical size of the other two families.
StyledFont makeFont (const TextStyle& style);

} // namespace ui_core::theme

namespace ui_core::fonts
{

// A font on an Inter face: weight 1 Medium, 2 SemiBold, 3 Bold, anything else Regular.
juce::Font inter (std::uint8_t weight, float height);

// A font on Space Mono Regular.
juce::Font spaceMono (float height);

} // namespace ui_core::fonts
