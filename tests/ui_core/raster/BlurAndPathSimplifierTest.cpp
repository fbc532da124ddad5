/*
 * Holds fast raster routines against slow, plain reference versions and against geometric limits.
 * The dense and sparse box blurs must equal, byte for byte, a direct blur that sums each window
 * anew. Path spans are checked against points sampled along the path, and the path simplifier for
 * distance, kept corners and equality between its two ways of simplifying a rounded polyline.
 * Images and curves come from fixed seeds, formulas or written-out points, so each run sees the
 * same input. Some tests reuse one blur or simplifier across several inputs, so leftovers in its
 * working storage must not affect a result.
 */
#include "ui_core/raster/BoxBlur.h"
#include "ui_core/raster/PathSimplifier.h"
#include "ui_core/raster/SparseGlowRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The open path through `points`, in order.
juce::Path polylineThrough (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    path.startNewSubPath (points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    return path;
}

// A direct, slow blur to hold the running-sum version against.
juce::Image referenceBlur (const juce::Image& source, int radius, int rounds)
{
    // Works on a copy in ints, four per pixel, so the image must be ARGB. Each round goes
    // horizontally from `a` to `b`, then vertically back to `a`, which is why the result is read
    // from `a` whatever the number of rounds.
    auto image = source.createCopy();
    const int w = image.getWidth(), h = image.getHeight(), taps = 2 * radius + 1;
    std::vector<int> a ((size_t) (w * h * 4)), b (a.size());
    {
        juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 4; ++i)
                a[(size_t) (y * w * 4 + i)] = d.getLinePointer (y)[i];
    }
    // Coordinates past an edge take the nearest edge pixel, so each window has all its taps: at x
    // 0 with radius 1, the left neighbour is pixel 0 counted again.
    const auto at = [w, h] (std::vector<int>& v, int x, int y, int c) -> int&
    { return v[(size_t) ((std::clamp (y, 0, h - 1) * w + std::clamp (x, 0, w - 1)) * 4 + c)]; };
    for (int r = 0; r < rounds; ++r)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;
                    for (int k = -radius; k <= radius; ++k)
                        sum += at (a, x + k, y, c);
                    // Whole-number division after each pass drops the remainder, and the tested
                    // blurs must lose it at the same points to give equal bytes: a sum of 8 over 3
                    // taps is 2 here, and that 2 goes into the vertical pass.
                    at (b, x, y, c) = sum / taps;
                }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;
                    for (int k = -radius; k <= radius; ++k)
                        sum += at (b, x, y + k, c);
                    at (a, x, y, c) = sum / taps;
                }
    }
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i)
            d.getLinePointer (y)[i] = (juce::uint8) a[(size_t) (y * w * 4 + i)];
    return image;
}

juce::Image noiseImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Random random (1234);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));
    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    // Sizes are taken from `a`, four bytes per pixel, so both images must be ARGB and equally
    // large. Comparing row by row leaves out padding at the end of a line.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * 4)) != 0)
            return false;
    return true;
}

TEST (BoxBlur, MatchesTheDirectMeanWithClampedEdges)
{
    struct Case { int w, h, radius; };
    // Single columns and rows, and windows wider than the image: radius 6 on 4 x 4 takes 13 taps,
    // and radius 700 takes 1401, whose sum can reach 255 x 1401 = 357255, more than 16 bits hold.
    for (const auto& c : { Case { 7, 5, 1 }, Case { 1, 9, 2 }, Case { 12, 1, 3 }, Case { 4, 4, 6 }, Case { 40, 30, 3 },
                           Case { 9, 3, 700 } })
    {
        const auto source = noiseImage (c.w, c.h);
        auto blurred = source.createCopy();
        ui_core::boxBlur (blurred, c.radius);
        // One `boxBlur` call equals two rounds of the reference, each horizontal then vertical.
        const auto expected = referenceBlur (source, c.radius, 2);
        EXPECT_TRUE (sameBytes (blurred, expected)) << c.w << "x" << c.h << " r" << c.radius;

        // A coverage image blurs as the alpha bytes of a colour one.
        auto coverage = source.convertedToFormat (juce::Image::SingleChannel);
        ui_core::boxBlur (coverage, c.radius);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ (coverage.getPixelAt (x, y).getAlpha(), expected.getPixelAt (x, y).getAlpha()) << x << " " << y;
    }
}

