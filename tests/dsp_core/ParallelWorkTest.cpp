#include "dsp_core/ParallelWork.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace parallel_work_test
{

// A part that fails, on whichever thread takes it, ends the call with the failure as its outcome:
// nothing is thrown past the call (a throw out of a helper thread would end the process), and
// the call returns only once every thread is joined.
TEST (ParallelWork, AFailingPartIsReturnedAfterEveryThreadIsJoined)
{
    constexpr int parts = 64;
    constexpr int failingPart = 5;
    const bool canFailAllocations = test_support::AllocationCounter::isSupported();

    struct Case
    {
        const char* name;
        std::function<void()> fail; // run by the failing part
        bool outOfMemory;
        const char* message;
    };
    const Case cases[] = {
        // The memory a part asks for is not to be had.
        { "out of memory", [] { std::vector<double> big (std::size_t (1) << 22, 1.0); (void) big; }, true, "std::bad_alloc" },
        { "an error of its own", [] { throw std::runtime_error ("the part broke"); }, false, "the part broke" },
        { "something not an exception class", [] { throw 42; }, false, "unknown error" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.outOfMemory && ! canFailAllocations)
            continue;

        dsp_core::ParallelWorkOutcome outcome;
        {
            std::optional<test_support::AllocationFailure> failure;
            if (c.outOfMemory)
                failure.emplace (std::size_t (1) << 24);

            outcome = dsp_core::runInParallel (parts, [&] (int i)
            {
                if (i == failingPart)
                    c.fail();
            });
        }

        EXPECT_TRUE (outcome.failed);
        EXPECT_FALSE (static_cast<bool> (outcome));
        EXPECT_EQ (outcome.outOfMemory, c.outOfMemory);
        EXPECT_EQ (outcome.message, c.message);
    }

    std::atomic<int> done { 0 };
    const auto outcome = dsp_core::runInParallel (parts, [&] (int) { ++done; });
    EXPECT_TRUE (static_cast<bool> (outcome));
    EXPECT_EQ (done.load(), parts);
}

} // namespace parallel_work_test
