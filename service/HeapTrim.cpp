#include "service/HeapTrim.h"

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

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

void release() noexcept
{
   #if defined(__GLIBC__)
    ::malloc_trim (0);
   #endif
}

} // namespace Service::HeapTrim
