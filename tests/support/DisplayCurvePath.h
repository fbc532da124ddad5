#pragma once

#include "MovingMixCurve.h"
#include "ui_core/raster/PathSimplifier.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace test_support
{

/** A display curve as the visualizer builds it: 1024 samples of `f` over [-1, 1] across the plot,
    rounded corners of 4 pixels, simplified to a tenth of a pixel. */
inline juce::Path displayCurvePath (const std::function<double (double)>& f, juce::Rectangle<float> plot)
{
    juce::Path path;
    for (int i = 0; i < 1024; ++i)
    {
        const double x01 = i / 1023.0;
        const double y01 = std::clamp ((f (2.0 * x01 - 1.0) + 1.0) / 2.0, 0.0, 1.0);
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

/** A moving display mix (see movingMixCurve) as the visualizer draws it over `plot`. */
inline juce::Path displayCurvePath (MixMotion kind, int frame, juce::Rectangle<float> plot)
{
    const auto samples = movingMixCurve (kind, frame);
    return displayCurvePath ([&samples] (double x)
    {
        const auto index = (std::size_t) std::clamp (std::lround ((x + 1.0) * 511.5), 0L, (long) samples.size() - 1);
        return samples[index].y;
    }, plot);
}

} // namespace test_support
