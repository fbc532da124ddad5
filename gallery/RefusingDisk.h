#pragma once

#include "service/FileWriteCalls.h"

#include <cerrno>

namespace gallery
{

// While alive, every file the product writes meets a disk that refuses it with `error` (ENOSPC
// for a full disk, EACCES for a read-only folder), so a page shows what the user reads then.
template <int error>
class RefusingDisk
{
public:
    RefusingDisk() = default;

private:
    static ssize_t refuse (int, const void*, size_t)
    {
        errno = error;
        return -1;
    }

    Service::FileWriteCalls::ScopedReplacement replacement { &refuse };
};

} // namespace gallery