TEST (BoxBlur, RadiusBelowOneAndEmptyImagesAreLeftAlone)
{
    const auto source = noiseImage (6, 6);
    auto copy = source.createCopy();
    ui_core::boxBlur (copy, 0);
    EXPECT_TRUE (sameBytes (copy, source));
    juce::Image empty;
    ui_core::boxBlur (empty, 3);
    EXPECT_FALSE (empty.isValid());
}

} // namespace

namespace
{
// Sparse noise: a few blobs in an otherwise empty image, like a glow around a curve.
juce::Image sparseImage (int w, int h, int seed)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Random random (seed);
    for (int blob = 0; blob < 6; ++blob)
    {
        // A blob is 7 x 5 around its centre and is cut off at the image's edges; alpha 255 makes
        // its pixels non-zero even where the random colour is black.
        const int cx = random.nextInt (w), cy = random.nextInt (h);
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                if (image.getBounds().contains (x, y))
                    image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                          (juce::uint8) random.nextInt (256), (juce::uint8) 255));
    }
    return image;
}

// A copy of `source` blurred `rounds` times by `blur`, from the spans of its non-zero pixels;
// `spans` receives the spans the blur reports.
juce::Image sparselyBlurred (ui_core::SparseBoxBlur& blur, const juce::Image& source, int rounds,
                             std::vector<ui_core::RowSpan>& spans)
{
    auto sparse = source.createCopy();
    // `rows` points into the memory this object gives access to, so it has to live until the last
    // round is done.
    juce::Image::BitmapData data (sparse, juce::Image::BitmapData::readWrite);
    const ui_core::PixelRows rows { data.data, data.width, data.height, (size_t) data.lineStride };
    ui_core::scanNonZeroSpans (rows, 0, data.height, 0, data.width, spans);
    // Each round starts from the spans the one before left and replaces them with its own, so the
    // same vector must go through all rounds.
    for (int round = 0; round < rounds; ++round)
        blur.blurRound (rows, spans);
    return sparse;
}

TEST (SparseBoxBlur, RoundsEqualTheFullBlurAndKeepTightSpans)
{
    struct Case { int w, h, seed, rounds; };
    for (const auto& c : { Case { 40, 30, 1, 1 }, Case { 40, 30, 2, 2 }, Case { 9, 50, 3, 5 }, Case { 64, 3, 4, 3 } })
    {
        const auto source = sparseImage (c.w, c.h, c.seed);
        ui_core::SparseBoxBlur blur;
        std::vector<ui_core::RowSpan> spans;
        const auto sparse = sparselyBlurred (blur, source, c.rounds, spans);

        // One reference round is a horizontal then a vertical pass, as in the glow.
        const auto reference = referenceBlur (source, 1, c.rounds);
        EXPECT_TRUE (sameBytes (sparse, reference)) << c.w << "x" << c.h << " rounds " << c.rounds;

        // The blurred image is scanned afresh for its true spans. They are not just the old ones
        // widened by a pixel: a lone byte of 2 becomes 2 / 3 = 0 and drops out.
        std::vector<ui_core::RowSpan> tight;
        juce::Image::BitmapData data (sparse, juce::Image::BitmapData::readOnly);
        ui_core::scanNonZeroSpans ({ data.data, data.width, data.height, (size_t) data.lineStride }, 0, c.h, 0, c.w, tight);
        for (int y = 0; y < c.h; ++y)
        {
            const auto got = spans[(size_t) y], want = tight[(size_t) y];
            EXPECT_TRUE ((got.isEmpty() && want.isEmpty()) || (got.begin == want.begin && got.end == want.end)) << "row " << y;
        }
    }
}

