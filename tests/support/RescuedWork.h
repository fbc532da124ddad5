#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace halvo_test
{

/**
    Runs `work` on the calling thread while a guard thread watches it. Should `work` not have
    returned after `patience`, the guard calls `rescue` every 20 ms until it does, so a fault that
    blocks fails the test instead of hanging it. `rescue` says whether it freed anything. True when
    `work` returned with no rescue that freed anything.
*/
inline bool returnsUnrescued (const std::function<void()>& work, const std::function<bool()>& rescue,
                              std::chrono::milliseconds patience = std::chrono::seconds (20))
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> rescued { false };

    std::thread guard ([&]
    {
        std::unique_lock held (lock);
        if (changed.wait_for (held, patience, [&] { return done; }))
            return;
        while (! done)
        {
            if (rescue())
                rescued = true;
            changed.wait_for (held, std::chrono::milliseconds (20), [&] { return done; });
        }
    });

    work();
    {
        const std::lock_guard<std::mutex> held (lock);
        done = true;
    }
    changed.notify_all();
    guard.join();
    return ! rescued;
}

} // namespace halvo_test
