// Lanes that depend on Morph (equations of m, splines with morph gestures): a host restore draws
// them once, for the state's Morph, and host automation of Morph redraws them within the work a
// restore may cost, ending on the lanes a restore at the last value gives.

#include "tests/plugin/ProcessorTestHelpers.h"

#include "dsp_core/LaneMixerStateReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace morph_redraw_test
{
namespace
{

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps until `done` holds, for a few seconds at most; the caller checks the outcome.
template <typename Condition>
void pumpUntil (Condition done)
{
    for (int round = 0; round < 250 && ! done(); ++round)
        pump (20);
}

// Drawn curves, not weight or parameter changes.
std::uint64_t contentChanges (const dsp_core::LaneMixer& mixer)
{
    return mixer.contentVersion.load();
}

/** `equations` lanes holding `text`, then `splines` spline lanes with a morph gesture on one anchor. */
juce::ValueTree morphDependentLanes (int equations, const juce::String& text, int splines)
{
    dsp_core::LaneMixer source;
    source.numLanes = equations + splines;
    for (int i = 0; i < source.numLanes; ++i)
    {
        auto& lane = source.lanes[(size_t) i];
        lane.amplitude = 0.5;
        if (i < equations)
        {
            lane.contentType = dsp_core::LaneMixer::Equation;
            lane.equationText = text;
            continue;
        }

        lane.contentType = dsp_core::LaneMixer::Spline;
        lane.anchors = { { -1.0, -1.0 }, { 0.0, 0.05 * i }, { 1.0, 1.0 } };
        auto& moving = lane.anchors[1];
        moving.homeX = moving.x;
        moving.homeY = moving.y;
        moving.gesture = { { 0.0, 0.0 }, { 0.1, 0.3 }, { 0.2, 0.5 } };
    }
    return source.toValueTree();
}

juce::MemoryBlock stateWith (const juce::ValueTree& lanes, float morph)
{
    PluginAudioProcessor source;
    source.transferFunction->laneMixer.fromValueTree (lanes);
    processor_test::setRaw (source, "morph", morph);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// What reading the lanes for a Morph value draws.
std::unique_ptr<dsp_core::LaneMixer> readAtMorph (const juce::ValueTree& lanes, double morph)
{
    auto mixer = std::make_unique<dsp_core::LaneMixer>();
    dsp_core::readLaneMixerAtMorph (*mixer, lanes, morph);
    return mixer;
}

bool sameTables (const dsp_core::LaneMixer& a, const dsp_core::LaneMixer& b)
{
    if (a.numLanes != b.numLanes)
        return false;
    for (int i = 0; i < a.numLanes; ++i)
        if (a.lanes[(size_t) i].table != b.lanes[(size_t) i].table)
            return false;
    return true;
}

bool isSilent (const dsp_core::LaneMixer::Lane& lane)
{
    return std::all_of (lane.table.begin(), lane.table.end(), [] (double v) { return v == 0.0; });
}

// Host automation as a VST3 host delivers it: the value set and announced from the audio thread.
void automate (juce::AudioProcessorParameter& parameter, float value)
{
    std::thread audio ([&parameter, value]
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    });
    audio.join();
}

} // namespace

TEST (MorphRedraw, AHostRestoreDrawsMorphDependentLanesOnceForTheStatesMorph)
{
    const auto lanes = morphDependentLanes (3, "x*m + sin(3*x)*(1-m)", 2);
    const auto state = stateWith (lanes, 0.4f);
    // The parameter holds Morph as a float.
    const auto expected = readAtMorph (lanes, (double) 0.4f);

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "restore from a host thread" : "restore on the message thread");
        PluginAudioProcessor processor; // Morph at 0
        pump (30);
        const auto& mixer = processor.transferFunction->laneMixer;
        int restores = 0;
        std::uint64_t changesAfterRestore = 0;
        processor.onPresetLoaded = [&]
        {
            ++restores;
            changesAfterRestore = contentChanges (mixer);
        };

        if (fromHostThread)
        {
            std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
            host.join();
        }
        else
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        pumpUntil ([&] { return restores > 0; });
        ASSERT_EQ (restores, 1);
        EXPECT_TRUE (sameTables (mixer, *expected)) << "drawn for the state's Morph";

        pump (150);
        EXPECT_EQ (contentChanges (mixer), changesAfterRestore) << "no lane drawn again afterwards";
        EXPECT_TRUE (sameTables (mixer, *expected));

        // A later Morph change still redraws them.
        processor_test::setRaw (processor, "morph", 0.9f);
        const auto movedOn = readAtMorph (lanes, (double) 0.9f);
        pumpUntil ([&] { return sameTables (mixer, *movedOn); });
        EXPECT_TRUE (sameTables (mixer, *movedOn));
    }
}

TEST (MorphRedraw, HostAutomationRedrawsHostileEquationsWithinARestoresWorkAndSettlesOnTheLastValue)
{
    // A hostile state: a hundred lanes of an equation of m heavy enough that only a few of them
    // fit in the work one restore may cost.
    const auto heavy = juce::String::repeatedString ("sin(x+m)+", 120) + "x";
    const auto lanes = morphDependentLanes (100, heavy, 0);
    PluginAudioProcessor processor;
    const auto state = stateWith (lanes, 0.0f);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    pump (30);

    const auto& mixer = processor.transferFunction->laneMixer;
    auto* morph = processor.parameters.getParameter ("morph");
    ASSERT_NE (morph, nullptr);
    for (int step = 1; step <= 10; ++step)
    {
        automate (*morph, (float) step * 0.08f);
        pump (2);
    }

    const auto expected = readAtMorph (lanes, (double) morph->getValue());
    pumpUntil ([&] { return sameTables (mixer, *expected); });
    ASSERT_TRUE (sameTables (mixer, *expected)) << "the lanes a restore at the last value draws";

    int drawn = 0;
    for (int i = 0; i < mixer.numLanes; ++i)
        drawn += isSilent (mixer.lanes[(size_t) i]) ? 0 : 1;
    EXPECT_GT (drawn, 0);
    EXPECT_LT (drawn, 20) << "the rest lie beyond the work";
}

} // namespace morph_redraw_test
