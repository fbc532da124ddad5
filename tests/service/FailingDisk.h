#pragma once

#include "service/FileWriteCalls.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace failing_disk
{

/** While alive, every file the project writes lands on a disk with only `bytesFree` bytes left,
    as the kernel behaves then: a write that does not fit is cut short, the next one fails with
    `error` (ENOSPC for a full disk). Process-wide: one at a time. */
class ScopedFullDisk
{
public:
    explicit ScopedFullDisk (long long bytesFree, int error = ENOSPC)
        : replacement ((left() = bytesFree, failure() = error, &cutShort))
    {
    }

    /** Frees the disk again while the replacement stays installed. */
    void makeRoom()  { left() = 1LL << 40; }

private:
    static std::atomic<long long>& left()   { static std::atomic<long long> value { 0 }; return value; }
    static std::atomic<int>& failure()      { static std::atomic<int> value { ENOSPC }; return value; }

    static ssize_t cutShort (int fd, const void* data, size_t numBytes)
    {
        const auto room = left().load();

        if (room <= 0)
        {
            errno = failure();
            return -1;
        }

        const auto taken = ::write (fd, data, (size_t) std::min<long long> ((long long) numBytes, room));

        if (taken > 0)
            left() -= taken;

        return taken;
    }

    Service::FileWriteCalls::ScopedReplacement replacement;
};

} // namespace failing_disk
