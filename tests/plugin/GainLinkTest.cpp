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
            link.outputGainChanged (output().getValue());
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

    late.outputGainChanged (output().getValue()); // the echo: the sum stays
    EXPECT_NEAR (late.getSum(), 1.2f, 1e-6);

    output().setValueNotifyingHost (0.9f); // then a real move re-bases
    late.outputGainChanged (output().getValue());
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
    late.outputGainChanged (output().getValue());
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

// A host re-sends its lane's earlier value when its transport stops: stopped (nothing told the link
// the transport plays), a value the output was based on before is no new move, however many linked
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

// The user's moves from the plug-in's own editor: its knob's attachment sets the parameter on the
// message thread, inside a gesture (a drag, a double-click to the default) or without one (a typed
// value). With the link on, each re-bases the link once and is heard, whatever value it carries: the
// default the link was switched on at, a value the output had before, a value the link set itself.
TEST (ProcessorGainLink, EveryOutputMoveFromTheEditorIsHeardWhateverValueItCarries)
{
    using namespace processor_test;
    struct Case
    {
        const char* what;
        std::vector<float> inputStepsDb; // the host's stepped automation of the input, before the moves
        std::vector<float> movesDb;
    };
    const Case cases[] = {
        { "-6 dB, then back to the default", {}, { -6.0f, 0.0f } },
        { "the input moved, then -6 dB and back to the default", { 6.0f, 0.0f }, { -6.0f, 0.0f } },
        { "-3 dB, then back to 0 dB", {}, { -3.0f, 0.0f } },
        { "stepped input, then a typed -3 dB", { 3.0f, 0.0f }, { -3.0f } },
        { "stepped input, then -6 dB", { 6.0f, 0.0f }, { -6.0f } },
    };
    for (const bool withGesture : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (withGesture ? ", in a gesture" : ", without a gesture"));
            PluginAudioProcessor processor;
            processor.prepareToPlay (48000.0, 256);
            processor.setGainLinkEnabled (true); // at 0 dB and 0 dB
            auto& input = *processor.parameters.getParameter ("inputGain");
            auto& output = *processor.parameters.getParameter ("outputGain");
            const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); };
            // The linked value reaches the output parameter from the message thread's poll.
            const auto hostSetsInput = [&] (float db) {
                std::thread audio ([&] { input.setValueNotifyingHost (input.convertTo0to1 (db)); });
                audio.join();
                const auto linked = [&] { return juce::jlimit (0.0f, 1.0f, processor.getGainLinkSum() - input.getValue()); };
                for (int i = 0; i < 1000 && std::abs (output.getValue() - linked()) > 1.0e-6f; ++i)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            };
            const auto outputDb = [&] { return output.convertFrom0to1 (output.getValue()); };
            const auto playedOutputDb = [&] {
                BlockRunner<float> (processor, 256).next();
                return juce::Decibels::gainToDecibels (processor.getChain().outputGain->getTargetGain());
            };

            for (const float db : c.inputStepsDb)
                hostSetsInput (db);
            for (const float db : c.movesDb)
            {
                if (withGesture)
                    output.beginChangeGesture();
                output.setValueNotifyingHost (output.convertTo0to1 (db));
                if (withGesture)
                    output.endChangeGesture();
                pump();
                EXPECT_NEAR (outputDb(), db, 1.0e-4) << "the knob jumped back";
                EXPECT_NEAR (playedOutputDb(), db, 1.0e-3) << "the move was not heard";
                EXPECT_NEAR (processor.getGainLinkSum(), input.getValue() + output.getValue(), 1.0e-5);
            }
            hostSetsInput (6.0f); // the link follows from the last move
            EXPECT_NEAR (outputDb(), c.movesDb.back() - 6.0f, 1.0e-3);
        }
    }
}

namespace
{
// A clock the tests move by hand.
std::uint32_t fakeNowMs = 0;
std::uint32_t fakeClock() noexcept { return fakeNowMs; }

// A link of its own on the hand-moved clock, and the ways its gains are set: by the host's process
// call, by the input's automation (announced at once), by the user on the plug-in's side.
struct ClockedLink
{
    ClockedLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain)
        : input (inputGain), output (outputGain)
    {
        fakeNowMs = 1000;
    }

    void fromProcess (float value)
    {
        const plugin_core::GainLink::HostScope scope (link, plugin_core::GainLink::HostSource::process);
        output.setValueNotifyingHost (value);
        link.outputGainSet (output.getValue());
    }

    void setInputLinked (float value)
    {
        input.setValueNotifyingHost (value);
        link.inputGainChanged();
        link.sendPendingOutput();
    }

