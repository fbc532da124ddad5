#pragma once

#include <condition_variable>
#include <mutex>

namespace halvo_test
{

// A door a test holds shut: a thread waits at it until the test opens it. What a test counts
// beside it goes under the same lock.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;

    void waitUntilOpen()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return open; });
    }

    void openUp()
    {
        const std::lock_guard<std::mutex> guard (lock);
        open = true;
        changed.notify_all();
    }
};

} // namespace halvo_test
