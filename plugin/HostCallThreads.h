#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

/*
    Where and when the host hears the plug-in's restarts and dirty flag (its component handler's
    restartComponent and setDirty). The VST3 wrapper asks; this unit decides.

    A VST3 host takes calls of its component handler on its UI thread only. On Linux JUCE's message
    thread is a thread of the plug-in's own until a host's run loop drives it (an editor open), so
    the wrapper never takes it for the host's.

    The host's UI thread, as each controller knows it (HostUiThread):
    - the thread of the host's first call that VST3 makes there (initialize, setComponentHandler,
      createView, setParamNormalized, getState, a restore);
    - it moves only once that thread has ended (a host that set the plug-in up on a loader
      thread): the next such call takes its place. A worker's call (a background save, a control
      surface's or a script's value set) never moves it. A thread is known by its kernel id and
      its start time, so a new thread that reuses an ended one's ids is never taken for it;
    - the thread of the run loop the host gave an editor is the host's UI thread too.

    When the host is told, by host:

    | asked for                               | generic hosts     | Ardour, Mixbus, LiveTrax            |
    |-----------------------------------------|-------------------|-------------------------------------|
    | on the host's UI thread (a setting      | within that call  | within that call; held when asked   |
    | changed in the editor, a restore)       |                   | for within a restore (Ardour holds  |
    |                                         |                   | a lock over a load that its         |
    |                                         |                   | restartComponent takes)             |
    | within the host's restartComponent      | within that call  | held                                |
    | on any other thread (a worker's         | held              | held                                |
    | restore, the plug-in's message thread)  |                   |                                     |

    A held restart reaches the host at the first of:
    - its next setParamNormalized or getState on its UI thread (and getParamNormalized, except in
      Ardour, which reads values back only with its lock held);
    - the next turn of its run loop (an editor open), on that run loop's thread; Ardour's is asked
      for at once (a message posted to the plug-in's message thread, which the run loop drives);
    - in Ardour with no run loop (editor closed, headless, a window of its own), on the plug-in's
      own delivery thread once none of Ardour's calls has been under way for `quietMs` (at most
      `longestWaitMs` after it looked): Ardour's restartComponent waits there for its lock rather
      than hanging, and nothing Ardour calls with its lock held waits for that thread.

    A restore is whole when its call returns: the controller answers the restored values at once
    (it tells Ardour it took the component's state, so Ardour reads them back within the load); only
    the restart call itself may come later.

    Ending the plug-in never waits for a delivery. A delivery holds no reference to the controller,
    only its HostRestartTarget, which the controller empties (setComponentHandler (nullptr),
    terminate) without waiting: no call of the handler starts after that. A delivery already inside
    the host's restartComponent for a controller that goes is left to return on its own (the module
    then stays mapped for it, should the host unload it) and the next delivery gets a new thread.
*/
namespace plugin_core
{

// A thread, told apart from any other that ever ran in this process.
class ThreadIdentity
{
public:
    ThreadIdentity() = default;

    static ThreadIdentity ofCallingThread();

    bool isKnown() const noexcept { return kernelId != 0; }
    // Cheap, lock-free, no system call unless the thread ids match.
    bool isCallingThread() const noexcept;
    // Reads the kernel's record of the thread: gone, a zombie, or another thread with its id.
    bool hasEnded() const;

private:
    std::thread::id id;
    long kernelId = 0;
    unsigned long long startTicks = 0;
};

// The host's UI thread as a controller knows it: the first thread to claim it keeps it until it ends.
class HostUiThread
{
public:
    // Takes the calling thread when no thread is known or the known one has ended.
    void claim();
    bool isKnown() const noexcept { return kernelId.load (std::memory_order_acquire) != 0; }
    // Lock-free: safe on any thread.
    bool isCallingThread() const noexcept;

private:
    std::mutex lock;
    ThreadIdentity holder;
    std::atomic<std::thread::id> id {};
    std::atomic<long> kernelId { 0 };
};

// What one controller tells its host, shared with the deliveries that tell it later. It holds the
// host's handler (through a Teller), never the controller.
class HostRestartTarget : public std::enable_shared_from_this<HostRestartTarget>
{
public:
    struct Teller
    {
        virtual ~Teller() = default;
        // Calls the host's handler with the restart flags (the wrapper's dirty flag among them).
        virtual void tell (std::int32_t flags) = 0;
    };

    // The host's handler, or nullptr once the host has let it go: no call of it starts after this
    // returns, and this never waits for a call under way.
    void setTeller (std::shared_ptr<Teller> teller);

    // The host holds a lock over a restore that its own restartComponent takes (Ardour).
    void setHostLocksRestoreAgainstRestarts (bool locks) noexcept { hostLocksRestore = locks; }
    bool hostLocksRestoreAgainstRestarts() const noexcept { return hostLocksRestore; }

    // A restart asked for, on the calling thread: told now on the host's UI thread when the host
    // may take it there, held otherwise (and a delivery asked for). Flags 0 tells what is held.
    void ask (std::int32_t flags, bool onHostUiThread);
    bool hasHeld() const noexcept { return held.load() != 0; }

    // A restore of the host's (setState, setComponentState) under way, on any thread, for the
    // scope of one of these.
    class RestoreUnderWay
    {
    public:
        explicit RestoreUnderWay (HostRestartTarget& restored) noexcept : target (restored) { ++target.restoresUnderWay; }
        ~RestoreUnderWay() { target.endRestore(); }

        RestoreUnderWay (const RestoreUnderWay&) = delete;
        RestoreUnderWay& operator= (const RestoreUnderWay&) = delete;

    private:
        HostRestartTarget& target;
    };

    // Ardour's reading back of values, which it does only with its lock held.
    void noteHostCallReturned() noexcept;

    // Whether the host may hold the lock its restartComponent takes: a restart now would not return.
    bool mayHoldHostLock() const noexcept;
    // Whether none of the host's calls that may hold its lock has been under way for `ms`.
    bool hostQuietFor (std::uint32_t ms) const noexcept;

    // Tells what is held, on the calling thread (a delivery's).
    void tellHeld();

private:
    void endRestore() noexcept;
    void tell (std::int32_t flags);

    std::mutex tellerLock;
    std::shared_ptr<Teller> teller;
    std::atomic<std::int32_t> held { 0 };
    std::atomic<bool> hostLocksRestore { false };
    std::atomic<int> restoresUnderWay { 0 };
    std::atomic<bool> hostIsRestarting { false };
    std::atomic<std::uint32_t> lastHostCallReturnedMs { 0 };
};

// The process-wide side: the targets with held restarts, the run loop's thread, and the
// plug-in's own delivery thread.
class HostRestartDeliveries
{
public:
    static constexpr std::uint32_t quietMs = 20, longestWaitMs = 250;

    // A target with held restarts, until they are told or it is forgotten.
    static void await (std::shared_ptr<HostRestartTarget> target);
    static void forget (const HostRestartTarget& target);

    // The host's run loop calls the plug-in: its thread is the host's UI thread (noted before the
    // plug-in's work there), and what is held is told there (after it).
    static void noteRunLoopThread() noexcept;
    static void deliverOnRunLoop();
    static bool isRunLoopThread() noexcept;

    // Asks for a delivery to a host that makes no call without its lock (Ardour): on the run
    // loop's next turn when one drives the plug-in's message thread, else on the delivery thread.
    static void postDelivery();
    static bool isDeliveryThread() noexcept;
};

} // namespace plugin_core
