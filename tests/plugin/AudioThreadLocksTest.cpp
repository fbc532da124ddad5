#include "dsp_core/LaneMixerStateKeys.h"
#include "plugin/PluginAudioProcessor.h"
#include "support/LockCounter.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace audio_thread_locks_test
{
using namespace processor_test;
namespace keys = dsp_core::lane_mixer_keys;

// `count` harmonic lanes whose weights both modulator slots drive, in a mixer mode.
juce::ValueTree modulatedLanes (const dsp_core::LaneMixer& mixer, int count, int mode)
{
    auto tree = mixer.toValueTree();
    tree.removeAllChildren (nullptr);
    tree.setProperty (keys::numLanes, count, nullptr);
    tree.setProperty (keys::nextLaneId, count, nullptr);
    tree.setProperty (keys::mixerMode, mode, nullptr);
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree lane (keys::lane);
        lane.setProperty (keys::index, i, nullptr);
        lane.setProperty (keys::laneId, i, nullptr);
        lane.setProperty (keys::amplitude, 0.2 + 0.05 * (i % 7), nullptr);
        lane.setProperty (keys::blendDepth, 0.1, nullptr);
        lane.setProperty (keys::modulationDepthSlot1, 0.3, nullptr);
        lane.setProperty (keys::modulationDepthSlot2, -0.2, nullptr);
        lane.setProperty (keys::contentType, (int) dsp_core::LaneMixer::Harmonic, nullptr);
        lane.setProperty (keys::harmonicNumber, 1 + i % 12, nullptr);
        lane.setProperty (keys::harmonicStrength, 1.0, nullptr);
        tree.appendChild (lane, nullptr);
    }
    return tree;
}
} // namespace audio_thread_locks_test

// Modulated lanes announce a change every block, and the processor asks for a render and a morph
// display for it: all from the audio thread, whose thread checks and triggers take no lock.
TEST (ProcessorAudioThread, TakesNoLockWhileModulatedLanesPlay)
{
    using namespace audio_thread_locks_test;
    if (! test_support::LockCounter::isSupported())
        GTEST_SKIP() << "pthread_mutex_lock cannot be replaced here";

    const struct
    {
        int lanes;
        dsp_core::LaneMixer::MixerMode mode;
    } cases[] = { { 10, dsp_core::LaneMixer::Blend }, { 10, dsp_core::LaneMixer::Scan }, { 100, dsp_core::LaneMixer::Series } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lanes) + " lanes, mode " + juce::String ((int) c.mode));
        PluginAudioProcessor processor;
        processor.prepareToPlay (44100.0, 256);
        ASSERT_TRUE (processor.transferFunction->laneMixer.fromValueTree (modulatedLanes (processor.transferFunction->laneMixer, c.lanes, c.mode)));
        setRaw (processor, "slot1_type", 0); // the input's envelope
        setRaw (processor, "slot2_type", 1); // a 5 Hz sine LFO
        setRaw (processor, "slot2_lfo_shape", 1);
        setRaw (processor, "slot2_lfo_units", 0);
        setRaw (processor, "slot2_lfo_rate", 5.0f);
        setRaw (processor, "morph", 0.4f);

        const auto modulationBefore = processor.transferFunction->laneMixer.modulationVersion.load();
        std::size_t locks = 0;
        std::thread audio ([&] {
            BlockRunner<float> runner (processor, 256);
            runner.run (2); // the first blocks may set up what the others reuse
            test_support::LockCounter counter;
            runner.run (20);
            locks = counter.locks();
        });
        audio.join();

        EXPECT_GT (processor.transferFunction->laneMixer.modulationVersion.load(), modulationBefore); // modulation was announced
        EXPECT_EQ (locks, 0u);
    }
}
