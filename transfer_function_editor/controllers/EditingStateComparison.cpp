/*
 * Compares two snapshots level by level, lanes, then anchors, then gesture samples, pairing
 * entries by index and stopping at the first difference; editingStatesMatch runs this walk only
 * after snapshot equality holds.
 */
#include "transfer_function_editor/controllers/EditingStateComparison.h"

namespace transfer_function_editor::Controllers
{

namespace
{
    bool within (double a, double b) noexcept
    {
        return snapshotValuesMatch (a, b);
    }

    bool anchorGesturesMatch (const dsp_core::AnchorPoint& a, const dsp_core::AnchorPoint& b) noexcept
    {
        if (! within (a.homeX, b.homeX) || ! within (a.homeY, b.homeY) || a.gesture.size() != b.gesture.size())
            return false;

        // The size check above must come first, since b's samples are indexed by a's count; two
        // empty gestures match on home position alone.
        for (size_t k = 0; k < a.gesture.size(); ++k)
            if (! within (a.gesture[k].x, b.gesture[k].x) || ! within (a.gesture[k].y, b.gesture[k].y))
                return false;

        return true;
    }
} // namespace

bool morphGesturesMatch (const Snapshot& a, const Snapshot& b)
{
    if (a.lanes.size() != b.lanes.size())
        return false;

    for (size_t i = 0; i < a.lanes.size(); ++i)
    {
        const auto& anchorsA = a.lanes[i].anchors;
        const auto& anchorsB = b.lanes[i].anchors;

        // Equal counts keep anchorsB[k] in range in the loop below.
        if (anchorsA.size() != anchorsB.size())
            return false;

        for (size_t k = 0; k < anchorsA.size(); ++k)
            if (! anchorGesturesMatch (anchorsA[k], anchorsB[k]))
                return false;
    }

    return true;
}

bool editingStatesMatch (const Snapshot& a, const Snapshot& b)
{
    return a == b && morphGesturesMatch (a, b);
}

} // namespace transfer_function_editor::Controllers
