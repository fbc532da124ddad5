#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "tests/plugin/ProcessorTestHelpers.h"
#include "transfer_function_editor/controllers/MagicCommands.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace offline_render_test_cases {

namespace
{
using namespace processor_test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 24;

// Morph as automation writes it before each block: held, two steps, a ramp, held again.
float morphAt (int block)
{
    if (block < 4)
        return 0.0f;
    if (block < 8)
        return 1.0f;
    if (block < 16)
        return 1.0f - (float) (block - 8) / 8.0f;
    return 0.6f;
}

// What the message thread does between two blocks of an offline render.
using MessageThread = std::function<void (PluginAudioProcessor&, int block)>;

// What Morph changes: which lanes sound, or the shape of the lanes that sound.
using Lanes = std::function<void (dsp_core::LaneMixer&)>;

// Scan mode: Morph 0 plays lane 0, the identity; Morph 1 the last lane, a negated ramp.
void scannedLanes (dsp_core::LaneMixer& mixer)
{
    std::vector<double> negated ((size_t) dsp_core::LaneMixer::tableSize);
    for (int k = 0; k < dsp_core::LaneMixer::tableSize; ++k)
        negated[(size_t) k] = 1.0 - 2.0 * k / (dsp_core::LaneMixer::tableSize - 1);
    mixer.setLaneCurve (mixer.numLanes - 1, negated);
    mixer.setMixerMode (dsp_core::LaneMixer::Scan);
}

const Lanes shapeFollowing = [] (dsp_core::LaneMixer& mixer) { shapeFollowingLanes (mixer); };

// A fresh processor with `lanes`, rendered offline from its start: every output sample of
// `blocks` sine blocks.
std::vector<double> renderOffline (const MessageThread& messageThread, bool automateMorph, const Lanes& lanes = scannedLanes)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    lanes (processor->transferFunction->laneMixer);

    processor->setNonRealtime (true);
    processor->prepareToPlay (sampleRate, blockSize);

    std::vector<double> output;
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        setRaw (*processor, "morph", automateMorph ? morphAt (block) : 0.0f);
        fillSine (buffer, block * blockSize, 441.0, sampleRate);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            output.push_back (buffer.getSample (0, i));
        messageThread (*processor, block);
    }
    return output;
}

int firstDifferingBlock (const std::vector<double>& a, const std::vector<double>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) (i / blockSize);
    return -1;
}

// Offline, each block plays the table of its own automation, rendered before it is processed:
// two renders of the same automation are identical sample for sample whatever the message thread
// does meanwhile, including never running at all.
TEST (OfflineRender, TwoRendersOfTheSameAutomationAreIdenticalWhateverTheMessageThreadDoes)
{
    const auto never = [] (PluginAudioProcessor&, int) {};
    const auto reference = renderOffline (never, true);

    // Morph's first step (block 4) is heard in its own block.
    EXPECT_EQ (firstDifferingBlock (reference, renderOffline (never, false)), 4);

    struct Case
    {
        const char* name;
        MessageThread messageThread;
    };
    const Case cases[] = {
        { "never runs", never },
        { "renders after every block",
          [] (PluginAudioProcessor& p, int) { p.transferFunction->getRenderer()->renderNow(); } },
        { "runs its loop after every third block",
          [] (PluginAudioProcessor&, int block) {
              if (block % 3 == 0)
                  juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto render = renderOffline (c.messageThread, true);
        EXPECT_EQ (firstDifferingBlock (render, reference), -1);
    }
}

// An offline pass as a host's wrapper starts one, its automation placed at the render's start:
// processing off (a reset), inactive, the set-up offline, active; then `blocks` sine blocks with
// Morph automated. Every output sample.
std::vector<double> offlinePass (PluginAudioProcessor& p)
{
    setRaw (p, "morph", morphAt (0)); // the automation where the render starts
    p.reset();
    p.releaseResources();
    p.setNonRealtime (true);
    p.prepareToPlay (sampleRate, blockSize);
    std::vector<double> output;
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        setRaw (p, "morph", morphAt (block));
        fillSine (buffer, block * blockSize, 441.0, sampleRate);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            output.push_back (buffer.getSample (0, i));
    }
    return output;
}

// A second offline render by one instance, right after the first or after a real-time pass, is
// a fresh instance's render to the bit, at 1x and 8x, hysteresis off and on.
TEST (OfflineRender, ASecondRenderByOneInstanceIsAFreshInstancesRender)
{
    const auto setUp = [] (PluginAudioProcessor& p, int factor, bool hysteresis)
    {
        scannedLanes (p.transferFunction->laneMixer);
        p.setOversamplingIndex (factor);
        p.setHysteresisEnabled (hysteresis);
        setRaw (p, "hysteresisWidth", 0.6f);
        setRaw (p, "inputGain", 6.0f);
        p.transferFunction->renderSynchronously();
    };
    const auto realtimePass = [] (PluginAudioProcessor& p)
    {
        p.reset();
        p.releaseResources();
        p.setNonRealtime (false);
        p.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<double> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            fillSine (buffer, block * blockSize, 217.0, sampleRate);
            p.processBlock (buffer, midi);
        }
    };

    for (const int factor : { 0, 3 })
        for (const bool hysteresis : { false, true })
            for (const bool realtimeBetween : { false, true })
            {
                SCOPED_TRACE (juce::String (1 << factor) + "x, hysteresis " + (hysteresis ? "on" : "off")
                              + (realtimeBetween ? ", a real-time pass between" : ""));
                PluginAudioProcessor fresh;
                setUp (fresh, factor, hysteresis);
                const auto expected = offlinePass (fresh);

                PluginAudioProcessor p;
                setUp (p, factor, hysteresis);
                offlinePass (p);
                if (realtimeBetween)
                    realtimePass (p);
                EXPECT_EQ (firstDifferingBlock (offlinePass (p), expected), -1);
            }
}

