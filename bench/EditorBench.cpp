// The whole editor window: one full repaint at the largest size the host may give it must fit in
// half of a 16 ms frame on the software renderer, a frame in which only the input level moved in
// 1 ms, an idle open editor's timers must do no work, and with 100 lanes modulated by both slots
// the message thread must stay well under 15 % of a core in every mixer mode.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "ModulatedProcessor.h"
#include "RepaintingWindow.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/GlowSpillOverlay.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace
{
// CPU seconds this thread has used: the message thread's work, whatever else loads the machine.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

std::unique_ptr<PluginProcessorEditor> openEditor (PluginAudioProcessor& processor)
{
    return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor.createEditorIfNeeded()));
}

void BM_EditorFullRepaint1600x2000 (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    PluginAudioProcessor processor;
    auto editor = openEditor (processor);
    editor->setSize (1600, 2000);
    juce::Image image (juce::Image::ARGB, 1600, 2000, true, juce::SoftwareImageType());
    {
        // The first paint renders what the editor keeps between frames.
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (800, 1000));
    }
    state.counters["budget_ms"] = 8.0;
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorFullRepaint1600x2000)->Unit (benchmark::kMillisecond);

// One frame in which only the input level moved, at the largest size: the level steps between
// two values a few pixels apart, as a playing signal moves it, and the frame paints what the
// editor asked to have repainted.
void BM_EditorLevelOnlyFrame1600x2000 (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    PluginAudioProcessor processor;
    auto editor = openEditor (processor);
    editor->setSize (1600, 2000);
    auto* visualizer = editor->getTransferFunctionPanel()->getVisualizer();
    halvo_bench::RepaintingWindow window (*editor);
    juce::Image image (juce::Image::ARGB, 1600, 2000, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    visualizer->setInputLevel (0.5);
    window.paintAskedAreas (image);

    bool up = false;
    std::int64_t paintedPixels = 0;
    for (auto _ : state)
    {
        visualizer->setInputLevel ((up = ! up) ? 0.52 : 0.5);
        for (const auto& area : window.getAskedAreas())
            paintedPixels += (std::int64_t) area.getWidth() * area.getHeight();
        window.paintAskedAreas (image);
    }
    state.counters["budget_ms"] = 1.0;
    state.counters["painted_px_per_frame"] = (double) paintedPixels / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorLevelOnlyFrame1600x2000)->Unit (benchmark::kMillisecond);

// One second of an idle open editor's timer work (62 ticks of its own 16 ms timer and ten polls
// of the status line) with nothing changing: well under 5 % of a core means under 50 ms here.
void BM_EditorIdleTimers (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    PluginAudioProcessor processor;
    auto editor = openEditor (processor);
    auto& timer = dynamic_cast<juce::Timer&> (*editor);
    for (auto _ : state)
    {
        // One second of ticks of the 16 ms timer.
        for (int i = 0; i < 62; ++i)
            timer.timerCallback();
        if (auto* status = editor->getStatusLine())
            for (int i = 0; i < 10; ++i)
                status->timerCallback();
    }
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorIdleTimers)->Unit (benchmark::kMicrosecond);

//==============================================================================
// 100 lanes whose weights both modulator slots drive (the envelope follower of slot 1 on the
// input, the LFO of slot 2 at 2 Hz), a 220 Hz sine playing in 512-sample blocks at 48 kHz.

struct ModulatedSession
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    static void hundredModulatedLanes (dsp_core::LaneMixer& mixer)
    {
        while (mixer.numLanes < dsp_core::LaneMixer::maxLanes && mixer.addLane() >= 0) {}
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            mixer.setLaneAmplitude (i, 0.2 + 0.05 * (i % 7));
            mixer.setLaneModulationDepth (i, 0, 0.3 - 0.01 * (i % 11));
            mixer.setLaneModulationDepth (i, 1, -0.2 + 0.02 * (i % 13));
        }
    }

    // A soft clip and the 29th harmonic, whose weight the LFO of slot 2 drives.
    static void softClipAndModulatedHarmonic29 (dsp_core::LaneMixer& mixer)
    {
        while (mixer.numLanes < 2 && mixer.addLane() >= 0) {}
        while (mixer.numLanes > 2 && mixer.removeLane (mixer.numLanes - 1)) {}
        std::vector<double> softClip (1024);
        for (std::size_t i = 0; i < softClip.size(); ++i)
            softClip[i] = std::tanh (2.5 * (2.0 * (double) i / (double) (softClip.size() - 1) - 1.0));
        mixer.setLaneCurve (0, softClip);
        mixer.setLaneAmplitude (0, 1.0);
        mixer.setLaneHarmonic (1, 29, 1.0);
        mixer.setLaneAmplitude (1, 0.3);
        mixer.setLaneModulationDepth (1, 1, 0.4);
    }

    explicit ModulatedSession (dsp_core::LaneMixer::MixerMode mode, int width = 530, int height = 615,
                               void (*makeLanes) (dsp_core::LaneMixer&) = hundredModulatedLanes)
    {
        halvo_bench::ensureJuceGui();
        auto& mixer = processor.transferFunction->laneMixer;
        makeLanes (mixer);
        mixer.setMixerMode (mode);
        halvo_bench::driveBothModulatorSlots (processor);

        processor.prepareToPlay (sampleRate, blockSize);
        halvo_bench::paceByPlayedClock (processor, [this] { return nowMs; });

        editor = openEditor (processor);
        editor->setSize (width, height);
        window = std::make_unique<halvo_bench::RepaintingWindow> (*editor);
        frame = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    ~ModulatedSession()
    {
        window.reset();
        editor.reset();
        processor.releaseResources();
    }

    // The audio thread's block: not counted as message-thread work.
    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const auto value = (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * sample / sampleRate));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // What the message loop runs after a block: the renderer's and the display's updates.
    void deliverUpdates()
    {
        if (auto* renderer = processor.transferFunction->getRenderer())
            renderer->handleUpdateNowIfNeeded();
        if (auto* dispatcher = processor.transferFunction->getVisualizerDispatcher())
            dispatcher->handleUpdateNowIfNeeded();
    }

    // One 16 ms editor frame: its timer, the lane panel's poll every other frame, then the paint
    // of what was asked to be repainted.
    void editorFrame()
    {
        editor->timerCallback();
        if (++frames % 2 == 0)
            if (auto* lanes = editor->getTransferFunctionPanel()->getLaneMixerPanel())
                lanes->refresh();
        for (const auto& area : window->getAskedAreas())
            paintedPixels += (std::int64_t) area.getWidth() * area.getHeight();
        if (window->paintAskedAreas (frame))
            ++paintedFrames;
    }

    // One second of playing; returns the CPU seconds the message thread worked in it, and adds
    // the part the renderer and display updates took to `updateSeconds`.
    double playOneSecond()
    {
        double messageWork = 0.0;
        const int blocks = (int) std::lround (sampleRate / blockSize);
        double nextFrameMs = nowMs;
        for (int b = 0; b < blocks; ++b)
        {
            playBlock();
            nowMs += 1000.0 * blockSize / sampleRate;
            const double start = threadSeconds();
            deliverUpdates();
            const double updated = threadSeconds();
            updateSeconds += updated - start;
            while (nextFrameMs <= nowMs)
            {
                editorFrame();
                nextFrameMs += 16.0;
            }
            messageWork += threadSeconds() - start;
        }
        return messageWork;
    }

    int layerRenders() const
    {
        auto* visualizer = editor->getTransferFunctionPanel()->getVisualizer();
        return visualizer != nullptr ? visualizer->getLayerRenderCount() : 0;
    }

    PluginAudioProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<halvo_bench::RepaintingWindow> window;
    juce::Image frame;
    double nowMs = 0.0;
    std::int64_t sample = 0;
    int frames = 0;
    int paintedFrames = 0;
    std::int64_t paintedPixels = 0;
    double updateSeconds = 0.0;
};

