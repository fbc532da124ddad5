// The controller's morph re-rendering, spline operations and odd-symmetry mirror.

#include "transfer_function_editor/controllers/CurveEditorController.h"

#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/MorphRedrawPacer.h"
#include "dsp_core/spline/SplineCurve.h"
#include "dsp_core/spline/SplineFitting.h"
#include "dsp_core/spline/SplineTangents.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Controllers
{

namespace
{
    using dsp_core::AnchorPoint;
    using dsp_core::LaneMixer;
    using dsp_core::spline::SplineSettings;

    // A load's Morph and a request are the same value when they differ by less than this: the
    // parameter holds the value as a float.
    constexpr double sameMorph = 1.0e-6;

    const std::vector<double>& laneGrid()
    {
        static const std::vector<double> grid = dsp_core::spline::makeLaneGrid();
        return grid;
    }

    bool hasGestureAnchor (const LaneMixer::Lane& lane) noexcept
    {
        return std::any_of (lane.anchors.begin(), lane.anchors.end(), [] (const AnchorPoint& a) { return a.hasMorphGesture(); });
    }

    void sortByX (std::vector<AnchorPoint>& anchors)
    {
        std::stable_sort (anchors.begin(), anchors.end(), [] (const AnchorPoint& a, const AnchorPoint& b) { return a.x < b.x; });
    }

    // The negative-x half of the curve (x from -1 to 0) stretched over n points with uniform
    // Catmull-Rom interpolation, so an odd-symmetric fit sees the half at full resolution.
    std::vector<double> resampleLeftHalf (const std::vector<double>& s)
    {
        const int n = static_cast<int> (s.size());
        std::vector<double> h (s.size());

        const auto at = [&s, n] (int index) { return s[static_cast<size_t> (std::clamp (index, 0, n - 1))]; };

        for (int k = 0; k < n; ++k)
        {
            const double p = k / 2.0;
            const int j = std::clamp (static_cast<int> (std::floor (p)), 0, n - 1);
            const double t = p - j;

            const double p0 = at (j - 1);
            const double p1 = at (j);
            const double p2 = at (j + 1);
            const double p3 = at (j + 2);

            h[static_cast<size_t> (k)] = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
                                                + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
        }

        return h;
    }

    // Fits the left half and mirrors every anchor through the origin.
    dsp_core::spline::FitResult fitOddSymmetric (const std::vector<double>& samples, const SplineSettings& settings)
    {
        const auto half = resampleLeftHalf (samples);
        auto fit = dsp_core::spline::fitAnchorsGreedy (half.data(), static_cast<int> (half.size()), -1.0, 0.0, settings);

        if (! fit.success)
            return fit;

        std::vector<AnchorPoint> anchors = fit.anchors;
        for (auto& anchor : anchors)
            if (std::abs (anchor.x) < 1e-6)
                anchor.x = anchor.y = 0.0;

        const size_t fitted = anchors.size();
        for (size_t k = 0; k < fitted; ++k)
        {
            if (anchors[k].x == 0.0)
                continue;

            AnchorPoint mirrored;
            mirrored.x = -anchors[k].x;
            mirrored.y = -anchors[k].y;
            anchors.push_back (mirrored);
        }

        sortByX (anchors);
        dsp_core::spline::computeTangents (anchors, settings);

        fit.anchors = std::move (anchors);
        fit.anchorCount = static_cast<int> (fit.anchors.size());
        return fit;
    }
} // namespace

//==============================================================================
void CurveEditorController::setMorphPosition (double morph) noexcept
{
    // A non-finite request (damaged automation) would render every gesture lane as NaN.
    if (! std::isfinite (morph))
        return;

    requestedMorph.store (std::clamp (morph, 0.0, 1.0));
    triggerAsyncUpdate();
}

void CurveEditorController::noteLanesDrawnForMorph (double morph)
{
    if (! std::isfinite (morph))
        return;

    appliedMorph = std::clamp (morph, 0.0, 1.0);
    morphDrawnByLoad = appliedMorph;
    lanesDrawnByLoad = true;

    // A request for another value that came while the load waited (and was held back for it)
    // still has to be drawn.
    if (std::abs (requestedMorph.load() - morphDrawnByLoad) >= sameMorph)
        triggerAsyncUpdate();
}

void CurveEditorController::handleAsyncUpdate()
{
    // At most a display frame's worth of redraws, however fast automation moves Morph.
    morphRedraw->request();
}

void CurveEditorController::redrawForRequestedMorph()
{
    // Lanes a restore drew for its own Morph are about to replace these: it notes its value
    // when they do, and a request for another value is drawn then.
    if (lanesAwaitRestore && lanesAwaitRestore())
        return;

    // The lanes a load drew for this Morph value are drawn already: drawing them again would only
    // repeat its work (and, for a heavy preset, the work its equation budget spared).
    const double morph = requestedMorph.load();
    if (lanesDrawnByLoad)
    {
        if (std::abs (morph - morphDrawnByLoad) < sameMorph)
            return;
        lanesDrawnByLoad = false;
    }

    const auto redraw = [this, morph]
    {
        applyMorphToSplineLanes (morph);
        if (equationHandler != nullptr)
            equationHandler->reevaluateEquationLanes (morph);
    };
    if (runMorphRedraw == nullptr)
    {
        redraw();
        return;
    }
    if (runMorphRedraw (redraw))
        return;

    // The lanes stand for the Morph of the blocks being processed: an anchor edit draws at it.
    appliedMorph = std::clamp (morph, 0.0, 1.0);
}

void CurveEditorController::applyMorphToSplineLanes (double morph)
{
    appliedMorph = std::isfinite (morph) ? std::clamp (morph, 0.0, 1.0) : appliedMorph;

    for (int i = 0; i < laneMixer.numLanes; ++i)
        applyMorphToLane (i);

    if (hasValidSelectedLane())
    {
        const auto& lane = selectedLaneData();
        if (lane.contentType == LaneMixer::Spline)
            splineChanged.emit ({ splineToolActive(), lane.anchors });
    }
}

void CurveEditorController::applyMorphToLane (int laneIndex)
{
    if (! laneMixer.isValidLaneIndex (laneIndex))
        return;

    auto& lane = laneMixer.lanes[static_cast<size_t> (laneIndex)];
    if (lane.contentType != LaneMixer::Spline || ! hasGestureAnchor (lane))
        return;

    const auto lock = laneMixer.lockContent();

    std::vector<AnchorPoint> moved;
    std::vector<double> table;
    if (! dsp_core::spline::renderSplineLane (lane.anchors, appliedMorph, moved, table))
        return;

    // Positions always derive from home and gesture, so applying the same morph twice is stable.
    lane.anchors = std::move (moved);
    laneMixer.setLaneCurve (laneIndex, table);
}

void CurveEditorController::resetMorphGestures (int laneIndex, int anchorIndex)
{
    const auto lock = laneMixer.lockContent();
    auto& lane = laneMixer.lanes[static_cast<size_t> (laneIndex)];
    bool changed = false;

    for (int k = 0; k < static_cast<int> (lane.anchors.size()); ++k)
    {
        auto& anchor = lane.anchors[static_cast<size_t> (k)];
        if ((anchorIndex >= 0 && k != anchorIndex) || ! anchor.hasMorphGesture())
            continue;

        anchor.x = anchor.homeX;
        anchor.y = anchor.homeY;
        anchor.gesture.clear();
        anchor.homeX = 0.0;
        anchor.homeY = 0.0;
        changed = true;
    }

    // The curve was drawn with the anchor at its morph position; draw it again with the anchor
    // back home, or the lane would sound unlike its anchors until the next spline edit.
    if (! changed || lane.contentType != LaneMixer::Spline)
        return;

    std::vector<AnchorPoint> moved;
    std::vector<double> table;
    if (dsp_core::spline::renderSplineLane (lane.anchors, appliedMorph, moved, table))
    {
        lane.anchors = std::move (moved);
        laneMixer.setLaneCurve (laneIndex, table);
    }
}

void CurveEditorController::clearMorphGesture (int laneIndex, int anchorIndex)
{
    if (! laneMixer.isValidLaneIndex (laneIndex))
        return;

    const auto& anchors = laneMixer.lanes[static_cast<size_t> (laneIndex)].anchors;
    if (anchorIndex < 0 || anchorIndex >= static_cast<int> (anchors.size()) || ! anchors[static_cast<size_t> (anchorIndex)].hasMorphGesture())
        return;

    performUndoableEdit ("Remove Morph Gesture", [&] { resetMorphGestures (laneIndex, anchorIndex); });
    applyMorphToSplineLanes (appliedMorph);
}

void CurveEditorController::clearAllMorphGesturesAllLanes()
{
    performUndoableEdit ("Clear All Morph Gestures", [&]
    {
        for (int i = 0; i < laneMixer.numLanes; ++i)
            resetMorphGestures (i, -1);
    });
    applyMorphToSplineLanes (appliedMorph);
}

//==============================================================================
void CurveEditorController::setSelectedLaneSplineAnchors (const std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    auto copy = anchors;
    sortByX (copy);
    dsp_core::spline::computeTangents (copy, settings);

    if (hasValidSelectedLane())
    {
        const auto lock = laneMixer.lockContent();
        auto& lane = selectedLaneData();
        lane.anchors = copy;

        std::vector<double> table (static_cast<size_t> (LaneMixer::tableSize), 0.0);
        dsp_core::spline::renderToTable (copy, laneGrid().data(), table.data(), LaneMixer::tableSize);
        lane.table = std::move (table);
        laneMixer.notifyContentChanged();
    }

    splineChanged.emit ({ splineToolActive(), std::move (copy) });
}

void CurveEditorController::fitSplineToSelectedLane (const SplineSettings& settings)
{
    if (! hasValidSelectedLane())
        return;

    const auto& lane = selectedLaneData();
    if (lane.table.empty())
        return;

    const auto fit = lane.oddSymmetryEnabled
                         ? fitOddSymmetric (lane.table, settings)
                         : dsp_core::spline::fitAnchorsGreedy (lane.table.data(), static_cast<int> (lane.table.size()), -1.0, 1.0, settings);

    if (fit.success)
        setSelectedLaneSplineAnchors (fit.anchors, settings);
}

void CurveEditorController::convertSelectedLaneToSpline (const SplineSettings& settings)
{
    if (hasValidSelectedLane())
    {
        const auto lock = laneMixer.lockContent();
        selectedLaneData().contentType = LaneMixer::Spline;
        laneMixer.notifyContentChanged();
    }

    // With the editor open, the spline tool fits when it is activated.
    if (toolCoordinator == nullptr)
        fitSplineToSelectedLane (settings);

    splineChanged.emit ({ true, hasValidSelectedLane() ? selectedLaneData().anchors : std::vector<AnchorPoint>() });
}

void CurveEditorController::enterSplineTool (const juce::String& label)
{
    if (splineToolActive())
        return;

    performUndoableEdit (label, [&]
    {
        if (toolCoordinator != nullptr && toolCoordinator->getCurrentTool() != EditingTool::Spline && ! toolCoordinator->isSwitchingTool())
        {
            toolCoordinator->setSwitchingTool (true);
            toolCoordinator->setActiveTool (EditingTool::Spline);
            toolCoordinator->setSwitchingTool (false);
        }

        convertSelectedLaneToSpline (SplineSettings());
    });
}

void CurveEditorController::finishSplineEditing()
{
    if (hasValidSelectedLane())
    {
        const auto lock = laneMixer.lockContent();
        selectedLaneData().contentType = LaneMixer::Spline;
        laneMixer.notifyContentChanged();
    }

    splineChanged.emit ({ false, {} });
}

//==============================================================================
void CurveEditorController::enforceOddSymmetry()
{
    if (! hasValidSelectedLane())
        return;

    const auto lock = laneMixer.lockContent();
    auto& lane = selectedLaneData();
    auto& samples = lane.table;
    const size_t n = samples.size();
    if (n == 0)
        return;

    // The negative-x half is kept and copied, negated, onto the positive half: sample i and its
    // mirror n - 1 - i stand at -x and x. An even grid has no sample at x = 0 (its centre lies
    // between the middle two, which the mirror makes opposite, so the curve reads 0 there); an
    // odd one has, and an odd curve is 0 at 0.
    const auto unmirrored = samples;
    for (size_t i = 0; i < n / 2; ++i)
        samples[n - 1 - i] = -samples[i];
    if (n % 2 == 1)
        samples[n / 2] = 0.0;

    // A harmonic, equation or spline lane is rebuilt from its own fields by undo, Morph and a
    // reload, which would bring the unmirrored curve back. A mirror that changed its samples
    // makes it a painted lane, whose samples are what snapshots and saved states keep.
    const bool regeneratedFromFields = lane.contentType == LaneMixer::Harmonic || lane.contentType == LaneMixer::Equation
                                       || lane.contentType == LaneMixer::Spline;
    if (regeneratedFromFields && samples != unmirrored)
        lane.contentType = LaneMixer::Painted;

    laneMixer.notifyContentChanged();
}

} // namespace transfer_function_editor::Controllers
