// The state sequence of a strict validation host, through JUCE's VST3 hosting: for every
// automatable parameter in order, read it, set it to a random value, restore the state saved at
// the start and expect the first value back; at the end the state must be saved byte for byte as
// it was. All calls come from the host's message thread while the message loop runs posted work
// between any two of them, once with the plug-in's editor open (the plug-in's message loop then
// runs on the host's message thread) and once without (it runs on a thread of the plug-in's own).
#include "HostStateSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace
{
using namespace host_state;

constexpr int namedParameters = 42;
constexpr int slotParameters = 400;

// The parameters a strict host goes through: every automatable one but the bypass switch.
std::vector<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : plugin.getParameters())
        if (parameter->isAutomatable() && parameter != plugin.getBypassParameter())
            result.push_back (parameter);
    return result;
}

// A state worth restoring: every named parameter and every slot of the ten default lanes holds a
// value of its own, and so do a few slots that no lane is bound to.
juce::MemoryBlock distinctState (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < namedParameters; ++i)
        parameters[i]->setValue (std::fmod (0.31f + 0.137f * (float) i, 1.0f));
    for (int group = 0; group < 4; ++group)
        for (int lane = 0; lane < 10; ++lane)
            parameters[namedParameters + group * 100 + lane]->setValue (std::fmod (0.17f + 0.071f * (float) (lane + 10 * group), 1.0f));
    for (const int unbound : { 55, 100 + 77, 300 + 99 })
        parameters[namedParameters + unbound]->setValue (0.8f);
    dispatchPending();
    return hostState (plugin);
}

// Between two host calls: the host's message loop runs what it holds, now and then for a while,
// and the plug-in's own message thread (when it has one) gets time to run posted work.
struct Interleaving
{
    explicit Interleaving (unsigned seed) : random (seed) {}

    void operator()()
    {
        dispatchPending();
        switch (random() % 4)
        {
            case 0: break;
            case 1: std::this_thread::yield(); break;
            case 2: pumpMessages (0.2 * (double) (random() % 10)); break;
            default: juce::Thread::sleep ((int) (random() % 3)); dispatchPending(); break;
        }
    }

    std::mt19937 random;
};

struct SequenceResult
{
    std::vector<std::string> failures;
    int checked = 0;
    bool finalStateEqual = false;
};

SequenceResult runStrictSequence (juce::AudioPluginInstance& plugin, unsigned seed)
{
    SequenceResult result;
    Interleaving between (seed * 7919u + 1u);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    const auto state = hostState (plugin);
    for (auto* parameter : automatableParameters (plugin))
    {
        between();
        const auto before = parameter->getValue();
        between();
        parameter->setValue (unit (random));
        between();
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        const auto after = parameter->getValue();
        ++result.checked;
        if (std::abs (after - before) > 0.1f)
            result.failures.push_back (parameter->getName (100).toStdString() + " " + std::to_string (before) + " -> "
                                       + std::to_string (after));
    }
    between();
    result.finalStateEqual = hostState (plugin) == state;
    return result;
}

std::string describe (const SequenceResult& result)
{
    std::string text = std::to_string (result.failures.size()) + " of " + std::to_string (result.checked) + " failed:";
    for (size_t i = 0; i < std::min<size_t> (result.failures.size(), 12); ++i)
        text += "\n  " + result.failures[i];
    return text;
}

// Every slot written right after a restore returns, to a value of its own, while the restore's
// posted work may still wait; once everything posted has run, the host still reads what it wrote,
// and the state saved then brings the same values into a fresh instance.
void expectHostWritesOutliveTheRestore (juce::AudioPluginInstance& plugin, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto state = hostState (plugin);
    const auto& parameters = plugin.getParameters();

    plugin.setStateInformation (state.getData(), (int) state.getSize());
    std::vector<float> written ((size_t) slotParameters);
    for (int i = 0; i < slotParameters; ++i)
    {
        written[(size_t) i] = unit (random);
        parameters[namedParameters + i]->setValue (written[(size_t) i]);
    }
    pumpMessages (150);

    int changedByPostedWork = 0;
    for (int i = 0; i < slotParameters; ++i)
        if (std::abs (parameters[namedParameters + i]->getValue() - written[(size_t) i]) > 1e-5f)
            ++changedByPostedWork;
    EXPECT_EQ (changedByPostedWork, 0) << "slot values the host wrote after the restore were changed later";

    const auto saved = hostState (plugin);
    auto fresh = loadPlugin();
    ASSERT_NE (fresh, nullptr);
    runOnHostThread ([&] { fresh->setStateInformation (saved.getData(), (int) saved.getSize()); });
    int notSaved = 0;
    std::string first;
    for (int i = 0; i < slotParameters; ++i)
    {
        const auto value = fresh->getParameters()[namedParameters + i]->getValue();
        if (std::abs (value - written[(size_t) i]) > 1e-5f)
        {
            if (notSaved++ == 0)
                first = fresh->getParameters()[namedParameters + i]->getName (100).toStdString() + ": "
                        + std::to_string (written[(size_t) i]) + " saved as " + std::to_string (value);
        }
    }
    EXPECT_EQ (notSaved, 0) << "the save did not hold what the host read, first " << first;
}
} // namespace

TEST (Vst3HostStateSequence, StrictHostRestoresEveryParameterWithThePluginsOwnMessageThread)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    distinctState (*plugin);
    ASSERT_EQ (automatableParameters (*plugin).size(), (size_t) (namedParameters + slotParameters));

    for (const unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        const auto result = runStrictSequence (*plugin, seed);
        EXPECT_TRUE (result.failures.empty()) << describe (result);
        EXPECT_TRUE (result.finalStateEqual);
    }
    expectHostWritesOutliveTheRestore (*plugin, 4);
}

TEST (Vst3HostStateSequence, StrictHostRestoresEveryParameterWithTheEditorOpen)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    distinctState (*plugin);
    {
        const OpenEditor editor (*plugin);
        ASSERT_TRUE (editor.isOpen());
        for (const unsigned seed : { 5u })
        {
            SCOPED_TRACE (seed);
            const auto result = runStrictSequence (*plugin, seed);
            EXPECT_TRUE (result.failures.empty()) << describe (result);
            EXPECT_TRUE (result.finalStateEqual);
        }
        expectHostWritesOutliveTheRestore (*plugin, 8);
    }
}