// Plays one second per iteration, timed by the message thread's work in it; reports that work as
// the share of one core and returns the number of iterations.
double playTimedSeconds (benchmark::State& state, ModulatedSession& session)
{
    double worked = 0.0;
    for (auto _ : state)
    {
        const double seconds = session.playOneSecond();
        worked += seconds;
        state.SetIterationTime (seconds);
    }
    const double iterations = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["core_pct"] = 100.0 * worked / iterations;
    return iterations;
}

// The message thread's work in one second of playing, reported as the share of one core.
void BM_EditorModulatedLanesMessageThread (benchmark::State& state)
{
    const auto mode = (dsp_core::LaneMixer::MixerMode) state.range (0);
    ModulatedSession session (mode);
    session.playOneSecond(); // settles the glow and the meter
    session.updateSeconds = 0.0;
    const int rendersBefore = session.layerRenders();
    const double iterations = playTimedSeconds (state, session);
    state.counters["painted_frames_per_s"] = session.paintedFrames / (iterations + 1.0);
    // The share of the renderer's and the display curves' updates, and how often the curve layers
    // were rendered again.
    state.counters["updates_core_pct"] = 100.0 * session.updateSeconds / iterations;
    state.counters["layer_renders_per_s"] = (session.layerRenders() - rendersBefore) / iterations;
    state.SetLabel (mode == dsp_core::LaneMixer::Blend ? "Blend" : mode == dsp_core::LaneMixer::Scan ? "Scan" : "Series");
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorModulatedLanesMessageThread)
    ->Arg (dsp_core::LaneMixer::Blend)
    ->Arg (dsp_core::LaneMixer::Scan)
    ->Arg (dsp_core::LaneMixer::Series)
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);

