// The spline tool's edits of its anchor list: adding, removing, deleting, loading, resolving
// drag targets and keeping odd symmetry.

#include "transfer_function_editor/tools/SplineTool.h"

#include "dsp_core/spline/SplineTangents.h"
#include "transfer_function_editor/services/AnchorSymmetry.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

namespace
{
    // The comparison is exact, so a point at x = 0.00001 does not count as the origin.
    bool isAtOrigin (const dsp_core::AnchorPoint& a) noexcept
    {
        return a.x == 0.0 && a.y == 0.0;
    }

    // Only the anchors move here; anchorIds has to be brought back in step by the caller.
    void sortByX (std::vector<dsp_core::AnchorPoint>& anchors)
    {
        std::stable_sort (anchors.begin(), anchors.end(), [] (const auto& a, const auto& b) { return a.x < b.x; });
    }
} // namespace

//==============================================================================
// Helpers

bool SplineTool::laneIsOdd() const
{
    return controller.isOddSymmetryEnabled();
}

// Relies on mirrorPairs matching the current indices, because a point on the origin that has a
// partner is not pinned.
bool SplineTool::isPinned (int index) const
{
    return isValidIndex (index) && isAtOrigin (anchors[static_cast<size_t> (index)]) && partnerOf (index) < 0;
}

// Gives -1, 0 or 1, with a dead band of minSpacing around the axis: 0.002 is right, -0.002 is
// left, and 0.0005 or exactly 0.001 counts as centre.
int SplineTool::sideOf (double x) const noexcept
{
    return x < -minSpacing ? -1 : (x > minSpacing ? 1 : 0);
}

// Sends the whole list, not a difference. No transaction is opened here, so the edit that calls it
// has to own one.
void SplineTool::storeAnchors()
{
    controller.setSelectedLaneSplineAnchors (anchors, splineSettings);
}

void SplineTool::alignIdsWithAnchors()
{
    // Ids stay with their index; missing ones are new, surplus ones go.
    anchorIds.resize (std::min (anchorIds.size(), anchors.size()));
    while (anchorIds.size() < anchors.size())
        anchorIds.push_back (nextAnchorId++);
}

// nextAnchorId is left alone, so ids given out before the clear are not handed out again.
void SplineTool::clearAnchors()
{
    anchors.clear();
    anchorIds.clear();
    mirrorPairs.clear();
}

void SplineTool::refuse (const juce::String& message)
{
    if (onMessage)
        onMessage (message);
}

// Drops the anchors, their ids and both directions of their mirror pairs. Pairs that survive still
// hold the old indices, so on an odd lane the caller runs updateMirrorPairs afterwards.
void SplineTool::removeAnchorsAt (const std::set<int>& indices)
{
    for (int i : indices)
    {
        if (const auto pair = mirrorPairs.find (i); pair != mirrorPairs.end())
        {
            mirrorPairs.erase (pair->second);
            mirrorPairs.erase (pair);
        }
    }

    // Highest index first: for {1, 3}, erasing 1 first would shift the anchor at 3 down to 2, and
    // the second erase would hit its neighbour.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        if (! isValidIndex (*it))
            continue;
        anchors.erase (anchors.begin() + *it);
        if (*it < static_cast<int> (anchorIds.size()))
            anchorIds.erase (anchorIds.begin() + *it);
    }
}

// Gives -1 for an unpaired index and also when the stored partner lies outside the list, so
// callers can index with any result that is not negative.
int SplineTool::partnerOf (int index) const
{
    const auto found = mirrorPairs.find (index);
    return found != mirrorPairs.end() && isValidIndex (found->second) ? found->second : -1;
}

// Returns the first match in list order, not the closest one; a point exactly at the given
// distance does not match.
int SplineTool::findAnchorNear (Point position, double distance) const
{
    for (int i = 0; i < static_cast<int> (anchors.size()); ++i)
    {
        const auto& a = anchors[static_cast<size_t> (i)];
        if (std::hypot (a.x - position.x, a.y - position.y) < distance)
            return i;
    }
    return -1;
}

//==============================================================================
// Adding and removing

