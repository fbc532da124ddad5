/*
 * Carries process signals from a handler to the message loop through a pipe. The handler is a
 * plain function with no object to reach, so the pipe's write end and the earlier handlers are
 * kept at file scope. The constructor readies the pipe and its callback before it installs the
 * handlers, and the destructor puts the handlers back before it closes the pipe.
 */
#include "plugin/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int watchedSignals[] { SIGTERM, SIGHUP, SIGINT };
constexpr int numWatched = (int) std::size (watchedSignals);

// What the handler may touch: a lock-free atomic and write(2).
std::atomic<int> wakeEnd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);

struct sigaction earlierActions[numWatched] {};

extern "C" void wakeTheMessageLoop (int signalNumber)
{
    const auto savedErrno = errno;
    const auto number = (unsigned char) signalNumber;

    // A full pipe already wakes the loop: a byte it refuses is not missed.
    if (const auto fd = wakeEnd.load(); fd >= 0 && ::write (fd, &number, 1) < 0)
        errno = savedErrno;

    // The interrupted thread may be about to read errno from its own call, so it must find it
    // unchanged.
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals()
{
    // Non-blocking at both ends: a full pipe cannot hold up the handler, and an empty one ends the
    // loop in drain.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    wakeEnd = pipeEnds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = wakeTheMessageLoop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;   // the app's other threads go on with their calls

    for (int i = 0; i < numWatched; ++i)
        ::sigaction (watchedSignals[i], &action, &earlierActions[i]);

    watching = true;
}

QuitSignals::~QuitSignals()
{
    if (watching)
        for (int i = 0; i < numWatched; ++i)
            ::sigaction (watchedSignals[i], &earlierActions[i], nullptr);

    wakeEnd = -1;

    if (pipeEnds[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
    }
}

void QuitSignals::drain()
{
    unsigned char numbers[64];

    // Reads until the pipe is empty: 70 waiting bytes come as 64, then 6, then an error that ends
    // the loop.
    for (;;)
    {
        const auto got = ::read (pipeEnds[0], numbers, sizeof (numbers));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return;

        for (ssize_t i = 0; i < got; ++i)
            if (onSignal)
                onSignal ((int) numbers[i]);
    }
}
