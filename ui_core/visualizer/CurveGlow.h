#pragma once

#include "ui_core/raster/CurveBloom.h"
#include "ui_core/raster/RingStrokes.h"
#include "ui_core/raster/SparseGlowRows.h"

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

struct WaveformVisualizerStyle;

// Where a glow image lies: the component area it covers and its half-resolution pixel size.
struct GlowGeometry
{
    juce::Rectangle<float> area;
    int width = 0;
    int height = 0;

    bool operator== (const GlowGeometry&) const = default;
};

// The glow image of a curve for a plot and style: the plot grown by the widest glow stroke plus
// the curve thickness, at half resolution (each side rounded up, at least 1 pixel).
GlowGeometry glowGeometryFor (juce::Rectangle<float> plot, const WaveformVisualizerStyle& style);

// The persistent glow of one curve. Its half-resolution image keeps the previous paints: every
// paint fades it, adds the curve stroked afresh and softens it, so a moving curve leaves a trail
// that converges to a soft halo over a few frames. The working images live as long as the layer
// and are replaced only when the geometry changes.
//
// The halo around the curve is a bloom of this paint's stroke at the same half resolution (see
// `CurveBloom`), laid over the glow image. The byte loops track, per image row, the span that can
// be non-zero and work only there. The two stretched draws of the image (the softened image at
// full opacity, the blurred one at 0.2 over it) and the halo are composited here at half
// resolution and resampled bilinearly to full resolution: written straight into a coverage
// (single-channel) target, blitted band by band over a colour one.
//
// A curve's glow is all in the curve's colour, so by default the layer keeps its coverage alone,
// one byte a pixel, and fills a colour target with the stroke's colour through it. Every step
// treats each byte of a pixel on its own, so an ARGB layer's alpha is byte for byte the same; it
// keeps the colour for a glow fed with more than one colour.
class CurveGlowLayer
{
public:
    explicit CurveGlowLayer (juce::Image::PixelFormat format = juce::Image::SingleChannel) noexcept;

    // How one curve is drawn with its glow.
    struct Stroke
    {
        juce::Colour colour;
        juce::Colour core;
        float thickness = 1.0f;
        float opacity = 1.0f;
    };

    // Keeps the image when its geometry is unchanged; otherwise starts a new one seeded with the
    // path stroked at `seedWidth` in `seedColour`, so the first frame already shows a glow.
    void ensure (const GlowGeometry& newGeometry, const juce::Path& path, float seedWidth, juce::Colour seedColour);

    // Clears the image to transparent, so a curve that comes back shows no trail from before.
    void clearImage();

    // One step of the persistent glow: fade, accumulate the curve stroked afresh, soften. The
    // image converges over repeated steps of a still curve.
    void advance (const juce::Path& path, const Stroke& stroke, const WaveformVisualizerStyle& style);

    // Draws over `target` (ARGB or single-channel), through `toTarget` (a uniform scale and
    // translation from the path's coordinates), the current image (the softened image with the
    // faint blurred one over it) and the halo of the last step, without the core line. When
    // `touched` is given, each target row's span is widened to hold what was drawn.
    void drawHalo (juce::Image& target, const juce::AffineTransform& toTarget, const juce::Path& path,
                   const Stroke& stroke, const WaveformVisualizerStyle& style, std::vector<RowSpan>* touched = nullptr);

    // One step and the whole glow: halo, then the core line.
    void draw (juce::Image& target, const juce::AffineTransform& toTarget, const juce::Path& path, const Stroke& stroke,
               const WaveformVisualizerStyle& style);

    // Whether `advance` and `drawHalo` would draw anything for this path and style.
    bool canDraw (const juce::Path& path, const WaveformVisualizerStyle& style) const noexcept;

    // The persistent image, in the layer's format.
    const juce::Image& getImage() const noexcept { return accumulated; }
    // The pixels of the image's rows [firstRow, endRow) that hold anything, from the rows' spans
    // (empty when none does).
    juce::Rectangle<int> litPixels (int firstRow, int endRow) const noexcept;

    // For tests: draws each stroke through the graphics' own rasteriser, one after the other, and
    // the halo as its translucent strokes instead of their bloom: the look the bloom is held against.
    void setStrokesOneByOne (bool oneByOne) noexcept { strokesOneByOne = oneByOne; }

