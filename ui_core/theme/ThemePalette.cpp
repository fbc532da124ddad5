/*
 * Turns the fixed list of scale steps into the 71 colours and keeps the result in one process-wide
 * cache. `palette` and `paletteBuildCount` both go through `paletteCache`, so the count belongs to
 * the very table that readers get.
 */
#include "ui_core/theme/ThemePalette.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/RevisionCache.h"

namespace ui_core::theme
{
namespace
{
// The scale step behind each palette entry, in entry order.
constexpr std::array<ScaleStep, 71> paletteSteps { {
    N (2), N (1), N (3), N (4), N (1), N (0), N (0), P (6), N (8), P (9),   // 0-9
    N (1), N (5), N (4), N (0), N (0), N (0), N (3), N (2), N (4), P (5),   // 10-19
    P (6), P (7), P (10), P (6), P (5), S (6), S (7), S (10), S (6), N (0), // 20-29
    N (9), N (6), N (3), P (5), P (8), N (0), P (4), N (5), P (6), N (7),   // 30-39
    N (8), N (3), N (4), N (5), N (0), P (6), P (7), P (5), P (10), S (6),  // 40-49
    S (7), S (5), S (10), N (0), P (6), N (8), P (7), N (1), N (4), N (1),  // 50-59
    P (7), S (7), P (4), P (8), N (0), N (1), N (2), N (8), N (3), N (0),   // 60-69
    N (8),                                                                  // 70
} };

ThemePalette buildPalette()
{
    ThemePalette entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = shade (paletteSteps[i]);
    return entries;
}

RevisionCache<ThemePalette>& paletteCache()
{
    // Constructed on the first call, so a static initialiser elsewhere can read the palette
    // whatever the initialisation order. The cache object is never moved afterwards, which lets
    // `palette` hand out a reference.
    static RevisionCache<ThemePalette> cache (buildPalette);
    return cache;
}
} // namespace

const ThemePalette& palette()
{
    return paletteCache().get();
}

std::uint64_t paletteBuildCount()
{
    return paletteCache().buildCount();
}

} // namespace ui_core::theme
