#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <functional>
#include <memory>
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

// Blend mode with Morph weighing nothing: only two lanes sound, and Morph moves their shapes. A
// spline lane whose middle anchor's gesture lifts it from 0 to 0.8, and an equation lane in m.
void shapeFollowingLanes (dsp_core::LaneMixer& mixer)
{
    using dsp_core::AnchorPoint;
    const dsp_core::LaneMixer::ScopedBatchUpdate batch (mixer);
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        mixer.setLaneAmplitude (i, i < 2 ? 0.5 : 0.0);
        mixer.setLaneBlendDepth (i, 0.0);
    }

    auto& spline = mixer.lanes[0];
    AnchorPoint middle;
    middle.gesture = { { 0.0, 0.0 }, { 0.0, 0.4 }, { 0.0, 0.8 } };
    spline.anchors = { AnchorPoint { -1.0, -1.0 }, middle, AnchorPoint { 1.0, 1.0 } };
    spline.contentType = dsp_core::LaneMixer::Spline;

    auto& equation = mixer.lanes[1];
    equation.equationText = "tanh (x * (1 + 6 * m))";
    equation.equationNormalized = true;
    equation.contentType = dsp_core::LaneMixer::Equation;
    mixer.notifyContentChanged();
}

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

// Lanes whose shape follows Morph (a spline lane with a gesture, an equation lane in m) are drawn
// for each block's Morph on the processing thread: the step is heard in its own block, and the
// render is the same whether the editor's Morph redraws run between blocks or never.
TEST (OfflineRender, LanesShapedByMorphAreDrawnForEachBlocksMorph)
{
    const auto never = [] (PluginAudioProcessor&, int) {};
    const auto reference = renderOffline (never, true, shapeFollowingLanes);

    EXPECT_EQ (firstDifferingBlock (reference, renderOffline (never, false, shapeFollowingLanes)), 4);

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
        EXPECT_EQ (firstDifferingBlock (renderOffline (c.messageThread, true, shapeFollowingLanes), reference), -1);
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

} // namespace

} // namespace offline_render_test_cases
