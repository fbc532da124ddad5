// A host that sets the plug-in up on one thread, which then ends, and runs its UI with the
// editor's run loop on another (this test's thread): that thread is the host's UI thread too. The
// user's knob drag in the editor reaches the host as an edit there, and every restart reaches it
// there, also one asked for while the plug-in could not yet know that thread.
#include "FactorRestores.h"
#include "../support/ServerPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace run_loop_thread_cases
{
namespace
{
using namespace host_state;
using Call = raw_vst3::RecordingHandler::Call;

using halvo_test::ServerPointer;

std::vector<std::string> namesOn (const std::vector<Call>& calls, std::thread::id thread)
{
    std::vector<std::string> names;
    for (const auto& call : calls)
        if (call.thread == thread)
            names.push_back (call.name);
    return names;
}

// Where the editor shows the Morph knob at its initial size.
const juce::Point<int> morphKnobCentre { 32, 106 };
} // namespace

TEST (Vst3HostRunLoopThread, TheEditorsRunLoopThreadTakesTheUsersEditsAndEveryRestartOnceTheSetUpThreadHasEnded)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    ServerPointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "the X server's test extension is needed to move the pointer";

    raw_vst3::Host host (setUpOnAThreadThatEnds);
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    // A restore on this thread before the plug-in has seen the run loop: the set-up thread is
    // gone, so the restore's thread is taken for the host's UI thread and what the restore changed
    // goes with it (had it waited, the run loop's first calls would have taken it): either way the
    // host hears it once, on its UI thread, with no call of the host's in between.
    host.restore (stateWithFactor (host, 4));
    auto calls = host.handler.takeCalls();
    const int toldWithTheRestore = latencyRestartsOn (calls, ui);
    host.pumpUi (300);
    ASSERT_TRUE (host.openEditor());
    host.pumpUi (300);
    calls = host.handler.takeCalls();
    EXPECT_EQ (toldWithTheRestore + latencyRestartsOn (calls, ui), 1) << "a restart asked for before the run loop ran was lost or told twice";
    EXPECT_EQ (namesOn (calls, ui).size(), calls.size()) << "a call reached the host off its UI thread";

    // Now known as the host's UI thread: a restore here tells the new latency within the call.
    host.restore (stateWithFactor (host, 0));
    calls = host.handler.takeCalls();
    EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "the restore's latency was not told within the call";
    EXPECT_EQ (host.latencySamples(), 0u);
    host.pumpUi (200);

    // The user drags the Morph knob up with the mouse: an edit of the user's, from its press to
    // its release.
    (void) host.handler.takeCalls();
    const auto knob = host.editorScreenPosition() + morphKnobCentre;
    pointer.moveTo (knob);
    host.pumpUi (100);
    pointer.setButton (true);
    host.pumpUi (100);
    for (int step = 1; step <= 15; ++step)
    {
        pointer.moveTo (knob - juce::Point<int> (0, 4 * step));
        host.pumpUi (20);
    }
    pointer.setButton (false);
    host.pumpUi (200);
    calls = host.handler.takeCalls();
    const auto names = namesOn (calls, ui);
    ASSERT_FALSE (names.empty()) << "the drag reached the host as no edit";
    EXPECT_EQ (names.front(), "beginEdit");
    EXPECT_EQ (std::count (names.begin(), names.end(), "beginEdit"), 1);
    EXPECT_GE (std::count (names.begin(), names.end(), "performEdit"), 1);
    EXPECT_EQ (std::count (names.begin(), names.end(), "endEdit"), 1);
    EXPECT_EQ (names.back(), "endEdit");
    EXPECT_EQ (names.size(), calls.size()) << "a call reached the host off its UI thread";

    // The component restored on a worker thread of the host's: its restart reaches the host on
    // the run loop's thread, with no call of the host's in between.
    const auto third = stateWithFactor (host, 3);
    std::thread worker ([&] { host.restoreComponent (third); });
    worker.join();
    host.pumpUi (300);
    calls = host.handler.takeCalls();
    EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "a restart asked for on another thread was not delivered";
    EXPECT_EQ (namesOn (calls, ui).size(), calls.size()) << "a call reached the host off its UI thread";
}

} // namespace run_loop_thread_cases