int SplineTool::insertAnchor (Point position)
{
    // Neighbours closer than the minimum spacing would give the curve a vertical step.
    for (const auto& a : anchors)
        if (std::abs (a.x - position.x) < minSpacing)
            return -1;

    dsp_core::AnchorPoint anchor;
    anchor.x = position.x;
    anchor.y = position.y;
    anchors.push_back (anchor);
    sortByX (anchors);

    // The sort may have moved the new anchor, so it is looked up by position. The spacing check
    // above leaves no other anchor within minSpacing, so the match is the new one.
    const int i = findAnchorNear (position, minSpacing);
    // The id goes in at the anchor's own index. Adding x = 0.2 to -1, 0, 1 lands at index 2, and
    // the id of the anchor at 1 moves along with it to slot 3.
    if (i >= 0)
        anchorIds.insert (anchorIds.begin() + std::min (i, static_cast<int> (anchorIds.size())), nextAnchorId++);
    return i;
}

void SplineTool::addAnchorAt (juce::Point<float> pixel)
{
    if (plotArea.isEmpty())
        return;

    // Snapping comes before mirroring, so the partner is the exact negation of the point that is
    // really inserted.
    auto p = pixelToAnchor (pixel);
    const auto& grid = controller.getGridSnap();
    if (grid.snapEnabled && grid.gridSize > 0.0)
        p = dsp_core::spline::snapToGrid (p, grid.gridSize);

    const bool atOrigin = p.x == 0.0 && p.y == 0.0;
    const bool mirror = laneIsOdd() && ! atOrigin;

    // Room for the partner is counted up front: with 63 anchors on an odd lane, 63 + 1 + 1 = 65 is
    // refused, while a point on the origin still fits.
    if (static_cast<int> (anchors.size()) + 1 + (mirror ? 1 : 0) > maxAnchors)
    {
        refuse ("Maximum " + juce::String (maxAnchors) + " control points");
        return;
    }

    // An open nudge run is closed under its own name before this edit begins its transaction.
    commitPendingNudge();
    controller.beginTransaction();

    int i = insertAnchor (p);
    if (i < 0)
    {
        controller.cancelTransaction();
        return;
    }

    if (mirror)
    {
        // The partner can fail where the point itself fitted: x = 0.0004 and -0.0004 are only
        // 0.0008 apart, below minSpacing. The first point is then taken out again so that no half
        // pair remains.
        const int m = insertAnchor ({ -p.x, -p.y });
        if (m < 0)
        {
            removeAnchorsAt ({ i });
            controller.cancelTransaction();
            return;
        }

        // A partner that sorts to the left shifts the point. In -1, 0, 1, adding 0.5 gives index
        // 2, and inserting -0.5 moves it to 3.
        i = findAnchorNear (p, minSpacing);
        if (i < 0)
        {
            controller.cancelTransaction();
            return;
        }
    }

    storeAnchors();
    if (laneIsOdd())
        updateMirrorPairs();

    controller.commitTransaction (mirror ? "Add Anchors" : "Add Anchor");
    setSelection ({ i }, i);
}

void SplineTool::removeAnchor (int index)
{
    if (! isValidIndex (index))
        return;

    const int p = partnerOf (index);
    // The partner counts as well: three anchors with a pair chosen would leave 3 - 1 - 1 = 1,
    // which is refused.
    if (static_cast<int> (anchors.size()) - 1 - (p >= 0 ? 1 : 0) < minAnchors)
    {
        refuse ("Minimum " + juce::String (minAnchors) + " control points required");
        return;
    }

    commitPendingNudge();
    controller.beginTransaction();

    std::set<int> doomed { index };
    if (p >= 0)
        doomed.insert (p);
    removeAnchorsAt (doomed);

    if (laneIsOdd())
        updateMirrorPairs();
    storeAnchors();

    controller.commitTransaction (p >= 0 ? "Remove Anchors" : "Remove Anchor");
    // Indices behind the removed anchors have shifted, so the old selection would point at the
    // wrong ones.
    setSelection ({}, -1);
}

