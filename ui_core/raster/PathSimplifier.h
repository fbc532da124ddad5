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

    // What `simplify` makes of the polyline through `corners` with its corners rounded by
    // juce::Path::createPathWithRoundedCorners (cornerRadius), into `path`: the same points, found
    // without building the rounded path and flattening it again (an empty path for fewer than two
    // corners).
    void simplifyRounded (const std::vector<juce::Point<float>>& corners, float cornerRadius, float tolerance,
                          juce::Path& path);

private:
    struct Run
    {
        std::size_t first = 0;
        std::size_t end = 0;
        bool closed = false;
    };

    // The rounded polyline through `corners`, flattened, appended to `points`.
    void addRounded (const std::vector<juce::Point<float>>& corners, float cornerRadius, float tolerance);
    // Keeps what the tolerance needs of `points` (in `runs`) and writes it to `path`.
    void simplifyPoints (juce::Path& path, float tolerance);
    void markKept (const Run& run, float tolerance);

    std::vector<juce::Point<float>> points;
    std::vector<std::uint8_t> kept;
    std::vector<Run> runs;
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    std::vector<float> xs, ys;  // the points' coordinates apart, for the distance loop
};

} // namespace ui_core
