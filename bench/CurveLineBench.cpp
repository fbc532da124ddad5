// The sharp line of the visualizer's moving mix, drawn each frame into its one-byte coverage
// image: by juce::Graphics::strokePath (with the per-row spans worked out from the path, as the
// view needed them) against the view's own rasteriser, which gives the same spans and pixels within
// a few levels.

#include "JuceGui.h"
#include "MachineLoad.h"

#include "tests/support/DisplayCurvePath.h"
#include "ui_core/raster/CoverageRasteriser.h"
#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/raster/SparseGlowRows.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Arguments: the kind of mix (0 smooth, 1 jagged, 2 harmonic 29), the display scale (1 or 2) and
// the drawer (0 JUCE, 1 the rasteriser). The display of the smallest editor, 530 x 402.
void BM_CurveLineStroke (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const auto kind = (test_support::MixMotion) state.range (0);
    const auto scale = (float) state.range (1);
    const bool ours = state.range (2) == 1;
    const int width = (int) (530 * scale), height = (int) (402 * scale);
    std::vector<juce::Path> paths;
    for (int frame = 0; frame < 16; ++frame)
        paths.push_back (test_support::displayCurvePath (kind, frame, { 8.0f, 8.0f, 514.0f, 386.0f }));

    juce::Image image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    const auto transform = juce::AffineTransform::scale (scale);
    const auto stroke = ui_core::curveStroke (1.0f);
    ui_core::CoverageRasteriser rasteriser;
    std::vector<ui_core::RowSpan> spans ((std::size_t) height);
    std::size_t frame = 0;
    for (auto _ : state)
    {
        {
            // Cleared where the last frame drew, as the view does.
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            ui_core::clearSpans (ui_core::pixelRowsOf (data), spans);
        }
        const auto& path = paths[frame++ % paths.size()];
        if (ours)
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            rasteriser.stroke (ui_core::pixelRowsOf (data), path, stroke, transform, &spans);
        }
        else
        {
            {
                juce::Graphics g (image);
                g.addTransform (transform);
                g.setColour (juce::Colours::white);
                g.strokePath (path, stroke);
            }
            ui_core::addPathSpans (path, transform, 0.5f * scale + 2.0f, width, height, spans);
        }
        benchmark::ClobberMemory();
    }
    static const char* const names[] = { "smooth", "jagged", "harmonic 29" };
    state.SetLabel (std::string (names[state.range (0)]) + ", scale " + std::to_string ((int) scale)
                    + (ours ? ", rasteriser" : ", JUCE"));
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_CurveLineStroke)
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

} // namespace
