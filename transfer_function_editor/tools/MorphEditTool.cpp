/*
 * Records a mouse drag of a spline anchor as a gesture that Morph can replay. mouseDown picks the
 * anchor, opens a controller transaction and starts the sample list; mouseDrag moves the anchor
 * live and collects offsets from the start position; mouseUp resamples them, stores the path on
 * the anchor and commits, or cancels if there is no usable path. With odd symmetry a mirrored
 * partner follows with negated values. The lane, anchor and partner indices are fixed at the press
 * and return to -1 when recording ends, and listeners are told at both points.
 */
#include "transfer_function_editor/tools/MorphEditTool.h"

#include "dsp_core/spline/GestureResampling.h"
#include "dsp_core/spline/SplineEditing.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/services/AnchorSymmetry.h"
#include "ui_core/visualizer/DisplayWarp.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

namespace
{
    constexpr double pairTolerance = 1e-9;
    constexpr const char* recordName = "Record Morph Gesture";

    bool isIndexInto (int index, const std::vector<dsp_core::AnchorPoint>& anchors) noexcept
    {
        return index >= 0 && index < (int) anchors.size();
    }
} // namespace

MorphEditTool::MorphEditTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse),
      millisecondCounter ([] { return juce::Time::getMillisecondCounter(); })
{
}

MorphEditTool::~MorphEditTool()
{
    // A recording cut short by the panel's teardown leaves the lane as it was before the press.
    if (recording)
        controller.cancelTransaction();
}

// Points into the mixer's own lane data and is null for an invalid selection. Callers copy the
// anchors before changing them.
const std::vector<dsp_core::AnchorPoint>* MorphEditTool::selectedLaneAnchors() const
{
    const auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();
    return mixer.isValidLaneIndex (lane) ? &mixer.lanes[(size_t) lane].anchors : nullptr;
}

// Uses the lane noted at the press rather than the present selection.
const std::vector<dsp_core::AnchorPoint>* MorphEditTool::recordedLaneAnchors() const
{
    const auto& mixer = controller.getLaneMixer();
    return mixer.isValidLaneIndex (laneIndex) ? &mixer.lanes[(size_t) laneIndex].anchors : nullptr;
}

