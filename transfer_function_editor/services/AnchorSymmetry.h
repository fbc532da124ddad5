#pragma once

#include "dsp_core/AnchorPoint.h"

#include <map>
#include <vector>

namespace transfer_function_editor::Services
{

// Mirrored partners of an odd-symmetric anchor list: for each anchor off the origin, the first
// anchor (lowest index) lying strictly within tolerance of its negation. Both directions are
// entered; the origin anchor and an anchor that only finds itself stay unpaired.
std::map<int, int> findMirroredAnchorPairs (const std::vector<dsp_core::AnchorPoint>& anchors, double tolerance);

// A new, x-ordered list that is odd-symmetric: the anchors left of the origin (and the origin)
// with their mirrors added. When that side yields at most one anchor, the list is rebuilt from
// the right side instead. Anchors on the y axis off the origin are dropped; a mirror never keeps
// a custom tangent, and its gesture and home are negated.
std::vector<dsp_core::AnchorPoint> makeAnchorsOddSymmetric (const std::vector<dsp_core::AnchorPoint>& anchors);

} // namespace transfer_function_editor::Services