// Lanes whose shape follows Morph (a spline lane with a gesture, an equation lane in m) are drawn
// for each block's Morph on the processing thread: the step is heard in its own block, and the
// render is the same whether the editor's Morph redraws run between blocks or never.
TEST (OfflineRender, LanesShapedByMorphAreDrawnForEachBlocksMorph)
{
    const auto never = [] (PluginAudioProcessor&, int) {};
    const auto reference = renderOffline (never, true, shapeFollowing);

    EXPECT_EQ (firstDifferingBlock (reference, renderOffline (never, false, shapeFollowing)), 4);

    struct Case
    {
        const char* name;
        MessageThread messageThread;
    };
    const Case cases[] = {
        { "runs its loop after every block",
          [] (PluginAudioProcessor&, int) { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); } },
        { "runs its loop after every third block",
          [] (PluginAudioProcessor&, int block) {
              if (block % 3 == 0)
                  juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
          } },
        { "redraws for a stale Morph after every block",
          [] (PluginAudioProcessor& p, int) {
              p.controller->setMorphPosition (0.25);
              juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (firstDifferingBlock (renderOffline (c.messageThread, true, shapeFollowing), reference), -1);
    }
}

// Once the host ends an offline render, the editor's Morph redraws draw the lanes again at once,
// before any further block (a standing transport may send none).
TEST (OfflineRender, EditorRedrawsMorphLanesOnceTheHostEndsTheOfflineRender)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    auto& mixer = processor->transferFunction->laneMixer;
    shapeFollowingLanes (mixer);
    processor->setNonRealtime (true);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillSine (buffer, 0, 441.0, sampleRate);
    processor->processBlock (buffer, midi);
    const auto drawnOffline = mixer.lanes[0].table;

    processor->setNonRealtime (false);
    processor->controller->setMorphPosition (1.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NE (mixer.lanes[0].table, drawnOffline);
}


// Once the host ends an offline render, an edit made while it processes nothing is rendered by
// the message thread: the first block of the next playback plays it, not the curve it replaced.
TEST (OfflineRender, AnEditAfterTheOfflineRenderIsPlayedByTheFirstBlock)
{
    using Host = std::function<void (PluginAudioProcessor&)>;
    struct Case
    {
        const char* name;
        Host endOfflineRender;
    };
    const Case cases[] = {
        { "ends the offline render", [] (PluginAudioProcessor& p) { p.setNonRealtime (false); } },
        { "ends it and prepares to play again",
          [] (PluginAudioProcessor& p) {
              p.setNonRealtime (false);
              p.prepareToPlay (sampleRate, blockSize);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = std::make_unique<PluginAudioProcessor>();
        auto& mixer = processor->transferFunction->laneMixer;
        // Lane 0 alone sounds at Morph 0: the identity.
        processor->setNonRealtime (true);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<double> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            fillSine (buffer, block * blockSize, 441.0, sampleRate);
            processor->processBlock (buffer, midi);
        }
        ASSERT_NEAR (processor->transferFunction->evaluate (0.5), 0.5, 1e-9);

        c.endOfflineRender (*processor);
        std::vector<double> negated ((size_t) dsp_core::LaneMixer::tableSize);
        for (int k = 0; k < dsp_core::LaneMixer::tableSize; ++k)
            negated[(size_t) k] = 1.0 - 2.0 * k / (dsp_core::LaneMixer::tableSize - 1);
        mixer.setLaneCurve (0, negated);
        // The editor's loop runs; the host sends no block.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);

        fillSine (buffer, 0, 441.0, sampleRate);
        processor->processBlock (buffer, midi);
        // The block is longer than the crossfade: it ends on the table it took.
        EXPECT_NEAR (processor->transferFunction->evaluate (0.5), -0.5, 1e-9);
    }
}

// An offline render on a thread of the host's while the message thread does what an open editor
// does: its display fed by the dispatcher (the callback and a selected lane), Morph redraws, paint
// strokes, "Invert" and Undo. The processing thread mixes lanes of its own, so neither side
// changes or frees what the other reads (the thread sanitizer's run reports any such access).
TEST (OfflineRenderThreads, AnOfflineRenderOwnsTheLanesItMixesWhileTheEditorEdits)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    auto& transferFunction = *processor->transferFunction;
    auto& controller = *processor->controller;
    shapeFollowingLanes (transferFunction.laneMixer);

    int displayed = 0;
    double shown = 0.0;
    transferFunction.setVisualizerCallback ([&] {
        shown += transferFunction.visualizerMixCurve[700] + transferFunction.selectedLaneCurve[700];
        ++displayed;
    });
    controller.setSelectedLane (1);
    transferFunction.setSelectedLane (1);

    processor->setNonRealtime (true);
    processor->prepareToPlay (sampleRate, blockSize);

    // The render goes on until every kind of edit has run several times beside it.
    constexpr int leastBlocks = 40;
    constexpr int mostBlocks = 5000;
    constexpr int leastTurns = 16;
    std::atomic<int> turns { 0 };
    std::atomic<bool> rendered { false };
    std::atomic<bool> finite { true };
    std::thread host ([&] {
        auto* morph = processor->parameters.getParameter ("morph");
        juce::AudioBuffer<double> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < mostBlocks && (block < leastBlocks || turns.load() < leastTurns); ++block)
        {
            // Automation as a host delivers it, on its own thread: Morph sweeps up and down.
            const float value = (float) std::abs ((block % 16) - 8) / 8.0f;
            morph->setValue (value);
            morph->sendValueChangedMessageToListeners (value);
            fillSine (buffer, block * blockSize, 441.0, sampleRate);
            processor->processBlock (buffer, midi);
            if (! allFinite (buffer))
                finite = false;
        }
        rendered = true;
    });

    transfer_function_editor::Services::MagicCommands magic (controller);
    auto& paint = controller.getPaintHandler();
    while (! rendered.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        switch (turns.load() % 4)
        {
            case 0:
                controller.beginTransaction();
                paint.paintAt (0.3, 0.9, false);
                paint.paintAt (0.45, 0.7, true);
                controller.commitTransaction ("Paint Stroke");
                break;
            case 1: magic.invertVertical(); break;
            case 2: controller.undo(); break;
            default: controller.setMorphPosition ((turns.load() % 7) / 6.0); break;
        }
        turns.fetch_add (1);
    }
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_TRUE (finite.load());
    EXPECT_GE (turns.load(), leastTurns) << "every kind of edit ran while the render did";
    EXPECT_GT (displayed, 0);
    EXPECT_TRUE (std::isfinite (shown));
}

} // namespace

} // namespace offline_render_test_cases