// The message thread's work in one second of playing a soft clip and a harmonic-29 lane whose
// weight an LFO drives, with the area the editor's frames paint.
void BM_EditorTwoLanesMessageThread (benchmark::State& state)
{
    ModulatedSession session (dsp_core::LaneMixer::Blend, (int) state.range (0), (int) state.range (1),
                              ModulatedSession::softClipAndModulatedHarmonic29);
    session.playOneSecond();
    session.paintedFrames = 0;
    session.paintedPixels = 0;
    const double iterations = playTimedSeconds (state, session);
    state.counters["painted_frames_per_s"] = session.paintedFrames / iterations;
    state.counters["painted_px_per_frame"] = (double) session.paintedPixels / std::max (session.paintedFrames, 1);
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorTwoLanesMessageThread)
    ->Args ({ 530, 615 })
    ->Args ({ 1600, 2000 })
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);

// One paint of both glow bands around a visualizer whose curve (a full-scale 29th harmonic) glows
// along the whole of its top and bottom edges: the most the bands ever draw. Argument 1: after each
// curve frame (the curve moved a little and the visualizer rendered its glow again, untimed);
// 0: painted again over an unchanged glow (a repaint of something beneath the bands).
void BM_GlowBandsPaint (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const bool curveFrames = state.range (0) != 0;
    juce::Component window;
    window.setBounds (0, 0, 530, 630);
    ui_core::WaveformVisualizer visualizer;
    auto style = visualizer.getStyle();
    style.glowEnabled = 1;
    style.glowIntensity = 1.0f;
    visualizer.setStyle (style);
    visualizer.setBounds (12, 120, 506, 389);
    window.addAndMakeVisible (visualizer);
    GlowSpillOverlay above (&visualizer, GlowSpillOverlay::above), below (&visualizer, GlowSpillOverlay::below);
    window.addAndMakeVisible (above);
    window.addAndMakeVisible (below);
    const auto harmonic = [] (double amplitude) {
        std::vector<juce::Point<double>> curve;
        for (int i = 0; i < 1024; ++i)
        {
            const double x = -1.0 + 2.0 * i / 1023.0;
            curve.emplace_back (x, amplitude * std::cos (29.0 * std::acos (x)));
        }
        return curve;
    };
    // Two curves a pixel apart at the edges: each frame shows the other.
    const std::vector<juce::Point<double>> curves[] = { harmonic (1.0), harmonic (0.995) };
    visualizer.setMixCurve (curves[0]);
    visualizer.setLaneCurve (curves[0]);
    juce::Image image (juce::Image::ARGB, 530, 630, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        for (int i = 0; i < 30; ++i) // the glow settles
            visualizer.paintEntireComponent (g, true);
    }
    int frame = 0;
    for (auto _ : state)
    {
        if (curveFrames)
        {
            state.PauseTiming();
            visualizer.setMixCurve (curves[++frame % 2]);
            juce::Graphics g (image);
            visualizer.paintEntireComponent (g, true);
            state.ResumeTiming();
        }
        juce::Graphics g (image);
        above.paintEntireComponent (g, true);
        below.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 5));
    }
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_GlowBandsPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

// The mixer-mode change animation (twelve 16 ms steps) while the modulated lanes keep playing:
// the longest frame's message-thread work, which must stay inside 16 ms for the animation to keep
// its frame rate.
void BM_EditorModeChangeAnimationFrame (benchmark::State& state)
{
    ModulatedSession session (dsp_core::LaneMixer::Scan);
    session.playOneSecond();
    auto* panel = session.editor->getTransferFunctionPanel();
    bool toSeries = true;
    double longest = 0.0;
    for (auto _ : state)
    {
        session.processor.setMixerModeWithUndo (toSeries ? dsp_core::LaneMixer::Series : dsp_core::LaneMixer::Scan);
        toSeries = ! toSeries;
        double worked = 0.0;
        int steps = 0;
        while (panel->isAnimating() && steps < 100)
        {
            session.playBlock();
            session.nowMs += 16.0;
            const double start = threadSeconds();
            session.deliverUpdates();
            panel->stepAnimation();
            session.editorFrame();
            const double seconds = threadSeconds() - start;
            longest = std::max (longest, seconds);
            worked += seconds;
            ++steps;
        }
        state.SetIterationTime (steps > 0 ? worked / steps : 0.0);
    }
    state.counters["longest_frame_ms"] = longest * 1000.0;
    state.counters["budget_ms"] = 16.0;
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorModeChangeAnimationFrame)->UseManualTime()->Iterations (6)->Unit (benchmark::kMillisecond);
} // namespace
