// The gain link as a host hears it: the plug-in moves its output gain itself when the host
// automates the input gain, and the host's side of that parameter (what a DAW shows, records and
// saves) must end up with the value the plug-in plays.
#include "HostStateSupport.h"
#include "RawVst3Host.h"
#include "tests/support/ParameterEventLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace gain_link_host_cases
{
namespace
{
using namespace host_state;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// The plug-in's state with the gain link switched on.
juce::MemoryBlock stateWithGainLink (juce::AudioPluginInstance& plugin)
{
    const auto saved = hostState (plugin);
    auto trees = treesOf (pluginBlock (componentChunk (saved)));
    for (auto& tree : trees)
        if (tree.hasType ("PluginSettings"))
            tree.setProperty ("gainLink", true, nullptr);
    return withComponentChunk (saved, blockOf (trees));
}
} // namespace

TEST (Vst3GainLink, TheLinkedOutputGainIsSavedAndNoGestureReachesTheHostWhenTheHostAutomatesTheInputGain)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* input = parameterNamed (*plugin, "Input Gain");
    auto* output = parameterNamed (*plugin, "Output Gain");
    ASSERT_TRUE (input != nullptr && output != nullptr);
    ASSERT_FLOAT_EQ (output->getValue(), 0.5f); // 0 dB on a symmetric range, as the input

    const auto state = stateWithGainLink (*plugin);
    ASSERT_FALSE (state.isEmpty());
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (100);
    plugin->prepareToPlay (48000.0, 512);

    const test_support::ParameterEventLog log (*output);
    const auto savedOutputDb = [&] {
        const auto trees = treesOf (pluginBlock (componentChunk (hostState (*plugin))));
        return trees.empty() ? 0.0 : (double) trees[0].getChildWithProperty ("id", "outputGain").getProperty ("value");
    };

    // The host's automation moves the input gain: the value goes to the plug-in with the next
    // block, on the audio thread. The plug-in's message thread takes the linked value, which
    // goes to the host from a later block; the limit only keeps a fault from hanging.
    input->setValue (0.75f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 500 && std::abs (savedOutputDb() + 18.0) > 1.0e-3; ++i)
    {
        runOnHostThread ([&] {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        });
        pumpMessages (10);
    }
    pumpMessages (100);

    // The host's project saves what plays.
    EXPECT_NEAR (savedOutputDb(), -18.0, 1.0e-3);
    // The plug-in moved the output by itself: no edit of the user's reaches the host.
    const auto events = log.events();
    EXPECT_EQ (std::count (events.begin(), events.end(), "begin") + std::count (events.begin(), events.end(), "end"), 0);
    plugin->releaseResources();
}


// A raw VST3 host, as a DAW is one: the plug-in's controller lives on the host's UI thread (this
// test's), process runs on an audio thread of the host's, and the plug-in's editor is closed, so
// JUCE's message thread is a thread of the plug-in's own. The host automates the input gain with
// the link on and hands back what the plug-in reports in one of the ways hosts do.
namespace
{
using Steinberg::Vst::ParamID;
using Points = std::map<ParamID, std::vector<std::pair<Steinberg::int32, double>>>;

constexpr double linkSum = 1.0; // both gains at 0 dB when the link is switched on
constexpr int lastOffset = raw_vst3::Host::blockSize - 1;

double normalisedOfDecibels (double db) { return (db + 36.0) / 72.0; }

struct Forwarding
{
    const char* what;
    enum Kind { everyValue, latestOnly, nothing } kind;
    int blocksLate;
};

// The plug-in in the raw host with the link on; the host's blocks, and what it hands back.
class LinkedSession
{
public:
    explicit LinkedSession (Forwarding f, bool withEditor = false) : forwarding (f)
    {
        if (! host.isReady())
            return;
        input = host.idOf ("Input Gain");
        output = host.idOf ("Output Gain");
        auto trees = treesOf (pluginBlock (host.componentState()));
        for (auto& tree : trees)
            if (tree.hasType ("PluginSettings"))
                tree.setProperty ("gainLink", true, nullptr).setProperty ("oversampling", 1, nullptr); // a new latency
        host.restore (blockOf (trees));
        if (withEditor)
            editorOpen = host.openEditor();
        host.pumpUi (50); // the restore's posted part
    }

    bool isReady() const { return host.isReady() && input != Steinberg::Vst::kNoParamId && output != Steinberg::Vst::kNoParamId; }

