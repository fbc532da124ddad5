#pragma once

#include "support/SyntheticMouse.h"

#include "support/ComponentRendering.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <vector>

namespace visualizer_test
{

// Plain look for probing: black background, pure green curve, no grid, no glow.
inline ui_core::WaveformVisualizerStyle probeStyle()
{
    ui_core::WaveformVisualizerStyle style;
    style.backgroundColour = juce::Colours::black;
    style.curveColour = juce::Colour (0xFF00FF00);
    style.showGrid = 0;
    return style;
}

inline std::vector<juce::Point<double>> identityLine() { return { { -1.0, -1.0 }, { 1.0, 1.0 } }; }

// `count` samples of a curve given as a function of x in [-1, 1].
template <typename Function>
std::vector<juce::Point<double>> sampledCurve (Function f, int count = 1024)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < count; ++i)
    {
        const double x = -1.0 + 2.0 * i / (count - 1);
        points.push_back ({ x, f (x) });
    }
    return points;
}

// Largest value of one channel within `radius` pixels of (x, y).
inline int strongestNear (const juce::Image& image, int x, int y, int radius, juce::uint8 (juce::Colour::*channel)() const noexcept)
{
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.getBounds().contains (x + dx, y + dy))
                best = std::max (best, (int) (image.getPixelAt (x + dx, y + dy).*channel)());
    return best;
}

inline int greenNear (const juce::Image& image, int x, int y, int radius = 1)
{
    return strongestNear (image, x, y, radius, &juce::Colour::getGreen);
}

// A mouse event on `component` at a point in its own coordinates.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    return halvo_test::mouseEventAt (component, position);
}

} // namespace visualizer_test
