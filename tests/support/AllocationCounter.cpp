/*
 * Puts hooks in front of the heap functions so that a test can count allocations and make large
 * ones fail. A hook notes the call in thread-local counters, which move only while an
 * AllocationCounter has switched counting on for that thread. AllocationFailure instead sets one
 * atomic size limit seen by all threads. The real work then goes to the underlying allocator.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The counting hooks sit at the C allocator when glibc lets us reach its own functions (that
// covers operator new, which calls malloc, and JUCE's HeapBlock, which calls malloc directly);
// elsewhere they sit at the global operator new and delete.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define HALVO_COUNT_AT_MALLOC 1
#else
 // The address and thread sanitizers install their own malloc, so it is left alone under them.
 #define HALVO_COUNT_AT_MALLOC 0
#endif

namespace
{
// Constant initial values matter: the hooks read these inside malloc, where no constructor should
// have to run first.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;

// Counts requests, so one that is then refused is included.
inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

inline void noteDeallocation (void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocationCount;
}

std::atomic<std::size_t> smallestFailing { 0 }; // 0: nothing fails
std::atomic<std::size_t> failedCount { 0 };

// With a limit of 4096, a request for 4095 bytes passes and one for 4096 is refused. Sets errno as
// a failing malloc does.
inline bool refuses (std::size_t size) noexcept
{
    const auto limit = smallestFailing.load (std::memory_order_relaxed);
    if (limit == 0 || size < limit)
        return false;
    failedCount.fetch_add (1, std::memory_order_relaxed);
    errno = ENOMEM;
    return true;
}
} // namespace

namespace test_support
{

// A second instance on the same thread would zero the first one's counts, and its destructor would
// stop the counting for both.
AllocationCounter::AllocationCounter() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

// Reads the calling thread's count, so ask on the thread that made the counter.
std::size_t AllocationCounter::allocations() const noexcept { return allocationCount; }
std::size_t AllocationCounter::deallocations() const noexcept { return deallocationCount; }

bool AllocationCounter::isSupported() noexcept
{
#if HALVO_COUNT_AT_MALLOC
    return true;
#else
 #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
 #else
    return true;
 #endif
#endif
}

// The count is cleared before the limit is set, so a refusal on another thread straight afterwards
// is not lost.
AllocationFailure::AllocationFailure (std::size_t smallestFailingBytes) noexcept
{
    failedCount = 0;
    smallestFailing = smallestFailingBytes;
}

AllocationFailure::~AllocationFailure()
{
    smallestFailing = 0;
}

std::size_t AllocationFailure::failedAllocations() const noexcept { return failedCount.load(); }

} // namespace test_support

#if HALVO_COUNT_AT_MALLOC

extern "C"
{
// The hooks forward to these glibc entry points, since calling malloc or free by name would
// recurse.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    if (refuses (size))
        return nullptr;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    // The limit applies to the whole block: 1024 items of 8 bytes are judged as 8192.
    if (size != 0 && count > 0 && refuses (count * size))
        return nullptr;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    // A refusal returns before the old block is touched, so the caller still owns p.
    if (refuses (size))
        return nullptr;
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bit with the number below it: 32 & 31 is 0, but 24 & 23 is 16 and
    // is rejected. Errors come back as the return value, uncounted here.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free (void* p)
{
    noteDeallocation (p);
    __libc_free (p);
}
}

#else // count at operator new / delete

void* operator new (std::size_t size)
{
    noteAllocation();
    if (refuses (size))
        throw std::bad_alloc();
    // malloc (0) may return null, which would look like running out of memory, so at least one
    // byte is requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    if (refuses (size))
        return nullptr;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }

// The array and sized forms forward here, so each release is counted once.
void operator delete (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

#endif
