// Cost of one full paint of the waveform visualizer with the glow on, drawn by JUCE's software
// renderer, at the size of the plot in the largest editor window (1600 x 2000) and at a mid size.
// One paint must fit in half of a 16 ms frame. The benchmark paints repeatedly, so the glow image
// is reused between paints as it is on screen.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "RepaintingWindow.h"

#include "tests/support/MovingMixCurve.h"
#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/raster/PathSimplifier.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/PanelStyleBuilders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::vector<juce::Point<double>> curveOf (double drive, double offset)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 1024; ++i)
    {
        const double x = -1.0 + 2.0 * i / 1023.0;
        points.push_back ({ x, std::tanh (drive * x + offset) });
    }
    return points;
}

ui_core::WaveformVisualizerStyle glowingStyle()
{
    ui_core::WaveformVisualizerStyle style;
    style.glowEnabled = 1;
    style.glowIntensity = 0.6f;
    style.curveThickness = 2.0f;
    style.cornerRadius = 6.0f;
    style.showValueGrid = 1;
    style.showInnerFade = 1;
    style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = 4.0f;
    style.showOuterFade = 1;
    style.outerFadeColour = juce::Colour (0x40000000);
    return style;
}

// The benches' visualizer: glowing style, a lane curve and the level highlight at 0.6.
void setUpGlowingVisualizer (ui_core::WaveformVisualizer& visualizer, int width, int height)
{
    visualizer.setStyle (glowingStyle());
    visualizer.setBounds (0, 0, width, height);
    visualizer.setLaneCurve (curveOf (1.5, 0.2));
    visualizer.setLevelHighlightEnabled (true);
    visualizer.setInputLevel (0.6);
}

void BM_VisualizerGlowPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int width = (int) state.range (0);
    const int height = (int) state.range (1);

    ui_core::WaveformVisualizer visualizer;
    setUpGlowingVisualizer (visualizer, width, height);
    visualizer.setMixCurve (curveOf (3.0, 0.0));

    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // The first paints at a size create the glow images; the frames after them are what counts.
    for (int i = 0; i < 3; ++i)
    {
        juce::Graphics g (target);
        visualizer.paint (g);
    }
    for (auto _ : state)
    {
        juce::Graphics g (target);
        visualizer.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_VisualizerGlowPaint)->Args ({ 780, 600 })->Args ({ 1560, 1560 })->Unit (benchmark::kMillisecond);

// A frame in which the mix curve changed (as under modulation): the layers are rendered again and
// the whole view, with its opaque inside, is painted.
void BM_VisualizerCurveChangeFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int width = (int) state.range (0);
    const int height = (int) state.range (1);

    ui_core::WaveformVisualizer visualizer;
    setUpGlowingVisualizer (visualizer, width, height);
    const auto curves = { curveOf (3.0, 0.0), curveOf (3.0, 0.05) };

    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    bool second = false;
    const auto frame = [&]
    {
        visualizer.setMixCurve (*(curves.begin() + ((second = ! second) ? 1 : 0)));
        juce::Graphics g (target);
        visualizer.paintEntireComponent (g, true);
    };
    // The first frames at a size create the layers and the lane glow takes its settle steps; a
    // run of a few frames would count mostly those.
    for (int i = 0; i < 40; ++i)
        frame();
    for (auto _ : state)
    {
        frame();
        benchmark::ClobberMemory();
    }
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_VisualizerCurveChangeFrame)->Args ({ 530, 460 })->Args ({ 1600, 1787 })->Unit (benchmark::kMillisecond);

// The moving mix's cases: the display in the smallest and the largest editor, each kind of mix.
void movingMixCases (benchmark::internal::Benchmark* bench)
{
    for (const auto& [width, height] : { std::pair { 530, 402 }, std::pair { 1600, 1787 } })
        for (int kind = 0; kind < 3; ++kind)
            bench->Args ({ width, height, kind });
}

// Times one moving frame after the 20 that take the glow to its moving steady state, labelled
// with the case (see movingMixCases).
template <typename Frame>
void timeMovingFrames (benchmark::State& state, Frame&& frame)
{
    for (int i = 0; i < 20; ++i)
        frame();
    for (auto _ : state)
    {
        frame();
        benchmark::ClobberMemory();
    }
    static const char* const names[] = { "smooth", "jagged", "harmonic 29" };
    state.SetLabel (std::string (names[state.range (2)]) + (state.range (0) < 1000 ? ", editor 530x615" : ", editor 1600x2000"));
    halvo_bench::reportMachineLoad (state);
}

