// The spline tool's lifecycle, selection, mouse and keyboard handling. The edits of the anchor
// list itself are in SplineToolEditing.cpp.

#include "transfer_function_editor/tools/SplineTool.h"

#include "ui_core/visualizer/DisplayWarp.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

SplineTool::SplineTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    // JUCE sends key presses to the focused component, so keyPressed() depends on this and on the
    // focus taken in activate().
    setWantsKeyboardFocus (true);
}

SplineTool::~SplineTool()
{
    // Covers destruction without a prior deactivate(). The flag avoids removing a listener that
    // deactivate() has already removed.
    stopTimer();
    if (listeningToSymmetry)
        controller.removeSymmetrySettingsListener (this);
}

//==============================================================================
// Lifecycle

void SplineTool::activate (const Snapshot&)
{
    splineChangedToken = controller.subscribeSplineChanged ([this] (const tfe::events::SplineChanged& event)
    {
        // The guard drops an event raised while another is being handled, which would otherwise
        // replace the anchor list halfway through.
        if (! event.splineToolActive || applyingSplineChanged)
            return;

        const juce::ScopedValueSetter<bool> guard (applyingSplineChanged, true);
        // The event's list replaces the local copy. Ids, selection, primary and mirror pairs are
        // then brought in line with it, since they all refer to anchors by position in this list.
        anchors = event.anchors;
        alignIdsWithAnchors();

        // An undo can bring back fewer anchors than the selection names.
        std::erase_if (selectedIndices, [this] (int i) { return ! isValidIndex (i); });
        if (! isValidIndex (primaryIndex))
            primaryIndex = -1;
        if (laneIsOdd())
            updateMirrorPairs();
    });

    loadAnchorsFromLane();
    setSelection ({}, -1);

    // Selection and hover hold indices into the old lane's anchors, so they are dropped before the
    // new lane is loaded. Id numbering starts over with it.
    laneSelectionToken = controller.laneSelectionChanged.subscribe ([this] (const tfe::events::LaneSelectionChanged&)
    {
        clearAnchors();
        nextAnchorId = 0;
        setSelection ({}, -1);
        hoveredIndex = -1;
        loadAnchorsFromLane();
        if (laneIsOdd())
            updateMirrorPairs();
    });

    controller.addSymmetrySettingsListener (this);
    listeningToSymmetry = true;

    if (laneIsOdd())
    {
        // Pairs are updated after the enforcement, so that they describe the anchors it leaves
        // behind.
        enforceOddSymmetry();
        updateMirrorPairs();
    }

    if (isShowing())
        grabKeyboardFocus();
}

void SplineTool::deactivate()
{
    // Has to come first: finishing a drag stores the anchors and reads the selection to name the
    // undo step, and both are cleared below.
    finishOpenGestures();
    setSelection ({}, -1);

    controller.removeSymmetrySettingsListener (this);
    listeningToSymmetry = false;

    mirrorPairs.clear();
    marqueeActive = false;
    marqueeRect = {};
    clearAnchors();
    hoveredIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    splineChangedToken.reset();
    laneSelectionToken.reset();
}

void SplineTool::finishOpenGestures()
{
    // Each kind of gesture is closed in its own way. Callers use this before starting something
    // new or changing the anchor list, so a transaction left open does not absorb unrelated edits.
    if (dragging)
        finishDrag();
    if (marqueeActive)
        finishMarquee();
    commitPendingNudge();
}

juce::String SplineTool::getStatusText() const
{
    // beginDrag() sets the id and finishDrag() resets it to -1, which empties the text. A position
    // of (0.254, -0.5) reads "X: 0.25  Y: -0.50".
    if (statusAnchorId < 0)
        return {};
    return juce::String::formatted ("X: %.2f  Y: %.2f", statusPosition.x, statusPosition.y);
}

