#pragma once

#include "ui_core/raster/SparseGlowRows.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace ui_core
{

// The pixels of an image that lie within a reach of a polyline, each with its offset from the
// nearest point of the polyline. Every stroke of the polyline with round joints and ends, up to
// twice the reach wide, can be read off these offsets, so several strokes of one curve cost one
// pass over its neighbourhood instead of one outline and edge table each.
//
// The rows are worked out a strip at a time and handed to a visitor, so the working memory is a
// few rows of the image whatever its size.
class CurveNeighbourhood
{
public:
    // The path (flattened through `toPixels`) in an image of width x height; `reach` in pixels.
    void prepare (const juce::Path& path, const juce::AffineTransform& toPixels, float reach, int width, int height);

    // Calls visit (y, span, distancesSquared, offsetsX, offsetsY) for each image row that has
    // pixels within the reach, top to bottom: per column, the squared distance of the pixel centre
    // from the nearest point of the polyline and its offset from it, in pixels. Inside the span a
    // squared distance above reach² marks a pixel that is out of reach.
    template <typename Visit>
    void forEachRow (Visit&& visit)
    {
        for (int strip = 0; strip * stripRows < imageHeight; ++strip)
        {
            if (! computeStrip (strip))
                continue;
            for (int row = 0; row < stripRows; ++row)
            {
                const auto span = rowSpans[(std::size_t) row];
                const auto start = (std::size_t) row * (std::size_t) imageWidth;
                if (! span.isEmpty())
                    visit (strip * stripRows + row, span, squaredDistances.data() + start, offsetsX.data() + start,
                           offsetsY.data() + start);
            }
        }
    }

    float getReach() const noexcept { return reach; }

private:
    static constexpr int stripRows = 16;

    struct Segment
    {
        float x1, y1, x2, y2;
        int firstRow, lastRow;
    };

    // False when no segment comes within reach of the strip.
    bool computeStrip (int strip);
    // Each segment that may reach the strip's rows [top, bottom).
    void addActiveSegments (int top, int bottom);
    void addSegmentToRows (const Segment& segment, int firstRow, int lastRow, int stripTop);

    std::vector<Segment> segments;        // sorted by first row
    std::vector<Segment> sorted;          // where the sort puts them
    std::vector<std::uint32_t> firstRowStarts;
    std::vector<std::size_t> active;      // segments that may reach the current strip
    std::size_t nextSegment = 0;
    std::vector<float> squaredDistances;  // stripRows rows of imageWidth
    std::vector<float> offsetsX;
    std::vector<float> offsetsY;
    std::vector<RowSpan> rowSpans;        // per strip row: the columns written
    float reach = 0.0f;
    int imageWidth = 0;
    int imageHeight = 0;
};

// The share of a pixel covered by a band of half-width `halfWidth` along a straight line at
// `distance` from the pixel centre, where (nx, ny) is the line's unit normal: the area of the
// unit pixel square inside the band, as an anti-aliasing rasteriser gives it for straight edges.
float bandCoverage (float distance, float halfWidth, float nx, float ny) noexcept;

} // namespace ui_core
