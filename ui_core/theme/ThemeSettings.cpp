#include "ui_core/theme/ThemeSettings.h"

#include <cmath>

namespace ui_core::theme
{

constinit ThemeSettings currentSettings {};

namespace
{
constexpr ThemeSettings initialSettings {};

// Upper bound first, then the lower one. A NaN (a damaged settings file) would pass both tests and
// poison every colour, so it falls back to the initial value of that setting instead.
float clampUpperFirst (float value, float lower, float upper, float fallback)
{
    if (std::isnan (value))
        return fallback;
    if (value > upper)
        return upper;
    if (value < lower)
        return lower;
    return value;
}
} // namespace

void applySettings (ThemeSettings& target, float primaryHue, float secondaryHue, float primarySaturationScale,
                    float secondarySaturationScale, bool glowEnabled, float glowIntensity)
{
    target.primaryHue = clampUpperFirst (primaryHue, 0.0f, 1.0f, initialSettings.primaryHue);
    target.secondaryHue = clampUpperFirst (secondaryHue, 0.0f, 1.0f, initialSettings.secondaryHue);
    target.primarySaturationScale = clampUpperFirst (primarySaturationScale, 0.25f, 2.0f, initialSettings.primarySaturationScale);
    target.secondarySaturationScale =
        clampUpperFirst (secondarySaturationScale, 0.25f, 2.0f, initialSettings.secondarySaturationScale);
    target.glowEnabled = glowEnabled;
    target.glowIntensity = clampUpperFirst (glowIntensity, 0.0f, 1.0f, initialSettings.glowIntensity);
    std::atomic_ref<std::uint32_t> (target.revision).fetch_add (1, std::memory_order_acq_rel);
}

std::uint32_t currentRevision()
{
    return std::atomic_ref<std::uint32_t> (currentSettings.revision).load (std::memory_order_acquire);
}

} // namespace ui_core::theme
