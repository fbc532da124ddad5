#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace ui_core
{

// The input-level band over the mix curve: a horizontal gradient whose colour depends only on x.
// Left of the outer stop and right of its mirror the curve keeps its colour, between the two fill
// stops it takes the fill colour; only the strips between an outer and a fill stop blend.
struct LevelBand
{
    // At or below this level the gradient has no band stops: nothing of the band is drawn.
    static constexpr double invisibleAtOrBelow = 0.01;

    // The level as drawn: clamped to the input range.
    static float drawnLevel (double level) noexcept { return (float) std::clamp (level, 0.0, 1.0); }
    static bool isVisible (double level) noexcept { return drawnLevel (level) > (float) invisibleAtOrBelow; }

    // The six stop positions as fractions of the plot width, left to right: outer, edge, fill,
    // then their mirrors. Only meaningful while the band is visible.
    static std::array<float, 6> stops (double level) noexcept
    {
        const float l = drawnLevel (level);
        const float outer = std::min (1.1f * l, 1.0f);
        return { (1.0f - outer) / 2.0f, (1.0f - l) / 2.0f, (1.0f - 0.9f * l) / 2.0f,
                 (1.0f + 0.9f * l) / 2.0f, (1.0f + l) / 2.0f, (1.0f + outer) / 2.0f };
    }
};

// Where the band's stops fall on screen, in quarter pixels: two levels with equal columns draw
// the same picture, so a change between them repaints nothing.
struct LevelBandColumns
{
    bool visible = false;
    std::array<int, 6> quarterPixels {};

    static LevelBandColumns of (double level, float plotX, float plotWidth) noexcept
    {
        LevelBandColumns columns;
        if (! LevelBand::isVisible (level) || ! (plotWidth > 0.0f))
            return columns;
        columns.visible = true;
        const auto fractions = LevelBand::stops (level);
        for (std::size_t i = 0; i < fractions.size(); ++i)
            columns.quarterPixels[i] = (int) std::lround ((plotX + fractions[i] * plotWidth) * 4.0f);
        return columns;
    }

    bool operator== (const LevelBandColumns& other) const noexcept
    {
        return visible == other.visible && (! visible || quarterPixels == other.quarterPixels);
    }
    bool operator!= (const LevelBandColumns& other) const noexcept { return ! operator== (other); }

    // Left and right edges of the whole band, in whole pixels (rounded outwards).
    int left() const noexcept { return (int) std::floor (quarterPixels[0] / 4.0); }
    int right() const noexcept { return (int) std::ceil (quarterPixels[5] / 4.0); }
};

} // namespace ui_core
