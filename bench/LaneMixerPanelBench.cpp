// Cost of the lane mixer panel's 33 ms poll at its largest size, 100 lanes. With nothing changed it
// must stay well under 0.1 ms (it allocates, notifies and repaints nothing; the panel tests prove
// that); one changed lane adds only that column's repaint requests.

#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include <benchmark/benchmark.h>

namespace
{

using transfer_function_editor::Controllers::CurveEditorController;

struct PollRig
{
    PollRig()
    {
        while (mixer.numLanes < dsp_core::LaneMixer::maxLanes && mixer.addLane() >= 0) {}
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            mixer.lanes[(size_t) i].amplitude = (i % 10) * 0.1;
            mixer.lanes[(size_t) i].blendDepth = (i % 5) * 0.2 - 0.4;
        }
        mixer.modulationValues[0] = 0.3;

        controller = std::make_unique<CurveEditorController> (mixer, &undo);
        window.setBounds (0, 0, 1000, 400);
        window.setVisible (true);
        panel = std::make_unique<LaneMixerPanel> (*controller);
        window.addAndMakeVisible (*panel);
        panel->setBounds (0, 280, 1000, 115);
        panel->activate (controller->captureSnapshot());
        panel->getMorphKnob().setValue (0.5, juce::sendNotificationSync);
        panel->refresh();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    std::unique_ptr<CurveEditorController> controller;
    juce::Component window;
    std::unique_ptr<LaneMixerPanel> panel;
};

void BM_LaneMixerPollIdle100 (benchmark::State& state)
{
    PollRig rig;
    for (auto _ : state)
        rig.panel->refresh();
}
BENCHMARK (BM_LaneMixerPollIdle100)->Unit (benchmark::kMicrosecond);

void BM_LaneMixerPollOneLaneChanged100 (benchmark::State& state)
{
    PollRig rig;
    bool up = false;
    for (auto _ : state)
    {
        rig.mixer.setLaneAmplitude (37, (up = ! up) ? 0.8 : 0.2);
        rig.panel->refresh();
    }
}
BENCHMARK (BM_LaneMixerPollOneLaneChanged100)->Unit (benchmark::kMicrosecond);

} // namespace
