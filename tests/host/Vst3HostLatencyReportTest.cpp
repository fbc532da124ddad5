// The latency as a host compensates by it: a restore on the host's UI thread that changes the
// oversampling tells the host within the call (restartComponent with kLatencyChanged), and the
// latency the host reads right after is the restored factor's, whether audio runs or not, whether
// the host restores the component alone, and however soon after another restore.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <map>
#include <string>
#include <vector>

namespace latency_report_cases
{
namespace
{
using namespace host_state;
using Steinberg::int32;
using Steinberg::Vst::kLatencyChanged;
using Steinberg::Vst::kParamValuesChanged;

// Every factor restored over every other: a walk through all twenty ordered pairs of 1x..16x.
const std::vector<int> everyPairOfFactors { 0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4, 0 };

std::string nameOf (int factor) { return std::to_string (1 << factor) + "x"; }

// What the host read right after each restore, per factor restored.
struct Readings
{
    std::map<int, std::vector<int>> latencyAfterRestore;
    int settledLatencyOfLast = -1;
};

Readings restoreEveryFactorOverEveryOther (bool audioRuns)
{
    Readings readings;
    raw_vst3::Host host;
    EXPECT_TRUE (host.isReady());
    if (! host.isReady())
        return readings;

    const auto ui = std::this_thread::get_id();
    const auto playOrWait = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (audioRuns)
                host.process ({});
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            dispatchPending(); // the host's own messages; the plug-in's run on a thread of its own
        }
    };

    for (size_t step = 1; step < everyPairOfFactors.size(); ++step)
    {
        const int from = everyPairOfFactors[step - 1], to = everyPairOfFactors[step];
        SCOPED_TRACE (nameOf (to) + " over " + nameOf (from) + (audioRuns ? ", audio running" : ", no audio"));
        const auto state = stateWithFactor (host, to);
        playOrWait (12); // the factor restored before plays out its change
        (void) host.handler.takeCalls();

        const int before = (int) host.latencySamples();
        host.restore (state);
        const auto calls = host.handler.takeCalls();
        const int after = (int) host.latencySamples();
        readings.latencyAfterRestore[to].push_back (after);
        // Neighbouring factors may share a latency: then there is nothing to tell.
        if (after != before)
            EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "the host was not told the new latency within the restore";
    }

    // Long after, with the host's unrelated calls that deliver anything held back: nothing changes.
    playOrWait (30);
    for (int round = 0; round < 5; ++round)
    {
        (void) host.editController().getParamNormalized (0);
        playOrWait (2);
    }
    readings.settledLatencyOfLast = (int) host.latencySamples();
    EXPECT_EQ (latencyRestartsOn (host.handler.takeCalls(), ui), 0) << "a latency was told late";
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
    return readings;
}
} // namespace

TEST (Vst3HostLatencyReport, ARestoreOnTheHostsUiThreadTellsTheRestoredFactorsLatencyWithinTheCall)
{
    std::map<bool, Readings> byMode;
    for (const bool audioRuns : { false, true })
        byMode[audioRuns] = restoreEveryFactorOverEveryOther (audioRuns);

    // Each factor reads one latency, whatever it was restored over and whether audio runs: the
    // latency it settles at. 1x adds none; each doubling adds its filters' delay (a fraction of a
    // host sample at the higher factors, so neighbours may round alike).
    std::map<int, int> latencyOf;
    for (const auto& [audioRuns, readings] : byMode)
        for (const auto& [factor, values] : readings.latencyAfterRestore)
            for (const int value : values)
            {
                const auto [known, inserted] = latencyOf.emplace (factor, value);
                EXPECT_EQ (value, known->second) << nameOf (factor) << (audioRuns ? ", audio running" : ", no audio");
            }
    ASSERT_EQ (latencyOf.size(), 5u);
    EXPECT_EQ (latencyOf[0], 0);
    EXPECT_GT (latencyOf[1], 0);
    for (int factor = 1; factor < 5; ++factor)
        EXPECT_GE (latencyOf[factor], latencyOf[factor - 1]) << nameOf (factor);
    EXPECT_GT (latencyOf[4], latencyOf[1]);
    for (const auto& [audioRuns, readings] : byMode)
        EXPECT_EQ (readings.settledLatencyOfLast, latencyOf[everyPairOfFactors.back()]) << (audioRuns ? "audio running" : "no audio");
}

