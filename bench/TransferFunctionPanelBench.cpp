// Cost of the transfer-function panel's per-frame work: one step of the layout animation (a full
// re-layout of strip, tool area, handle and visualizer, no style rebuilt) must stay well under
// 1 ms; a magic command on a 16384-sample lane, the 601-sample smoother included, well under one
// 16 ms frame.

#include "plugin/PluginAudioProcessor.h"
#include "transfer_function_editor/TransferFunctionPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

struct PanelRig
{
    PanelRig()
    {
        panel = std::make_unique<transfer_function_editor::TransferFunctionPanel> (*processor.controller);
        panel->setBounds (0, 0, 530, 525);
        processor.controller->setSelectedLane (0);
        panel->snapToDefaultLayout();
    }

    ~PanelRig() { panel.reset(); }

    juce::ScopedJuceInitialiser_GUI gui;
    PluginAudioProcessor processor;
    std::unique_ptr<transfer_function_editor::TransferFunctionPanel> panel;
};

void BM_PanelAnimationStep (benchmark::State& state)
{
    PanelRig rig;
    bool up = false;
    for (auto _ : state)
    {
        if (! rig.panel->isAnimating())
        {
            up = ! up;
            rig.panel->animateLayoutTo (up ? 200 : 70, rig.panel->getDefaultToolAreaHeight());
        }
        rig.panel->stepAnimation();
    }
}
BENCHMARK (BM_PanelAnimationStep)->Unit (benchmark::kMicrosecond);

void BM_PanelMagicCommand (benchmark::State& state)
{
    PanelRig rig;
    const int id = static_cast<int> (state.range (0));
    auto& lane = rig.processor.controller->getLaneMixer().lanes[0];
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < lane.table.size(); ++i)
            lane.table[i] = std::tanh (3.0 * (-1.0 + 2.0 * (double) i / (double) (lane.table.size() - 1)));
        rig.processor.controller->getUndoManager().clearUndoHistory();
        state.ResumeTiming();

        rig.panel->handleMagicCommand (id);
    }
}
// 6 Smoother (window 601), 5 Smooth, 7 Invert Horizontal, 11 Shift Right, 4 Normalize.
BENCHMARK (BM_PanelMagicCommand)->Arg (6)->Arg (5)->Arg (7)->Arg (11)->Arg (4)->Unit (benchmark::kMillisecond);

} // namespace
