#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace test_support
{

/** The kinds of display mix that modulation moves. Smooth: a drive that breathes, as a few blended
    lanes give. Jagged: as a hundred lanes in series give, a ripple of a few pixels that turns every
    few samples, with narrow spikes, scaled by the modulation. Harmonic 29: a soft clip blended with
    the 29th harmonic whose depth an LFO moves, a dense curve that crosses most of the view. */
enum class MixMotion
{
    smooth,
    jagged,
    harmonic29
};

/** A display mix (1024 points over [-1, 1]) of the given kind at step `frame` of its motion. */
inline std::vector<juce::Point<double>> movingMixCurve (MixMotion kind, int frame)
{
    const double motion = std::sin (0.7 * frame);
    std::vector<juce::Point<double>> points;
    points.reserve (1024);
    std::uint32_t seed = 12345u;
    double ripple = 0.0;
    for (int i = 0; i < 1024; ++i)
    {
        const double x = -1.0 + 2.0 * i / 1023.0;
        seed = seed * 1664525u + 1013904223u;
        const double random = (double) (seed >> 8) / (double) (1u << 24) - 0.5;
        if (i % 6 == 0)
            ripple = 0.1 * random;
        const double spike = (seed >> 4) % 97 == 0 ? 0.6 * random : 0.0;
        double y = 0.0;
        switch (kind)
        {
            case MixMotion::smooth: y = std::tanh ((3.0 + 0.3 * motion) * x + 0.05 * motion); break;
            case MixMotion::jagged: y = (1.0 + 0.15 * motion) * (0.2 * x + ripple + spike); break;
            case MixMotion::harmonic29:
                y = 0.5 * std::tanh (2.5 * x) + (0.3 + 0.2 * motion) * std::sin (29.0 * std::asin (x));
                break;
        }
        points.push_back ({ x, std::clamp (y, -1.0, 1.0) });
    }
    return points;
}

} // namespace test_support