// A host that restores the component alone, the editor closed (no run loop, no call of the host's
// after it): the restored factor's latency is told within the component's setState, on the host's
// UI thread; the controller's half, if it comes, tells the restored values in one restart of its own.
TEST (Vst3HostLatencyReport, TheComponentRestoredAloneTellsItsLatencyWithinTheCall)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 3, 0, 4, 1 })
    {
        SCOPED_TRACE (nameOf (factor));
        const auto state = stateWithFactor (host, factor);
        waitOnUiThread (120); // what the restore before posted plays out
        (void) host.handler.takeCalls();

        const auto before = host.latencySamples();
        host.restoreComponent (state);
        const auto duringComponent = host.handler.takeCalls();
        EXPECT_NE (host.latencySamples(), before) << "the host reads the old latency after the restore";
        EXPECT_EQ (latencyRestartsOn (duringComponent, ui), 1) << "the new latency was not told within the component's restore";
        EXPECT_EQ (restartsIn (duringComponent), latencyRestartsOn (duringComponent, ui));

        host.restoreController (state);
        const auto duringController = host.handler.takeCalls();
        EXPECT_EQ (restartsIn (duringController), 1);
        EXPECT_NE (restartFlagsIn (duringController) & kParamValuesChanged, 0) << "the restored values were not told";
        EXPECT_EQ (restartFlagsIn (duringController) & kLatencyChanged, 0) << "the latency was told twice";
    }
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// Two restores a few milliseconds apart while the host plays in real time (96 kHz, blocks of 32
// samples): the second comes while the first one's change of factor is still on its way. Right
// after each the host reads the restored factor's latency, and each change is told within its
// call; the latency then stays, with nothing told late.
TEST (Vst3HostLatencyReport, ARestoreMillisecondsAfterAnotherTellsItsOwnLatencyWithinTheCall)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Raw test host", 96000.0, 32 });
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();
    host.startRealTimeAudio();

    // Each factor's latency, settled.
    std::map<int, int> latencyOf;
    for (const int factor : { 0, 1, 2, 3, 4 })
    {
        host.restore (stateWithFactor (host, factor));
        waitOnUiThread (60);
        latencyOf[factor] = (int) host.latencySamples();
    }
    ASSERT_NE (latencyOf[0], latencyOf[4]);

    // first, then second 3 ms after it, from where the walk stands
    const std::vector<std::pair<int, int>> pairs { { 4, 2 }, { 4, 0 }, { 0, 4 }, { 4, 0 }, { 0, 3 }, { 4, 1 }, { 2, 0 }, { 4, 2 }, { 1, 4 } };
    for (const auto& [first, second] : pairs)
    {
        SCOPED_TRACE (nameOf (first) + " then " + nameOf (second));
        const auto firstState = stateWithFactor (host, first), secondState = stateWithFactor (host, second);
        waitOnUiThread (80); // the change before settles
        (void) host.handler.takeCalls();

        const int before = (int) host.latencySamples();
        host.restore (firstState);
        auto calls = host.handler.takeCalls();
        EXPECT_EQ ((int) host.latencySamples(), latencyOf[first]);
        EXPECT_EQ (latencyRestartsOn (calls, ui), latencyOf[first] != before ? 1 : 0);

        std::this_thread::sleep_for (std::chrono::milliseconds (3));
        host.restore (secondState);
        calls = host.handler.takeCalls();
        EXPECT_EQ ((int) host.latencySamples(), latencyOf[second]) << "the host reads another factor's latency right after the second restore";
        EXPECT_EQ (latencyRestartsOn (calls, ui), latencyOf[second] != latencyOf[first] ? 1 : 0) << "the second change was not told within its call";

        // Later, with the host's unrelated calls that deliver anything held back: nothing changes.
        waitOnUiThread (150);
        for (int round = 0; round < 3; ++round)
        {
            (void) host.editController().getParamNormalized (0);
            waitOnUiThread (20);
        }
        EXPECT_EQ ((int) host.latencySamples(), latencyOf[second]);
        EXPECT_EQ (latencyRestartsOn (host.handler.takeCalls(), ui), 0) << "a latency was told late";
    }
    host.stopRealTimeAudio();
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// A lower factor restored while the host plays, and the host stops a few milliseconds later, while
// the change is still on its way, and prepares again after a pause on its UI thread: the plug-in's
// own message thread watches the change meanwhile and reads what the prepare call writes. The host
// reads the restored factor's latency throughout and is called on its UI thread only. (The thread
// sanitizer's run of this case finds a field the two threads share unguarded.)
TEST (Vst3HostLatencyReport, AHostThatPreparesAgainWhileALowerFactorIsWatchedReadsItsLatency)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Raw test host", 96000.0, 32 });
    ASSERT_TRUE (host.isReady());
    const auto high = stateWithFactor (host, 4), low = stateWithFactor (host, 0);

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        host.startRealTimeAudio();
        host.restore (high);
        waitOnUiThread (20);
        host.restore (low);
        EXPECT_EQ (host.latencySamples(), 0u);
        // Stopped for longer than the message thread takes between two looks at the change.
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + round % 3));
        host.stopAndPrepareAgain (std::chrono::milliseconds (8 + 3 * (round % 4)));
        EXPECT_EQ (host.latencySamples(), 0u);
    }
    host.startRealTimeAudio();
    waitOnUiThread (100);
    EXPECT_EQ (host.latencySamples(), 0u);
    host.stopRealTimeAudio();
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// A host worker restores states of 16x and 1x in turn while the host's UI thread reads the latency
// as it compensates by it, without any lock of the plug-in's: each read is one of the two factors'
// latencies, and the last restore's latency holds once the worker ends. (The thread sanitizer's
// run of this case finds a latency written by the restore and read by the host unguarded.)
TEST (Vst3HostLatencyReport, TheHostReadsTheLatencyWhileAWorkerRestoresAnotherFactor)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto high = stateWithFactor (host, 4), low = stateWithFactor (host, 0);
    host.restore (high);
    const auto highLatency = host.latencySamples();
    host.restore (low);
    ASSERT_EQ (host.latencySamples(), 0u);
    ASSERT_GT (highLatency, 0u);

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int round = 0; round < 40; ++round)
            host.restoreComponent (round % 2 == 0 ? high : low);
        done = true;
    });
    std::vector<Steinberg::uint32> unexpected;
    while (! done)
    {
        const auto read = host.latencySamples();
        if (read != 0u && read != highLatency)
            unexpected.push_back (read);
        dispatchPending();
    }
    worker.join();
    waitOnUiThread (100);

    EXPECT_EQ (unexpected, std::vector<Steinberg::uint32> {}) << "16x reads " << highLatency;
    EXPECT_EQ (host.latencySamples(), 0u) << "the last restore was of 1x";
}

} // namespace latency_report_cases
