#include "ui_core/raster/CoverageRasteriser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ui_core
{
namespace
{
// The level a position is drawn at, from the signed sum of the windings above it in its row (in
// 256ths of the row), by the path's fill rule: a full row, or more, is 255.
inline int clampedLevel (int level, bool nonZero) noexcept
{
    int corrected = std::abs (level);
    if (corrected >= 256)
    {
        if (nonZero)
            return 255;
        corrected &= 511;
        if (corrected >= 256)
            corrected = 511 - corrected;
    }
    return corrected;
}

// White at `coverage` (0-255) laid over a one-byte pixel, as JUCE's renderer blends it.
inline std::uint8_t blendWhite (std::uint8_t below, int coverage) noexcept
{
    if (coverage >= 255)
        return 255;
    return (std::uint8_t) (((below * (256 - coverage)) >> 8) + coverage);
}

// Lays white at given coverages over a row's one-byte pixels, and keeps the span it changed.
struct RowWriter
{
    std::uint8_t* pixels;
    int drawnBegin = INT_MAX;
    int drawnEnd = -1;

    void draw (int begin, int end, int coverage) noexcept
    {
        if (coverage <= 0 || begin >= end)
            return;
        if (coverage >= 255)
            std::memset (pixels + begin, 255, (std::size_t) (end - begin));
        else
            for (int x = begin; x < end; ++x)
                pixels[x] = blendWhite (pixels[x], coverage);
        drawnBegin = std::min (drawnBegin, begin);
        drawnEnd = std::max (drawnEnd, end);
    }

    // One pixel: the ordered fill's usual case, without the run's loop.
    void drawPixel (int x, int coverage) noexcept
    {
        if (coverage <= 0)
            return;
        pixels[x] = blendWhite (pixels[x], coverage);
        drawnBegin = std::min (drawnBegin, x);
        drawnEnd = std::max (drawnEnd, x + 1);
    }

    void report (RowSpan& changed) const noexcept
    {
        if (drawnEnd > drawnBegin)
            changed = { drawnBegin, drawnEnd };
    }
};

// How many 256ths of a row each step of an edge covers, by how many pixels it runs across per
// row (whole pixels, 256 for any more): a shallower edge is cut into more steps.
constexpr auto stepSizes = []
{
    std::array<int, 257> sizes {};
    for (int across = 0; across <= 256; ++across)
        sizes[(std::size_t) across] = std::max (256 / (1 + across), 1);
    return sizes;
}();

// Coordinates further out than this would overflow the 256ths of a pixel the edges are stepped
// in: such an edge is cut to the rows around the image first.
constexpr float farOut = 1.0e6f;
} // namespace

void CoverageRasteriser::stroke (const PixelRows& target, const juce::Path& path, const juce::PathStrokeType& strokeType,
                                 const juce::AffineTransform& transform, std::vector<RowSpan>* drawn)
{
    if (drawn != nullptr)
        drawn->resize ((std::size_t) std::max (target.height, 0));
    if (target.data == nullptr || target.pixelBytes != 1 || target.width <= 0 || target.height <= 0 || path.isEmpty())
        return;
    if (strokeType.getJointStyle() == juce::PathStrokeType::curved && strokeType.getEndStyle() == juce::PathStrokeType::rounded
        && collectLines (path, transform))
    {
        beginEdges (target);
        addRoundedOutline (strokeType.getStrokeThickness(), transform.mat00);
        fillSteps (target, true, drawn);
        return;
    }
    // The outline is made in the path's own units, as precise as the transform magnifies it.
    const float magnification = std::sqrt (std::abs (transform.getDeterminant()));
    if (! (magnification > 0.0f) || ! std::isfinite (magnification))
        return;
    strokeType.createStrokedPath (outline, path, {}, magnification);
    fill (target, outline, transform, drawn);
}

void CoverageRasteriser::fill (const PixelRows& target, const juce::Path& path, const juce::AffineTransform& transform,
                               std::vector<RowSpan>* drawn)
{
    jassert (target.pixelBytes == 1);
    if (drawn != nullptr)
        drawn->resize ((std::size_t) std::max (target.height, 0));
    if (target.data == nullptr || target.pixelBytes != 1 || target.width <= 0 || target.height <= 0 || path.isEmpty())
        return;
    beginEdges (target);
    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
        addEdge (iter.x1, iter.y1, iter.x2, iter.y2);
    fillSteps (target, path.isUsingNonZeroWinding(), drawn);
}

void CoverageRasteriser::fillSteps (const PixelRows& target, bool nonZero, std::vector<RowSpan>* drawn)
{
    if (edges.empty())
        return;
    placeSteps();
    cells.resize ((std::size_t) target.width);
    touched.resize ((std::size_t) (target.width + 63) / 64);
    for (int row = firstRow; row <= lastRow; ++row)
    {
        const int begin = rowStarts[(std::size_t) (row - firstRow)];
        const int end = rowStarts[(std::size_t) (row - firstRow + 1)];
        if (begin == end)
            continue;
        RowSpan changed;
        auto* rowSteps = steps.data() + begin;
        if (sortAlmostOrdered (rowSteps, end - begin))
            (nonZero ? fillOrderedRow<true> : fillOrderedRow<false>) (target.row (row), rowSteps, end - begin, changed);
        else
            fillRow (target.row (row), rowSteps, end - begin, nonZero, changed);
        if (drawn != nullptr)
            (*drawn)[(std::size_t) row] = (*drawn)[(std::size_t) row].unitedWith (changed);
    }
}

void CoverageRasteriser::beginEdges (const PixelRows& target)
{
    edges.clear();
    firstRow = INT_MAX;
    lastRow = -1;
    width = target.width;
    height = target.height;
    // Zero between uses: placeSteps clears the rows it read.
    if (stepsInRow.size() < (std::size_t) height + 1)
    {
        stepsInRow.assign ((std::size_t) height + 1, 0);
        stepsInWholeRows.assign ((std::size_t) height + 1, 0);
    }
}

void CoverageRasteriser::addEdge (float x1, float y1f, float x2, float y2f)
{
    // The line is cut into steps no taller than a row, shallower lines into more steps (see
    // placeSteps).
    const int heightLimit = height * 256;
    if (! (std::isfinite (x1) && std::isfinite (y1f) && std::isfinite (x2) && std::isfinite (y2f)))
        return;
    if (std::abs (y1f) > farOut || std::abs (y2f) > farOut)
    {
        const float top = -1.0f, bottom = (float) height + 1.0f;
        if ((y1f < top && y2f < top) || (y1f > bottom && y2f > bottom))
            return;
        const auto cut = [&] (float& x, float& y)
        {
            const double limit = y < top ? top : (y > bottom ? bottom : y);
            x = (float) ((double) x1 + ((double) x2 - x1) * ((limit - y1f) / ((double) y2f - y1f)));
            y = (float) limit;
        };
        float cx1 = x1, cy1 = y1f, cx2 = x2, cy2 = y2f;
        cut (cx1, cy1);
        cut (cx2, cy2);
        x1 = cx1; y1f = cy1; x2 = cx2; y2f = cy2;
    }

    auto y1 = juce::roundToInt (y1f * 256.0f);
    auto y2 = juce::roundToInt (y2f * 256.0f);
    if (y1 == y2)
        return;
    const int startY = y1;
    int direction = -1;
    if (y1 > y2)
    {
        std::swap (y1, y2);
        direction = 1;
    }
    y1 = std::max (y1, 0);
    y2 = std::min (y2, heightLimit);
    if (y1 >= y2)
        return;

    const double startX = 256.0f * x1;
    const double multiplier = (x2 - x1) / (y2f - y1f);
    const double steepness = std::abs (multiplier);
    const int stepSize = stepSizes[steepness < 256.0 ? (std::size_t) steepness : 256];
    const int first = y1 >> 8, last = (y2 - 1) >> 8;
    firstRow = std::min (firstRow, first);
    lastRow = std::max (lastRow, last);
    edges.push_back ({ startX, multiplier, y1, y2, startY, direction * stepSize });
    // How many steps each row gets (see placeSteps): a row's part of the edge is cut into steps
    // of stepSize from its top down, so every row the edge crosses whole gets the same number.
    const auto stepsOver = [stepSize] (int length) { return (length + stepSize - 1) / stepSize; };
    if (first == last)
    {
        stepsInRow[(std::size_t) first] += stepsOver (y2 - y1);
        return;
    }
    stepsInRow[(std::size_t) first] += stepsOver (((first + 1) << 8) - y1);
    stepsInRow[(std::size_t) last] += stepsOver (y2 - (last << 8));
    const int wholeRow = stepsOver (256);
    stepsInWholeRows[(std::size_t) first + 1] += wholeRow;
    stepsInWholeRows[(std::size_t) last] -= wholeRow;
}

void CoverageRasteriser::placeSteps()
{
    // Each row's steps counted (the whole rows' counts summed down from where each edge starts
    // adding them), then each edge's steps written straight into their rows.
    const auto rows = (std::size_t) (lastRow - firstRow + 1);
    rowStarts.resize (rows + 1);
    int wholeRows = 0, total = 0;
    for (std::size_t i = 0; i < rows; ++i)
    {
        const auto row = (std::size_t) firstRow + i;
        wholeRows += stepsInWholeRows[row];
        rowStarts[i] = total;
        total += stepsInRow[row] + wholeRows;
        stepsInRow[row] = 0;
        stepsInWholeRows[row] = 0;
    }
    stepsInWholeRows[(std::size_t) lastRow + 1] = 0;
    rowStarts[rows] = total;
    steps.resize ((std::size_t) total);
    cursors.assign (rowStarts.begin(), rowStarts.end() - 1);
    int* const cursor = cursors.data() - firstRow;
    const int rightLimit = width * 256;
    Step* const out = steps.data();
    for (const auto& edge : edges)
    {
        // Each step crosses its row at the line's x halfway down it (rounded to a 256th),
        // clamped into the image, and covers its height in the row.
        const int stepSize = std::abs (edge.signedStepSize);
        const int sign = edge.signedStepSize < 0 ? -1 : 1;
        int y1 = edge.y1;
        do
        {
            const int step = std::min ({ stepSize, edge.y2 - y1, 256 - (y1 & 255) });
            double at = edge.startX + edge.multiplier * ((y1 + (step >> 1)) - edge.startY);
            if (! (at > -1.0))
                at = -1.0;
            else if (! (at < (double) rightLimit))
                at = (double) rightLimit;
            out[cursor[y1 >> 8]++] = { std::clamp (juce::roundToInt (at), 0, rightLimit - 1), sign * step };
            y1 += step;
        }
        while (y1 < edge.y2);
    }
}

int CoverageRasteriser::exactCoverage (int pixel, int level, const Cell& cell, const Step* rowSteps, bool nonZero)
{
    // The pixel's steps in order, each segment between them at its clamped level.
    const int left = pixel << 8;
    const auto sumOver = [&] (const Step* ordered, int count)
    {
        int position = left;
        int running = level;
        std::int64_t sum = 0;
        for (int i = 0; i < count; ++i)
        {
            sum += (std::int64_t) (ordered[i].x - position) * clampedLevel (running, nonZero);
            running += ordered[i].level;
            position = ordered[i].x;
        }
        sum += (std::int64_t) (left + 256 - position) * clampedLevel (running, nonZero);
        return (int) std::min<std::int64_t> (sum >> 8, 255);
    };
    // Two steps need no list.
    if (cell.count == 2)
    {
        const auto& second = rowSteps[cell.head];
        const auto& first = rowSteps[links[(std::size_t) cell.head]];
        const Step pair[] = { first.x <= second.x ? first : second, first.x <= second.x ? second : first };
        return sumOver (pair, 2);
    }
    pixelSteps.clear();
    for (int i = cell.head; i >= 0; i = links[(std::size_t) i])
        pixelSteps.push_back (rowSteps[i]);
    // Few steps: sorted in place by insertion.
    for (std::size_t i = 1; i < pixelSteps.size(); ++i)
        for (std::size_t j = i; j > 0 && pixelSteps[j - 1].x > pixelSteps[j].x; --j)
            std::swap (pixelSteps[j - 1], pixelSteps[j]);
    return sumOver (pixelSteps.data(), (int) pixelSteps.size());
}

bool CoverageRasteriser::sortAlmostOrdered (Step* rowSteps, int count) noexcept
{
    // By insertion, while that stays cheap: a line's outline made along it (as the visualizer's
    // curves, which run left to right) gives each row its steps nearly in order. Steps given in
    // any order (a filled shape, JUCE's outline) soon spend the budget and are left to fillRow.
    int budget = 4 * count + 32;
    for (int i = 1; i < count; ++i)
    {
        const auto step = rowSteps[i];
        int j = i;
        for (; j > 0 && rowSteps[j - 1].x > step.x; --j)
            rowSteps[j] = rowSteps[j - 1];
        rowSteps[j] = step;
        budget -= i - j;
        if (budget < 0)
            return false;
    }
    return true;
}

template <bool nonZero>
void CoverageRasteriser::fillOrderedRow (std::uint8_t* pixels, const Step* rowSteps, int count, RowSpan& changed) noexcept
{
    // The row's steps in order of position: each pixel holding steps gets the level at each
    // position across it, clamped, summed over its width (as fillRow's exact case); between such
    // pixels the level is constant.
    int level = 0;
    int previous = -1;
    RowWriter writer { pixels };
    for (int i = 0; i < count;)
    {
        const int pixel = rowSteps[i].x >> 8;
        if (level != 0)
            writer.draw (previous + 1, pixel, clampedLevel (level, nonZero));
        int position = pixel << 8;
        const int right = position + 256;
        int sum = 0;
        for (; i < count && rowSteps[i].x < right; ++i)
        {
            sum += (rowSteps[i].x - position) * clampedLevel (level, nonZero);
            level += rowSteps[i].level;
            position = rowSteps[i].x;
        }
        sum += (right - position) * clampedLevel (level, nonZero);
        writer.drawPixel (pixel, std::min (sum >> 8, 255));
        previous = pixel;
    }
    writer.report (changed);
}

void CoverageRasteriser::fillRow (std::uint8_t* pixels, const Step* rowSteps, int count, bool nonZero, RowSpan& changed)
{
    // Each pixel's coverage is the mean over its width of the level at each position: the levels
    // of the steps left of it summed (`level`), and those of the steps inside it each over the
    // part of the pixel right of it (`area`). That holds while the level stays within one
    // unclamped range across the pixel; elsewhere the pixel's steps are taken in order. Only the
    // pixels holding steps are visited, in order of their bits in `touched`; between them the
    // level is constant.
    links.resize ((std::size_t) count);
    int firstWord = INT_MAX, lastWord = -1;
    for (int i = 0; i < count; ++i)
    {
        const int pixel = rowSteps[i].x >> 8;
        const int level = rowSteps[i].level;
        auto& cell = cells[(std::size_t) pixel];
        cell.levelChange += level;
        cell.area += (std::int64_t) level * (256 - (rowSteps[i].x & 255));
        cell.spread = std::min (cell.spread + std::abs (level), 1 << 24);  // saturates, so only huge piles of steps clamp
        links[(std::size_t) i] = cell.head;
        cell.head = i;
        ++cell.count;
        touched[(std::size_t) (pixel >> 6)] |= std::uint64_t { 1 } << (pixel & 63);
        firstWord = std::min (firstWord, pixel >> 6);
        lastWord = std::max (lastWord, pixel >> 6);
    }

    int level = 0;
    int previous = -1;
    RowWriter writer { pixels };
    const auto draw = [&writer] (int begin, int end, int coverage) { writer.draw (begin, end, coverage); };
    for (int word = firstWord; word <= lastWord; ++word)
    {
        auto bits = touched[(std::size_t) word];
        touched[(std::size_t) word] = 0;
        while (bits != 0)
        {
            const int pixel = word * 64 + std::countr_zero (bits);
            bits &= bits - 1;
            if (level != 0)
                draw (previous + 1, pixel, clampedLevel (level, nonZero));

            auto& cell = cells[(std::size_t) pixel];
            const int lowest = level - cell.spread, highest = level + cell.spread;
            int coverage = 0;
            if ((lowest >= 0 && highest <= 255) || (highest <= 0 && lowest >= -255))
            {
                coverage = (int) std::min<std::int64_t> (std::abs ((std::int64_t) level * 256 + cell.area) >> 8, 255);
            }
            else if (cell.count == 1)
            {
                // One step (most pixels of a line a pixel wide): the level before it over the
                // part of the pixel left of it, the level after it over the rest.
                const int left = rowSteps[cell.head].x & 255;
                coverage = std::min ((left * clampedLevel (level, nonZero)
                                      + (256 - left) * clampedLevel (level + cell.levelChange, nonZero)) >> 8, 255);
            }
            else
            {
                coverage = exactCoverage (pixel, level, cell, rowSteps, nonZero);
            }
            draw (pixel, pixel + 1, coverage);
            level += cell.levelChange;
            cell = {};
            previous = pixel;
        }
    }
    writer.report (changed);
}

} // namespace ui_core

