#pragma once

#include <cstddef>

namespace Service::HeapTrim
{

/** Replies at least this large are parsed into working sets many times their size. */
constexpr size_t largeTransientBytes = 4 * 1024 * 1024;

/** About what one listed catalogue row costs the heap while a listing is merged: a listing's
    row count times this is its transient size. */
constexpr size_t bytesPerListedRow = 512;

/** Notes, for the calling thread, that it has just worked through this many bytes of transient
    data (a service reply being parsed). */
void noteTransient (size_t bytes) noexcept;

/** When a large transient was noted on this thread since the last call: hands the heap that its
    freed working set left behind back to the system. glibc keeps freed memory of a thread's
    arena mapped, so a parse of a large reply would otherwise keep the resident set hundreds of
    megabytes up for good. Call once the transient data is gone. True when it trimmed; only a
    program of our own trims (see release). */
bool releaseIfNoted() noexcept;

/** Hands freed heap back to the system now: every arena's free chunks, and the free top of the
    calling thread's arena (malloc_trim where the C library has it). Only in a program of our own
    (the Standalone): inside a host's process, nothing. */
void release() noexcept;

/** Blocks from this size up are mapped on their own, and given back whole when freed. */
constexpr size_t largeBlockBytes = 1024 * 1024;
/** Free room above this at the top of a heap is given back when a block next to it is freed. */
constexpr size_t keptTopBytes = 4 * 1024 * 1024;

/** Makes the C library give large freed blocks back to the system at once, for the whole
    process; the first call does it, later ones nothing. Left to itself, glibc raises both
    limits above as it sees large blocks freed (up to 32 and 64 MiB): a reply body or a vector
    of catalogue rows then lands inside the arena of the thread that made it, and once freed
    it stays resident, since neither malloc_trim nor a free gives back the top of a thread's
    arena below that limit. Call before the first large transient (a service reply, a catalogue).
    Only in a program of our own (the Standalone): inside a host's process, nothing. */
void keepLargeBlocksOutOfArenas() noexcept;

} // namespace Service::HeapTrim