void SplineTool::commitPendingNudge()
{
    stopTimer();
    if (! nudgeOpen)
        return;

    // Cleared before the commit, so a call that arrives back here during it returns early.
    nudgeOpen = false;
    // The transaction may have been closed elsewhere since the run began, in which case nothing is
    // left to commit.
    if (controller.isTransactionOpen())
        controller.commitTransaction ("Nudge Anchors");
}

void SplineTool::timerCallback()
{
    commitPendingNudge();
}

//==============================================================================
// Coordinates

juce::Point<float> SplineTool::anchorToPixel (Point anchor) const noexcept
{
    // Curve coordinates in [-1, 1] become fractions, pass through the display warp and are scaled
    // to the plot; y is flipped because pixels grow downwards. Where the warp leaves values
    // unchanged, x = 0.5 gives 0.75, which is pixel 160 in a plot that starts at 10 and is 200
    // wide.
    const double u = ui_core::applyDisplayWarp ((anchor.x + 1.0) / 2.0, logX);
    const double v = ui_core::applyDisplayWarp ((anchor.y + 1.0) / 2.0, logY);
    return { plotArea.getX() + plotArea.getWidth() * static_cast<float> (u),
             plotArea.getY() + plotArea.getHeight() * static_cast<float> (1.0 - v) };
}

SplineTool::Point SplineTool::pixelToAnchor (juce::Point<float> pixel) const noexcept
{
    // An empty plot would mean dividing by a zero width or height below; the origin is returned
    // instead.
    if (plotArea.isEmpty())
        return {};

    // The inverse of anchorToPixel(). Clamping makes a pointer outside the plot give the nearest
    // edge, so the result stays within [-1, 1].
    const double x01 = std::clamp (ui_core::invertDisplayWarp ((pixel.x - plotArea.getX()) / plotArea.getWidth(), logX), 0.0, 1.0);
    const double y01 = std::clamp (ui_core::invertDisplayWarp (1.0 - (pixel.y - plotArea.getY()) / plotArea.getHeight(), logY), 0.0, 1.0);
    return { 2.0 * x01 - 1.0, 2.0 * y01 - 1.0 };
}

int SplineTool::findAnchorAt (juce::Point<float> pixel, float radius) const
{
    if (anchors.empty() || plotArea.isEmpty())
        return -1;

    // A negative radius asks for the tool's own hit radius.
    const float r = radius < 0.0f ? hitRadius : radius;
    int best = -1;
    float bestDistance = 0.0f;

    for (int i = 0; i < static_cast<int> (anchors.size()); ++i)
    {
        const auto& a = anchors[static_cast<size_t> (i)];
        const float d = anchorToPixel ({ a.x, a.y }).getDistanceFrom (pixel);
        // A distance equal to the radius still hits. The strict comparison keeps the lower index
        // when two anchors are equally near.
        if (d <= r && (best < 0 || d < bestDistance))
        {
            best = i;
            bestDistance = d;
        }
    }

    return best;
}

//==============================================================================
// Selection and state reports

int SplineTool::idOf (int index) const noexcept
{
    // An index without an id, including the -1 used for "none", gives -1.
    return index >= 0 && index < static_cast<int> (anchorIds.size()) ? anchorIds[static_cast<size_t> (index)] : -1;
}

void SplineTool::setSelection (const std::set<int>& indices, int primary)
{
    // Every selection change made through here is reduced to valid indices, so callers may pass
    // stale ones.
    std::set<int> selection;
    for (int i : indices)
        if (isValidIndex (i))
            selection.insert (i);

    // On an odd lane partners are selected together. The loop walks a copy, so partners added here
    // are not visited in their turn.
    if (laneIsOdd())
        for (int i : std::set<int> (selection))
            if (const int p = partnerOf (i); p >= 0)
                selection.insert (p);

    if (! isValidIndex (primary))
        primary = -1;

    // An unchanged selection sends no report, which matters during a marquee drag, where this is
    // called on each move.
    if (selection == selectedIndices && primary == primaryIndex)
        return;

    selectedIndices = std::move (selection);
    primaryIndex = primary;
    sendState (SplineStateUpdate::primaryFlag | SplineStateUpdate::selectionFlag);
}