namespace ui_core
{
namespace
{
using Point = juce::Point<float>;

inline float cross (Point a, Point b) noexcept { return a.x * b.y - a.y * b.x; }

// Where the lines p1-p2 and p3-p4 cross, when they do within both.
inline bool crossingWithin (Point p1, Point p2, Point p3, Point p4, Point& crossing) noexcept
{
    const auto d1 = p2 - p1, d2 = p4 - p3;
    const float divisor = d1.x * d2.y - d2.x * d1.y;
    if (divisor == 0.0f)
        return false;
    const auto between = p1 - p3;
    const float along1 = (between.y * d2.x - between.x * d2.y) / divisor;
    const float along2 = (between.y * d1.x - between.x * d1.y) / divisor;
    if (! (along1 >= 0.0f && along1 <= 1.0f && along2 >= 0.0f && along2 <= 1.0f))
        return false;
    crossing = p1 + d1 * along1;
    return true;
}
} // namespace

bool CoverageRasteriser::collectLines (const juce::Path& path, const juce::AffineTransform& transform)
{
    // Only straight open lines through a uniform scale and a move: the stroke's width is then the
    // same in every direction on screen, so its outline can be made there.
    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || transform.mat00 != transform.mat11
        || ! (transform.mat00 > 0.0f) || ! std::isfinite (transform.mat00))
        return false;
    lines.clear();
    lineRuns.clear();
    juce::Path::Iterator element (path);
    while (element.next())
    {
        const auto point = Point (element.x1, element.y1).transformedBy (transform);
        switch (element.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                lineRuns.push_back (lines.size());
                lines.push_back (point);
                break;
            case juce::Path::Iterator::lineTo:
                if (lineRuns.empty())
                    lineRuns.push_back (lines.size());
                lines.push_back (point);
                break;
            default:
                return false;
        }
    }
    lineRuns.push_back (lines.size());
    return true;
}