    void userMoves (float value)
    {
        output.setValueNotifyingHost (value);
        link.outputGainSet (output.getValue());
    }

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;
    SharedSetting<bool> linked { false };
    plugin_core::GainLink link { input, output, linked, fakeClock };
};
} // namespace

// The host's controller takes values for the output gain on its UI thread: the link's own values
// it hands back (at once, late, only the latest, or never) are no moves, and the user's move from
// the host's control is, whatever value it carries, even one the link set a while ago. A value the
// host has not handed back stops counting as one it may still hand back once it is old in both
// time and host blocks.
TEST_F (GainLinkFixture, TheHostsControllerTellsTheUsersMovesFromTheLinksValuesHandedBack)
{
    struct Case
    {
        const char* what;
        int handedBackAfter; // link values announced before the host hands the first one back; -1: never
        bool latestOnly;
    };
    const Case cases[] = {
        { "at once", 0, false },
        { "three values late", 3, false },
        { "only the latest", 3, true },
        { "never", -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockedLink side (input(), output());
        auto& host = side.link;
        // Only this link listens here: the host's values and the link's announcements reach it
        // as the processor's wiring hands them over.
        const auto controllerTakes = [&] (float value) {
            host.hostControllerTakes (value);
            const plugin_core::GainLink::HostScope fromController (host, plugin_core::GainLink::HostSource::controller);
            output().setValueNotifyingHost (value);
            host.outputGainSet (output().getValue());
        };
        const auto announce = [&] { host.sendPendingOutput(); }; // its own change, which it ignores

        input().setValueNotifyingHost (0.5f);
        output().setValueNotifyingHost (0.5f);
        host.setEnabled (true); // sum 1.0

        std::vector<float> announced;
        for (const float in : { 0.55f, 0.6f, 0.65f, 0.7f, 0.6f, 0.5f })
        {
            input().setValueNotifyingHost (in);
            host.inputGainChanged();
            announce();
            announced.push_back (output().getValue());
            if (c.handedBackAfter >= 0 && (int) announced.size() > c.handedBackAfter && ! c.latestOnly)
                controllerTakes (announced[announced.size() - 1 - (size_t) c.handedBackAfter]);
            EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f);
        }
        if (c.latestOnly)
            controllerTakes (announced.back());
        announce(); // the linked value again, after one handed back late
        EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f) << "a value handed back moved the link";
        ASSERT_NEAR (output().getValue(), 0.5f, 1.0e-6f);

        // The user moves the output from the host's control to -6 dB, then back to 0 dB, the value
        // the link set last and the one it was switched on at. Only once the host has run its
        // blocks and a while has passed is 0 dB no longer a value it may still hand back.
        for (int block = 0; block < (int) plugin_core::GainLink::toldValueMinimumBlocks; ++block)
            host.hostBlockEnded();
        fakeNowMs += plugin_core::GainLink::toldValueMinimumAgeMs;
        for (int block = 0; block < (int) plugin_core::GainLink::toldValueMinimumBlocks; ++block)
            host.hostBlockEnded();
        controllerTakes (0.25f);
        EXPECT_NEAR (host.getSum(), 0.75f, 1.0e-6f);
        controllerTakes (0.5f);
        EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f) << "the user's move back was taken as a value handed back";
        EXPECT_FALSE (host.getPendingOutput().has_value());

        // Its copy in the host's next process call is no second move, though the input has moved.
        input().setValueNotifyingHost (0.4f);
        host.inputGainChanged();
        {
            const plugin_core::GainLink::HostScope fromProcess (host, plugin_core::GainLink::HostSource::process);
            output().setValueNotifyingHost (0.5f);
            host.outputGainSet (output().getValue());
        }
        EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f);
        host.setEnabled (false);
    }
}

