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

// A fresh processor in Scan mode (Morph 0 plays lane 0, the identity; Morph 1 the last lane, a
// negated ramp), rendered offline from its start: every output sample of `blocks` sine blocks.
std::vector<double> renderOffline (const MessageThread& messageThread, bool automateMorph)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    auto& mixer = processor->transferFunction->laneMixer;
    std::vector<double> negated ((size_t) dsp_core::LaneMixer::tableSize);
    for (int k = 0; k < dsp_core::LaneMixer::tableSize; ++k)
        negated[(size_t) k] = 1.0 - 2.0 * k / (dsp_core::LaneMixer::tableSize - 1);
    mixer.setLaneCurve (mixer.numLanes - 1, negated);
    mixer.setMixerMode (dsp_core::LaneMixer::Scan);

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

} // namespace

} // namespace offline_render_test_cases
