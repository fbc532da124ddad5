// A shared library the heap-trim test opens the way a host opens a plug-in module: the heap trim's
// own sources, linked with the C library's trim and tuning calls routed through counters
// (--wrap=malloc_trim,--wrap=mallopt), so the test sees what they would do to the host's heap.
#include "service/HeapTrim.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

namespace
{
std::atomic<int> trims { 0 };
std::atomic<int> tunings { 0 };
}

extern "C"
{
int __real_malloc_trim (size_t pad);
int __real_mallopt (int parameter, int value);

int __wrap_malloc_trim (size_t pad)
{
    ++trims;
    return __real_malloc_trim (pad);
}

int __wrap_mallopt (int parameter, int value)
{
    ++tunings;
    return __real_mallopt (parameter, value);
}

#define HALVO_MODULE_ENTRY __attribute__ ((visibility ("default")))

HALVO_MODULE_ENTRY int halvoHeapTrims() { return trims; }
HALVO_MODULE_ENTRY int halvoHeapTunings() { return tunings; }

// Calls the C library's own trim, to show the counter sees it.
HALVO_MODULE_ENTRY void halvoTrimDirectly() { ::malloc_trim (0); }

HALVO_MODULE_ENTRY void halvoHeapTrimRelease() { Service::HeapTrim::release(); }

HALVO_MODULE_ENTRY bool halvoHeapTrimReleaseAfterLargeTransient()
{
    Service::HeapTrim::noteTransient (Service::HeapTrim::largeTransientBytes);
    return Service::HeapTrim::releaseIfNoted();
}

HALVO_MODULE_ENTRY void halvoHeapTrimKeepLargeBlocksOutOfArenas() { Service::HeapTrim::keepLargeBlocksOutOfArenas(); }
}
