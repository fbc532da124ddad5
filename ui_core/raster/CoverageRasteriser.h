#pragma once

#include "ui_core/raster/SparseGlowRows.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ui_core
{

// Fills paths into one-byte coverage images with exactly the coverage JUCE's software renderer
// gives them: its edges stepped in 256ths of a row, its levels clamped at each position, its
// blend onto what the image already holds. What it leaves out is the renderer's cost around
// that arithmetic: a table of every row of the image grown and sorted, then read back through
// per-pixel calls. Here the edge steps are bucketed by row; a row whose steps come nearly in
// order is sorted and summed in one pass, any other is summed through per-pixel cells. Rounded
// strokes of straight lines (the visualizer's curves) get an outline of their own, which comes
// within a few levels of JUCE's (see stroke).
// The visualizer bench's line of a moving mix 1 pixel wide (BM_CurveLineStroke, one core, load
// 7), JUCE's stroke and spans against this: smooth 49 against 27 us, jagged 526 against 184,
// harmonic 29 251 against 155 at display scale 1; at scale 2 58 / 56, 809 / 306, 389 / 254.
class CoverageRasteriser
{
public:
    // Fills `path` in white through `transform` into `target` (one-byte pixels), as a
    // juce::Graphics on that image with `transform` added would. When `drawn` is given, it gets one
    // span per image row, each widened to hold every pixel this changed.
    void fill (const PixelRows& target, const juce::Path& path, const juce::AffineTransform& transform,
               std::vector<RowSpan>* drawn = nullptr);

    // Strokes `path`, as juce::Graphics::strokePath would, through `transform`. Straight open lines
    // stroked with rounded joints and ends through a uniform scale (the visualizer's curves) get an
    // outline of their own, made on screen with fewer arc edges than JUCE's (see addRoundedOutline);
    // any other stroke gets JUCE's outline, filled exactly.
    void stroke (const PixelRows& target, const juce::Path& path, const juce::PathStrokeType& strokeType,
                 const juce::AffineTransform& transform, std::vector<RowSpan>* drawn = nullptr);

private:
    // One step of an edge within a row: where it crosses (in 256ths of a pixel) and the signed
    // height it covers (in 256ths of a row).
    struct Step
    {
        int x;
        int level;
    };

    // What the steps falling into one pixel of the row add up to.
    struct Cell
    {
        int levelChange = 0;  // the level after the pixel minus the level before it
        std::int64_t area = 0; // the steps' levels, each times the part of the pixel right of it
        int spread = 0;       // the sum of the steps' level magnitudes
        int count = 0;
        int head = -1;         // the last of its steps, the others linked from it by `links`
    };

    void beginEdges (const PixelRows& target);
    void addEdge (float x1, float y1, float x2, float y2);
    // The path's points through `transform` into `lines` (a run per sub-path), when it holds only
    // straight open lines and the transform only scales evenly and moves.
    bool collectLines (const juce::Path& path, const juce::AffineTransform& transform);
    void addRoundedOutline (float strokeThickness, float scale);
    void fillSteps (const PixelRows& target, bool nonZero, std::vector<RowSpan>* drawn);
    // Writes the edges' steps into `steps`, bucketed by row.
    void placeSteps();
    int exactCoverage (int pixel, int level, const Cell& cell, const Step* rowSteps, bool nonZero);
    void fillRow (std::uint8_t* pixels, const Step* rowSteps, int count, bool nonZero, RowSpan& changed);
    static bool sortAlmostOrdered (Step* rowSteps, int count) noexcept;
    template <bool nonZero>
    static void fillOrderedRow (std::uint8_t* pixels, const Step* rowSteps, int count, RowSpan& changed) noexcept;

    // An edge as it is cut into steps: its top and bottom in 256ths of a row (within the
    // image), where it started (for the direction), its x at that start in 256ths of a pixel and
    // how far x moves per 256th of a row, and the height of its steps, signed by the direction.
    struct Edge
    {
        double startX;
        double multiplier;
        int y1, y2, startY;
        int signedStepSize;
    };

    std::vector<Edge> edges;
    // Per image row: the steps the edges put into it, not counting those of the rows they cross
    // whole, which `stepsInWholeRows` adds from the row after an edge's first on, and takes away
    // again from its last. Both zero between fills.
    std::vector<int> stepsInRow;
    std::vector<int> stepsInWholeRows;
    std::vector<Step> steps;         // bucketed by row
    std::vector<int> rowStarts;      // into `steps`, one more than rows
    std::vector<int> cursors;
    std::vector<Cell> cells;         // one per image column, empty between rows
    std::vector<std::uint64_t> touched;  // a bit per column holding steps of the row
    std::vector<int> links;
    std::vector<Step> pixelSteps;
    juce::Path outline;

    // A line of a stroked path on screen, with its sides: each side's first and second end as the
    // outline passes them (the right side runs backwards).
    struct Section
    {
        juce::Point<float> start, finish, left1, left2, right1, right2;
    };
    std::vector<juce::Point<float>> lines;
    std::vector<std::size_t> lineRuns;  // where each sub-path's points begin in `lines`, and their end
    std::vector<Section> sections;
    std::vector<juce::Point<float>> turn;  // the points of one joint or cap
    int firstRow = 0;
    int lastRow = -1;
    int width = 0;
    int height = 0;
};

} // namespace ui_core
