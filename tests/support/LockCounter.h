#pragma once

#include <cstddef>

namespace test_support
{

// Counts the mutexes the current thread locks (pthread_mutex_lock, which std::mutex and JUCE's
// CriticalSection call) while an instance is alive: what the audio thread must never do. Off by
// default: the replaced function only tests a thread-local flag. Nested counters are not supported.
//
//     LockCounter counter;
//     stage.process (buffer);
//     EXPECT_EQ (counter.locks(), 0u);
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    std::size_t locks() const noexcept;

    // False where the function cannot be replaced (sanitizer builds, which own it): callers skip.
    static bool isSupported() noexcept;
};

} // namespace test_support
