// The whole editor window: one full repaint at the largest size the host may give it must fit in
// one 16 ms frame on the software renderer, and an idle open editor's timers must do no work.

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
}

void BM_EditorFullRepaint1600x2000 (benchmark::State& state)
{
    ensureGui();
    PluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (1600, 2000);
    juce::Image image (juce::Image::ARGB, 1600, 2000, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (800, 1000));
    }
    state.counters["budget_ms"] = 16.0;
}
BENCHMARK (BM_EditorFullRepaint1600x2000)->Unit (benchmark::kMillisecond);

// One second of an idle open editor's timer work (62 ticks of its own 16 ms timer and ten polls
// of the status line) with nothing changing: well under 5 % of a core means under 50 ms here.
void BM_EditorIdleTimers (benchmark::State& state)
{
    ensureGui();
    PluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& timer = dynamic_cast<juce::Timer&> (*editor);
    for (auto _ : state)
    {
        // One second of ticks of the 16 ms timer.
        for (int i = 0; i < 62; ++i)
            timer.timerCallback();
        if (auto* status = static_cast<PluginProcessorEditor&> (*editor).getStatusLine())
            for (int i = 0; i < 10; ++i)
                status->timerCallback();
    }
}
BENCHMARK (BM_EditorIdleTimers)->Unit (benchmark::kMicrosecond);
} // namespace
