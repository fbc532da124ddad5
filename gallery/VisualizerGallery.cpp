// The waveform visualizer and its spline anchor overlay: curves, grids in both display scales,
// the level band, the glow, the brush and the handles in both anchor modes.

#include "gallery/GalleryRegistry.h"
#include "tests/support/EditorGlowStyle.h"
#include "tests/support/MovingMixCurve.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace visualizer_gallery_cases {

namespace
{
using transfer_function_editor::SplineAnchorMarker;
using ui_core::WaveformVisualizer;
using ui_core::WaveformVisualizerStyle;

// Edge in pixels of the square pages; the moving glow pages carry their own width and height
// instead.
constexpr int side = 360;

// Shared starting style. A page that needs something different changes its own copy, so one page's
// settings can't leak into the next. Whether a grid is shown is not set here, so a page that
// depends on it sets showGrid or showValueGrid itself.
WaveformVisualizerStyle galleryStyle (const gallery::Variant& variant)
{
    WaveformVisualizerStyle style;
    style.backgroundColour = juce::Colour::fromHSV (variant.secondaryHue, 0.35f, 0.09f, 1.0f);
    style.curveColour = juce::Colour::fromHSV (variant.primaryHue, 0.85f, 0.95f, 1.0f);
    style.laneCurveColour = juce::Colour::fromHSV (variant.secondaryHue, 0.5f, 0.95f, 1.0f);
    // The sum may pass 1.0: JUCE uses only the fractional part of a hue, so a primary hue of 0.95
    // gives 1.03 and lands on 0.03.
    style.levelEdgeColour = juce::Colour::fromHSV (variant.primaryHue + 0.08f, 0.6f, 1.0f, 1.0f);
    style.levelFillColour = juce::Colours::white;
    style.gridColour = juce::Colour (0xFF3A3A3A);
    style.cornerRadius = 8.0f;
    style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = 6.0f;
    style.showInnerFade = 1;
    style.valueGridMinorAlpha = 0.08f;
    style.valueGridMajorAlpha = 0.16f;
    style.valueGridCentreAlpha = 0.3f;
    style.valueGridBorderAlpha = 0.3f;
    // Copied from the curve colour, so this line has to stay below the one that sets it.
    style.anchorStyle.haloColour = style.curveColour;
    style.anchorStyle.haloAlpha = 0.35f;
    style.anchorStyle.haloAlphaSelected = 0.7f;
    style.anchorStyle.gestureColour = juce::Colour (0xFFFFC040);
    return style;
}

// Samples f at 1024 evenly spaced points with both ends included. It takes a plain function
// pointer, so a lambda with captures can't be passed.
std::vector<juce::Point<double>> sampled (double (*f) (double))
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 1024; ++i)
    {
        // Dividing by 1023, one less than the number of points, puts the last sample on the edge:
        // i = 0 gives -1 and i = 1023 gives -1 + 2046 / 1023 = 1. The 2.0 keeps the arithmetic in
        // double.
        const double x = -1.0 + 2.0 * i / 1023.0;
        points.push_back ({ x, f (x) });
    }
    return points;
}

// Stays inside the -1 to 1 range: at x = 1 it reaches about 0.987.
double softClip (double x) { return std::tanh (2.5 * x); }

// Not monotone, unlike the soft clip: it peaks at about 0.71 near x = 0.56 and falls back to about
// 0.28 at x = 1, so the two curves are easy to tell apart.
double laneShape (double x) { return 0.6 * std::sin (3.0 * x) + 0.2 * x; }

