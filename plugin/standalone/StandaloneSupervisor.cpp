#include "plugin/standalone/StandaloneSupervisor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int forwardedSignals[] { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

// The supervisor's child, read by its signal handler.
volatile sig_atomic_t appPid = 0;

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

void forward (int signalNumber)
{
    const auto savedErrno = errno;
    if (appPid > 0)
        ::kill ((pid_t) appPid, signalNumber);
    errno = savedErrno;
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

[[noreturn]] void supervise (pid_t app, int fromApp, const sigset_t& previousMask)
{
    appPid = app;
    struct sigaction passOn {};
    passOn.sa_handler = forward;
    passOn.sa_flags = SA_RESTART;
    ::sigemptyset (&passOn.sa_mask);
    for (const auto signalNumber : forwardedSignals)
        ::sigaction (signalNumber, &passOn, nullptr);
    ::signal (SIGPIPE, SIG_IGN);
    ::sigprocmask (SIG_SETMASK, &previousMask, nullptr);

    // The app's note carries its exit code; its end without one closes the socket.
    unsigned char exitCode = 0;
    for (;;)
    {
        const auto got = ::read (fromApp, &exitCode, 1);
        if (got == 1)
            ::_exit (exitCode);
        if (got == 0 || errno != EINTR)
            break;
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

    // Held until the supervisor's handlers are in place: a signal that comes meanwhile is passed on.
    const auto forwarded = forwardedSet();
    sigset_t previousMask;
    ::sigprocmask (SIG_BLOCK, &forwarded, &previousMask);

    std::fflush (nullptr);
    const auto supervisor = ::getpid();
    const auto app = ::fork();
    if (app < 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        ::sigprocmask (SIG_SETMASK, &previousMask, nullptr);
        return;
    }

    if (app > 0)
    {
        ::close (ends[1]);
        supervise (app, ends[0], previousMask);
    }

    ::close (ends[0]);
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
