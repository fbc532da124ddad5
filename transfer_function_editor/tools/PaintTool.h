#pragma once

#include "transfer_function_editor/EditingToolBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
class WaveformVisualizer;
}

namespace transfer_function_editor
{

// The free-hand tool. The brush algorithms and the writing of samples belong to the
// controller's paint handler; this tool turns a press-drag-release into one "Paint Stroke"
// transaction and keeps re-applying brushes that act while the button is held (the Roller)
// every 50 ms at the last horizontal position.
class PaintTool : public EditingToolBase,
                  private juce::Timer
{
public:
    static constexpr int holdIntervalMs = 50;
    static constexpr double holdTickSeconds = 0.05;

    explicit PaintTool (Controllers::CurveEditorController& controllerToUse);
    ~PaintTool() override;

    // Re-derives the selected lane's odd-symmetry flag from its curve before painting starts.
    void activate (const Snapshot& before) override;
    // A stroke still open is ended and committed as on release, so no transaction outlives the tool.
    void deactivate() override;

    // Paints one point (x01 across the table, y01 bottom to top, both in [0, 1]). With
    // continuing false it first opens the transaction and begins a stroke.
    void applyStroke (double x01, double y01, bool continuing);
    // A drag of the stroke in progress; nothing without one.
    void continueStroke (double x01, double y01);
    // The release: stops the hold repeat, marks the lane painted and commits "Paint Stroke" (an
    // undo step only when the lane changed). Nothing without a stroke in progress.
    void endStroke();
    bool isStrokeInProgress() const noexcept;

    // The visualizer's paint route: a left press begins a stroke, a drag continues it, a release
    // ends it. Presses of other buttons never paint (the right button opens the panel's menu).
    void handleVisualizerMouse (const juce::MouseEvent& e, const juce::String& type, const ui_core::WaveformVisualizer& visualizer);

    // One repeat of a held brush; the timer calls it every 50 ms while it runs.
    void holdTick();
    bool isHoldRepeating() const noexcept { return isTimerRunning(); }

    double getLastX01() const noexcept { return lastX01; }

private:
    void timerCallback() override;
    void paintPoint (double x01, double y01, bool continuing);

    double lastX01 = 0.0;
};

// The paint position under a visualizer event: both coordinates through the visualizer's value
// mapping, as fractions in [0, 1].
juce::Point<double> paintPositionOf (const juce::MouseEvent& e, const ui_core::WaveformVisualizer& visualizer);

} // namespace transfer_function_editor