// Paints a few frames first so the persistent glow shows as it does on screen: each frame waits
// for the glow's next settle step, as the window would.
void settleGlow (juce::Component& component)
{
    // The cast is unchecked, so this callback may only be passed when the rendered component is
    // itself a WaveformVisualizer, not a wrapper around one.
    auto& visualizer = static_cast<ui_core::WaveformVisualizer&> (component);
    for (int i = 0; i < 12; ++i)
    {
        // Runs the message loop in slices of about 5 ms, because timers and posted calls can't
        // arrive while this function holds the message thread. The wait ends when no settle steps
        // remain or a layer render is pending, and after 40 slices at the latest. That is about
        // 200 ms a frame, or 2.4 s for all twelve.
        for (int wait = 0; wait < 40 && visualizer.getSettleCount() > 0 && ! visualizer.isLayerRenderPending(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // The image is thrown away; the call is made for the painting it causes.
        component.createComponentSnapshot (component.getLocalBounds());
    }
}

// Each picture gets a new visualizer in its own scope, so curves, levels, anchors and glow history
// never carry over from one to the next.
void renderPage (gallery::Sink& sink)
{
    const auto base = galleryStyle (sink.variant());
    const std::vector<juce::Point<double>> identity { { -1.0, -1.0 }, { 1.0, 1.0 } };

    {
        WaveformVisualizer v;
        v.setStyle (base);
        v.setMixCurve (identity);
        sink.render ("identity", v, side, side);
    }
    {
        WaveformVisualizer v;
        v.setStyle (base);
        v.setMixCurve (sampled (softClip));
        v.setLaneCurve (sampled (laneShape));
        sink.render ("lane-curve", v, side, side);
    }
    for (const bool log : { false, true })
    {
        WaveformVisualizer v;
        auto style = base;
        style.showGrid = 0;
        style.showValueGrid = 1;
        style.logScaleX = style.logScaleY = log;
        v.setStyle (style);
        // One sixteenth is exact in binary, so the 32 steps from -1 to 1 add up without rounding
        // error.
        v.setGridStep (0.0625);
        v.setGridStrength (3.0f);
        v.setMixCurve (sampled (softClip));
        sink.render (log ? "value-grid-log" : "value-grid-linear", v, side, side);
    }
    {
        WaveformVisualizer v;
        auto style = base;
        style.gridDivisions = 8;
        style.showOuterFade = 1;
        style.outerFadeColour = juce::Colours::black;
        style.paddingTop = style.paddingBottom = 20.0f;
        v.setStyle (style);
        v.setMixCurve (sampled (softClip));
        sink.render ("plain-grid-outer-fade", v, side, side);
    }
    // The second level lies beyond the curve's -1 to 1 domain, so that page covers an input louder
    // than full scale.
    for (const double level : { 0.5, 1.5 })
    {
        WaveformVisualizer v;
        v.setStyle (base);
        v.setLevelHighlightEnabled (true);
        v.setInputLevel (level);
        v.setMixCurve (sampled (softClip));
        sink.render (level < 1.0 ? "level-band-half" : "level-band-full", v, side, side);
    }
    {
        WaveformVisualizer v;
        auto style = base;
        style.glowEnabled = 1;
        style.glowIntensity = 0.6f;
        v.setStyle (style);
        v.setLevelHighlightEnabled (true);
        v.setInputLevel (0.4);
        v.setMixCurve (sampled (softClip));
        v.setLaneCurve (sampled (laneShape));
        sink.render ("glow", v, side, side, settleGlow);
    }
    // The editor's glow (a thin bright halo under wide faint ones) on a mix that modulation has
    // been moving for a few frames, at the display's size in the smallest and the largest editor.
    using test_support::MixMotion;
    struct Moving { const char* name; MixMotion kind; int width, height; };
    // Every motion is drawn at both sizes. Spelling out Moving on the entries gives the loop a
    // list type to deduce, which bare braces would not.
    for (const auto& moving : { Moving { "glow-moving-jagged-530x402", MixMotion::jagged, 530, 402 },
                                Moving { "glow-moving-smooth-530x402", MixMotion::smooth, 530, 402 },
                                Moving { "glow-moving-harmonic29-530x402", MixMotion::harmonic29, 530, 402 },
                                Moving { "glow-moving-jagged-1600x1787", MixMotion::jagged, 1600, 1787 },
                                Moving { "glow-moving-smooth-1600x1787", MixMotion::smooth, 1600, 1787 },
                                Moving { "glow-moving-harmonic29-1600x1787", MixMotion::harmonic29, 1600, 1787 } })
    {
        WaveformVisualizer v;
        auto style = test_support::withEditorGlow (base);
        style.glowEnabled = 1;
        style.showGrid = 0;
        style.showValueGrid = 1;
        v.setStyle (style);
        // The size must be set before the warm-up frames: they paint the local bounds, which are
        // empty on a new component.
        v.setBounds (0, 0, moving.width, moving.height);
        v.setLevelHighlightEnabled (true);
        v.setInputLevel (0.5);
        // Each pass changes the curve and then paints it, so the glow sees eight different curves
        // in turn. The final render follows with the curve of frame 7 still set.
        for (int frame = 0; frame < 8; ++frame)
        {
            v.setMixCurve (test_support::movingMixCurve (moving.kind, frame));
            v.createComponentSnapshot (v.getLocalBounds());
        }
        sink.render (moving.name, v, moving.width, moving.height);
    }
    {
        WaveformVisualizer v;
        auto style = base;
        style.showCrosshair = 1;
        style.crosshairColour = juce::Colour (0x60FFFFFF);
        v.setStyle (style);
        v.setMixCurve (sampled (softClip));
        v.setBrushOutlineVisible (true);
        v.setBrushOutlineRadius (28);
        v.showPaintCursor (0.62, 0.7);
        // Spans x 40 to 160 and y 200 to 290, well inside the 360 pixel page.
        v.setSelectionRect ({ 40.0f, 200.0f, 120.0f, 90.0f });
        sink.render ("brush-and-marquee", v, side, side);
    }
    for (const int mode : { 1, 2 })
    {
        WaveformVisualizer v;
        v.setStyle (base);
        v.setMixCurve (sampled (softClip));
        v.setBounds (0, 0, side, side);
        v.setAnchorMode (mode);
        // The ids rise with x, and the selection and hover calls below refer to them. The end
        // points 1 and 5 share a flag the inner anchors lack, and only 3 sets the last one.
        v.setAnchors ({ { 1, 0.0, 0.0, true }, { 2, 0.3, 0.1 }, { 3, 0.5, 0.5, false, true },
                        { 4, 0.7, 0.9 }, { 5, 1.0, 1.0, true } });
        if (mode == 2)
        {
            v.getAnchorCollection()->setSelectedAnchors ({ 2, 4 });
            v.setAnchorHovered (5, true);
        }
        sink.render (mode == 1 ? "anchors-mode-1" : "anchors-mode-2-selected-hovered", v, side, side);
    }
}

// Nothing calls renderPage by name: constructing this object during static initialization is what
// hands it to the gallery.
static gallery::Registration registration { "visualizer", renderPage };

} // namespace

} // namespace visualizer_gallery_cases
