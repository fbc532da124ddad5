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

MorphLaneDrawing::OfflineLanes MorphLaneDrawing::prepareOfflineBlock (double morph)
{
    // Read before the copy: a change made after it leaves the version ahead, so the next block
    // renders again.
    const auto version = mixer.version.load();
    if (own == nullptr)
        own = std::make_unique<LaneMixer> (mixer.harmonicBasis);

    const bool contentCopied = own->copyMixFrom (mixer);
    // The copy holds the lanes as the editor last drew them, for a Morph value of its own.
    const bool redraw = contentCopied || ! drawn || morph != drawnMorph;
    if (redraw)
    {
        drawFor (morph);
        drawn = true;
        drawnMorph = morph;
    }
    return { *own, version, redraw };
}

void MorphLaneDrawing::runEditorRedraw (const std::function<void()>& redraw)
{
    const auto lock = mixer.lockContent();
    redraw();
}

void MorphLaneDrawing::drawFor (double morph)
{
    for (int i = 0; i < std::min (own->numLanes, LaneMixer::maxLanes); ++i)
        drawSpline (own->lanes[static_cast<size_t> (i)], morph);
    drawEquations (morph);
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

    // The anchors stay where they are: the curve does not depend on them, as each gesture gives
    // its anchor's place from Morph.
    lane.table.swap (curve);
    return true;
}

// The work is granted in lane order, as the editor's redraw and a state read grant it, so every
// drawer draws the same lanes. A lane whose equation does not compile or draw keeps its curve.
bool MorphLaneDrawing::drawEquations (double morph)
{
    EquationWork work;
    bool changed = false;

    for (int i = 0; i < std::min (own->numLanes, LaneMixer::maxLanes); ++i)
    {
        auto& lane = own->lanes[static_cast<size_t> (i)];
        if (lane.contentType != LaneMixer::Equation)
            continue;

        auto* slot = compiledEquationFor (equations[static_cast<size_t> (i)], lane.equationText, lane.equationNormalized);
        if (slot == nullptr)
            continue;

        if (! work.grant (*slot, i))
        {
            if (std::any_of (lane.table.begin(), lane.table.end(), [] (double v) { return v != 0.0; }))
            {
                std::fill (lane.table.begin(), lane.table.end(), 0.0);
                changed = true;
            }
            continue;
        }

        if (renderEquationLane (*slot, morph, *own->harmonicBasis, curve))
        {
            lane.table.swap (curve);
            changed = true;
        }
    }
    return changed;
}

} // namespace dsp_core
