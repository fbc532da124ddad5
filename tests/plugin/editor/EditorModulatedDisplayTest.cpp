#include "EditorTestSupport.h"

#include "support/RepaintCounter.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_modulated_display_test_cases {

namespace
{
using namespace editor_test;

// Lanes whose weights modulator slot 1 drives, with the display's clock in the test's hands. Each
// step is an audio block's modulation value followed by what the message loop then runs.
struct ModulatedDisplay : EditorFixture
{
    double nowMs = 0.0;

    dsp_core::LaneMixer& mixer() { return processor->transferFunction->laneMixer; }
    dsp_core::VisualizerUpdateDispatcher& dispatcher() { return *processor->transferFunction->getVisualizerDispatcher(); }
    ui_core::WaveformVisualizer& visualizer() { return *editor->getTransferFunctionPanel()->getVisualizer(); }

    void SetUp() override
    {
        while (mixer().numLanes < 4 && mixer().addLane() >= 0) {}
        for (int i = 0; i < mixer().numLanes; ++i)
            mixer().setLaneModulationDepth (i, 0, 0.3);
        dispatcher().setClock ([this] { return nowMs; });
        processor->transferFunction->getRenderer()->setClock ([this] { return nowMs; });
    }

    void modulate (double value)
    {
        mixer().setModulationValue (0, value);
        nowMs += dispatcher().modulationFrameLengthMs() + 1.0; // past the modulation frame: every step is shown
        processor->transferFunction->getRenderer()->handleUpdateNowIfNeeded();
        dispatcher().handleUpdateNowIfNeeded();
    }
};

// Scan mode reads no lane weights: modulation moves nothing that is drawn, though the display is
// refreshed with every step (and, with no lane selected, an empty lane curve each time).
TEST_F (ModulatedDisplay, ModulationThatMovesNoPixelRepaintsNothing)
{
    mixer().setMixerMode (dsp_core::LaneMixer::Scan);
    open();
    ASSERT_EQ (processor->transferFunction->selectedLaneIndex, -1);
    modulate (0.1);
    visualizer().createComponentSnapshot (visualizer().getLocalBounds());
    ASSERT_FALSE (visualizer().isLayerRenderPending());

    halvo_test::RepaintCounter repaints (visualizer());
    for (int step = 0; step < 10; ++step)
        modulate (0.2 + 0.05 * step);
    EXPECT_TRUE (dispatcher().isShowingModulation()) << "the display was refreshed";
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_FALSE (visualizer().isLayerRenderPending()) << "no layer is rendered again";
}

// Drawing the moving mix costs the display a fixed time on the test's clock, and modulation moves
// the mix with every audio block (10.7 ms). The display shows the mix once per frame: the display
// frame (50 ms) while drawing is cheap, nine times the drawing when that is longer, a quarter
// second at most; in the end it shows the mix of the last modulation value. The glow's follow-up
// steps wait an editor tick past the frame, so each frame renders the layers once.
TEST_F (ModulatedDisplay, AMovingMixIsShownOncePerFrameOfTheLengthTheDrawingCostSets)
{
    mixer().setMixerMode (dsp_core::LaneMixer::Blend);
    open();

    // Each drawing of the curves takes `drawCostMs` on the display's clock (it reads the clock as
    // it begins and as it ends).
    double drawCostMs = 0.0;
    int drawReadings = 0;
    visualizer().setDrawClock ([&] {
        if (++drawReadings % 2 == 0)
            nowMs += drawCostMs;
        return nowMs;
    });

    struct Case
    {
        const char* name;
        double drawCostMs;
        double frameMs;
    };
    const Case cases[] = {
        { "cheap drawing: the display frame", 1.0, dsp_core::VisualizerUpdateDispatcher::modulationFrameMs },
        { "slow drawing: nine times its cost", 6.0, 54.0 },
        { "very slow drawing: a quarter second at most", 40.0, 250.0 },
    };
    const double blockMs = 512.0 * 1000.0 / 48000.0;
    const auto& shownCurve = processor->transferFunction->visualizerMixCurve;
    int block = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drawCostMs = c.drawCostMs;
        std::vector<double> shownTimes;
        const double start = nowMs;
        for (int b = 0; nowMs < start + 8 * c.frameMs; ++b, ++block)
        {
            const auto before = shownCurve;
            nowMs = std::max (nowMs, start + b * blockMs);
            mixer().setModulationValue (0, 0.5 + 0.45 * std::sin (0.2 * block));
            processor->transferFunction->getRenderer()->handleUpdateNowIfNeeded();
            dispatcher().handleUpdateNowIfNeeded();
            if (shownCurve == before)
                continue;
            shownTimes.push_back (nowMs);
            visualizer().createComponentSnapshot (visualizer().getLocalBounds()); // draws, moving the clock
        }

        // The first two frames follow the drawing costs of the case before.
        ASSERT_GE (shownTimes.size(), 5u);
        for (size_t i = 3; i < shownTimes.size(); ++i)
        {
            const double gap = shownTimes[i] - shownTimes[i - 1];
            EXPECT_GE (gap, c.frameMs - 1.0e-9) << "show " << i;
            // Shown at the first block after the frame that brings a newer render (every other one).
            EXPECT_LT (gap, c.frameMs + 2 * blockMs + c.drawCostMs) << "show " << i;
        }
        EXPECT_NEAR (dispatcher().modulationFrameLengthMs(), c.frameMs, 1.0e-9);
        const double tick = PluginProcessorEditor::timerIntervalMs;
        EXPECT_GE (visualizer().getSettleIntervalMs(), c.frameMs + tick);
        EXPECT_LT (visualizer().getSettleIntervalMs(), c.frameMs + tick + 1.0);
    }

    // The modulation stops: once its frame is over, the mix of the last value is shown.
    nowMs += 1000.0;
    std::vector<double> mix ((size_t) dsp_core::LaneMixer::tableSize);
    mixer().renderByMode (mix.data());
    std::array<double, dsp_core::SeamlessTransferFunction::displayPoints> expected {};
    dsp_core::VisualizerUpdateDispatcher::resampleToDisplay (mix.data(), expected.data());
    const auto showsTheLastMix = [&] {
        return std::equal (expected.begin(), expected.end(), shownCurve.begin(),
                           [] (double a, double b) { return std::abs (a - b) < 1.0e-9; });
    };
    for (int i = 0; i < 200 && ! showsTheLastMix(); ++i)
        editor_test::pump (10);
    EXPECT_TRUE (showsTheLastMix());
}

} // namespace

} // namespace editor_modulated_display_test_cases
