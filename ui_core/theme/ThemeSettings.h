#pragma once

#include <atomic>
#include <cstdint>

namespace ui_core::theme
{

// The user-adjustable settings every colour of the editor is derived from. A plain record: the one
// instance below is constant-initialised, so it is valid before any code runs.
struct ThemeSettings
{
    float primaryHue = 0.011f;
    float secondaryHue = 0.086f;
    float primarySaturationScale = 1.0f;
    float secondarySaturationScale = 1.0f;
    bool glowEnabled = true;
    float glowIntensity = 0.716f;

    // Moves on every applySettings call; derived tables compare it with the revision they were
    // built at. Wraps around.
    alignas (std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t revision = 0;
};

// The process-wide settings that every theme table reads.
extern ThemeSettings currentSettings;

// Clamps and stores the values into `target`, then moves its revision by one, even when nothing
// changed, so every derived table rebuilds on its next read.
void applySettings (ThemeSettings& target, float primaryHue, float secondaryHue, float primarySaturationScale,
                    float secondarySaturationScale, bool glowEnabled, float glowIntensity);

// The revision of `currentSettings`, read atomically.
std::uint32_t currentRevision();

} // namespace ui_core::theme
