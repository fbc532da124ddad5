#include "dsp_core/MessageThreadCheck.h"

#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
struct ThreadCheck
{
    bool result = false;
    std::size_t locks = 0;
};

ThreadCheck checkHere()
{
    test_support::LockCounter counter;
    ThreadCheck check;
    check.result = dsp_core::isMessageThread();
    check.locks = counter.locks();
    return check;
}
} // namespace

// The audio thread asks this before it posts anything: the answer must come without the mutex
// the message thread takes to change or check its own identity.
TEST (MessageThreadCheck, AnswersOnEveryThreadWithoutTakingALock)
{
    if (! test_support::LockCounter::isSupported())
        GTEST_SKIP() << "pthread_mutex_lock cannot be replaced here";

    {
        std::mutex control; // the counter sees a lock where there is one
        test_support::LockCounter counter;
        const std::lock_guard<std::mutex> guard (control);
        ASSERT_EQ (counter.locks(), 1u);
    }

    ThreadCheck other;
    std::thread audio ([&] { other = checkHere(); });
    audio.join();
    const auto message = checkHere();

    const struct
    {
        const char* thread;
        ThreadCheck check;
        bool expected;
    } cases[] = { { "message thread", message, true }, { "another thread", other, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thread);
        EXPECT_EQ (c.check.result, c.expected);
        EXPECT_EQ (c.check.locks, 0u);
    }
}
