#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace dsp_core
{

/**
    A callable that one thread may replace while other threads call it, the audio thread among
    them. A call never locks, allocates or waits: it counts itself in, calls whatever callable is
    installed and counts itself out. Replacing swaps the installed callable atomically and keeps
    the old one alive until no call is inside any more, so a callable is never destroyed while it
    runs. Replacing is for one thread at a time (the message thread) and must not happen from
    inside the callable itself.
*/
class SwappableCallback
{
public:
    using Function = std::function<void()>;

    SwappableCallback() = default;
    ~SwappableCallback() { replace (nullptr); }

    SwappableCallback (const SwappableCallback&) = delete;
    SwappableCallback& operator= (const SwappableCallback&) = delete;

    SwappableCallback& operator= (Function function)
    {
        replace (function ? std::make_unique<Function> (std::move (function)) : nullptr);
        return *this;
    }

    SwappableCallback& operator= (std::nullptr_t)
    {
        replace (nullptr);
        return *this;
    }

    explicit operator bool() const noexcept { return current.load() != nullptr; }

    /** A copy of the installed callable (empty when none), so a replacement can wrap it. Only
        for the thread that replaces it. */
    Function get() const
    {
        const auto* function = current.load();
        return function != nullptr ? *function : Function();
    }

    void operator()() const
    {
        callsInside.fetch_add (1);
        if (const auto* function = current.load())
            (*function)();
        callsInside.fetch_sub (1);
    }

private:
    void replace (std::unique_ptr<Function> replacement)
    {
        const std::unique_ptr<Function> previous (current.exchange (replacement.release()));
        if (previous == nullptr)
            return;

        // A call that loaded the previous callable counted itself in before that load, and the
        // load came before the exchange above: waiting for the count to reach zero waits for it.
        while (callsInside.load() != 0)
            std::this_thread::yield();
    }

    std::atomic<Function*> current { nullptr };
    mutable std::atomic<int> callsInside { 0 };
};

} // namespace dsp_core
