#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ui_core
{

// Replaces a path by a polyline that stays within `tolerance` pixels of it, with as few points as
// that allows. A curve of 1024 samples with rounded joints becomes a few hundred segments at most,
// which is what makes stroking it a dozen times per frame affordable; the deviation is far below
// what the rasteriser's own curve flattening allows. The working memory is kept between calls.
class PathSimplifier
{
public:
    void simplify (juce::Path& path, float tolerance);

private:
    struct Run
    {
        std::size_t first = 0;
        std::size_t end = 0;
        bool closed = false;
    };

    void markKept (const Run& run, float tolerance);

    std::vector<juce::Point<float>> points;
    std::vector<std::uint8_t> kept;
    std::vector<Run> runs;
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    std::vector<float> xs, ys;     // the points' coordinates apart, for the distance loop
    std::vector<float> distances;  // of the points between a chord's ends
};

} // namespace ui_core
