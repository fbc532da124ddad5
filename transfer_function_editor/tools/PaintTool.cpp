/*
 * Turns visualizer mouse events into brush strokes on the controller's paint handler. A press goes
 * through applyStroke(), which opens a transaction, resets the handler and marks the stroke
 * active; drags and timer ticks then feed further points through paintPoint(). The handler's
 * strokeActive flag is the one record of a stroke in progress, and continueStroke() and
 * endStroke() do nothing without it. endStroke() closes whatever applyStroke() opened.
 */
#include "transfer_function_editor/tools/PaintTool.h"

#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>

namespace transfer_function_editor
{

namespace
{
    constexpr const char* paintStrokeName = "Paint Stroke";
}

PaintTool::PaintTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse)
{
}

PaintTool::~PaintTool()
{
    stopTimer();
}

void PaintTool::activate (const Snapshot&)
{
    controller.updateOddSymmetryFromCurve();
}

void PaintTool::deactivate()
{
    // Stopped here as well, because endStroke() returns before its own stopTimer() when no stroke
    // is in progress.
    stopTimer();
    endStroke();
}

void PaintTool::applyStroke (double x01, double y01, bool continuing)
{
    if (! continuing)
    {
        controller.beginTransaction();

        auto& handler = controller.getPaintHandler();
        handler.strokeActive = true;
        // Clears the handler's memory of the previous stroke before the first point of this one is
        // painted.
        handler.lastIndex = -1;
        handler.lastValue = 0.0;

        auto* strategy = controller.getBrushSettings().strategy.get();
        if (strategy != nullptr)
        {
            strategy->beginStroke();
            if (strategy->repeatsWhileHeld())
                startTimer (holdIntervalMs);
        }

        controller.paintStrokeActive = true;
    }

    paintPoint (x01, y01, continuing);
}

void PaintTool::continueStroke (double x01, double y01)
{
    // A drag without a stroke (after a press that did not start one) must not paint outside any
    // transaction.
    if (isStrokeInProgress())
        paintPoint (x01, y01, true);
}

void PaintTool::endStroke()
{
    if (! isStrokeInProgress())
        return;

    stopTimer();

    auto& handler = controller.getPaintHandler();
    handler.strokeActive = false;
    controller.paintStrokeActive = false;

    auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();
    // With no valid lane selected the content type is left alone, but the transaction opened by
    // the press is still committed below.
    if (mixer.isValidLaneIndex (lane))
    {
        const auto lock = mixer.lockContent();
        mixer.lanes[static_cast<size_t> (lane)].contentType = dsp_core::LaneMixer::Painted;
        mixer.notifyContentChanged();
    }

    controller.commitTransaction (paintStrokeName);
}

bool PaintTool::isStrokeInProgress() const noexcept
{
    return controller.getPaintHandler().strokeActive;
}

void PaintTool::handleVisualizerMouse (const juce::MouseEvent& e, const juce::String& type, const ui_core::WaveformVisualizer& visualizer)
{
    if (type == "mouseDown")
    {
        // A second press during a stroke is ignored, so a transaction is not opened on top of the
        // first.
        if (e.mods.isLeftButtonDown() && ! isStrokeInProgress())
        {
            const auto p = paintPositionOf (e, visualizer);
            applyStroke (p.x, p.y, false);
        }
    }
    else if (type == "mouseDrag")
    {
        const auto p = paintPositionOf (e, visualizer);
        continueStroke (p.x, p.y);
    }
    else if (type == "mouseUp")
    {
        endStroke();
    }
}

void PaintTool::holdTick()
{
    // Looked up on each tick, because the brush may have changed since the press started the
    // timer.
    auto* strategy = controller.getBrushSettings().strategy.get();
    if (strategy == nullptr || ! strategy->repeatsWhileHeld())
    {
        stopTimer();
        return;
    }

    // Skips this tick only; the timer keeps running, so repeating goes on once an index is set.
    if (controller.paintIndex < 0)
        return;

    strategy->onHoldTick (holdTickSeconds);
    // No vertical position is remembered, so the tick passes the middle of the range, 0.5.
    paintPoint (lastX01, 0.5, true);
}

void PaintTool::timerCallback()
{
    holdTick();
}

void PaintTool::paintPoint (double x01, double y01, bool continuing)
{
    lastX01 = x01;
    auto& handler = controller.getPaintHandler();
    handler.paintAt (x01, y01, continuing);
    controller.paintIndex = handler.currentIndex;
}

juce::Point<double> paintPositionOf (const juce::MouseEvent& e, const ui_core::WaveformVisualizer& visualizer)
{
    // Maps a value in [-1, 1] to a fraction: 0.5 becomes 0.75, while 1.4 becomes 1.2 and is
    // clamped to 1, so a drag beyond the range paints at its edge.
    const auto toUnit = [] (double value) { return std::clamp ((value + 1.0) / 2.0, 0.0, 1.0); };
    return { toUnit (visualizer.xToValue (e.x)), toUnit (visualizer.yToValue (e.y)) };
}

} // namespace transfer_function_editor