    // One host block, after the host has handed back what is due: the input gain's automation
    // ramps to `inputAtEnd` at the block's end, the output gain's lane (in Play) holds
    // `outputLane` from its start. Then the host's UI thread takes what the plug-in reported.
    void block (std::optional<double> inputAtEnd, std::optional<double> outputLane = {})
    {
        Points points;
        std::map<ParamID, double> automation;
        if (inputAtEnd.has_value())
        {
            points[input].emplace_back (lastOffset, *inputAtEnd);
            automation[input] = *inputAtEnd;
        }
        if (outputLane.has_value())
        {
            points[output].emplace_back (0, *outputLane);
            automation[output] = *outputLane;
        }
        handBackDue (points);

        const auto outputs = host.process (points);
        ++blockIndex;

        auto& reported = due[blockIndex + forwarding.blocksLate];
        for (const auto& queue : outputs.queues)
            for (const auto& point : queue.points)
                reported.emplace_back (queue.id, point.second);
        for (const auto& edit : host.handler.takeEdits())
        {
            reported.emplace_back (edit.id, edit.value);
            outputEdits += edit.id == output ? 1 : 0;
        }
        lastBlockReported = ! outputs.queues.empty();

        // What the host's automation played, its UI shows.
        for (const auto& [id, value] : automation)
            host.editController().setParamNormalized (id, value);
        host.pumpUi (2); // the rest of the host's block
    }

    // Blocks without input automation (a lane in Play plays on for 40 of them, then stops) until
    // nothing has been reported or handed back for a while and the host's controller shows the
    // output gain the plug-in would save: the plug-in's message thread, slow on a loaded machine
    // (it may stall for longer than the quiet spell), takes what it is asked for, and the next
    // block reports it. The limit only keeps a fault from hanging.
    void settle (std::optional<double> outputLane = {})
    {
        for (int i = 0; outputLane.has_value() && i < 40; ++i)
            block ({}, outputLane);

        auto lastActivity = std::chrono::steady_clock::now();
        for (int i = 0; i < 3000; ++i)
        {
            block ({});
            const bool nothingDue = std::all_of (due.begin(), due.end(), [] (const auto& d) { return d.second.empty(); });
            const auto now = std::chrono::steady_clock::now();
            if (lastBlockReported || ! nothingDue)
                lastActivity = now;
            else if (now - lastActivity > std::chrono::milliseconds (400))
            {
                if (std::abs (controllerGains().second - savedGains().second) <= 1.0e-5)
                    break;
                lastActivity = now; // a value still to be reported
            }
        }
    }

    // The gains the host's project saves, normalised.
    std::pair<double, double> savedGains()
    {
        const auto trees = treesOf (pluginBlock (host.componentState()));
        if (trees.empty())
            return { -1.0, -1.0 };
        const auto db = [&] (const char* id) { return (double) trees[0].getChildWithProperty ("id", id).getProperty ("value"); };
        return { normalisedOfDecibels (db ("inputGain")), normalisedOfDecibels (db ("outputGain")) };
    }

    std::pair<double, double> controllerGains()
    {
        return { host.editController().getParamNormalized (input), host.editController().getParamNormalized (output) };
    }

    raw_vst3::Host host;
    ParamID input = Steinberg::Vst::kNoParamId, output = Steinberg::Vst::kNoParamId;
    bool editorOpen = false;
    int outputEdits = 0; // performEdit calls for the output gain

private:
    // The reports due now go to the controller and, as the forwarding says, to the processor.
    void handBackDue (Points& points)
    {
        std::vector<std::pair<ParamID, double>> values;
        for (auto it = due.begin(); it != due.end() && it->first <= blockIndex;)
        {
            values.insert (values.end(), it->second.begin(), it->second.end());
            it = due.erase (it);
        }

        std::map<ParamID, double> latest;
        for (const auto& [id, value] : values)
        {
            host.editController().setParamNormalized (id, value);
            latest[id] = value;
        }
        if (forwarding.kind == Forwarding::nothing)
            return;

        std::map<ParamID, std::vector<double>> handed;
        if (forwarding.kind == Forwarding::latestOnly)
            for (const auto& [id, value] : latest)
                handed[id].push_back (value);
        else
            for (const auto& [id, value] : values)
                handed[id].push_back (value);

        // At the block's first samples; a lane in Play takes no values handed back.
        for (auto& [id, queueValues] : handed)
        {
            auto& queue = points[id];
            if (! queue.empty())
                continue;
            for (size_t k = 0; k < queueValues.size() && (Steinberg::int32) k < lastOffset; ++k)
                queue.emplace_back ((Steinberg::int32) k, queueValues[k]);
        }
    }

