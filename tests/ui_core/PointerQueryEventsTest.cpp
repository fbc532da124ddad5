// Reading the pointer's position is a round trip to the X server, which the editor's tick makes
// while the pointer is over the window or a button is held. Every event that came before the reply
// (a click's release on the close button, say) lands in Xlib's own queue, where the connection's
// readiness no longer shows it: it must still be handled at once, not when the next event happens
// to arrive (for a resting pointer, seconds later or never).

// Google Test first: the X headers define macros (None, Bool) that its templates use as names.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <dlfcn.h>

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

TEST (PointerQueryEvents, AnEventQueuedByAPointerQueryIsHandledWithoutAnotherArriving)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display";

    // What the display's opening left queued (its own round trips do the same) is handled first,
    // as the connection's callback handles its events.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    ASSERT_EQ (queuedInXlib (display), 0);

    // A message for no window of this process: the connection's callback takes it and drops it.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = juce::X11Symbols::getInstance()->xRootWindow (display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
    event.xclient.format = 32;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ASSERT_TRUE (putBackIntoXlibQueue (display, event));
    }
    ASSERT_EQ (queuedInXlib (display), 1);

    juce::Desktop::getMousePosition(); // the round trip, as the tick makes it

    runMessageLoopWhileEventsQueued (display);
    EXPECT_EQ (queuedInXlib (display), 0) << "the queued event waits for the next one to arrive";
}

} // namespace pointer_query_events_test
