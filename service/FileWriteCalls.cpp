/*
 * Routes writes and removals through process-wide atomic pointers, falling back to the system
 * calls while a pointer is null. Each scoped object swaps its function in and keeps the one it
 * displaced.
 */
#include "service/FileWriteCalls.h"

#include <unistd.h>

#include <atomic>

namespace Service::FileWriteCalls
{

namespace
{
    std::atomic<WriteFunction> installed { nullptr };
    std::atomic<RemoveFunction> installedRemove { nullptr };
}

ssize_t write (int fd, const void* data, size_t numBytes)
{
    if (const auto replacement = installed.load())
        return replacement (fd, data, numBytes);

    return ::write (fd, data, numBytes);
}

ScopedReplacement::ScopedReplacement (WriteFunction replacement)
    : previous (installed.exchange (replacement))
{
}

ScopedReplacement::~ScopedReplacement()
{
    // Nested replacements must end in reverse order: if A ended before B, B would then put A's
    // function back.
    installed.store (previous);
}

int remove (const char* path)
{
    if (const auto replacement = installedRemove.load())
        return replacement (path);

    return ::unlink (path);
}

ScopedRemoveReplacement::ScopedRemoveReplacement (RemoveFunction replacement)
    : previous (installedRemove.exchange (replacement))
{
}

ScopedRemoveReplacement::~ScopedRemoveReplacement()
{
    installedRemove.store (previous);
}

} // namespace Service::FileWriteCalls
