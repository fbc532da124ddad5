// Where a host hears what a restore changed (restartComponent, setDirty): within the restore's own
// call on the host's UI thread; in a host that holds a lock over the restore that its own
// restartComponent takes (Ardour, known by its name), at the host's next call on its UI thread;
// never on a thread of the host's other than its UI thread.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace restore_restart_cases
{
namespace
{
using namespace host_state;
using Steinberg::Vst::kLatencyChanged;
using Steinberg::Vst::kParamValuesChanged;

struct LockingHost
{
    std::u16string name;
    bool restartsWithinTheRestore;
};
} // namespace

// Both halves of a restore with the host's lock held, as Ardour's preset menu and project load
// hold theirs. A host of another name hears it all within the restore as ever (and here would have
// hung); Ardour hears nothing there, and all of it at its next call on its UI thread.
TEST (Vst3HostRestoreRestart, AHostKnownToLockItsRestoreHearsTheRestartsAtItsNextCallOnItsUiThread)
{
    const std::vector<LockingHost> hosts { { u"Ardour", false }, { u"Ardour 7.3.0", false }, { u"Raw test host", true } };
    for (const auto& [name, restartsWithin] : hosts)
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name.c_str()))));
        raw_vst3::Host host (raw_vst3::HostOptions { name });
        ASSERT_TRUE (host.isReady());
        const auto ui = std::this_thread::get_id();

        for (const int factor : { 4, 0, 2 })
        {
            const auto state = stateWithFactor (host, factor);
            waitOnUiThread (120);
            (void) host.handler.takeCalls();

            const auto before = host.latencySamples();
            host.restoreHoldingHostLock (state);
            const auto during = host.handler.takeCalls();
            ASSERT_NE (host.latencySamples(), before);

            (void) host.editController().getParamNormalized (0); // the host's next call there
            const auto after = host.handler.takeCalls();
            const auto told = restartsWithin ? during : after;
            EXPECT_EQ (restartsIn (restartsWithin ? after : during), 0);
            EXPECT_EQ (latencyRestartsOn (told, ui), 1) << "the new latency was not told where expected";
            EXPECT_NE (restartFlagsIn (told) & kParamValuesChanged, 0) << "the restored values were not told where expected";
            if (! restartsWithin)
                EXPECT_EQ (restartsIn (told), 1) << "the held restarts reached the host in more than one call";
        }
        if (restartsWithin)
            EXPECT_GT (host.handler.restartsUnderHostLock.load(), 0);
        else
            EXPECT_EQ (host.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
        EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
    }
}

// Both halves restored on a worker thread of the host's, the editor closed: nothing reaches the
// host on that thread; the restored latency and values reach it at its next call on its UI thread.
TEST (Vst3HostRestoreRestart, ARestoreOnAWorkerThreadReachesTheHostAtItsNextCallOnItsUiThread)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 4, 0 })
    {
        const auto state = stateWithFactor (host, factor);
        (void) host.handler.takeCalls();
        const auto before = host.latencySamples();
        std::thread worker ([&] { host.restore (state); });
        worker.join();
        EXPECT_NE (host.latencySamples(), before);
        waitOnUiThread (150); // what the restore posted to the plug-in's message thread has run
        EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
        EXPECT_EQ (restartsIn (host.handler.takeCalls()), 0) << "the host was called with no call of its own";

        (void) host.editController().getParamNormalized (0);
        const auto calls = host.handler.takeCalls();
        EXPECT_EQ (latencyRestartsOn (calls, ui), 1);
        EXPECT_NE (restartFlagsIn (calls) & kParamValuesChanged, 0);
    }
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

} // namespace restore_restart_cases