TEST (PathSpans, HoldEveryPixelNearThePathAndLittleElse)
{
    // Lines steep and shallow, level and upright, running either way, longer than many rows and
    // shorter than one, reaching past the image's edges, through a scaling transform: each row's
    // span holds every pixel within the margin of the path in that row, and reaches at most two
    // pixels further.
    constexpr int width = 80;
    constexpr int height = 90;
    struct Case { const char* name; std::vector<juce::Point<float>> points; float scale; float margin; };
    const Case cases[] = {
        { "steep", { { 10.3f, 2.6f }, { 14.1f, 85.2f } }, 1.0f, 2.5f },
        { "shallow, backwards", { { 70.2f, 40.7f }, { 3.9f, 47.1f } }, 1.0f, 1.5f },
        { "level", { { 5.5f, 20.25f }, { 60.5f, 20.25f } }, 1.0f, 3.0f },
        { "upright", { { 33.0f, 80.5f }, { 33.0f, 1.5f } }, 1.0f, 0.5f },
        { "short", { { 40.2f, 30.1f }, { 40.6f, 30.3f } }, 1.0f, 2.0f },
        { "zigzag", { { 2, 2 }, { 20, 70 }, { 21, 3 }, { 40, 88 }, { 41.5f, 10 }, { 78, 12 } }, 1.0f, 4.5f },
        { "past the edges", { { -20, -15 }, { 100, 120 }, { 50, -30 } }, 1.0f, 2.0f },
        { "scaled", { { 1.2f, 1.7f }, { 30.4f, 40.9f }, { 35.1f, 2.2f } }, 2.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = polylineThrough (c.points);
        const auto transform = juce::AffineTransform::scale (c.scale);
        std::vector<ui_core::RowSpan> spans;
        ui_core::addPathSpans (path, transform, c.margin, width, height, spans);
        ASSERT_EQ (spans.size(), (std::size_t) height);

        // The columns of each row within `reach` of points all along the path.
        const auto within = [&] (float reach)
        {
            std::vector<ui_core::RowSpan> near ((std::size_t) height);
            for (std::size_t i = 1; i < c.points.size(); ++i)
            {
                // The points are transformed first and `reach` is applied afterwards, so the
                // margin is in image pixels: in the scaled case it stays 3, not 6.
                const auto from = c.points[i - 1].transformedBy (transform);
                const auto to = c.points[i].transformedBy (transform);
                // The longest line, from -20, -15 to 100, 120, is about 181 pixels long, so
                // samples lie at most about 0.05 pixel apart.
                for (int step = 0; step <= 4000; ++step)
                {
                    const auto point = from + (to - from) * ((float) step / 4000.0f);
                    // Nearness is taken as a square around the point, and spans end one past their
                    // last column: at 5.5, 20.25 with reach 3 this gives rows 17 to 23 and columns
                    // 2 to 8, held as 2 to 9.
                    for (int y = (int) std::floor (point.y - reach); y <= (int) std::floor (point.y + reach); ++y)
                        if (y >= 0 && y < height)
                            near[(std::size_t) y] = near[(std::size_t) y].unitedWith (
                                ui_core::RowSpan { std::max ((int) std::floor (point.x - reach), 0),
                                                   std::min ((int) std::floor (point.x + reach) + 1, width) });
                }
            }
            return near;
        };
        const auto needed = within (c.margin);
        const auto allowed = within (c.margin + 2.0f);
        for (int y = 0; y < height; ++y)
        {
            const auto span = spans[(std::size_t) y];
            const auto least = needed[(std::size_t) y];
            const auto most = allowed[(std::size_t) y];
            // Rows out of reach need nothing; an empty span is fine there, and a filled one must
            // still lie within `most`.
            if (! least.isEmpty())
            {
                EXPECT_LE (span.begin, least.begin) << "row " << y;
                EXPECT_GE (span.end, least.end) << "row " << y;
            }
            if (! span.isEmpty())
            {
                EXPECT_GE (span.begin, most.begin) << "row " << y;
                EXPECT_LE (span.end, most.end) << "row " << y;
            }
        }
    }
}

// One blur kept by a glow from paint to paint: its working rows hold the last image's blobs, and
// each new image (moving blobs, then another size) still blurs as the full blur does.
TEST (SparseBoxBlur, ABlurKeptAcrossImagesOfMovingBlobsEqualsTheFullBlur)
{
    struct Frame { int w, h, seed; };
    ui_core::SparseBoxBlur blur;
    // The change from 40 x 30 to 30 x 40 keeps the number of pixels but alters the row length, so
    // a check of the total size alone would miss it.
    for (const auto& f : { Frame { 40, 30, 5 }, Frame { 40, 30, 6 }, Frame { 40, 30, 7 }, Frame { 30, 40, 8 }, Frame { 30, 40, 9 } })
    {
        const auto source = sparseImage (f.w, f.h, f.seed);
        std::vector<ui_core::RowSpan> spans;
        EXPECT_TRUE (sameBytes (sparselyBlurred (blur, source, 1, spans), referenceBlur (source, 1, 1))) << "seed " << f.seed;
    }
}

TEST (PathSimplifier, StaysWithinToleranceWithFewSegments)
{
    juce::Path curve;
    for (int i = 0; i < 1024; ++i)
    {
        const float x = 1500.0f * (float) i / 1023.0f;
        const float y = 700.0f - 650.0f * (float) std::tanh (3.0 * (2.0 * i / 1023.0 - 1.0));
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    // A sharp corner must survive.
    curve.lineTo (1500.0f, 1400.0f);
    const auto rounded = curve.createPathWithRoundedCorners (4.0f);
    auto simplified = rounded;
    ui_core::PathSimplifier simplifier;
    simplifier.simplify (simplified, 0.1f);

    int segments = 0;
    for (juce::Path::Iterator it (simplified); it.next();)
        ++segments;
    EXPECT_LT (segments, 300);
    // Every point of the exact rounded curve lies close to the simplified one.
    for (float distance = 0.0f; distance < rounded.getLength(); distance += 3.0f)
    {
        const auto point = rounded.getPointAlongPath (distance, {}, 0.01f);
        juce::Point<float> nearest;
        simplified.getNearestPoint (point, nearest, {}, 0.01f);
        // 0.15 rather than the tolerance of 0.1, since both paths are themselves measured with a
        // flattening tolerance of 0.01.
        EXPECT_LT (point.getDistanceFrom (nearest), 0.15f) << distance;
    }
}

TEST (PathSimplifier, RoundingAPolylineGivesWhatRoundingItsPathGives)
{
    // Points as the visualizer lays out curve samples: a dense curve with turns of every size, a
    // jagged one with repeated points and steps straight up, one laid out on a plot without
    // width, lines far longer and far shorter than the radius, two points; and radii that round
    // nothing, a little or most of each line.
    struct Case { const char* name; std::vector<juce::Point<float>> points; float radius; };
    std::vector<Case> cases;
    const auto samples = [] (int count, float width, auto height)
    {
        std::vector<juce::Point<float>> points;
        // Spreads `count` points evenly over `width` from x 4; `count` must be at least 2, as the
        // spacing divides by `count - 1`. A width of 0 puts all points on one vertical line.
        for (int i = 0; i < count; ++i)
            points.push_back ({ 4.0f + width * (float) i / (float) (count - 1), height (i) });
        return points;
    };
    const auto harmonic = samples (1024, 522.0f, [] (int i) { return 201.0f - 190.0f * (float) std::sin (29.0 * 3.14159 * i / 1023.0); });
    std::uint32_t seed = 7u;
    const auto jagged = samples (1024, 1592.0f, [&seed] (int i)
    {
        seed = seed * 1664525u + 1013904223u;
        // About one value in eight, where the top three bits are 0, jumps to 800, and neighbours
        // that both do so form a level line. The rest climb by 13.7 per step, start over every 37
        // points and get up to 31 added.
        return (seed >> 29) == 0 ? 800.0f : 300.0f + (float) (i % 37) * 13.7f + (float) (seed >> 27);
    });
    cases.push_back ({ "harmonic", harmonic, 4.0f });
    cases.push_back ({ "jagged", jagged, 4.0f });
    cases.push_back ({ "no width", samples (64, 0.0f, [] (int i) { return 50.0f + (float) ((i * 7) % 11); }), 4.0f });
    cases.push_back ({ "long and short lines", { { 0, 0 }, { 300, 10 }, { 300.5f, 10.2f }, { 300.5f, 10.2f }, { 301, 400 }, { 0, 0.5f } }, 4.0f });
    cases.push_back ({ "two points", { { 3, 4 }, { 90, 2 } }, 4.0f });
    cases.push_back ({ "a radius that rounds nothing", harmonic, 0.01f });
    cases.push_back ({ "a small radius", jagged, 0.3f });
    // Samples of the harmonic curve lie at most about 17 pixels apart, so a radius of 40
    // outreaches every line.
    cases.push_back ({ "a radius longer than the lines", harmonic, 40.0f });
    ui_core::PathSimplifier simplifier;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The expected path takes the long way: build the polyline, round it, simplify it. The
        // direct call must give an equal path, not just a similar shape.
        auto expected = polylineThrough (c.points).createPathWithRoundedCorners (c.radius);
        simplifier.simplify (expected, 0.1f);
        juce::Path rounded;
        rounded.lineTo (1, 1);  // whatever was there goes
        simplifier.simplifyRounded (c.points, c.radius, 0.1f, rounded);
        EXPECT_TRUE (rounded == expected) << rounded.toString() << "\n" << expected.toString();
    }
    juce::Path rounded;
    rounded.lineTo (1, 1);
    simplifier.simplifyRounded ({ { 3, 4 } }, 4.0f, 0.1f, rounded);
    EXPECT_TRUE (rounded.isEmpty()) << "one point draws nothing";
}

TEST (PathSimplifier, KeepsLoopsTurnsAndTheFirstOfEqualExtremes)
{
    // A closed loop (its chord has no length), a spike that doubles back on itself, a zigzag
    // whose equal peaks lie at every length of run, and a flat run with one bump at its end.
    struct Case { const char* name; std::vector<juce::Point<float>> points; bool closed; std::vector<juce::Point<float>> kept; };
    std::vector<Case> cases;
    {
        // The last of the 37 points lies at 36 x 0.17 = 6.12 radians, short of a full turn, and
        // the first point is then added again. Start and end coincide, so distances cannot be
        // measured from a line between them.
        Case loop { "loop", {}, true, { { 100.0f, 50.0f } } };
        for (int i = 0; i < 37; ++i)
            loop.points.push_back ({ 50.0f + 50.0f * std::cos (0.17f * (float) i), 50.0f + 50.0f * std::sin (0.17f * (float) i) });
        loop.points.push_back (loop.points.front());
        cases.push_back (loop);
    }
    // The ends are 0.05 apart, less than the tolerance, while the tip at 30, 0 lies far from both;
    // joining the ends would lose it.
    cases.push_back ({ "spike", { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 }, { 5, 0 }, { 0, 0.05f } }, false, { { 30, 0 } } });
    {
        // All eleven peaks lie 4 away from the line between 0, 0 and 22, 0, so the first of them,
        // at 1, 4, is the one that must be kept.
        Case zigzag { "zigzag", {}, false, { { 1, 4 } } };
        for (int i = 0; i < 23; ++i)
            zigzag.points.push_back ({ (float) i, i % 2 == 1 ? 4.0f : 0.0f });
        cases.push_back (zigzag);
    }
    {
        // The bump is the last point before the end, so a search that stopped early would miss it.
        Case bump { "bump at the end", {}, false, { { 18, 1 } } };
        for (int i = 0; i < 18; ++i)
            bump.points.push_back ({ (float) i, 0.0f });
        bump.points.push_back ({ 18, 1 });
        bump.points.push_back ({ 19, 0 });
        cases.push_back (bump);
    }
    ui_core::PathSimplifier simplifier;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto path = polylineThrough (c.points);
        if (c.closed)
            path.closeSubPath();
        auto simplified = path;
        simplifier.simplify (simplified, 0.1f);
        std::vector<juce::Point<float>> vertices;
        // A close element carries no point of its own, so it is left out of the vertices.
        for (juce::Path::Iterator it (simplified); it.next();)
            if (it.elementType != juce::Path::Iterator::closePath)
                vertices.push_back ({ it.x1, it.y1 });
        // Kept points must appear with unchanged coordinates; the others need only lie within the
        // tolerance, plus a little for the 0.01 flattening.
        for (const auto& point : c.kept)
            EXPECT_NE (std::find (vertices.begin(), vertices.end(), point), vertices.end()) << point.toString();
        for (const auto& point : c.points)
        {
            juce::Point<float> nearest;
            simplified.getNearestPoint (point, nearest, {}, 0.01f);
            EXPECT_LT (point.getDistanceFrom (nearest), 0.11f) << point.toString();
        }
    }
}
} // namespace
