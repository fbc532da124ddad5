#include "EditorTestSupport.h"

#include "support/RepaintCounter.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/WaveformVisualizer.h"

#include <gtest/gtest.h>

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

// The display's modulation frame follows what drawing the moving mix costs, and the glow's
// follow-up steps wait an editor tick past it, so each frame renders the layers once.
TEST_F (ModulatedDisplay, TheModulationFrameFollowsWhatDrawingTheCurvesCosts)
{
    mixer().setMixerMode (dsp_core::LaneMixer::Blend);
    open();
    for (int step = 0; step < 3; ++step)
    {
        modulate (0.1 + 0.2 * step);
        visualizer().createComponentSnapshot (visualizer().getLocalBounds());
    }
    ASSERT_TRUE (dispatcher().isShowingModulation());
    const double drawnBefore = visualizer().getLastCurveDrawMs();
    modulate (0.7);
    visualizer().createComponentSnapshot (visualizer().getLocalBounds());
    const double drawn = visualizer().getLastCurveDrawMs();
    ASSERT_GT (drawn, 0.0) << "the moving mix was drawn afresh";
    modulate (0.9);
    const double frame = dispatcher().modulationFrameLengthMs();
    EXPECT_DOUBLE_EQ (frame, std::clamp (dsp_core::VisualizerUpdateDispatcher::drawCostFactor * std::min (drawn, drawnBefore),
                                         dsp_core::VisualizerUpdateDispatcher::modulationFrameMs,
                                         dsp_core::VisualizerUpdateDispatcher::longestModulationFrameMs));
    const double tick = PluginProcessorEditor::timerIntervalMs;
    EXPECT_GE (visualizer().getSettleIntervalMs(), frame + tick);
    EXPECT_LT (visualizer().getSettleIntervalMs(), frame + tick + 1.0);
}

} // namespace

} // namespace editor_modulated_display_test_cases
