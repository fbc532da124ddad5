#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
    - the thread that gives the controller its component handler or creates its view; before that,
      the thread of the host's first call that VST3 makes there (initialize, setParamNormalized,
      getState, a restore). An initialize alone does not hold it: a host that initialises on a
      pool thread which lives on and gives the handler from its UI thread has its UI thread there;
    - it moves otherwise only once the thread holding it has ended (a host that set the plug-in
      up on a loader thread): the next such call takes its place. A worker's call (a background
      save, a control surface's or a script's value set) never moves it;
    - a thread is known by a mark of its own that only it carries (thread-specific data, which a
      new thread never inherits, cleared when its thread ends), never by its ids: a new thread
      that reuses an ended one's ids is never taken for it, and nothing depends on /proc;
    - the thread of the run loop the host gave an editor is the host's UI thread too.

    When the host is told, by host:

    | asked for                               | generic hosts     | Ardour, Mixbus, LiveTrax            |
    |-----------------------------------------|-------------------|-------------------------------------|
    | on the host's UI thread, within a call  | within that call  | held: Ardour may hold a lock over   |
    | of the host's (a restore, a value set,  |                   | its setState, setComponentState,    |
    | a read, a save)                         |                   | setParamNormalized and              |
    |                                         |                   | getParamNormalized that its own     |
    |                                         |                   | restartComponent takes              |
    | within the host's restartComponent      | within that call  | held                                |
    | on any other thread (a worker's         | held              | held                                |
    | restore, the plug-in's message thread)  |                   |                                     |

    A held restart reaches the host at the first of:
    - in generic hosts, its next setParamNormalized, getParamNormalized or getState on its UI
      thread;
    - the next turn of its run loop (an editor open), on that run loop's thread; Ardour's is asked
      for at once (a message posted to the plug-in's message thread, which the run loop drives);
    - in Ardour with no run loop (editor closed, headless, a window of its own), on the plug-in's
      own delivery thread once none of Ardour's calls has been under way for `quietMs` (at most
      `longestWaitMs` after it looked): Ardour's restartComponent waits there for its lock rather
      than hanging. That thread is not Ardour's UI thread: in its GUI with the editor closed the
      restart comes from there too. Ardour never hears a restart from within one of its own calls.

    A restore is whole when its call returns: the controller answers the restored values at once
    and tells Ardour it took the component's state, so Ardour reads them back within its load.
    Ardour is therefore not told the values again after the load (a read back then would take the
    controller's values over a value its control set meanwhile); only the latency, the titles and
    the dirty flag come later. Generic hosts hear the values within the restore where they may.

    No call of the handler starts once setComponentHandler (nullptr) or terminate has returned: a
    delivery checks, under the lock those take, that the handler it took is still the host's just
    before it calls it. A delivery holds a reference to the controller while the host has its
    restart in hand, so whatever the host calls back (its reading of the values) is still there if
    the host ends the plug-in meanwhile; ending the plug-in never waits for a delivery, and the
    delivery lets go of that reference (perhaps the last) once the host returns. A delivery thread
    inside the host for a controller that goes is left to return on its own (the module then stays
    mapped for it, should the host unload it) and the next delivery gets a new thread.
*/
namespace plugin_core
{

// A thread's own mark: a thread-specific record that only that thread carries, made for it on its
// first claim and marked ended as it ends. Compared by address, held by whoever names the thread.
struct ThreadMark
{
    std::atomic<bool> ended { false };

    // The calling thread's mark, made if it has none; null only when the process has no
    // thread-specific key left.
    static std::shared_ptr<ThreadMark> ofCallingThread();
    // The calling thread's mark if it has one: lock-free, never allocates (the audio thread asks).
    static const ThreadMark* ofCallingThreadIfAny() noexcept;
};

// The host's UI thread as a controller knows it.
class HostUiThread
{
public:
    enum class Claim
    {
        setUp,    // initialize: holds it only until another thread makes a decisive claim
        call,     // a call VST3 makes on the UI thread: takes it when none is held or the holder ended
        decisive, // the handler given, a view created: takes it from a set-up thread that lives on
    };

    void claim (Claim claim);
    bool isKnown() const noexcept { return holderMark.load (std::memory_order_acquire) != nullptr; }
    // Lock-free: safe on any thread.
    bool isCallingThread() const noexcept;

private:
    std::mutex lock;
    std::shared_ptr<ThreadMark> holder;
    bool heldForSetUpOnly = false;
    std::atomic<const ThreadMark*> holderMark { nullptr };
};

// What one controller tells its host, shared with the deliveries that tell it later. It holds the
// host's handler (through a Teller), never the controller.
class HostRestartTarget : public std::enable_shared_from_this<HostRestartTarget>
{
public:
    struct Teller
    {
        virtual ~Teller() = default;
        // Called with the target's handler lock held: keeps what the host may call back from
        // within the call alive until release. False when that is already going.
        virtual bool retain() = 0;
        // Calls the host's handler with the restart flags (the wrapper's dirty flag among them).
        virtual void tell (std::int32_t flags) = 0;
        // After the call, with no lock held; may drop the last reference to the controller.
        virtual void release() = 0;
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
    // Always so within a call of a host that locks restores: any of its calls may come under it.
    bool mayHoldHostLock() const noexcept;

    // The host's call (Ardour's, which may hold its lock) for the scope of one of these.
    class HostCallUnderWay
    {
    public:
        explicit HostCallUnderWay (HostRestartTarget& called) noexcept : target (called) { ++target.hostCallsUnderWay; }
        ~HostCallUnderWay() { target.noteHostCallReturned(); --target.hostCallsUnderWay; }

        HostCallUnderWay (const HostCallUnderWay&) = delete;
        HostCallUnderWay& operator= (const HostCallUnderWay&) = delete;

    private:
        HostRestartTarget& target;
    };

    // Tests: runs between a delivery's taking of the handler and its call, on the delivery's thread.
    void setSeamBetweenTakingAndTelling (std::function<void()> seam);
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
    std::atomic<int> restoresUnderWay { 0 }, hostCallsUnderWay { 0 };
    std::atomic<bool> hostIsRestarting { false };
    std::function<void()> seamBetweenTakingAndTelling;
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
    static void noteRunLoopThread();
    static void deliverOnRunLoop();
    static bool isRunLoopThread() noexcept;

    // Asks for a delivery to a host that makes no call without its lock (Ardour): on the run
    // loop's next turn when one drives the plug-in's message thread, else on the delivery thread.
    static void postDelivery();
    static bool isDeliveryThread() noexcept;
};

} // namespace plugin_core