    Forwarding forwarding;
    std::map<int, std::vector<std::pair<ParamID, double>>> due;
    int blockIndex = 0;
    bool lastBlockReported = false;
};

// The input gain's automation: a ramp through the given normalised values, one point per block.
std::vector<double> rampThrough (const std::vector<double>& corners, int blocksPerSegment)
{
    std::vector<double> values;
    for (size_t c = 1; c < corners.size(); ++c)
        for (int b = 1; b <= blocksPerSegment; ++b)
            values.push_back (corners[c - 1] + (corners[c] - corners[c - 1]) * b / blocksPerSegment);
    return values;
}
} // namespace

TEST (Vst3GainLink, TheLinkKeepsItsSumAndCallsTheHostOnlyOnItsUiThreadHoweverTheHostHandsValuesBack)
{
    const Forwarding forwardings[] = {
        { "every value at once", Forwarding::everyValue, 0 },
        { "every value 2 blocks late", Forwarding::everyValue, 2 },
        { "every value 4 blocks late", Forwarding::everyValue, 4 },
        { "only the latest", Forwarding::latestOnly, 0 },
        { "nothing", Forwarding::nothing, 0 },
    };
    // 0 -> +12 -> -12 -> 0 dB
    const auto ramp = rampThrough ({ 0.5, normalisedOfDecibels (12.0), normalisedOfDecibels (-12.0), 0.5 }, 24);

    for (const auto& forwarding : forwardings)
    {
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE (std::string (forwarding.what) + ", run " + std::to_string (run + 1));
            LinkedSession session (forwarding);
            ASSERT_TRUE (session.isReady());

            for (const double value : ramp)
                session.block (value);
            session.settle();

            const auto [savedIn, savedOut] = session.savedGains();
            EXPECT_NEAR (savedIn + savedOut, linkSum, 1.0e-4) << "the saved project keeps a drifted link";
            const auto [shownIn, shownOut] = session.controllerGains();
            EXPECT_NEAR (shownIn + shownOut, linkSum, 1.0e-4) << "the host's controller shows a drifted link";
            EXPECT_NEAR (shownOut, savedOut, 1.0e-4) << "the controller does not show what plays";

            EXPECT_EQ (session.host.handler.callsOffUiThread(), std::vector<std::string> {});
            EXPECT_GE (session.host.handler.callsNamed ("restartComponent"), 1) << "the new latency was not told";
        }
    }
}