void SplineTool::sendState (int flags)
{
    if (! onStateUpdate)
        return;

    // The flags say what changed, but the whole state is filled in each time. Anchors are named by
    // id, since an index can refer to a different anchor after an insertion or removal.
    SplineStateUpdate update;
    update.flags = flags;
    for (int i : selectedIndices)
        if (const int id = idOf (i); id >= 0)
            update.selectedIds.insert (id);
    update.primaryId = idOf (primaryIndex);
    update.hoveredId = idOf (hoveredIndex);
    update.draggedId = dragging ? idOf (dragIndex) : -1;
    update.marquee = marqueeRect;
    onStateUpdate (update);
}

void SplineTool::setHovered (int index)
{
    if (index == hoveredIndex)
        return;

    hoveredIndex = index;
    setMouseCursor (index >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    sendState (SplineStateUpdate::hoveredFlag);
}

void SplineTool::updateHover (juce::Point<float> pixel)
{
    setHovered (findAnchorAt (pixel));
}

//==============================================================================
// Mouse

bool SplineTool::isFirstDelivery (const juce::MouseEvent& e, MouseKind kind)
{
    // The same mouse event can arrive more than once, through different components. It is
    // recognised by comparing these fields with the last event accepted, and each handler drops
    // the repeat; otherwise one Ctrl press could toggle an anchor twice.
    DeliveredEvent event;
    event.kind = kind;
    event.time = e.eventTime.toMilliseconds();
    // Screen coordinates do not depend on the component that delivers the event, whereas
    // e.position does.
    event.screenPosition = e.getScreenPosition().toFloat();
    event.clicks = e.getNumberOfClicks();
    event.mods = e.mods.getRawFlags();
    event.source = e.source.getIndex();
    event.valid = true;

    if (event == lastDelivered)
        return false;

    lastDelivered = event;
    return true;
}

juce::Point<float> SplineTool::localPosition (const juce::MouseEvent& e) const
{
    // Events from another component carry that component's coordinates and are converted, so hit
    // tests run in this tool's space.
    if (e.eventComponent == nullptr || e.eventComponent == this)
        return e.position;
    return getLocalPoint (e.eventComponent, e.position);
}

void SplineTool::mouseMove (const juce::MouseEvent& e)
{
    // The delivery check comes first so the event is recorded even when a drag makes the handler
    // ignore it.
    if (! isFirstDelivery (e, MouseKind::move) || dragging)
        return;
    updateHover (localPosition (e));
}

void SplineTool::mouseExit (const juce::MouseEvent& e)
{
    if (! isFirstDelivery (e, MouseKind::exit) || hoveredIndex < 0)
        return;
    setHovered (-1);
}

void SplineTool::mouseDown (const juce::MouseEvent& e)
{
    if (! isFirstDelivery (e, MouseKind::down))
        return;

    // A right press is only passed on: it changes no selection and leaves an open nudge run open.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }

    // A press ends a gesture left open (a release that never came, a nudge run) first.
    finishOpenGestures();

    const auto pixel = localPosition (e);
    const int i = findAnchorAt (pixel);
    const bool ctrl = e.mods.isCtrlDown() || e.mods.isCommandDown();

    // A press on empty space starts a marquee. Ctrl or Cmd keeps the present selection so the
    // marquee can add to it. The rectangle stays empty until the first drag.
    if (i < 0)
    {
        if (! ctrl)
            setSelection ({}, -1);
        marqueeActive = true;
        marqueeStart = pixel;
        marqueeRect = {};
        return;
    }

    if (ctrl)
    {
        // Ctrl or Cmd toggles one anchor and starts no drag. After a removal the lowest remaining
        // index becomes primary.
        auto selection = selectedIndices;
        if (selection.count (i) != 0)
        {
            // The partner leaves with it, or the selection would bring it straight back.
            selection.erase (i);
            if (laneIsOdd())
                selection.erase (partnerOf (i));
            setSelection (selection, selection.empty() ? -1 : *selection.begin());
        }
        else
        {
            selection.insert (i);
            setSelection (selection, i);
        }
        return;
    }

    // Shift adds the whole index range between the primary and the pressed anchor: primary 2 and a
    // press on 5 select 2 to 5. The primary stays, so another Shift press extends from the same
    // anchor.
    if (e.mods.isShiftDown() && primaryIndex >= 0)
    {
        auto selection = selectedIndices;
        for (int k = std::min (primaryIndex, i); k <= std::max (primaryIndex, i); ++k)
            selection.insert (k);
        setSelection (selection, primaryIndex);
        return;
    }

    // Pressing an anchor that is already selected keeps the group, so it can be dragged as a
    // whole; only the primary changes.
    if (selectedIndices.count (i) != 0)
        setSelection (selectedIndices, i);
    else
        setSelection ({ i }, i);

    // Comes after the selection is settled, because the drag records its start positions from it.
    beginDrag (i);
}

void SplineTool::mouseDrag (const juce::MouseEvent& e)
{
    if (! isFirstDelivery (e, MouseKind::drag))
        return;

    if (marqueeActive)
        updateMarquee (localPosition (e), e.mods);
    else if (dragging && dragIndex >= 0)
        dragTo (localPosition (e), e.mods);
}

void SplineTool::mouseUp (const juce::MouseEvent& e)
{
    if (! isFirstDelivery (e, MouseKind::up))
        return;

    if (marqueeActive)
    {
        finishMarquee();
        return;
    }

    if (dragging)
    {
        finishDrag();
        // Hover is not updated during a drag, so it is looked up again at the release position.
        setHovered (findAnchorAt (localPosition (e)));
    }
}

void SplineTool::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isFirstDelivery (e, MouseKind::doubleClick) || e.mods.isRightButtonDown())
        return;

    // The second press already began a drag or a marquee; it ends before the anchor list changes
    // under it.
    finishOpenGestures();

    const auto pixel = localPosition (e);
    const int i = findAnchorAt (pixel);
    if (i < 0)
        addAnchorAt (pixel);
    else
        removeAnchor (i);
}

