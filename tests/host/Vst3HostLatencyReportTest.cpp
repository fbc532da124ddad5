// The latency as a host compensates by it: a restore on the host's UI thread that changes the
// oversampling tells the host within the call (restartComponent with kLatencyChanged), and the
// latency the host reads right after is the restored factor's, whether audio runs or not.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A host may hold a lock over both halves of a restore that its own restartComponent takes
// (Ardour's preset menu does): the component's half calls the host for nothing, though the latency
// the host reads is the new one at once, and the controller's half tells the host the whole restore
// in the one restart the wrapper makes there.
TEST (Vst3HostLatencyReport, TheComponentsHalfOfARestoreCallsTheHostForNothingAndTheControllersTellsItAll)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 3, 0, 4 })
    {
        SCOPED_TRACE (nameOf (factor));
        const auto state = stateWithFactor (host, factor);
        for (int i = 0; i < 12; ++i) // what the restore before posted plays out
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            dispatchPending();
        }
        (void) host.handler.takeCalls();

        const auto before = host.latencySamples();
        host.restoreComponent (state);
        const auto duringComponent = host.handler.takeCalls();
        EXPECT_EQ (std::count_if (duringComponent.begin(), duringComponent.end(), [] (const auto& c) { return c.name == "restartComponent"; }), 0)
            << "the component's half of the restore called the host";
        EXPECT_NE (host.latencySamples(), before) << "the host reads the old latency after the restore";

        host.restoreController (state);
        const auto duringController = host.handler.takeCalls();
        ASSERT_EQ (std::count_if (duringController.begin(), duringController.end(), [] (const auto& c) { return c.name == "restartComponent"; }), 1);
        EXPECT_EQ (latencyRestartsOn (duringController, ui), 1) << "the new latency was not told with the restore";
        for (const auto& call : duringController)
            if (call.name == "restartComponent")
                EXPECT_NE (call.restartFlags & Steinberg::Vst::kParamValuesChanged, 0);
    }
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

} // namespace latency_report_cases
