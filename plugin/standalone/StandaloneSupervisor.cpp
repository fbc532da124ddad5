#include "plugin/standalone/StandaloneSupervisor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int forwardedSignals[] { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

// The app's end of the socket to its supervisor; -1 without one, or once it has let go.
std::atomic<int> noteEnd { -1 };

// The signal the app gets when its supervisor ends. A thread's own, the kernel's death signal
// cannot be taken back from another thread: it is caught, and kills the app until it lets go.
constexpr int supervisorGone = SIGUSR2;

void dieWithSupervisor (int)
{
    if (noteEnd.load() >= 0)
        ::kill (::getpid(), SIGKILL);
}

// Forking copies only the calling thread: a thread already running (whatever lock it holds)
// would be missing in the app.
bool isSingleThreaded()
{
    auto* tasks = ::opendir ("/proc/self/task");
    if (tasks == nullptr)
        return false;
    int count = 0;
    while (const auto* entry = ::readdir (tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir (tasks);
    return count == 1;
}

sigset_t forwardedSet()
{
    sigset_t set;
    ::sigemptyset (&set);
    for (const auto signalNumber : forwardedSignals)
        ::sigaddset (&set, signalNumber);
    return set;
}

// Ends as the app ended: the same exit code, or the same signal with its default action (without
// a core file of the supervisor's own).
[[noreturn]] void endAs (int status)
{
    if (WIFSIGNALED (status))
    {
        const auto signalNumber = WTERMSIG (status);
        const rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        ::signal (signalNumber, SIG_DFL);
        sigset_t only;
        ::sigemptyset (&only);
        ::sigaddset (&only, signalNumber);
        ::sigprocmask (SIG_UNBLOCK, &only, nullptr);
        ::raise (signalNumber);
    }
    ::_exit (WIFEXITED (status) ? WEXITSTATUS (status) : 1);
}

// Passes on the signals, held back since before the fork, that come on `signals` (read as they
// come, no handler runs), until the app's note or its end.
[[noreturn]] void supervise (pid_t app, int fromApp, int signals)
{
    ::signal (SIGPIPE, SIG_IGN);

    for (;;)
    {
        pollfd ends[] { { fromApp, POLLIN, 0 }, { signals, POLLIN, 0 } };
        if (::poll (ends, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        signalfd_siginfo received {};
        while (::read (signals, &received, sizeof (received)) == (ssize_t) sizeof (received))
            ::kill (app, (int) received.ssi_signo);

        // The app's note carries its exit code; its end without one closes the socket.
        if (ends[0].revents != 0)
        {
            unsigned char exitCode = 0;
            const auto got = ::read (fromApp, &exitCode, 1);
            if (got == 1)
                ::_exit (exitCode);
            if (got == 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
    }

    int status = 0;
    while (::waitpid (app, &status, 0) < 0)
        if (errno != EINTR)
            ::_exit (1);
    endAs (status);
}

void flushIfFree (FILE* stream)
{
    // A stream another thread holds (a write stuck on a full pipe) is not waited for.
    if (::ftrylockfile (stream) == 0)
    {
        ::fflush_unlocked (stream);
        ::funlockfile (stream);
    }
}
} // namespace

void StandaloneSupervisor::startHere()
{
    if (! isSingleThreaded())
        return;

    // A socket rather than a pipe: the app's note to a supervisor that is gone fails without a
    // SIGPIPE.
    int ends[2] {};
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;

    // Held back from here on in the supervisor, which reads them from a descriptor (a signal
    // that comes before the fork is passed on too); the app gets them as before.
    const auto forwarded = forwardedSet();
    sigset_t previousMask;
    ::sigprocmask (SIG_BLOCK, &forwarded, &previousMask);
    const auto signals = ::signalfd (-1, &forwarded, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        ::sigprocmask (SIG_SETMASK, &previousMask, nullptr);
        return;
    }

    std::fflush (nullptr);
    const auto supervisor = ::getpid();
    const auto app = ::fork();
    if (app < 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        ::close (signals);
        ::sigprocmask (SIG_SETMASK, &previousMask, nullptr);
        return;
    }

    if (app > 0)
    {
        ::close (ends[1]);
        supervise (app, ends[0], signals);
    }

    ::close (ends[0]);
    ::close (signals);
    noteEnd = ends[1];
    struct sigaction die {};
    die.sa_handler = dieWithSupervisor;
    ::sigemptyset (&die.sa_mask);
    ::sigaction (supervisorGone, &die, nullptr);
    sigset_t dieMask;
    ::sigemptyset (&dieMask);
    ::sigaddset (&dieMask, supervisorGone);
    ::sigprocmask (SIG_SETMASK, &previousMask, nullptr);
    ::sigprocmask (SIG_UNBLOCK, &dieMask, nullptr);
    // A supervisor killed before the death signal was set leaves the app to init: it ends.
    if (::prctl (PR_SET_PDEATHSIG, supervisorGone) == 0 && ::getppid() != supervisor)
        ::raise (SIGKILL);
}

void StandaloneSupervisor::letGo (int exitCode)
{
    const auto end = noteEnd.exchange (-1);
    if (end < 0)
        return;

    flushIfFree (stdout);
    flushIfFree (stderr);
    if (const auto nothing = ::open ("/dev/null", O_RDWR); nothing >= 0)
    {
        for (const auto stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
            ::dup2 (nothing, stream);
        if (nothing > STDERR_FILENO)
            ::close (nothing);
    }

    const auto code = (unsigned char) exitCode;
    while (::send (end, &code, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {}
    ::close (end);
}
