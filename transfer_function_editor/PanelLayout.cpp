/*
 * Computes where the panel's children go and how far its heights can move, from nothing but the
 * metrics and sizes passed in. Placement stacks the lane mixer, tool area, resize handle and
 * visualizer from top to bottom, each taking from the height that remains. The mixer is settled
 * first, against a limit that depends on the tool area's height. The other functions serve the
 * height animation and the drag limits.
 */
#include "transfer_function_editor/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::panel_layout
{

int defaultToolAreaHeight (const Metrics& m) noexcept
{
    return m.margin + 56 + m.spacing;
}

int maximumMixerHeight (const Metrics& m, int panelHeight, int toolAreaHeight) noexcept
{
    // With the default metrics, a 600 pixel panel and a 63 pixel tool area, available is 522,
    // quarter is 366 / 4 = 91 and the result is 395.
    const int available = std::max (0, panelHeight - 2 * m.margin) - toolAreaHeight - m.margin - handleHeight;
    // C++ integer division truncates toward zero, also for a negative numerator.
    const int quarter = (available - m.laneMixerHeight - m.visualizerHeaderHeight - 4) / 4;
    return available - quarter - m.visualizerHeaderHeight - 4;
}

int mixerHeightLimit (const Metrics& m, int panelHeight, int toolAreaHeight) noexcept
{
    // For the same panel this is 600 - 6 - 32 - 146 - 63 = 353, which is below 395 and so becomes
    // the limit.
    const int keepsToolArea = panelHeight - 2 * m.margin - m.visualizerHeaderHeight - visualizerReserve
                              - std::max (0, toolAreaHeight);
    return std::max (m.compactLaneMixerHeight, std::min (maximumMixerHeight (m, panelHeight, toolAreaHeight), keepsToolArea));
}

Placement place (const Metrics& m, int width, int height, int mixerHeight, int toolAreaHeight) noexcept
{
    Placement result;
    const int p = m.margin;
    const int x = std::min (p, width);
    const int w = std::max (0, width - 2 * p);
    int y = std::min (p, height);
    int remaining = height - y;

    // The limit is never below the compact height, so the clamp's bounds stay in order.
    int mixer = std::clamp (mixerHeight, m.compactLaneMixerHeight, mixerHeightLimit (m, height, toolAreaHeight));
    mixer = std::min (mixer, remaining);
    result.laneMixer = { x, y, w, std::max (0, mixer) };
    y += mixer;
    remaining -= mixer;

    const int maxTool = std::max (0, remaining - m.visualizerHeaderHeight - p - visualizerReserve);
    const int tool = std::min (toolAreaHeight, maxTool);
    if (toolAreaHeight >= 0 && tool > 0)
    {
        const int taken = std::min (remaining, tool);
        // A tool area with less than 8 pixels left for content is hidden but still takes its
        // height from the stack.
        if (tool - p - m.spacing >= 8)
        {
            const int gap = std::min (m.spacing, taken);
            result.editorPanelVisible = true;
            result.editorPanel = { x, y + gap, w, std::max (0, std::min (tool - p - m.spacing, taken - gap)) };
        }
        y += taken;
        remaining -= taken;
    }

    result.handle = { x, y, w, handleHeight };
    const int handleTaken = std::min (handleHeight, remaining);
    y += handleTaken;
    remaining -= handleTaken;

    result.visualizer = { 0, y + m.visualizerHeaderHeight, std::max (0, width), std::max (0, remaining - m.visualizerHeaderHeight) };
    return result;
}

double advanceProgress (double progress) noexcept
{
    return std::min (progress + animationStep, 1.0);
}

int interpolate (int from, int to, double progress) noexcept
{
    const double s = (3.0 - 2.0 * progress) * progress * progress;
    // Half way from 66 to 120, s is 0.5 and the height 66 + 27 = 93; at progress 1.0 s is exactly
    // 1, so the animation ends on the target.
    return from + static_cast<int> (std::trunc (static_cast<double> (to - from) * s));
}

int clampDragged (int target, int minimum, int maximum) noexcept
{
    // A short panel can put the maximum below the minimum; this form stays defined there, which
    // std::clamp does not.
    return target < minimum ? minimum : std::min (maximum, target);
}

int mixerDragMinimum (const Metrics& m, int minimumMixerHeight) noexcept
{
    return std::max (m.compactLaneMixerHeight, minimumMixerHeight);
}

int toolDragMinimum (const Metrics& m) noexcept
{
    return m.margin + 216 + m.spacing;
}

int toolDragMaximum (const Metrics& m, int panelHeight) noexcept
{
    return std::max (0, panelHeight - 2 * m.margin) - m.margin - m.visualizerHeaderHeight - m.compactLaneMixerHeight - visualizerReserve;
}

} // namespace transfer_function_editor::panel_layout