int MorphEditTool::findAnchorAt (juce::Point<float> pixel) const
{
    const auto* anchors = selectedLaneAnchors();
    // Written as a negated "greater than zero" so that a NaN size is rejected as well as an empty
    // one.
    if (anchors == nullptr || anchors->empty() || ! (plotArea.getWidth() > 0.0f && plotArea.getHeight() > 0.0f))
        return -1;

    int best = -1;
    float bestDistance = hitRadius;
    for (int i = 0; i < (int) anchors->size(); ++i)
    {
        const auto& a = (*anchors)[(size_t) i];
        // Curve values in [-1, 1] are mapped to [0, 1], warped for the display and scaled to the
        // plot. The y axis is flipped because screen y grows downwards. pixelToCurve does the
        // reverse, so the two must change together.
        const auto sx = plotArea.getX() + plotArea.getWidth() * (float) ui_core::applyDisplayWarp ((a.x + 1.0) / 2.0, logX);
        const auto sy = plotArea.getY() + plotArea.getHeight() * (float) (1.0 - ui_core::applyDisplayWarp ((a.y + 1.0) / 2.0, logY));
        // The first hit is accepted by the best < 0 test, because bestDistance starts at hitRadius
        // and an anchor exactly that far away would fail the strict comparison.
        const auto distance = pixel.getDistanceFrom ({ sx, sy });
        // Strictly nearer only, so the lower index keeps a tie.
        if (distance <= hitRadius && (best < 0 || distance < bestDistance))
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void MorphEditTool::setHoveredIndex (int index)
{
    if (index == hoveredIndex)
        return;
    hoveredIndex = index;
    if (onHoverChanged)
        onHoverChanged (index);
}

void MorphEditTool::notifyRecordingTarget()
{
    if (onRecordingTargetChanged)
        onRecordingTargetChanged (laneIndex, anchorIndex, partnerIndex);
}

void MorphEditTool::mouseMove (const juce::MouseEvent& e)
{
    // The cursor is hidden and the hover cleared during a recording; both are restored on release.
    if (recording)
        return;
    const int i = findAnchorAt (e.position);
    if (i == hoveredIndex)
        return;
    setMouseCursor (i >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    setHoveredIndex (i);
}

void MorphEditTool::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex < 0)
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setHoveredIndex (-1);
}

void MorphEditTool::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The index is -1 when the click hits no anchor, so the menu handler has to accept that.
        if (onContextMenu)
            onContextMenu (e, findAnchorAt (e.position));
        return;
    }

    const auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();
    // Only spline lanes can be recorded. All the early returns come before the transaction opens,
    // so none of them leaves one pending.
    if (! mixer.isValidLaneIndex (lane) || mixer.lanes[(size_t) lane].contentType != dsp_core::LaneMixer::Spline)
        return;

    const int i = findAnchorAt (e.position);
    if (i < 0)
        return;

    const auto& laneData = mixer.lanes[(size_t) lane];
    laneIndex = lane;
    anchorIndex = i;
    partnerIndex = -1;
    if (laneData.oddSymmetryEnabled)
    {
        // The map is looked up by anchor index and gives the mirrored anchor's index. Without a
        // match the partner stays -1 and the anchor moves alone.
        const auto pairs = Services::findMirroredAnchorPairs (laneData.anchors, pairTolerance);
        if (const auto found = pairs.find (i); found != pairs.end())
            partnerIndex = found->second;
    }

    const auto& anchor = laneData.anchors[(size_t) i];
    // Kept by value, since the drag overwrites the anchor's position while the offsets and the
    // home position still need the original.
    startPosition = { anchor.x, anchor.y };
    startTime = millisecondCounter();

    samples.clear();
    samples.reserve (maxRawSamples);
    // The path begins at offset zero, the anchor's start. sampleOffset also relies on this entry,
    // as it calls back() without checking for an empty list.
    samples.push_back ({ 0.0, 0.0 });
    samplingStopped = false;
    recording = true;
    setMouseCursor (juce::MouseCursor::NoCursor);

    setHoveredIndex (-1);
    if (i != activeIndex)
    {
        activeIndex = i;
        if (onActiveAnchorChanged)
            onActiveAnchorChanged (i);
    }

    // Groups all the live moves of the drag into one step. finishRecording commits or cancels it,
    // and the destructor cancels it if the tool goes away first.
    controller.beginTransaction();
    notifyRecordingTarget();
}

juce::Point<double> MorphEditTool::pixelToCurve (juce::Point<float> pixel) const
{
    if (plotArea.isEmpty())
        return {};

    // The divisor is at least 1, so a plot narrower than one pixel cannot blow up the result.
    // Positions outside the plot are clamped to the curve's range; three quarters across, with a
    // warp that changes nothing, gives 0.5.
    const double u = (pixel.x - plotArea.getX()) / std::max ((double) plotArea.getWidth(), 1.0);
    const double v = 1.0 - (pixel.y - plotArea.getY()) / std::max ((double) plotArea.getHeight(), 1.0);
    return { std::clamp (2.0 * ui_core::invertDisplayWarp (u, logX) - 1.0, -1.0, 1.0),
             std::clamp (2.0 * ui_core::invertDisplayWarp (v, logY) - 1.0, -1.0, 1.0) };
}

void MorphEditTool::sampleOffset (juce::Point<double> position)
{
    if (samplingStopped)
        return;

    // Unsigned difference: correct across a wrap of the counter.
    const juce::uint32 elapsed = millisecondCounter() - startTime;
    // Reaching either limit ends sampling for the rest of this recording, but the anchor still
    // follows the mouse.
    if (elapsed >= maxRecordingMs || (int) samples.size() >= maxRawSamples)
    {
        samplingStopped = true;
        return;
    }

    const dsp_core::GestureSample offset { position.x - startPosition.x, position.y - startPosition.y };
    const auto& last = samples.back();
    // One pixel in value units (the width serves both axes), less a hair so that a move of
    // exactly one pixel is not lost to rounding in the pixel-to-value mapping.
    const double minimumStep = 2.0 / std::max ((double) plotArea.getWidth(), 1.0) - 1e-9;
    // Distance is measured from the last kept sample, not the last event, so slow movement adds up
    // until it counts. With a plot 400 wide the step is about 0.005: an offset of 0.003 is
    // skipped, and a later one of 0.006 is kept.
    if (std::hypot (offset.x - last.x, offset.y - last.y) >= minimumStep)
        samples.push_back (offset);
}

