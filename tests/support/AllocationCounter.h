#pragma once

#include <cstddef>

namespace test_support
{

// Counts heap allocations made by the current thread while an instance is alive. Off by
// default: the replaced allocation functions only test a thread-local flag, so every test
// executable pays next to nothing. Nested counters are not supported.
//
//     AllocationCounter counter;
//     stage.process (buffer);
//     EXPECT_EQ (counter.allocations(), 0u);
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t allocations() const noexcept;   // malloc, calloc, realloc, aligned and operator new
    std::size_t deallocations() const noexcept; // free and operator delete of non-null pointers

    // False where the allocator cannot be replaced (sanitizer builds): callers skip their checks.
    static bool isSupported() noexcept;
};

// While an instance is alive, every allocation of at least `smallestFailingBytes` fails, on every
// thread (operator new then throws std::bad_alloc): what code does when memory runs out. Only
// where AllocationCounter::isSupported(); instances do not nest.
class AllocationFailure
{
public:
    explicit AllocationFailure (std::size_t smallestFailingBytes) noexcept;
    ~AllocationFailure();

    AllocationFailure (const AllocationFailure&) = delete;
    AllocationFailure& operator= (const AllocationFailure&) = delete;

    std::size_t failedAllocations() const noexcept; // refused so far
};

} // namespace test_support