//==============================================================================
// Marquee

void SplineTool::updateMarquee (juce::Point<float> pixel, const juce::ModifierKeys& mods)
{
    // JUCE orders the two corners itself, so the marquee may be drawn in any direction.
    marqueeRect = juce::Rectangle<float> (marqueeStart, pixel);

    std::set<int> inside;
    for (int i = 0; i < static_cast<int> (anchors.size()); ++i)
    {
        const auto& a = anchors[static_cast<size_t> (i)];
        const auto p = anchorToPixel ({ a.x, a.y });
        // The left and top edges count as inside, the right and bottom ones do not, so a rectangle
        // without width or height selects nothing.
        if (p.x >= marqueeRect.getX() && p.x < marqueeRect.getRight() && p.y >= marqueeRect.getY() && p.y < marqueeRect.getBottom())
            inside.insert (i);
    }

    if (mods.isCtrlDown() || mods.isCommandDown())
        inside.insert (selectedIndices.begin(), selectedIndices.end());

    setSelection (inside, inside.empty() ? -1 : *inside.begin());
    sendState (SplineStateUpdate::marqueeFlag);
}

void SplineTool::finishMarquee()
{
    marqueeActive = false;
    // Emptied before the report, so the receiver gets an empty rectangle and can stop drawing it.
    marqueeRect = {};
    sendState (SplineStateUpdate::marqueeFlag);
}

//==============================================================================
// Drag