void MorphEditTool::mouseDrag (const juce::MouseEvent& e)
{
    if (! recording)
        return;
    const auto* anchors = recordedLaneAnchors();
    if (anchors == nullptr || ! isIndexInto (anchorIndex, *anchors))
        return;

    auto position = pixelToCurve (e.position);
    // Keeps the anchor between its neighbours, so the anchors stay in ascending x order and the
    // indices held since the press remain right.
    if (anchorIndex > 0)
        position.x = std::max (position.x, (*anchors)[(size_t) anchorIndex - 1].x + neighbourGap);
    if (anchorIndex + 1 < (int) anchors->size())
        position.x = std::min (position.x, (*anchors)[(size_t) anchorIndex + 1].x - neighbourGap);

    // Sampled after the neighbour limits, so the gesture records where the anchor really went and
    // not where the pointer was.
    sampleOffset (position);

    auto moved = *anchors;
    moved[(size_t) anchorIndex].x = position.x;
    moved[(size_t) anchorIndex].y = position.y;
    if (isIndexInto (partnerIndex, moved))
    {
        // Odd symmetry is a point reflection through the origin: (0.3, 0.5) puts the partner at
        // (-0.3, -0.5).
        moved[(size_t) partnerIndex].x = -position.x;
        moved[(size_t) partnerIndex].y = -position.y;
    }
    controller.setSelectedLaneSplineAnchors (moved, dsp_core::spline::SplineSettings());
}

void MorphEditTool::mouseUp (const juce::MouseEvent& e)
{
    if (! recording)
        return;
    finishRecording();
    restoreCursorAndHover (e.position);
}

void MorphEditTool::finishRecording()
{
    // Resampled before anything is written, so an unusable path can still be dropped by cancelling
    // the whole transaction.
    const auto path = dsp_core::spline::resampleGesture (samples);
    const auto* anchors = recordedLaneAnchors();

    if (path.size() < 2 || anchors == nullptr || ! isIndexInto (anchorIndex, *anchors))
    {
        controller.cancelTransaction();
        resetRecording();
        return;
    }

    auto updated = *anchors;
    auto& anchor = updated[(size_t) anchorIndex];
    // Home is the position at the press, not where the drag ended, because the gesture's points
    // are offsets from it.
    anchor.homeX = startPosition.x;
    anchor.homeY = startPosition.y;
    anchor.gesture = path;
    if (isIndexInto (partnerIndex, updated))
    {
        auto& partner = updated[(size_t) partnerIndex];
        partner.homeX = -startPosition.x;
        partner.homeY = -startPosition.y;
        // The partner's offsets are mirrored like its home, so both anchors stay symmetric as the
        // gesture plays.
        partner.gesture = dsp_core::spline::mirrorPoints (path);
    }

    // Must precede the commit, so that the live moves and the stored gesture are undone together.
    controller.setSelectedLaneSplineAnchors (updated, dsp_core::spline::SplineSettings());
    controller.commitTransaction (recordName);
    // Outside the step: every spline lane moves to its place for the present Morph.
    controller.applyMorphToSplineLanes (controller.getAppliedMorph());
    resetRecording();
}

void MorphEditTool::resetRecording()
{
    recording = false;
    // Cleared before notifyRecordingTarget, so listeners receive -1 for all three and can tell
    // that the recording is over.
    anchorIndex = partnerIndex = laneIndex = -1;
    samples.clear();
    samplingStopped = false;
    notifyRecordingTarget();

    if (activeIndex != -1)
    {
        activeIndex = -1;
        if (onActiveAnchorChanged)
            onActiveAnchorChanged (-1);
    }
}

void MorphEditTool::restoreCursorAndHover (juce::Point<float> pixel)
{
    // Looks up the anchor afresh, since ending the recording may have moved anchors away from the
    // pointer or under it.
    const int under = findAnchorAt (pixel);
    setMouseCursor (under >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    setHoveredIndex (under);
}

} // namespace transfer_function_editor
