#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace dsp_core
{

/** How a runInParallel call ended: every part done, or the first failure of a part. */
struct ParallelWorkOutcome
{
    bool failed = false;
    bool outOfMemory = false; // the first failure was a failed allocation
    std::string message;      // the first failure's own text

    explicit operator bool() const noexcept { return ! failed; }
};

/**
    Runs work (i) for every i in [0, count) on the calling thread and up to three helper threads
    made for the call, and returns once every part is done and every helper is joined: nothing
    outlives the call. For independent parts of one job (the lanes of a state) whose cost is far
    above a thread's start. With one core, few parts, or no thread to be had, the calling thread
    does everything itself.

    No exception leaves a part: the first one is kept, no further part is started, and once every
    thread is joined it is returned as the outcome. Parts already running finish; the caller
    treats the job as failed as a whole.
*/
[[nodiscard]] inline ParallelWorkOutcome runInParallel (int count, const std::function<void (int)>& work)
{
    constexpr int maxHelpers = 3;
    constexpr int partsPerHelper = 4; // below this, a helper's start costs more than it saves

    std::atomic<int> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex failureLock;
    ParallelWorkOutcome outcome;

    const auto keepFirstFailure = [&] (bool outOfMemory, const char* message) noexcept
    {
        const std::lock_guard<std::mutex> guard (failureLock);
        if (outcome.failed)
            return;
        outcome.failed = true;
        outcome.outOfMemory = outOfMemory;
        try
        {
            outcome.message = message;
        }
        catch (...)
        {
            // No memory left for the text: the flags say what happened.
        }
        failed = true;
    };

    const auto takeParts = [&]() noexcept
    {
        for (int i = next.fetch_add (1); i < count && ! failed.load(); i = next.fetch_add (1))
        {
            try
            {
                work (i);
            }
            catch (const std::bad_alloc& e)
            {
                keepFirstFailure (true, e.what());
            }
            catch (const std::exception& e)
            {
                keepFirstFailure (false, e.what());
            }
            catch (...)
            {
                keepFirstFailure (false, "unknown error");
            }
        }
    };

    const auto cores = static_cast<int> (std::thread::hardware_concurrency());
    const auto helperCount = std::min ({ maxHelpers, std::max (0, cores - 1), count / partsPerHelper });

    std::vector<std::thread> helpers;
    try
    {
        helpers.reserve (static_cast<size_t> (std::max (0, helperCount)));
        for (int h = 0; h < helperCount; ++h)
            helpers.emplace_back (takeParts);
    }
    catch (...)
    {
        // No more threads (or no memory for them) to be had: fewer hands do the rest.
    }

    takeParts();

    for (auto& helper : helpers)
        helper.join();

    return outcome;
}

} // namespace dsp_core
