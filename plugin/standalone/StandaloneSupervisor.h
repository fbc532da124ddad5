#pragma once

/**
    The Standalone executable's own process, kept small so that it can end at once.

    A thread of the app that stands in a share that does not answer (a lookup in the user's preset
    folder, a settings write held up) cannot be killed, and a process cannot finish exiting while
    any of its threads lives: whoever started the app (a launcher, a session manager, a terminal)
    would see it running until the share answers. So the process that was started only supervises:
    startHere() forks the app into a child, while the process is still single-threaded, and the
    original process waits. It passes on the signals that end a session (SIGTERM, SIGINT, SIGHUP,
    SIGQUIT) and ends as soon as the app tells it the user's end is done (letGo), with the app's
    exit code, or when the app ends, the same way it did (its exit code, or the same signal).
    The app's leftover process then finishes its writes on its own and ends when they land.

    The app dies with its supervisor (a SIGKILL of the process that was started takes its window
    along) until it lets go: the kernel's death signal (SIGUSR2, caught) kills it until then.
    Without threads before main(), the fork happens there; where a library started one already,
    the app runs in the process that was started, as without a supervisor.
*/
class StandaloneSupervisor
{
public:
    /** Called first thing in main(). In the process that was started it never returns: it
        supervises the app started in a child, which returns from here. Returns at once, with no
        supervisor, where the process already runs threads or cannot fork. */
    static void startHere();

    /** In the app, once the user's end is done and only waits are left: the standard streams are
        flushed and pointed at /dev/null (a launcher's pipes close), the app no longer dies with
        its supervisor, and the supervisor ends with exitCode. Once only; any thread; nothing
        without a supervisor. */
    static void letGo (int exitCode);
};
