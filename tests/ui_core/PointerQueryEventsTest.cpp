// Reading the pointer's position is a round trip to the X server, which the editor's tick makes
// while the pointer is over the window or a button is held. Every event that came before the reply
// (a click's release on the close button, say) lands in Xlib's own queue, where the connection's
// readiness no longer shows it: it must still be handled at once, not when the next event happens
// to arrive (for a resting pointer, seconds later or never).

// Google Test first: the X headers define macros (None, Bool) that its templates use as names.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "../support/SelfSpawn.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace pointer_query_events_test
{

// What the round trip does to an event that arrived before its reply: Xlib's queue holds it, the
// connection has nothing left to read.
bool putBackIntoXlibQueue (::Display* display, XEvent& event)
{
    using PutBack = int (*) (::Display*, XEvent*);
    static void* const library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    const auto putBack = library != nullptr ? reinterpret_cast<PutBack> (::dlsym (library, "XPutBackEvent")) : nullptr;
    if (putBack == nullptr)
        return false;
    putBack (display, &event);
    return true;
}

int queuedInXlib (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

// Runs the message loop until Xlib's queue is empty, for at most about two seconds (a liveness
// limit: a queue that empties does so within one pass).
void runMessageLoopWhileEventsQueued (::Display* display)
{
    for (int i = 0; i < 200 && queuedInXlib (display) > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Handles what the display's opening left queued (its own round trips do the same), as the
// connection's callback handles its events, then puts a message for no window of this process
// (the callback takes it and drops it) into Xlib's queue, as a round trip leaves an event that
// arrived before its reply. False when the queue was not as expected.
bool queueOneEventAsARoundTripDoes (::Display* display)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    if (queuedInXlib (display) != 0)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = juce::X11Symbols::getInstance()->xRootWindow (display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
    event.xclient.format = 32;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (! putBackIntoXlibQueue (display, event))
            return false;
    }
    return queuedInXlib (display) == 1;
}

// The pointer queries JUCE makes: the position (the editor's tick) and the mouse buttons' state
// (a menu's or a drag's check, ComponentPeer::getCurrentModifiersRealtime, which goes to the X11
// layer's query once a window exists).
struct PointerQuery
{
    const char* name;
    std::function<void()> query;
};

const PointerQuery pointerQueries[] {
    { "the pointer's position", [] { juce::Desktop::getMousePosition(); } },
    { "the mouse buttons' state", [] { juce::XWindowSystem::getInstance()->getNativeRealtimeModifiers(); } },
};

TEST (PointerQueryEvents, AnEventQueuedByAPointerQueryIsHandledWithoutAnotherArriving)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display";

    for (const auto& pointerQuery : pointerQueries)
    {
        SCOPED_TRACE (pointerQuery.name);
        ASSERT_TRUE (queueOneEventAsARoundTripDoes (display));

        pointerQuery.query();

        runMessageLoopWhileEventsQueued (display);
        EXPECT_EQ (queuedInXlib (display), 0) << "the queued event waits for the next one to arrive";
    }
}

constexpr const char* childVariable = "HALVO_POINTER_QUERY_RESTART_CHILD";

// Run in a child process only: JUCE shuts down and starts again in it, as in a host that removes
// every instance of the plug-in and then adds a new one.
TEST (PointerQueryEvents, ChildRestartingJuceWithAHandOverStillQueued)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs in the child of AnEventQueuedByAPointerQueryIsHandledAfterJuceStartedAgain";

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (queueOneEventAsARoundTripDoes (display));
    juce::Desktop::getMousePosition(); // posts the hand-over, which never runs:
    juce::shutdownJuce_GUI();          // the message manager drops it with its queue
    juce::initialiseJuce_GUI();

    display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (queueOneEventAsARoundTripDoes (display));
    juce::Desktop::getMousePosition();
    runMessageLoopWhileEventsQueued (display);
    EXPECT_EQ (queuedInXlib (display), 0) << "no hand-over after JUCE started again";

    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

TEST (PointerQueryEvents, AnEventQueuedByAPointerQueryIsHandledAfterJuceStartedAgain)
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto child = test_support::spawnSelf (self, "--gtest_filter=PointerQueryEvents.ChildRestartingJuceWithAHandOverStillQueued",
                                                childVariable, "1");
    ASSERT_GT (child, 0) << "the child did not start";
    const int status = test_support::waitForChild (child, std::chrono::minutes (2));
    ASSERT_NE (status, -1) << "the child hung";
    EXPECT_FALSE (WIFSIGNALED (status)) << "the child died of signal " << WTERMSIG (status);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child's checks failed (see its output)";
}

} // namespace pointer_query_events_test
