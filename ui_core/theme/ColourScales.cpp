/*
 * Turns a hue, a saturation scale and fixed tables of saturation and brightness into theme
 * colours. Each scale's function takes hue and scale from the current settings and looks up its
 * row through stepColour. Steps that draw text then go through readableOn, which shifts the colour
 * until it contrasts enough with neutral step 2, itself computed the same way. Nothing is cached
 * here, so a change of settings shows in the next call.
 */
#include "ui_core/theme/ColourScales.h"

#include "ui_core/theme/ThemeSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ui_core::theme
{
namespace
{
// (saturation factor, brightness) per step.
struct StepShape
{
    float saturation;
    float brightness;
};

constexpr std::array<StepShape, 11> primarySteps { {
    { 0.948f, 0.30f }, { 0.853f, 0.39f }, { 0.785f, 0.48f }, { 0.731f, 0.58f }, { 0.677f, 0.78f }, { 0.650f, 0.88f },
    { 0.623f, 0.90f }, { 0.636f, 0.99f }, { 0.636f, 1.00f }, { 0.501f, 0.98f }, { 0.474f, 0.99f },
} };

constexpr std::array<StepShape, 11> secondarySteps { {
    { 1.0f, 0.30f }, { 1.0f, 0.39f }, { 1.0f, 0.48f }, { 0.964f, 0.58f }, { 0.893f, 0.78f }, { 0.857f, 0.88f },
    { 0.822f, 0.90f }, { 0.839f, 0.99f }, { 0.839f, 1.00f }, { 0.661f, 0.98f }, { 0.625f, 0.99f },
} };

constexpr std::array<StepShape, 10> neutralSteps { {
    { 0.027f, 0.07f }, { 0.027f, 0.10f }, { 0.041f, 0.14f }, { 0.041f, 0.18f }, { 0.054f, 0.27f },
    { 0.054f, 0.45f }, { 0.041f, 0.64f }, { 0.041f, 0.75f }, { 0.027f, 0.83f }, { 0.027f, 0.94f },
} };

float linearChannel (juce::uint8 value)
{
    // Undoes the sRGB curve: values up to 10 take the linear branch (10 / 255 = 0.0392), 11 and
    // above the power.
    const auto c = (float) value / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
}

float relativeLuminance (juce::Colour c)
{
    return 0.2126f * linearChannel (c.getRed()) + 0.7152f * linearChannel (c.getGreen()) + 0.0722f * linearChannel (c.getBlue());
}

// Raises the brightness, then lowers the saturation, in small steps until `colour` reads against
// `background`; the hue stays.
juce::Colour readableOn (juce::Colour colour, juce::Colour background)
{
    if (contrastRatio (colour, background) >= minimumTextContrast)
        return colour;

    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    colour.getHSB (hue, saturation, brightness);
    while (brightness < 1.0f)
    {
        // The clamp lands the last try on exactly 1, which ends the loop.
        brightness = std::min (1.0f, brightness + 0.01f);
        const auto candidate = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);
        if (contrastRatio (candidate, background) >= minimumTextContrast)
            return candidate;
    }
    while (saturation > 0.0f)
    {
        saturation = std::max (0.0f, saturation - 0.01f);
        const auto candidate = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);
        if (contrastRatio (candidate, background) >= minimumTextContrast)
            return candidate;
    }
    // At full brightness and zero saturation the candidate was already white, so this is the
    // closest result even when the target is out of reach.
    return juce::Colours::white;
}

template <std::size_t Count>
juce::Colour stepColour (const std::array<StepShape, Count>& steps, std::size_t step, float hue, float saturationScale)
{
    // Too large a step is pulled back to the last row. The scaled saturation is clamped too: 1.2 *
    // 0.964 = 1.157 becomes 1. Brightness ignores the scale.
    const auto& shape = steps[std::min (step, Count - 1)];
    const auto saturation = std::clamp (saturationScale * shape.saturation, 0.0f, 1.0f);
    return juce::Colour::fromHSV (hue, saturation, shape.brightness, 1.0f);
}
} // namespace

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // Taking the lighter colour as numerator makes the argument order irrelevant. White on black
    // gives 1.05 / 0.05 = 21.
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

juce::Colour primaryShade (std::size_t step)
{
    const auto colour = stepColour (primarySteps, step, currentSettings.primaryHue, currentSettings.primarySaturationScale);
    return step >= firstTextStep ? readableOn (colour, neutralShade (2)) : colour;
}

juce::Colour secondaryShade (std::size_t step)
{
    const auto colour = stepColour (secondarySteps, step, currentSettings.secondaryHue, currentSettings.secondarySaturationScale);
    return step >= firstTextStep ? readableOn (colour, neutralShade (2)) : colour;
}

juce::Colour neutralShade (std::size_t step)
{
    const auto colour = stepColour (neutralSteps, step, currentSettings.primaryHue, currentSettings.primarySaturationScale);
    // The inner call ends the recursion because step 2 lies below firstNeutralTextStep; that
    // constant must stay above 2.
    return step >= firstNeutralTextStep ? readableOn (colour, neutralShade (2)) : colour;
}

juce::Colour shade (ScaleStep step)
{
    switch (step.scale)
    {
        case Scale::primary: return primaryShade (step.step);
        case Scale::secondary: return secondaryShade (step.step);
        case Scale::neutral: break;
    }
    return neutralShade (step.step);
}

} // namespace ui_core::theme
