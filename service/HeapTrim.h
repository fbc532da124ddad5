#pragma once

#include <cstddef>

namespace Service::HeapTrim
{

/** Replies at least this large are parsed into working sets many times their size. */
constexpr size_t largeTransientBytes = 4 * 1024 * 1024;

/** Notes, for the calling thread, that it has just worked through this many bytes of transient
    data (a service reply being parsed). */
void noteTransient (size_t bytes) noexcept;

/** When a large transient was noted on this thread since the last call: hands the heap that its
    freed working set left behind back to the system. glibc keeps freed memory of a thread's
    arena mapped, so a parse of a large reply would otherwise keep the resident set hundreds of
    megabytes up for good. Call once the transient data is gone. True when it trimmed. */
bool releaseIfNoted() noexcept;

/** Hands freed heap back to the system now (malloc_trim where the C library has it). */
void release() noexcept;

} // namespace Service::HeapTrim