void SplineTool::beginDrag (int index)
{
    dragIndex = index;
    dragging = true;
    // Stays false until a drag event arrives; finishDrag() uses it to tell a plain click from a
    // drag.
    moved = false;

    const auto& pressed = anchors[static_cast<size_t> (index)];
    statusAnchorId = idOf (index);
    if (statusAnchorId >= 0)
        statusPosition = { pressed.x, pressed.y };

    // Opened before the first change, so that the entire drag forms one undo step.
    controller.beginTransaction();

    dragStart.clear();
    dragTargets.clear();
    homeStart.clear();
    dragSide.clear();

    const bool odd = laneIsOdd();
    for (int s : selectedIndices)
    {
        const auto& a = anchors[static_cast<size_t> (s)];
        // dragStart stays fixed as the reference for the homes, while dragTargets moves with each
        // step.
        dragStart[s] = dragTargets[s] = { a.x, a.y };
        if (a.hasMorphGesture())
            homeStart[s] = { a.homeX, a.homeY };
        // The side is remembered from the press, so an anchor that reaches the centre during the
        // drag does not switch groups.
        if (odd)
            dragSide[s] = sideOf (a.x);
    }

    if (isValidIndex (primaryIndex))
    {
        const auto& p = anchors[static_cast<size_t> (primaryIndex)];
        primaryPosition = { p.x, p.y };
    }

    sendState (SplineStateUpdate::draggedFlag);
    setMouseCursor (juce::MouseCursor::NoCursor);
}

