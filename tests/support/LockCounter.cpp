#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

// The counting hook replaces pthread_mutex_lock where glibc lets us reach its own function; the
// sanitizers replace it themselves.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define HALVO_COUNT_LOCKS 1
#else
 #define HALVO_COUNT_LOCKS 0
#endif

namespace
{
thread_local bool countingLocks = false;
thread_local std::size_t lockCount = 0;
} // namespace

namespace test_support
{

LockCounter::LockCounter() noexcept
{
    lockCount = 0;
    countingLocks = true;
}

LockCounter::~LockCounter()
{
    countingLocks = false;
}

std::size_t LockCounter::locks() const noexcept { return lockCount; }

bool LockCounter::isSupported() noexcept { return HALVO_COUNT_LOCKS != 0; }

} // namespace test_support

#if HALVO_COUNT_LOCKS
namespace
{
using LockFunction = int (*) (pthread_mutex_t*);
std::atomic<LockFunction> glibcLock { nullptr };
} // namespace

extern "C"
{
// glibc's own function is found once, at the first lock (looking it up takes none of its
// callers' locks: the loader's are internal to glibc).
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (countingLocks)
        ++lockCount;
    auto lock = glibcLock.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        glibcLock.store (lock, std::memory_order_release);
    }
    return lock (mutex);
}
}
#endif
