#pragma once

#include "ui_core/visualizer/WaveformVisualizerStyle.h"

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

// A curve position in [0, 1] on the visualizer's plot, through the display warp: its column, and
// its row (1 at the top).
float plotX (juce::Rectangle<float> plot, double x01, bool logScale) noexcept;
float plotY (juce::Rectangle<float> plot, double y01, bool logScale) noexcept;

// What lies under and over the visualizer's curves and changes only with its style, size and
// grid: the background with the plain and the value grid under them, the inner and the outer
// fade over them.
class VisualizerBackdrop
{
public:
    // `bounds`: the padded drawing area; `plot`: where curve space is drawn; `size`: the
    // component's size.
    VisualizerBackdrop (const WaveformVisualizerStyle& style, juce::Rectangle<float> bounds, juce::Rectangle<float> plot,
                        juce::Point<float> size, double gridStep, float gridStrength) noexcept
        : style (style), bounds (bounds), plot (plot), size (size), gridStep (gridStep), gridStrength (gridStrength)
    {
    }

    // The background, then the grids the style shows.
    void paintUnder (juce::Graphics& g) const;
    // The fades the style shows.
    void paintFades (juce::Graphics& g) const;

private:
    void fillBoundsShape (juce::Graphics& g) const;
    void clipToBounds (juce::Graphics& g) const;
    void paintPlainGrid (juce::Graphics& g) const;
    void paintValueGrid (juce::Graphics& g) const;
    void paintValueGridLines (juce::Graphics& g, bool vertical) const;
    void paintInnerFade (juce::Graphics& g) const;
    void paintOuterFade (juce::Graphics& g) const;

    const WaveformVisualizerStyle& style;
    juce::Rectangle<float> bounds, plot;
    juce::Point<float> size;
    double gridStep;
    float gridStrength;
};

} // namespace ui_core