    // The vertical extent, in component coordinates, of what `drawHalo` draws from the image
    // between two component columns; empty when the image holds nothing there.
    juce::Range<float> rowsCovering (float left, float right) const noexcept;
    const GlowGeometry& getGeometry() const noexcept { return geometry; }

private:
    juce::AffineTransform toImage() const noexcept;
    void strokeIntoScratch (const juce::Path& path, float width, const Stroke& stroke);
    void fadeAndAccumulate (int gain);
    void keepSoftenedCopy();
    void combineForDrawing();
    // The halo of this step's stroke over the combined image.
    void addHalo (juce::Colour colour);
    // Draws the image's lit bands; `drawn` receives their areas in the graphics' own coordinates.
    void compositeAndDraw (juce::Graphics& g, std::vector<juce::Rectangle<int>>& drawn);
    // For a single-channel target: the image's alpha resampled straight into the target's pixels
    // and laid over them, row by row where the image is lit; no colour, no intermediate image.
    void compositeAlpha (juce::Image& target, const juce::AffineTransform& toTarget, std::vector<RowSpan>* touched);
    // For a colour target under a coverage layer: the coverage composited at the target's pixels,
    // then filled with `colour`.
    void drawTinted (juce::Image& target, const juce::AffineTransform& toTarget, juce::Colour colour,
                     std::vector<RowSpan>* touched);

    const juce::Image::PixelFormat format;
    const int pixelBytes;

    juce::Image accumulated;            // persists from paint to paint
    std::vector<RowSpan> spans;         // where `accumulated` may be non-zero
    juce::Image scratch;                // this paint's stroke
    std::vector<RowSpan> scratchSpans;
    std::vector<std::uint8_t> combined; // the softened image with the faint blurred one over it
    std::vector<RowSpan> combinedSpans;
    juce::Image composite;              // one band of rows of `combined` at full resolution
    struct Tap { int first, second, weight; };
    // Where a pixel centre at `position` (in image pixels) falls: the pixel at or before it, the
    // next one (both clamped to the image's `size`) and the weight of the next one out of 256.
    static Tap tapAt (double position, int size) noexcept;
    std::vector<Tap> columnTaps;        // per composite column: image pixels and weight
    std::vector<std::uint64_t> interpolatedRow;  // one row of `combined`, blended vertically
    std::vector<std::uint16_t> interpolatedAlpha;  // the same for the alpha alone
    // Per target column, for the alpha alone: the image pixels of its taps and the second's weight.
    std::vector<int> columnFirst, columnSecond;
    std::vector<std::uint16_t> columnWeight;
    static constexpr std::size_t tapGroupColumns = 8;
    // Eight target columns whose taps lie in the eight image pixels from `base` (when `shuffled`),
    // with the bytes of the two taps' 16-bit values within them.
    struct TapGroup
    {
        int base = 0;
        bool shuffled = false;
        std::uint8_t first[2 * tapGroupColumns] {};
        std::uint8_t second[2 * tapGroupColumns] {};
    };
    std::vector<TapGroup> columnGroups;
    std::vector<Tap> rowTaps;           // per target row
    // What the column and row taps were worked out for.
    struct TapsFor
    {
        juce::Rectangle<int> covered;
        juce::AffineTransform toTarget;
        GlowGeometry geometry;
    };
    TapsFor tapsFor;
    void prepareTaps (juce::Rectangle<int> covered, const juce::AffineTransform& toTarget);
    GlowGeometry geometry;
    SparseBoxBlur blur;
    RingStrokePainter feedPainter;      // this paint's stroke into `scratch`
    CurveBloom bloom;                   // the halo, from `scratch`
    std::vector<StrokeRing> fittedRings;  // what `fit` was made for
    float fittedWidth = 0.0f;
    BloomFit fit;
    std::vector<juce::Rectangle<int>> drawnBands;  // what the last composite drew
    juce::Image tintMask;               // the coverage `drawTinted` fills through
    std::vector<RowSpan> tintSpans;
    bool strokesOneByOne = false;
};

// The translucent strokes around a glowing curve, as `drawHalo` draws them: widths in the path's
// units and the alpha of each, from the widest to the narrowest; strokes that would draw nothing
// are left out.
std::vector<StrokeRing> haloRings (const CurveGlowLayer::Stroke& stroke, const WaveformVisualizerStyle& style);

// How far past a glowing curve one render can change what is drawn, in the path's units: the
// halo's bloom and what one step of the persistent glow spreads, with the resampling to full
// resolution. Whatever repaints or scans around a moving glow (the view, the bands that carry the
// glow past its edges) takes its margin from here.
float glowReach (const WaveformVisualizerStyle& style) noexcept;

// Width of the stroke that feeds a glow image: a little wider as the glow gets stronger.
float glowFeedWidth (float strength, float thickness) noexcept;

// Replaces a colour's alpha by `alpha` (clamped to [0, 1], rounded to the nearest byte).
juce::Colour withAlphaReplaced (juce::Colour colour, float alpha) noexcept;

// The stroke every curve of the visualizer uses: curved joints, round ends.
juce::PathStrokeType curveStroke (float width) noexcept;

} // namespace ui_core