// With the editor open, JUCE's message thread is the host's UI thread (its run loop): the linked
// value is still the plug-in's own change, no edit of the user's, and reaches the host from
// process.
TEST (Vst3GainLink, WithTheEditorOpenTheLinkedValueReachesTheHostFromProcessNotAsAnEdit)
{
    LinkedSession session ({ "every value at once", Forwarding::everyValue, 0 }, true);
    ASSERT_TRUE (session.isReady());
    ASSERT_TRUE (session.editorOpen);

    for (const double value : rampThrough ({ 0.5, normalisedOfDecibels (12.0), 0.5 }, 24))
        session.block (value);
    session.settle();

    const auto [savedIn, savedOut] = session.savedGains();
    EXPECT_NEAR (savedIn + savedOut, linkSum, 1.0e-4);
    const auto [shownIn, shownOut] = session.controllerGains();
    EXPECT_NEAR (shownOut, savedOut, 1.0e-4);
    EXPECT_EQ (session.outputEdits, 0);
    EXPECT_EQ (session.host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// The host plays automation of the output gain too (its lane in Play). A lane that holds the
// value the link started from does not move the output; a step of the lane re-bases the link
// once, and the lane holding its new value does not re-base it again.
TEST (Vst3GainLink, HostAutomationOfTheLinkedOutputGainReBasesTheLinkOncePerMove)
{
    const double plusTwelve = normalisedOfDecibels (12.0);
    const double plusSix = normalisedOfDecibels (6.0); // off the values the link sets on its own
    const double inputEnd = normalisedOfDecibels (6.0);
    struct Case
    {
        const char* what;
        double laneAfterFirstRamp;
        double expectedSum;
    };
    const Case cases[] = {
        { "the lane holds 0 dB", 0.5, linkSum },
        { "the lane steps to +6 dB and holds", plusSix, plusTwelve + plusSix },
    };
    for (const auto& c : cases)
    {
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE (std::string (c.what) + ", run " + std::to_string (run + 1));
            LinkedSession session ({ "nothing", Forwarding::nothing, 0 });
            ASSERT_TRUE (session.isReady());

            for (const double value : rampThrough ({ 0.5, plusTwelve }, 20))
                session.block (value, 0.5);
            for (int i = 0; i < 4; ++i) // the input holds while the lane moves
                session.block (plusTwelve, c.laneAfterFirstRamp);
            for (const double value : rampThrough ({ plusTwelve, inputEnd }, 20))
                session.block (value, c.laneAfterFirstRamp);
            session.settle (c.laneAfterFirstRamp);

            const auto [savedIn, savedOut] = session.savedGains();
            EXPECT_NEAR (savedIn, inputEnd, 1.0e-4);
            EXPECT_NEAR (savedIn + savedOut, c.expectedSum, 1.0e-4);
            EXPECT_EQ (session.host.handler.callsOffUiThread(), std::vector<std::string> {});
        }
    }
}

// A host re-sends a lane's value when its transport stops (Ardour sends the Output Gain lane's
// starting value), and may save the project straight after, before the plug-in's message thread
// has replaced that value with the linked one. The project keeps what plays, so it reopens at the
// same level.
TEST (Vst3GainLink, AValueTheHostSendsBackJustBeforeASaveIsNotSavedInPlaceOfTheLinkedOne)
{
    const double plusTwelve = normalisedOfDecibels (12.0);
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run + 1));
        LinkedSession session ({ "nothing", Forwarding::nothing, 0 });
        ASSERT_TRUE (session.isReady());
        for (const double value : rampThrough ({ 0.5, plusTwelve }, 20))
            session.block (value);
        session.settle();

        Points stopResend;
        stopResend[session.output].emplace_back (0, 0.5); // the lane's value at the link's start
        session.host.process (stopResend, false);
        session.host.editController().setParamNormalized (session.output, 0.5);
        const auto [savedIn, savedOut] = session.savedGains();
        EXPECT_NEAR (savedIn, plusTwelve, 1.0e-4);
        EXPECT_NEAR (savedIn + savedOut, linkSum, 1.0e-4) << "the project would reopen louder than it played";

        session.settle();
        const auto [laterIn, laterOut] = session.savedGains();
        EXPECT_NEAR (laterIn + laterOut, linkSum, 1.0e-4);
        EXPECT_EQ (session.host.handler.callsOffUiThread(), std::vector<std::string> {});
    }
}

} // namespace gain_link_host_cases

