/*
 * Styles one visualizer when built, then passes both curves straight to it and keeps no copy here.
 */
#include "plugin/editor/CurvePreviewPanel.h"

#include "ui_core/theme/PanelStyleBuilders.h"

CurvePreviewPanel::CurvePreviewPanel()
{
    visualizer.setStyle (ui_core::theme::makeWaveformVisualizerStyle());
    addAndMakeVisible (visualizer);
}

CurvePreviewPanel::~CurvePreviewPanel() = default;

void CurvePreviewPanel::setMixCurve (const std::vector<juce::Point<double>>& points)
{
    visualizer.setMixCurve (points);
}

void CurvePreviewPanel::setSelectedLaneCurve (const std::vector<juce::Point<double>>& points)
{
    visualizer.setLaneCurve (points);
}

void CurvePreviewPanel::resized()
{
    // The margin applies on each side: a 300 by 200 panel gives the visualizer 284 by 184.
    visualizer.setBounds (getLocalBounds().reduced (margin));
}
