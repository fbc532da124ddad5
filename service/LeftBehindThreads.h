#pragma once

#include <memory>

namespace Service
{

/**
    Keeps count of this module's threads that were cancelled and left to finish on their own (an
    update check waiting for the network, a keyring call waiting for the desktop's secret service)
    rather than joined on the message thread, which would freeze the host for as long as they
    wait. Such a thread touches nothing but what it owns, and what it owns holds a Ticket from the
    moment it is left behind until the thread lets go of it at its end.

    When the module unloads (its statics go), it waits for them, at most unloadWaitMs: a thread
    still stuck then is left behind rather than hang the host's exit or its unloading of the
    plug-in.
*/
class LeftBehindThreads
{
public:
    static constexpr int unloadWaitMs = 1000;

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
        explicit Ticket (std::shared_ptr<State> counted) noexcept : state (std::move (counted)) {}

        std::shared_ptr<State> state;
    };

    static Ticket enter();

    /** How many threads hold a ticket now. */
    static int running();

    /** True once no thread holds a ticket; false when the time ran out first. */
    static bool waitUntilNoneRun (int timeoutMs);
};

} // namespace Service