// One re-render of the editor's curve display while modulation moves the mix: the theme's
// glowing style at the display's size in the smallest (530 x 615, display 530 x 402) and the
// largest (1600 x 2000, display 1600 x 1787) editor, the mix curve changed before every frame and
// what the view then asks to have repainted painted as a window would. The third argument is the
// kind of mix: 0 smooth, 1 jagged, 2 the 29th harmonic blended with a soft clip (the densest).
void BM_VisualizerMovingMixRender (benchmark::State& state)
{
    using test_support::MixMotion;
    halvo_bench::ensureJuceGui();
    const int width = (int) state.range (0);
    const int height = (int) state.range (1);
    const auto kind = (MixMotion) state.range (2);

    ui_core::WaveformVisualizer visualizer;
    visualizer.setStyle (ui_core::theme::makeWaveformVisualizerStyle());
    visualizer.setBounds (0, 0, width, height);
    visualizer.setLevelHighlightEnabled (true);
    visualizer.setInputLevel (0.5);
    halvo_bench::RepaintingWindow window (visualizer);
    std::vector<std::vector<juce::Point<double>>> curves;
    for (int frame = 0; frame < 16; ++frame)
        curves.push_back (test_support::movingMixCurve (kind, frame));

    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    std::size_t frame = 0;
    const auto renderFrame = [&]
    {
        visualizer.setMixCurve (curves[frame++ % curves.size()]);
        window.paintAskedAreas (target);
    };
    timeMovingFrames (state, renderFrame);
}
BENCHMARK (BM_VisualizerMovingMixRender)->Apply (movingMixCases)->Unit (benchmark::kMillisecond);


// The mix curve's geometry for one moving frame at 530 x 402: the samples of each kind of mix as a
// polyline with rounded corners, flattened and simplified to a tenth of a pixel. Second argument
// 0: through juce::Path (the polyline's path rounded, then flattened and simplified), 1: straight
// from the points, as the visualizer does it.
void BM_VisualizerCurveGeometry (benchmark::State& state)
{
    using test_support::MixMotion;
    const auto kind = (MixMotion) state.range (0);
    const bool direct = state.range (1) != 0;
    std::vector<std::vector<juce::Point<float>>> frames;
    for (int frame = 0; frame < 16; ++frame)
    {
        auto& corners = frames.emplace_back();
        for (const auto& point : test_support::movingMixCurve (kind, frame))
            corners.push_back ({ 4.0f + 522.0f * (float) (point.x + 1.0) / 2.0f, 4.0f + 394.0f * (float) (1.0 - point.y) / 2.0f });
    }
    ui_core::PathSimplifier simplifier;
    juce::Path path;
    std::size_t frame = 0;
    for (auto _ : state)
    {
        const auto& corners = frames[frame++ % frames.size()];
        if (direct)
        {
            simplifier.simplifyRounded (corners, 4.0f, 0.1f, path);
        }
        else
        {
            juce::Path polyline;
            polyline.startNewSubPath (corners.front());
            for (std::size_t i = 1; i < corners.size(); ++i)
                polyline.lineTo (corners[i]);
            path = polyline.createPathWithRoundedCorners (4.0f);
            simplifier.simplify (path, 0.1f);
        }
        benchmark::DoNotOptimize (path);
    }
    static const char* const names[] = { "smooth", "jagged", "harmonic 29" };
    state.SetLabel (std::string (names[(int) kind]) + (direct ? ", from the points" : ", through a path"));
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_VisualizerCurveGeometry)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// Cost of the moving mix curve's glow alone, as the visualizer draws it each frame: one step of the
// persistent glow (feed stroke, halo bloom, fade, softening, combining) and the halo resampled into
// the coverage mask, for the theme's style in the smallest (display 530 x 402) and the largest
// (1600 x 1787) editor. The third argument is the kind of mix: 0 smooth, 1 jagged, 2 the 29th
// harmonic blended with a soft clip (the densest).
void BM_CurveGlowMovingStep (benchmark::State& state)
{
    using test_support::MixMotion;
    const int width = (int) state.range (0);
    const int height = (int) state.range (1);
    const auto kind = (MixMotion) state.range (2);
    const auto style = ui_core::theme::makeWaveformVisualizerStyle();
    const auto plot = juce::Rectangle<float> ((float) width, (float) height).reduced (4.0f);

    ui_core::PathSimplifier simplifier;
    std::vector<juce::Path> paths;
    for (int frame = 0; frame < 16; ++frame)
    {
        std::vector<juce::Point<float>> corners;
        for (const auto& point : test_support::movingMixCurve (kind, frame))
            corners.push_back ({ plot.getX() + plot.getWidth() * (float) (point.x + 1.0) / 2.0f,
                                 plot.getY() + plot.getHeight() * (float) (1.0 - point.y) / 2.0f });
        simplifier.simplifyRounded (corners, 4.0f, 0.1f, paths.emplace_back());
    }

    ui_core::CurveGlowLayer glow;
    const ui_core::CurveGlowLayer::Stroke stroke { style.curveColour, style.coreColour, style.curveThickness, 1.0f };
    const ui_core::CurveGlowLayer::Stroke coverage { juce::Colours::white, style.coreColour, style.curveThickness, 1.0f };
    glow.ensure (ui_core::glowGeometryFor (plot, style), paths.front(),
                 ui_core::glowFeedWidth (std::max (style.glowIntensity, 0.01f), style.curveThickness), style.curveColour);
    juce::Image mask (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    std::vector<ui_core::RowSpan> drawn;
    std::size_t frame = 0;
    const auto step = [&]
    {
        const auto& path = paths[frame++ % paths.size()];
        {
            // What the last frame drew is cleared, as the visualizer clears its mask.
            juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
            ui_core::clearSpans (ui_core::pixelRowsOf (data), drawn);
        }
        glow.advance (path, stroke, style);
        glow.drawHalo (mask, {}, path, coverage, style, &drawn);
    };
    timeMovingFrames (state, step);
}
BENCHMARK (BM_CurveGlowMovingStep)->Apply (movingMixCases)->Unit (benchmark::kMicrosecond);

} // namespace
