#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace dsp_core
{

/**
    Runs work (i) for every i in [0, count) on the calling thread and up to three helper threads
    made for the call, and returns once every part is done and every helper is joined: nothing
    outlives the call. For independent parts of one job (the lanes of a state) whose cost is far
    above a thread's start. Parts must not throw. With one core, few parts, or no thread to be
    had, the calling thread does everything itself.
*/
inline void runInParallel (int count, const std::function<void (int)>& work)
{
    constexpr int maxHelpers = 3;
    constexpr int partsPerHelper = 4; // below this, a helper's start costs more than it saves

    std::atomic<int> next { 0 };
    const auto takeParts = [&]
    {
        for (int i = next.fetch_add (1); i < count; i = next.fetch_add (1))
            work (i);
    };

    const auto cores = static_cast<int> (std::thread::hardware_concurrency());
    const auto helperCount = std::min ({ maxHelpers, std::max (0, cores - 1), count / partsPerHelper });

    std::vector<std::thread> helpers;
    helpers.reserve (static_cast<size_t> (std::max (0, helperCount)));
    for (int h = 0; h < helperCount; ++h)
    {
        try
        {
            helpers.emplace_back (takeParts);
        }
        catch (const std::system_error&)
        {
            break; // no more threads to be had: fewer hands do the rest
        }
    }

    takeParts();

    for (auto& helper : helpers)
        helper.join();
}

} // namespace dsp_core