void SplineTool::deleteSelectedAnchors()
{
    // As a set it holds a pair once even when both halves are selected, which keeps the minimum
    // check below exact and its unsigned subtraction from wrapping.
    std::set<int> doomed;
    for (int i : selectedIndices)
    {
        if (! isValidIndex (i))
            continue;
        doomed.insert (i);
        if (laneIsOdd())
            if (const int p = partnerOf (i); p >= 0)
                doomed.insert (p);
    }

    if (doomed.empty())
        return;

    if (static_cast<int> (anchors.size() - doomed.size()) < minAnchors)
    {
        refuse ("Cannot delete: minimum 2 control points required");
        return;
    }

    commitPendingNudge();
    controller.beginTransaction();
    removeAnchorsAt (doomed);

    if (laneIsOdd())
        updateMirrorPairs();
    storeAnchors();

    controller.commitTransaction ("Delete Anchors");
    setSelection ({}, -1);
}

//==============================================================================
// Loading and symmetry

void SplineTool::loadAnchorsFromLane()
{
    auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();

    if (mixer.isValidLaneIndex (lane))
    {
        const auto& data = mixer.lanes[static_cast<size_t> (lane)];
        if (data.contentType == dsp_core::LaneMixer::Spline && ! data.anchors.empty())
        {
            anchors = data.anchors;
            alignIdsWithAnchors();
            return;
        }
    }

    // The fitted anchors arrive through the SplineChanged handler.
    controller.updateOddSymmetryFromCurve();
    controller.fitSplineToSelectedLane (splineSettings);
}

// Pairs are stored by index, so this has to run again after each insertion or removal. On a lane
// that is not odd the map stays empty and partnerOf gives -1 throughout.
void SplineTool::updateMirrorPairs()
{
    mirrorPairs.clear();
    if (laneIsOdd())
        mirrorPairs = Services::findMirroredAnchorPairs (anchors, pairTolerance);
}

void SplineTool::enforceOddSymmetry()
{
    if (anchors.empty())
        return;

    auto symmetric = Services::makeAnchorsOddSymmetric (anchors);
    if (symmetric.empty())
        return;

    switch (splineSettings.tangentMode)
    {
        case dsp_core::spline::Monotone: dsp_core::spline::computeTangentsMonotone (symmetric, splineSettings); break;
        case dsp_core::spline::Akima: dsp_core::spline::computeTangentsFiniteDifference (symmetric, splineSettings); break;
        case dsp_core::spline::CatmullRom: dsp_core::spline::computeTangentsCatmullRom (symmetric, splineSettings); break;
        default: dsp_core::spline::computeTangentsSmooth (symmetric, splineSettings); break;
    }

    std::vector<int> ids;
    // Each old anchor can pass on its id once, so two rebuilt anchors never share one. An anchor
    // found within pairTolerance in both x and y keeps its id; a newly made mirror point gets a
    // fresh one.
    std::vector<bool> taken (anchors.size(), false);
    for (const auto& a : symmetric)
    {
        int id = -1;
        for (size_t k = 0; k < anchors.size() && id < 0; ++k)
        {
            if (! taken[k] && std::abs (anchors[k].x - a.x) < pairTolerance && std::abs (anchors[k].y - a.y) < pairTolerance)
            {
                id = idOf (static_cast<int> (k));
                taken[k] = true;
            }
        }
        ids.push_back (id >= 0 ? id : nextAnchorId++);
    }

    anchors = std::move (symmetric);
    anchorIds = std::move (ids);
    storeAnchors();
}

//==============================================================================
// Drag resolution

void SplineTool::applyDragTargets()
{
    // Selected indices beyond the end of the list are left out before the resolver sees them.
    std::set<int> indices;
    for (int s : selectedIndices)
        if (isValidIndex (s))
            indices.insert (s);

    const auto resolved = dsp_core::spline::resolveAnchorTargets (dragTargets, anchors, indices, minSpacing);

    // Results are written in place without sorting or storing, so ids, selection and pairs keep
    // their indices, and the caller still has to send the list on.
    for (const auto& [i, x] : resolved.x)
        if (isValidIndex (i))
            anchors[static_cast<size_t> (i)].x = x;
    for (const auto& [i, y] : resolved.y)
        if (isValidIndex (i))
            anchors[static_cast<size_t> (i)].y = y;
}

} // namespace transfer_function_editor
