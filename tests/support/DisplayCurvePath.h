#pragma once

#include "MovingMixCurve.h"
#include "ui_core/PathSimplifier.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstddef>

namespace test_support
{

/** A moving display mix (see movingMixCurve) as the visualizer builds its path over `plot`:
    one point per sample, rounded corners of 4 pixels, simplified to a tenth of a pixel. */
inline juce::Path displayCurvePath (MixMotion kind, int frame, juce::Rectangle<float> plot)
{
    const auto samples = movingMixCurve (kind, frame);
    juce::Path path;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double x01 = (double) i / (double) (samples.size() - 1);
        const double y01 = std::clamp ((samples[i].y + 1.0) / 2.0, 0.0, 1.0);
        const juce::Point<float> point (plot.getX() + (float) x01 * plot.getWidth(),
                                        plot.getY() + (float) (1.0 - y01) * plot.getHeight());
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    path = path.createPathWithRoundedCorners (4.0f);
    ui_core::PathSimplifier simplifier;
    simplifier.simplify (path, 0.1f);
    return path;
}

} // namespace test_support