void SplineTool::dragTo (juce::Point<float> pixel, const juce::ModifierKeys& mods)
{
    // Set ahead of the time check, so that a drag too short to pass it still counts as movement.
    moved = true;

    const double now = clock();
    // Skipped events lose no distance: the offset is measured from primaryPosition, which advances
    // only in processed steps, so the next one catches up.
    if (now - lastDragTime < dragIntervalMs)
        return;
    lastDragTime = now;

    if (plotArea.isEmpty())
        return;

    const auto pointer = pixelToAnchor (pixel);
    // The step since the last processed event, not since the press. With the pointer at 0.5 and
    // the primary at 0.4, d.x is 0.1.
    Point d { pointer.x - primaryPosition.x, pointer.y - primaryPosition.y };

    const bool alt = mods.isAltDown();
    if (alt)
    {
        d.x *= 0.1;
        d.y *= 0.1;
    }

    const auto& grid = controller.getGridSnap();
    // Alt inverts the snap setting: it snaps when snapping is off and moves freely when it is on.
    // Only the primary lands on the grid; the others take the same offset and keep their distances
    // to it.
    if (grid.snapEnabled != alt)
    {
        const auto p = dsp_core::spline::snapToGrid ({ primaryPosition.x + d.x, primaryPosition.y + d.y }, grid.gridSize);
        d = { p.x - primaryPosition.x, p.y - primaryPosition.y };
    }

    const bool odd = laneIsOdd();
    const auto moveBy = [&] (int s)
    {
        // On an odd lane a pinned anchor is held at the origin; any other adds the step to its own
        // target.
        auto& t = dragTargets[s];
        if (odd && isPinned (s))
            t = {};
        else
            t = { t.x + d.x, t.y + d.y };
    };

    if (odd && isValidIndex (primaryIndex))
    {
        const auto sideFor = [this] (int s)
        {
            const auto found = dragSide.find (s);
            return found != dragSide.end() ? found->second : sideOf (anchors[static_cast<size_t> (s)].x);
        };

        // Moving both halves by the same step would break the mirror. Only the primary's side
        // takes the step and the other side copies it negated: with a step of 0.1, an anchor at x
        // 0.4 goes to 0.5 and its partner to -0.5.
        const int primarySide = sideFor (primaryIndex);
        std::set<int> groupA, groupB;
        for (int s : selectedIndices)
        {
            if (dragTargets.count (s) == 0 || ! isValidIndex (s))
                continue;
            const int side = sideFor (s);
            if (side == primarySide)
                groupA.insert (s);
            else if (side != 0)
                groupB.insert (s);
        }

        for (int s : groupA)
            moveBy (s);

        for (int s : groupB)
            if (const int p = partnerOf (s); groupA.count (p) != 0)
                dragTargets[s] = { -dragTargets[p].x, -dragTargets[p].y };
    }
    else
    {
        for (int s : selectedIndices)
            if (dragTargets.count (s) != 0 && isValidIndex (s))
                moveBy (s);

        // Partners outside the selection receive targets too, so the mirror holds for them as
        // well.
        if (odd)
            for (int s : selectedIndices)
                if (const int p = partnerOf (s); p >= 0 && selectedIndices.count (p) == 0 && dragTargets.count (s) != 0)
                    dragTargets[p] = { -dragTargets[s].x, -dragTargets[s].y };
    }

    // Runs before the homes are shifted, because they follow the positions the anchors actually
    // have.
    applyDragTargets();

    for (const auto& [s, home] : homeStart)
    {
        if (! isValidIndex (s) || dragStart.count (s) == 0)
            continue;
        auto& a = anchors[static_cast<size_t> (s)];
        // The home moves by the anchor's total displacement since the press: start 0.2, now 0.5
        // and home 0.1 give 0.4. Working from the start values keeps steps from adding up.
        a.homeX = a.x - dragStart[s].x + home.x;
        a.homeY = a.y - dragStart[s].y + home.y;
    }

    if (odd)
    {
        std::set<int> visited;
        for (const auto& [k, target] : dragTargets)
        {
            const int q = partnerOf (k);
            if (visited.count (k) != 0 || q < 0 || dragTargets.count (q) == 0 || ! isValidIndex (k) || ! isValidIndex (q))
                continue;

            auto& ak = anchors[static_cast<size_t> (k)];
            auto& aq = anchors[static_cast<size_t> (q)];
            // Splits the difference so both become exact mirror images: x values 0.52 and -0.50
            // end as 0.51 and -0.51. The visited set keeps a pair from being processed again from
            // its other end.
            const double mx = (ak.x - aq.x) * 0.5;
            const double my = (ak.y - aq.y) * 0.5;
            ak.x = mx;
            ak.y = my;
            aq.x = -mx;
            aq.y = -my;
            visited.insert (k);
            visited.insert (q);
        }
    }

    // Takes the target rather than the anchor's own position, so the next step is measured from
    // the same values that moveBy adds to.
    if (const auto found = dragTargets.find (primaryIndex); found != dragTargets.end())
        primaryPosition = found->second;
    if (isValidIndex (dragIndex))
        statusPosition = { anchors[static_cast<size_t> (dragIndex)].x, anchors[static_cast<size_t> (dragIndex)].y };

    storeAnchors();
}

void SplineTool::finishDrag()
{
    // The anchors are stored while the transaction is still open, so the commit includes them.
    storeAnchors();

    if (controller.isTransactionOpen())
    {
        // A press without any drag cancels the transaction and leaves no undo step.
        if (moved)
            controller.commitTransaction (selectedIndices.size() <= 1 ? "Drag Anchor" : "Drag Anchors");
        else
            controller.cancelTransaction();
    }

    // Cleared before the report, which then carries -1 as the dragged id.
    dragging = false;
    moved = false;
    sendState (SplineStateUpdate::draggedFlag);
    setMouseCursor (juce::MouseCursor::NormalCursor);

    dragIndex = -1;
    statusAnchorId = -1;
    dragStart.clear();
    dragTargets.clear();
    dragSide.clear();
    homeStart.clear();
}

//==============================================================================
// Keyboard