void CoverageRasteriser::addRoundedOutline (float strokeThickness, float scale)
{
    // JUCE's outline of a stroke with rounded joints and ends, in the same order: the left side
    // forward, the end's cap, the right side back and the start's cap, one polygon per sub-path,
    // filled by the non-zero rule. Each line's sides are its ends moved half the thickness across
    // it; at a joint the two sides meet where they cross, and where they do not they are joined by
    // an arc around the joint. What differs is the arcs: JUCE steps them by a tenth of a radian
    // (31 edges for half a turn) and bends its caps as curves; here both are polygons whose edges
    // stray at most a hundredth of a pixel inside the circle, a few edges for a line 1 or 2 pixels
    // wide. The pictures differ by a few levels at the sharpest turns and the ends.
    const float thickness = strokeThickness * scale;
    if (! (thickness > 0.0f) || ! std::isfinite (thickness))
        return;
    const float radius = 0.5f * thickness;
    const float sagitta = 0.01f;
    // Never finer than half JUCE's step, however wide the stroke.
    const float maxTurn = sagitta < radius ? std::max (2.0f * std::acos (1.0f - sagitta / radius), 0.05f)
                                           : juce::MathConstants<float>::halfPi;
    const float cosMaxTurn = std::cos (maxTurn);
    const int capSteps = std::max (2, (int) std::ceil (juce::MathConstants<float>::pi / maxTurn));
    const float capCos = std::cos (juce::MathConstants<float>::pi / (float) capSteps);
    const float capSin = std::sin (juce::MathConstants<float>::pi / (float) capSteps);
    // Lines shorter than a hundredth of the path's unit are joined to the next one, as JUCE does.
    const float shortest = 0.0001f * scale * scale;

    // The outline's edges go to the rasteriser in any order, each in its own direction: the two
    // sides are given together, line by line, so that a curve running left to right gives each
    // row its steps nearly in order of position (see sortAlmostOrdered). The left side is drawn
    // forwards; the right side, which the outline runs backwards, is walked forwards too with each
    // edge given from its far end.
    Point left, right;
    const auto lineTo = [&] (Point p)
    {
        addEdge (left.x, left.y, p.x, p.y);
        left = p;
    };
    const auto lineFrom = [&] (Point p)
    {
        addEdge (p.x, p.y, right.x, right.y);
        right = p;
    };
    // Points around `centre` from `from` (exclusive) by `steps` rotations of (cos, sin).
    const auto addArc = [&] (Point centre, Point from, int steps, float c, float s)
    {
        auto v = from - centre;
        for (int i = 1; i < steps; ++i)
        {
            v = { v.x * c - v.y * s, v.x * s + v.y * c };
            turn.push_back (centre + v);
        }
    };
    // A half circle from `from` to `to` bulging to the left of that way (as a cap), into `turn`.
    const auto cap = [&] (Point from, Point to)
    {
        turn.clear();
        const auto centre = (from + to) * 0.5f;
        if (from != to)
        {
            const auto across = to - from;
            const Point bulge { across.y, -across.x };
            const float sign = cross (from - centre, bulge) >= 0.0f ? 1.0f : -1.0f;
            addArc (centre, from, capSteps, capCos, sign * capSin);
        }
        turn.push_back (to);
    };
    // The way from the end of one side line (p1-p2) to the start of the next (p3-p4) around the
    // joint `mid`, into `turn`.
    const auto joint = [&] (Point p1, Point p2, Point p3, Point p4, Point mid)
    {
        turn.clear();
        Point crossing;
        if (p2 == p3)
            return turn.push_back (p2);
        if (p1 != p2 && p3 != p4 && crossingWithin (p1, p2, p3, p4, crossing))
            return turn.push_back (crossing);
        turn.push_back (p2);
        if (p1 != p2 && p3 != p4)
        {
            const auto v1 = p2 - mid, v2 = p3 - mid;
            const float squared = v1.x * v1.x + v1.y * v1.y;
            const float along = v1.x * v2.x + v1.y * v2.y;
            if (along < squared * cosMaxTurn)
            {
                // The short way round; a line turning straight back goes round its front.
                float side = cross (v1, v2);
                if (side == 0.0f)
                    side = cross (v1, p2 - p1);
                const float angle = std::atan2 (std::abs (cross (v1, v2)), along);
                const int steps = (int) std::ceil (angle / maxTurn);
                const float step = (side >= 0.0f ? angle : -angle) / (float) steps;
                addArc (mid, p2, steps, std::cos (step), std::sin (step));
            }
        }
        turn.push_back (p3);
    };
    const auto forwards = [&]
    {
        for (const auto& p : turn)
            lineTo (p);
    };
    const auto backwards = [&]
    {
        for (auto p = turn.rbegin(); p != turn.rend(); ++p)
            lineFrom (*p);
    };

    for (std::size_t run = 0; run + 1 < lineRuns.size(); ++run)
    {
        // The run's lines with their left (l) and right (r) sides, as JUCE lays them out.
        sections.clear();
        const std::size_t begin = lineRuns[run], end = lineRuns[run + 1];
        if (end - begin < 2)
            continue;
        Point start = lines[begin];
        for (std::size_t i = begin + 1; i < end; ++i)
        {
            const auto finish = lines[i];
            auto d = finish - start;
            const float squared = d.x * d.x + d.y * d.y;
            if (! (squared > shortest) && i + 1 < end)
                continue;
            Section section { start, finish, start, finish, start, finish };
            if (const float length = std::sqrt (squared); length != 0.0f)
            {
                d *= radius / length;
                section.left1 = { start.x + d.y, start.y - d.x };
                section.left2 = { finish.x + d.y, finish.y - d.x };
                section.right1 = { finish.x - d.y, finish.y + d.x };
                section.right2 = { start.x - d.y, start.y + d.x };
            }
            sections.push_back (section);
            start = finish;
        }

        const auto& firstLine = sections.front();
        const auto& lastLine = sections.back();
        left = right = firstLine.right2;
        cap (firstLine.right2, firstLine.left1);
        forwards();
        for (std::size_t i = 1; i < sections.size(); ++i)
        {
            const auto& before = sections[i - 1];
            const auto& after = sections[i];
            const auto leftSide = [&]
            {
                joint (before.left1, before.left2, after.left1, after.left2, after.start);
                forwards();
            };
            const auto rightSide = [&]
            {
                joint (after.right1, after.right2, before.right1, before.right2, before.finish);
                backwards();
            };
            // The side further left on screen first (the left side of a line going down lies
            // right of it), so that the rows get their steps in order more often.
            if (before.finish.y > before.start.y)
            {
                rightSide();
                leftSide();
            }
            else
            {
                leftSide();
                rightSide();
            }
        }
        lineTo (lastLine.left2);
        lineFrom (lastLine.right1);
        cap (lastLine.left2, lastLine.right1);
        forwards();
    }
}

} // namespace ui_core
