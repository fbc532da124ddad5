#pragma once

namespace transfer_function_editor
{

// One anchor of the spline being edited, as the visualizer shows it: the tool's id for it, its
// position in normalised curve space (each in [0, 1]) and its display flags.
struct SplineAnchorMarker
{
    int anchorId = -1;       // -1 when the tool has no id for it
    double x01 = 0.0;
    double y01 = 0.0;
    bool isEndpoint = false;
    bool hasGesture = false;         // its morph gesture has at least two samples
    bool morphHighlighted = false;   // picked out by the morph editor

    bool operator== (const SplineAnchorMarker&) const = default;
};

} // namespace transfer_function_editor