bool SplineTool::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown();
    const int code = key.getKeyCode();

    // With nothing selected the key is not consumed, and JUCE offers it to the parent component.
    if (code == juce::KeyPress::escapeKey && plain && ! selectedIndices.empty())
    {
        setSelection ({}, -1);
        return true;
    }

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && plain && ! selectedIndices.empty())
    {
        // During a drag the key is consumed without deleting, since the drag's maps refer to
        // anchors by index.
        if (! dragging)
            deleteSelectedAnchors();
        return true;
    }

    const double step = mods.isShiftDown() ? fineNudgeStep : nudgeStep;
    if (code == juce::KeyPress::leftKey) return nudge (-step, 0.0);
    if (code == juce::KeyPress::rightKey) return nudge (step, 0.0);
    if (code == juce::KeyPress::upKey) return nudge (0.0, step);
    if (code == juce::KeyPress::downKey) return nudge (0.0, -step);

    return false;
}

bool SplineTool::nudge (double dx, double dy)
{
    // Without a primary anchor the arrow key is left for other components.
    if (! isValidIndex (primaryIndex))
        return false;

    // The drag's transaction is not the nudge run's; keys wait for the release.
    if (dragging)
        return true;

    // Only the first key of a run opens the transaction; later ones join it.
    if (! nudgeOpen)
    {
        controller.beginTransaction();
        nudgeOpen = true;
    }

    const bool odd = laneIsOdd();
    const int partner = odd ? partnerOf (primaryIndex) : -1;

    // A pinned anchor stays put, though the key still counts as handled. Otherwise just the
    // primary and its partner move, the partner in the opposite direction.
    if (! (odd && isPinned (primaryIndex)))
    {
        nudgeAnchor (primaryIndex, dx, dy);
        if (partner >= 0)
            nudgeAnchor (partner, -dx, -dy);
    }

    storeAnchors();
    // Each key restarts the timer, so a quick series of nudges becomes one undo step, committed
    // after a pause of nudgeCommitMs.
    startTimer (nudgeCommitMs);
    return true;
}

void SplineTool::nudgeAnchor (int index, double dx, double dy)
{
    auto& a = anchors[static_cast<size_t> (index)];
    double x = std::clamp (a.x + dx, -1.0, 1.0);
    const double y = std::clamp (a.y + dy, -1.0, 1.0);

    // Anchors must stay in ascending x order. With the left neighbour at 0.30, a move from 0.31 to
    // 0.29 ends at 0.30 plus minSpacing instead of passing it.
    if (index > 0 && anchors[static_cast<size_t> (index - 1)].x >= x)
        x = anchors[static_cast<size_t> (index - 1)].x + minSpacing;
    if (index + 1 < static_cast<int> (anchors.size()) && x >= anchors[static_cast<size_t> (index + 1)].x)
        x = anchors[static_cast<size_t> (index + 1)].x - minSpacing;

    a.x = x;
    a.y = y;
}

//==============================================================================
// Symmetry listener

void SplineTool::symmetrySettingsChanged()
{
    const bool odd = laneIsOdd();

    // While the controller is restoring, only the pairs are updated; enforcing symmetry would edit
    // the state being brought back.
    if (odd && ! controller.isRestoring())
    {
        // Opens a transaction of its own only when none is open; otherwise the change joins the
        // one in progress.
        if (! controller.isTransactionOpen())
        {
            controller.beginTransaction();
            enforceOddSymmetry();
            controller.commitTransaction ("Enforce Anchor Symmetry");
        }
        else
        {
            enforceOddSymmetry();
        }
        updateMirrorPairs();
    }
    else if (odd)
    {
        updateMirrorPairs();
    }
    else
    {
        mirrorPairs.clear();
    }

    if (! selectedIndices.empty())
    {
        // Re-applied so partners join (or, without symmetry, only the named ones stay).
        const auto selection = selectedIndices;
        // Emptied first, because setSelection() returns early when nothing differs, and the report
        // would then be missed.
        selectedIndices.clear();
        setSelection (selection, primaryIndex);
    }
}

} // namespace transfer_function_editor
