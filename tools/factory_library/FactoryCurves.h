#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace factory_library
{

/** A shaping curve y = f(x) for x in [-1, 1]. */
using Shape = std::function<double (double)>;

/** One curve preset of the factory library: where it goes, what the browser shows, its shape. */
struct CurvePreset
{
    juce::String folder; // below the library folder; empty for its top
    juce::String name;
    juce::String tags; // comma separated, from the browser's sound character tags
    juce::String description;
    Shape shape;
};

/** The classic shapes the library ships. */
std::vector<CurvePreset> curvePresets();

/** The shape sampled over the curve table (sample k at x = 2k / (n - 1) - 1). */
std::vector<double> sampleShape (const Shape& shape, int numSamples);

namespace shapes
{
double softClip (double x);
double hardClip (double x);
double foldback (double x);
double asymmetricTube (double x);
double fullWaveRectifier (double x);
double staircase (double x);
double chebyshev (int order, double x);
} // namespace shapes

} // namespace factory_library
