#include "service/HeapTrim.h"

#include "service/ProgramImage.h"

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <mutex>

namespace Service::HeapTrim
{

namespace
{
    thread_local bool largeTransientNoted = false;

    /** Large enough that its free trims the arena's top, small enough to come from the arena. */
    constexpr size_t topTrimBlockBytes = 256 * 1024;
    static_assert (topTrimBlockBytes < largeBlockBytes);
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
    if (! ProgramImage::isOurs())
        return false;

    release();
    return true;
}

void keepLargeBlocksOutOfArenas() noexcept
{
   #if defined(__GLIBC__)
    // A plug-in shares its host's allocator: its settings are the host's to choose.
    if (! ProgramImage::isOurs())
        return;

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
    // Inside a host's process the heap is the host's: a trim walks all of it, holding each
    // arena's lock (seconds on a large, fragmented heap), and stalls every thread of the host
    // that allocates meanwhile, its audio threads included.
    if (! ProgramImage::isOurs())
        return;

    ::malloc_trim (0);

    // malloc_trim gives back the free chunks of every arena, but not the free top of a thread's
    // arena, where most of a freed working set ends up. Freeing a block of 64 KiB or more made
    // by this thread has glibc trim the top of this thread's arena (and drop its heaps that are
    // wholly free), down to the kept top.
    if (void* block = ::malloc (topTrimBlockBytes))
        ::free (block);
   #endif
}

} // namespace Service::HeapTrim
