#pragma once

#include "ui_core/WaveformVisualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The middle of the editor until the full curve-editing panel takes its place: the visualizer
// showing the mixed curve and the selected lane, fed by the editor. It offers the calls the editor
// makes on the editing panel, so the editor's wiring does not change when that panel arrives.
class CurvePreviewPanel : public juce::Component
{
public:
    CurvePreviewPanel();
    ~CurvePreviewPanel() override;

    // Points in [-1, 1] (x, y).
    void setMixCurve (const std::vector<juce::Point<double>>& points);
    void setSelectedLaneCurve (const std::vector<juce::Point<double>>& points);

    // The editing panel's inner heights jump to their defaults; this view has none.
    void snapToDefaultLayout() {}

    ui_core::WaveformVisualizer& getVisualizer() noexcept { return visualizer; }

    void resized() override;

private:
    static constexpr int margin = 8;
    ui_core::WaveformVisualizer visualizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurvePreviewPanel)
};