// The host's process call brings its lane and values it hands back. A lane re-sending at a stop
// the value it held moves nothing, before or after the user's moves; a new lane value re-bases
// once, even one the link set a while ago; a value the host hands back late moves nothing.
TEST_F (GainLinkFixture, TheHostsProcessCallTellsTheLanesNewValuesFromWhatItHeldAndHandsBack)
{
    ClockedLink side (input(), output());
    auto& host = side.link;
    const auto ageEverything = [&] {
        for (int block = 0; block < 2 * (int) plugin_core::GainLink::toldValueMinimumBlocks; ++block)
        {
            fakeNowMs += plugin_core::GainLink::toldValueMinimumAgeMs / plugin_core::GainLink::toldValueMinimumBlocks;
            host.hostBlockEnded();
        }
    };

    input().setValueNotifyingHost (0.5f);
    output().setValueNotifyingHost (0.5f);
    host.setEnabled (true); // sum 1.0, the lane at 0 dB

    side.setInputLinked (0.6f); // the link sets 0.4
    const float stale = output().getValue();
    side.setInputLinked (0.7f);
    side.fromProcess (stale); // handed back late
    EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f);

    // The user's move in the editor, then the lane re-sends at a stop the value it held.
    side.userMoves (0.2f);
    EXPECT_NEAR (host.getSum(), 0.9f, 1.0e-6f);
    ageEverything();
    side.fromProcess (0.5f);
    EXPECT_NEAR (host.getSum(), 0.9f, 1.0e-6f) << "the lane's re-sent value moved the link";

    // A new lane value the link set a while ago (0.4) is a move, once: holding it moves nothing.
    side.setInputLinked (0.5f); // the link sets 0.4
    side.setInputLinked (0.3f); // and 0.6
    ageEverything();
    side.fromProcess (0.4f);
    EXPECT_NEAR (host.getSum(), 0.7f, 1.0e-6f) << "the lane's new value was taken as a value handed back";
    side.setInputLinked (0.2f);
    side.fromProcess (0.4f);
    EXPECT_NEAR (host.getSum(), 0.7f, 1.0e-6f);
    host.setEnabled (false);
}

// While the host's transport plays, its lane plays as it stands: going back to the value it held
// before the user's move (touch automation let go) is a move, and where the transport starts, the
// lane's value re-bases the link even if the lane held it before, so a pass replays from the sum
// it was heard from. Stopped, the same re-send moves nothing.
TEST_F (GainLinkFixture, APlayingHostsLaneGoingBackIsAMoveAndAStartReBasesOnIt)
{
    ClockedLink side (input(), output());
    auto& host = side.link;

    for (const bool playing : { true, false })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        input().setValueNotifyingHost (0.5f);
        output().setValueNotifyingHost (0.5f);
        host.setEnabled (true); // sum 1.0, the lane at 0 dB
        host.hostTransport (playing);

        side.setInputLinked (0.6f);
        side.fromProcess (0.5f); // the lane holding
        EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f);

        side.userMoves (0.3f); // sum 0.9
        side.setInputLinked (0.65f);
        side.fromProcess (0.5f); // the lane going back, or re-sent at a stop
        EXPECT_NEAR (host.getSum(), playing ? 1.15f : 0.9f, 1.0e-6f);
        side.fromProcess (0.5f);
        EXPECT_NEAR (host.getSum(), playing ? 1.15f : 0.9f, 1.0e-6f) << "the lane holding its value moved the link again";
        host.hostTransport (false);
    }

    // The transport stops, the input's lane goes back to where the pass started, the output's lane
    // re-sends the value it held there; then the pass plays again from there.
    side.userMoves (0.2f); // sum 0.85
    side.setInputLinked (0.5f);
    side.fromProcess (0.5f);
    ASSERT_NEAR (host.getSum(), 0.85f, 1.0e-6f);
    host.hostTransport (true);
    side.fromProcess (0.5f);
    EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f) << "the replay starts from the sum the last pass left";
    host.setEnabled (false);
}

// The host's process call hands back a value while the link's announcement, on the message
// thread, sets the parameter: the link judges the value the host's set stored, not the one the
// parameter holds by the time it looks, so the stale value is still known as handed back when the
// host's block repeats it at its end.
TEST_F (GainLinkFixture, AValueHandedBackIsJudgedByWhatTheHostSetNotByWhatTheParameterHoldsByThen)
{
    ClockedLink side (input(), output());
    auto& host = side.link;
    input().setValueNotifyingHost (0.5f);
    output().setValueNotifyingHost (0.5f);
    host.setEnabled (true); // sum 1.0

    for (const float in : { 0.6f, 0.7f }) // the link announces 0.4, then 0.3
        side.setInputLinked (in);
    ASSERT_NEAR (output().getValue(), 0.3f, 1.0e-6f);

    {
        const plugin_core::GainLink::HostScope fromProcess (host, plugin_core::GainLink::HostSource::process);
        host.outputGainSet (0.4f); // the host's set of 0.4, overtaken by the announcement of 0.3
        host.outputGainSet (0.4f); // the same value at the block's end
    }
    EXPECT_NEAR (host.getSum(), 1.0f, 1.0e-6f) << "a value handed back moved the link";
    EXPECT_EQ (host.getPendingOutput(), std::optional<float> (host.linkedOutput()));
    host.setEnabled (false);
}
