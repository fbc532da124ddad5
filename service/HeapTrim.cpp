#include "service/HeapTrim.h"

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <mutex>

namespace Service::HeapTrim
{

namespace
{
    thread_local bool largeTransientNoted = false;
}

void noteTransient (size_t bytes) noexcept
{
    if (bytes >= largeTransientBytes)
        largeTransientNoted = true;
}

bool releaseIfNoted() noexcept
{
    if (! largeTransientNoted)
        return false;

    largeTransientNoted = false;
    release();
    return true;
}

void keepLargeBlocksOutOfArenas() noexcept
{
   #if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once (once, []
    {
        // Setting either value also stops glibc from moving it on its own.
        ::mallopt (M_MMAP_THRESHOLD, (int) largeBlockBytes);
        ::mallopt (M_TRIM_THRESHOLD, (int) keptTopBytes);
    });
   #endif
}

void release() noexcept
{
   #if defined(__GLIBC__)
    ::malloc_trim (0);
   #endif
}

} // namespace Service::HeapTrim