namespace gain_link_host_cases
{
namespace
{
// What a history does to the output gain, besides the input's automation.
struct OutputMove
{
    enum Kind
    {
        genericControl, // the host's own control: setParamNormalized on its UI thread, the value in the next process
        laneStep,       // the output's lane (in Play) steps and holds
        stopResend,     // the lane re-sends at a stop the value it held, in process alone
        replayFromStart // the host stops (its lane re-sends what it held), then plays again from
                        // where its lane holds the value
    } kind;
    double value;
};

struct History
{
    const char* what;
    std::vector<double> inputSteps; // stepped input automation, each held for a while, before the moves
    std::vector<OutputMove> moves;
    double expectedOutput;          // what plays at the end, normalised (the input ends where it began)
};

// Blocks and time enough for values the host may still hand back to be taken as old news.
void letTheLinkForget (LinkedSession& session)
{
    for (int i = 0; i < 24; ++i)
        session.block ({});
    session.host.pumpUi (700);
    for (int i = 0; i < 24; ++i)
        session.block ({});
}

void PrintTo (const History& history, std::ostream* out) { *out << history.what; }

// Plays the history; after each move, what plays (and the project saves) is checked.
void play (LinkedSession& session, const History& history)
{
    for (const double step : history.inputSteps)
        for (int i = 0; i < 8; ++i)
            session.block (step);
    session.settle();
    letTheLinkForget (session);

    double expected = 0.5;
    for (const auto& move : history.moves)
    {
        if (move.kind != OutputMove::stopResend)
            expected = move.value;
        switch (move.kind)
        {
            case OutputMove::genericControl:
                session.host.editController().setParamNormalized (session.output, move.value);
                session.block ({}, move.value);
                break;
            case OutputMove::laneStep:
                for (int i = 0; i < 8; ++i)
                    session.block ({}, move.value);
                break;
            case OutputMove::stopResend:
            {
                Points resend;
                resend[session.output].emplace_back (0, move.value);
                session.host.process (resend, false);
                session.host.editController().setParamNormalized (session.output, move.value);
                break;
            }
            case OutputMove::replayFromStart:
            {
                Points resend;
                resend[session.output].emplace_back (0, 0.5); // the value the lane held when the link was taken
                session.host.process (resend, false);
                session.host.pumpUi (50);
                for (int i = 0; i < 8; ++i)
                    session.block ({}, move.value);
                break;
            }
        }
        session.settle();
        EXPECT_NEAR (session.savedGains().second, expected, 1.0e-4) << "after the move to " << move.value;
        letTheLinkForget (session);
    }
}
} // namespace

// With the link on, a move of the output gain by the user (through the host's own control) or by
// a new value of its lane re-bases the link once and is heard, whatever value it carries: the
// default, a value the output was based on before, a value the link itself set a while ago, and
// a playing host's lane going back to what it held before. The link's own values handed back, and
// a lane re-sending at a stop the value it held, move nothing.
const double minusSix = normalisedOfDecibels (-6.0), minusThree = normalisedOfDecibels (-3.0);
const double plusSix = normalisedOfDecibels (6.0), plusThree = normalisedOfDecibels (3.0);
const History histories[] = {
    { "MinusSixThenBackToTheDefault", {}, { { OutputMove::genericControl, minusSix }, { OutputMove::genericControl, 0.5 } }, 0.5 },
    { "TheInputMovedThenMinusSixAndBackToTheDefault", { plusSix, 0.5 },
      { { OutputMove::genericControl, minusSix }, { OutputMove::genericControl, 0.5 } }, 0.5 },
    { "MinusThreeThenBackToZero", {}, { { OutputMove::genericControl, minusThree }, { OutputMove::genericControl, 0.5 } }, 0.5 },
    { "SteppedInputThenATypedMinusThree", { plusThree, 0.5 }, { { OutputMove::genericControl, minusThree } }, minusThree },
    { "SteppedInputThenTheLaneStepsToMinusSix", { plusSix, 0.5 }, { { OutputMove::laneStep, minusSix } }, minusSix },
    { "MinusSixThenTheLaneResendsAtAStopTheValueItHeld", {},
      { { OutputMove::genericControl, minusSix }, { OutputMove::stopResend, 0.5 } }, minusSix },
    // A playing host's lane going back to the value it held before the user's move: touch
    // automation let go, or a recorded pass replayed from its start.
    { "MinusSixThenTheLaneGoesBackWhilePlaying", {},
      { { OutputMove::genericControl, minusSix }, { OutputMove::laneStep, 0.5 } }, 0.5 },
    { "MinusSixThenThePassReplaysFromWhereTheLaneHeldTheDefault", {},
      { { OutputMove::genericControl, minusSix }, { OutputMove::replayFromStart, 0.5 } }, 0.5 },
};

class Vst3GainLinkMoves : public ::testing::TestWithParam<History>
{
};

TEST_P (Vst3GainLinkMoves, AreHeardWhateverValueTheyCarry)
{
    const auto& history = GetParam();
    const Forwarding forwardings[] = {
        { "every value at once", Forwarding::everyValue, 0 },
        { "every value 10 blocks late", Forwarding::everyValue, 10 },
        { "only the latest, 2 blocks late", Forwarding::latestOnly, 2 },
        { "nothing", Forwarding::nothing, 0 },
    };
    for (const auto& forwarding : forwardings)
    {
        SCOPED_TRACE (forwarding.what);
        LinkedSession session (forwarding);
        ASSERT_TRUE (session.isReady());
        play (session, history);

        const auto [savedIn, savedOut] = session.savedGains();
        EXPECT_NEAR (savedIn, 0.5, 1.0e-4);
        EXPECT_NEAR (savedOut, history.expectedOutput, 1.0e-4) << "the move was not heard";
        const auto [shownIn, shownOut] = session.controllerGains();
        EXPECT_NEAR (shownOut, savedOut, 1.0e-4) << "the controller does not show what plays";

        // The move re-based the link: the input's next travel keeps the new sum.
        for (const double value : rampThrough ({ 0.5, plusSix }, 6))
            session.block (value);
        session.settle();
        const auto [laterIn, laterOut] = session.savedGains();
        EXPECT_NEAR (laterIn + laterOut, 0.5 + history.expectedOutput, 1.0e-4);
        EXPECT_EQ (session.host.handler.callsOffUiThread(), std::vector<std::string> {});
    }
}

INSTANTIATE_TEST_SUITE_P (Histories, Vst3GainLinkMoves, ::testing::ValuesIn (histories),
                          [] (const ::testing::TestParamInfo<History>& info) { return std::string (info.param.what); });

} // namespace gain_link_host_cases
