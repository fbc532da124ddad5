#include "dsp_core/MorphLaneDrawing.h"

#include "dsp_core/EquationWork.h"
#include "dsp_core/spline/SplineCurve.h"

#include <algorithm>

namespace dsp_core
{

MorphLaneDrawing::MorphLaneDrawing (LaneMixer& mixerToDraw)
    : mixer (mixerToDraw)
{
}

MorphLaneDrawing::~MorphLaneDrawing() = default;

void MorphLaneDrawing::prepareBlock (bool offline, double morph)
{
    if (! offline)
    {
        offlineProcessing.store (false, std::memory_order_release);
        // The editor draws meanwhile, for Morph values of its own: the next offline block draws
        // afresh.
        drawnOffline = false;
        return;
    }

    // Set before the lock: an editor redraw that takes the lock after this sees it and stands
    // back; one that holds it now finishes first.
    offlineProcessing.store (true, std::memory_order_release);
    const std::lock_guard<std::mutex> guard (drawingLock);

    if (drawnOffline && morph == drawnMorph && mixer.contentVersion.load() == drawnContentVersion)
        return;

    drawFor (morph);
    drawnOffline = true;
    drawnMorph = morph;
    drawnContentVersion = mixer.contentVersion.load();
}

bool MorphLaneDrawing::runEditorRedraw (const std::function<void()>& redraw, bool hostRendersOffline)
{
    // An offline block after this draw sees the content it changed and draws afresh.
    const std::lock_guard<std::mutex> guard (drawingLock);
    if (isOffline() && hostRendersOffline)
        return false;
    redraw();
    return true;
}

void MorphLaneDrawing::drawFor (double morph)
{
    bool changed = false;
    for (int i = 0; i < std::min (mixer.numLanes, LaneMixer::maxLanes); ++i)
        changed = drawSpline (mixer.lanes[static_cast<size_t> (i)], morph) || changed;

    changed = drawEquations (morph) || changed;

    if (changed)
        mixer.notifyContentChanged();
}

// As the editor draws it: only anchors with a gesture move, so a lane without one keeps the
// curve it has.
bool MorphLaneDrawing::drawSpline (LaneMixer::Lane& lane, double morph)
{
    if (lane.contentType != LaneMixer::Spline
        || std::none_of (lane.anchors.begin(), lane.anchors.end(), [] (const AnchorPoint& a) { return a.hasMorphGesture(); }))
        return false;

    if (! spline::renderSplineLane (lane.anchors, morph, movedAnchors, curve))
        return false;

    // Only the table changes hands: the editor reads a lane's anchors while it paints, and a
    // table keeps its size through the swap (a reader mid-way still reads whole memory). The
    // anchors the editor shows catch up at its next Morph redraw, once offline rendering ends;
    // the curve does not depend on them, as each gesture gives its anchor's place from Morph.
    lane.table.swap (curve);
    return true;
}

// The work is granted in lane order, as the editor's redraw and a state read grant it, so every
// drawer draws the same lanes. A lane whose equation does not compile or draw keeps its curve.
bool MorphLaneDrawing::drawEquations (double morph)
{
    EquationWork work;
    bool changed = false;

    for (int i = 0; i < std::min (mixer.numLanes, LaneMixer::maxLanes); ++i)
    {
        auto& lane = mixer.lanes[static_cast<size_t> (i)];
        if (lane.contentType != LaneMixer::Equation)
            continue;

        auto* slot = compiledEquationFor (equations[static_cast<size_t> (i)], lane.equationText, lane.equationNormalized);
        if (slot == nullptr)
            continue;

        if (! work.grant (*slot))
        {
            if (std::any_of (lane.table.begin(), lane.table.end(), [] (double v) { return v != 0.0; }))
            {
                std::fill (lane.table.begin(), lane.table.end(), 0.0);
                changed = true;
            }
            continue;
        }

        if (renderEquationLane (*slot, morph, *mixer.harmonicBasis, curve))
        {
            lane.table.swap (curve);
            changed = true;
        }
    }
    return changed;
}

} // namespace dsp_core
