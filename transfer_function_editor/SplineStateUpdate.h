#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>

namespace transfer_function_editor
{

// The spline tool's interaction state as it reports it to whoever draws the anchors. A receiver
// applies only the parts whose flag is set, so one record can carry a single change.
struct SplineStateUpdate
{
    enum Flag : int
    {
        primaryFlag = 1,
        selectionFlag = 2,
        hoveredFlag = 4,
        draggedFlag = 8,
        marqueeFlag = 16
    };

    int flags = 0;
    std::set<int> selectedIds;
    int primaryId = -1;
    int hoveredId = -1;
    int draggedId = -1;
    juce::Rectangle<float> marquee;

    bool has (Flag flag) const noexcept { return (flags & flag) != 0; }

    bool operator== (const SplineStateUpdate&) const = default;
};

} // namespace transfer_function_editor
