#include <gtest/gtest.h>

#include "BareProcessor.h"
#include "plugin/GainLink.h"
#include "plugin/BlockParameterMath.h"
#include "tests/plugin/ProcessorTestHelpers.h"
#include "tests/support/ParameterEventLog.h"

#include <map>
#include <thread>
#include <vector>

namespace
{
// The link wired to the real gain parameters as the processor wires it: it hears every change
// of either gain through the parameter tree's listener.
struct GainLinkFixture : ::testing::Test, juce::AudioProcessorValueTreeState::Listener
{
    GainLinkFixture()
    {
        processor.parameters.addParameterListener ("inputGain", this);
        processor.parameters.addParameterListener ("outputGain", this);
    }

    ~GainLinkFixture() override
    {
        processor.parameters.removeParameterListener ("inputGain", this);
        processor.parameters.removeParameterListener ("outputGain", this);
    }

    void parameterChanged (const juce::String& id, float) override
    {
        if (id == "inputGain")
            link.inputGainChanged();
        else
            link.outputGainChanged();
    }

    // The linked value goes to the output parameter from the message thread's poll.
    static void followLink (const plugin_core::GainLink& l)
    {
        for (int i = 0; i < 1000 && l.getPendingOutput().has_value(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void setInput (float value)
    {
        input().setValueNotifyingHost (value);
        followLink (link);
    }

    juce::RangedAudioParameter& input() { return *processor.parameters.getParameter ("inputGain"); }
    juce::RangedAudioParameter& output() { return *processor.parameters.getParameter ("outputGain"); }

    integration_test::BareProcessor processor;
    SharedSetting<bool> linked { false };
    plugin_core::GainLink link { input(), output(), linked };
};
} // namespace

TEST_F (GainLinkFixture, OutputFollowsInputKeepingTheSumClamped)
{
    link.setEnabled (true);
    link.setSum (1.2f);

    setInput (0.5f);
    EXPECT_NEAR (output().getValue(), 0.7f, 1e-6);

    setInput (0.1f);
    EXPECT_NEAR (output().getValue(), 1.0f, 1e-6);
}

TEST_F (GainLinkFixture, SwitchingOnTakesTheCurrentSum)
{
    input().setValueNotifyingHost (0.6f);
    output().setValueNotifyingHost (0.3f);
    link.setEnabled (true);
    EXPECT_NEAR (link.getSum(), 0.9f, 1e-6);

    setInput (0.4f);
    EXPECT_NEAR (output().getValue(), 0.5f, 1e-6);
}

TEST_F (GainLinkFixture, TheEchoOfTheLinkDoesNotSwallowTheUsersNextOutputMove)
{
    link.setEnabled (true); // sum 1.0 at the defaults
    setInput (0.7f);
    ASSERT_NEAR (output().getValue(), 0.3f, 1e-6);

    // The user moves the output gain: the link is re-based on the new pair...
    output().setValueNotifyingHost (0.6f);
    EXPECT_NEAR (link.getSum(), 1.3f, 1e-6);

    // ...so the next input move keeps that sum.
    setInput (0.5f);
    EXPECT_NEAR (output().getValue(), 0.8f, 1e-6);
}

TEST_F (GainLinkFixture, AnEchoArrivingLateIsRecognisedByItsValue)
{
    // A link that hears the gains only when told, as when the echo comes back through a host.
    SharedSetting<bool> lateLinked { false };
    plugin_core::GainLink late (input(), output(), lateLinked);
    late.setEnabled (true);
    late.setSum (1.2f);

    input().setValueNotifyingHost (0.1f);
    late.inputGainChanged();
    late.sendPendingOutput();
    ASSERT_NEAR (output().getValue(), 1.0f, 1e-6); // clamped: the pair no longer sums to 1.2

    late.outputGainChanged(); // the echo: the sum stays
    EXPECT_NEAR (late.getSum(), 1.2f, 1e-6);

    output().setValueNotifyingHost (0.9f); // then a real move re-bases
    late.outputGainChanged();
    EXPECT_NEAR (late.getSum(), 1.0f, 1e-6);
}

TEST_F (GainLinkFixture, ARealMoveWhileAnEchoIsStillAwaitedIsNotSwallowed)
{
    SharedSetting<bool> lateLinked { false };
    plugin_core::GainLink late (input(), output(), lateLinked);
    late.setEnabled (true);
    late.setSum (1.2f);
    input().setValueNotifyingHost (0.1f);
    late.inputGainChanged();
    late.sendPendingOutput(); // echo pending for output 1.0

    output().setValueNotifyingHost (0.4f); // the user's move arrives before any echo
    late.outputGainChanged();
    EXPECT_NEAR (late.getSum(), 0.5f, 1e-6);
}

TEST_F (GainLinkFixture, OffOrSuspendedTheGainsMoveAlone)
{
    setInput (0.8f);
    EXPECT_NEAR (output().getValue(), 0.5f, 1e-6);

    link.setEnabled (true);
    {
        const plugin_core::GainLink::ScopedSuspend quiet (link);
        input().setValueNotifyingHost (0.2f);
        output().setValueNotifyingHost (0.1f);
    }
    followLink (link);
    EXPECT_NEAR (output().getValue(), 0.1f, 1e-6);
    EXPECT_NEAR (link.getSum(), 1.3f, 1e-6); // taken when switched on, untouched while suspended
}


// A host thread's change of the input gain (automation on the audio thread) may not write the
// output parameter there: the nested change inside the host's callback is lost to the host, and
// its notification takes JUCE's listener locks. The link's value is handed over from the message
// thread instead, without a gesture (it is no edit of the user's), announced as the plug-in's own,
// and stays as the last change of either gain left it.
TEST_F (GainLinkFixture, AHostThreadsChangeReachesTheOutputFromTheMessageThreadAndTheLatestChangeWins)
{
    struct Case
    {
        const char* what;
        std::function<void (GainLinkFixture&)> meanwhile; // on the message thread, before it delivers
        float output, sum;
    };
    const Case cases[] = {
        { "nothing else", [] (GainLinkFixture&) {}, 0.8f, 1.2f },
        { "the user moves the output", [] (GainLinkFixture& f) { f.output().setValueNotifyingHost (0.4f); }, 0.4f, 0.8f },
        { "a restore suspends the link", [] (GainLinkFixture& f) { const plugin_core::GainLink::ScopedSuspend quiet (f.link); }, 0.5f, 1.2f },
        { "the link is switched off", [] (GainLinkFixture& f) { f.link.setEnabled (false); }, 0.5f, 1.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        output().setValueNotifyingHost (0.5f);
        input().setValueNotifyingHost (0.5f);
        link.setEnabled (true);
        link.setSum (1.2f);

        const test_support::ParameterEventLog log (output());
        std::thread host ([this] { input().setValueNotifyingHost (0.4f); });
        host.join();
        EXPECT_EQ (output().getValue(), 0.5f) << "written on the host's thread";
        ASSERT_TRUE (link.getPendingOutput().has_value());
        EXPECT_NEAR (*link.getPendingOutput(), 0.8f, 1e-6);

        c.meanwhile (*this);
        followLink (link);

        EXPECT_NEAR (output().getValue(), c.output, 1e-6);
        EXPECT_NEAR (link.getSum(), c.sum, 1e-6);
        EXPECT_FALSE (link.getPendingOutput().has_value());
        EXPECT_EQ (log.offMessageThread(), 0);
        if (c.output == 0.8f)
            EXPECT_EQ (log.events(), (std::vector<std::string> { "value" }));
        link.setEnabled (false);
    }
}

// A host hands the values it was told back to the processor: each one, blocks later, only the
// latest, or none. The link's arithmetic does not depend on which: input plus output stays at the
// sum after every step, and the output ends at the linked value.
TEST_F (GainLinkFixture, TheSumHoldsHoweverTheHostHandsTheLinkedValuesBack)
{
    struct Case
    {
        const char* what;
        int stepsLate;    // a value announced at step k comes back at step k + stepsLate
        bool latestOnly;  // of the values due at a step, only the last comes back
        bool nothing;
    };
    const Case cases[] = {
        { "every value at once", 0, false, false },
        { "every value one step late", 1, false, false },
        { "every value three steps late", 3, false, false },
        { "only the latest, two steps late", 2, true, false },
        { "nothing", 0, false, true },
    };
    const std::vector<float> inputs { 0.55f, 0.6f, 0.65f, 0.6f, 0.5f, 0.4f, 0.35f, 0.4f, 0.45f, 0.5f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        input().setValueNotifyingHost (0.5f);
        output().setValueNotifyingHost (0.5f);
        link.setEnabled (true); // sum 1.0

        std::map<size_t, std::vector<float>> due;
        const auto handBack = [&] (size_t step) {
            auto values = due[step];
            due.erase (step);
            if (c.latestOnly && ! values.empty())
                values = { values.back() };
            if (! c.nothing)
                for (const float value : values)
                    output().setValueNotifyingHost (value);
        };

        for (size_t step = 0; step < inputs.size() + 4; ++step)
        {
            handBack (step);
            const float handedBack = output().getValue();
            if (step < inputs.size())
                setInput (inputs[step]);
            else
                followLink (link);

            // What the link announced in this step comes back later.
            if (output().getValue() != handedBack)
                due[step + 1 + (size_t) c.stepsLate].push_back (output().getValue());

            EXPECT_NEAR (link.getSum(), 1.0f, 1e-5) << "step " << step;
            if (! link.getPendingOutput().has_value())
                EXPECT_NEAR (input().getValue() + output().getValue(), 1.0f, 1e-5) << "step " << step;
        }
        followLink (link);
        EXPECT_NEAR (output().getValue(), 0.5f, 1e-5);
        link.setEnabled (false);
    }
}

// The host's automation of the output gain (its lane in Play) sends the lane's value again and
// again. A lane holding the value the link was taken from moves nothing; a step of the lane
// re-bases the link once, and the lane holding its new value does not re-base it again.
TEST_F (GainLinkFixture, HostAutomationOfTheOutputReBasesOncePerMove)
{
    link.setEnabled (true); // sum 1.0 at the defaults
    setInput (0.7f);
    ASSERT_NEAR (output().getValue(), 0.3f, 1e-6);

    output().setValueNotifyingHost (0.5f); // the lane still holds 0 dB
    followLink (link);
    EXPECT_NEAR (link.getSum(), 1.0f, 1e-6);
    EXPECT_NEAR (output().getValue(), 0.3f, 1e-6);

    output().setValueNotifyingHost (0.8f); // the lane steps
    followLink (link);
    EXPECT_NEAR (link.getSum(), 1.5f, 1e-6);

    setInput (0.6f);
    ASSERT_NEAR (output().getValue(), 0.9f, 1e-6);
    output().setValueNotifyingHost (0.8f); // and holds
    followLink (link);
    EXPECT_NEAR (link.getSum(), 1.5f, 1e-6);
    EXPECT_NEAR (output().getValue(), 0.9f, 1e-6);
}

// A host re-sends its lane's earlier value when its transport stops, or right after a short
// spike it recorded: a value the output was based on before is no new move, however many linked
// values the input's travel announced since.
TEST_F (GainLinkFixture, ALanesEarlierValueIsNoMoveHoweverFarTheInputTravelledSince)
{
    link.setEnabled (true); // sum 1.0 at the defaults
    output().setValueNotifyingHost (0.8f); // the lane steps: the link re-bases
    followLink (link);
    ASSERT_NEAR (link.getSum(), 1.3f, 1e-6);

    for (int i = 0; i < 200; ++i) // the input's automation travels on
    {
        setInput (0.3f + 0.4f * (float) i / 200.0f);
        followLink (link);
    }
    output().setValueNotifyingHost (0.5f); // the value the lane held before its step
    followLink (link);
    EXPECT_NEAR (link.getSum(), 1.3f, 1e-6);
    EXPECT_NEAR (output().getValue(), 1.3f - input().getValue(), 1e-6);
}

// The processor plays the linked output gain from the first grid point after the host's change,
// before the message thread has handed it to the parameter, and nothing moves when it has.
TEST (ProcessorGainLink, PlaysTheLinkedOutputGainBeforeTheParameterHoldsIt)
{
    using namespace processor_test;
    PluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.setGainLinkEnabled (true); // sum 1.0 at 0 dB and 0 dB
    auto& input = *processor.parameters.getParameter ("inputGain");
    auto& output = *processor.parameters.getParameter ("outputGain");
    const auto playedOutputDb = [&] { return juce::Decibels::gainToDecibels (processor.getChain().outputGain->getTargetGain()); };

    std::thread audio ([&] {
        input.setValueNotifyingHost (0.75f); // +18 dB
        BlockRunner<float> runner (processor, 256);
        runner.next();
    });
    audio.join();
    EXPECT_EQ (output.getValue(), 0.5f);
    EXPECT_NEAR (playedOutputDb(), -18.0, 1e-4);

    for (int i = 0; i < 1000 && output.getValue() != 0.25f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (output.getValue(), 0.25f);
    BlockRunner<float> (processor, 256).next();
    EXPECT_NEAR (playedOutputDb(), -18.0, 1e-4);
}
