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

//==============================================================================
// One display frame of a modulated mixer at the editor's smallest size: the modulation moves the
// effective amounts of the lanes in view, then the areas they asked for are painted, with the
// glow band that repaints over the panel's lower right edge in every frame of a moving curve.

#include "RepaintingWindow.h"

namespace
{

struct FrameRig
{
    // `jucesOwnBuffer`: the panel's picture kept by JUCE's buffered image instead, for comparison.
    FrameRig (int lanes, bool jucesOwnBuffer)
    {
        halvo_bench::ensureJuceGui();
        while (mixer.numLanes < lanes && mixer.addLane() >= 0) {}
        while (mixer.numLanes > lanes && mixer.removeLane (mixer.numLanes - 1)) {}
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            mixer.setLaneAmplitude (i, 0.2 + 0.05 * (i % 7));
            mixer.setLaneModulationDepth (i, 0, 0.3 - 0.01 * (i % 11));
        }
        controller = std::make_unique<CurveEditorController> (mixer, &undo);
        host.setSize (530, 160);
        host.setOpaque (true);
        panel = std::make_unique<LaneMixerPanel> (*controller);
        host.addAndMakeVisible (*panel);
        panel->setBounds (0, 30, 530, 120);
        panel->setBackdrop (juce::Colour (0xff1b1b1f));
        if (jucesOwnBuffer)
        {
            panel->setCachedComponentImage (nullptr);
            panel->setBufferedToImage (true);
        }
        panel->activate (controller->captureSnapshot());
        panel->refresh();
        window = std::make_unique<halvo_bench::RepaintingWindow> (host);
        frame = juce::Image (juce::Image::ARGB, 530, 160, true, juce::SoftwareImageType());
        nextFrame();
        nextFrame();
    }

    ~FrameRig() { window.reset(); }

    void nextFrame()
    {
        phase += 0.07;
        mixer.modulationValues[0] = 0.5 * std::sin (phase);
        panel->refresh();
        host.repaint (388, 113, 142, 42);
        window->paintAskedAreas (frame);
    }

    struct Host : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1b1f)); }
    };

    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    std::unique_ptr<CurveEditorController> controller;
    Host host;
    std::unique_ptr<LaneMixerPanel> panel;
    std::unique_ptr<halvo_bench::RepaintingWindow> window;
    juce::Image frame;
    double phase = 0.0;
};

void BM_LaneMixerModulatedFrame (benchmark::State& state)
{
    FrameRig rig ((int) state.range (0), state.range (1) != 0);
    for (auto _ : state)
        rig.nextFrame();
}
BENCHMARK (BM_LaneMixerModulatedFrame)->ArgsProduct ({ { 2, 100 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

} // namespace
