#pragma once

#include <memory>

namespace Service
{

/**
    Keeps count of this module's threads that were cancelled and left to finish on their own (an
    update check waiting for the network, a keyring call waiting for the desktop's secret service)
    rather than joined on the message thread, which would freeze the host for as long as they
    wait. Such a thread touches nothing but what it owns, and holds a Ticket from the moment it is
    left behind until the last thing it does (see LeavableThread).

    The first ticket keeps this module mapped for the rest of the process, so a host that closes
    the module while such a thread still runs its code (or waits inside a library the module
    loaded) unmaps nothing under it. When the module's statics go (at the process's exit, or at
    an unload when no thread was ever left behind), it waits for the threads that still owe work
    whose loss matters (a token to save), at most unloadWaitMs: a thread still stuck then is left
    behind rather than hang the host's exit. A thread that only reads (its result has nobody left
    to take it) is not waited for: the exit of a Standalone whose keyring does not answer would
    otherwise stand still for the whole wait. Only while the module stays mapped, though: when it
    could not be kept (its dlopen refused), such a thread is waited for like one that writes, and
    this is logged once, rather than left to run code that may be unmapped under it.
*/
class LeftBehindThreads
{
public:
    static constexpr int unloadWaitMs = 1000;

    /** What the module's statics do, as they go, about a thread still running. */
    enum class AtExit
    {
        waitForIt, ///< its work must land: a write to the keyring
        abandon    ///< only a read, whose result nobody will take; waited for all the same when
                   ///< the module could not be kept mapped
    };

    struct State;

    /** Counts one thread left behind, while the ticket exists. */
    class Ticket
    {
    public:
        Ticket (Ticket&&) noexcept = default;
        ~Ticket();

        Ticket (const Ticket&) = delete;
        Ticket& operator= (const Ticket&) = delete;
        Ticket& operator= (Ticket&&) = delete;

    private:
        friend class LeftBehindThreads;
        Ticket (std::shared_ptr<State> counted, AtExit when) noexcept : state (std::move (counted)), atExit (when) {}

        std::shared_ptr<State> state;
        AtExit atExit;
    };

    static Ticket enter (AtExit atExit = AtExit::waitForIt);

    /** Keeps this module mapped for the rest of the process; true when it stays (a program always
        does). Asked at every ticket; the shipped one does its work once. */
    using ModuleKeeper = bool (*)();

    /** Puts another keeper in place (nullptr: the shipped one) and returns the one before; for
        tests of a module that cannot be kept. */
    static ModuleKeeper replaceModuleKeeper (ModuleKeeper keeper);

    /** How many threads hold a ticket now. */
    static int running();

    /** How many of them the statics wait for as they go (AtExit::waitForIt). */
    static int awaitedAtExit();

    /** True once no thread holds a ticket; false when the time ran out first. */
    static bool waitUntilNoneRun (int timeoutMs);

    /** True once no thread the statics wait for holds a ticket; false when the time ran out
        first. */
    static bool waitUntilNoneAwaited (int timeoutMs);
};

} // namespace Service
