#pragma once

#include <sys/types.h>

#include <cstddef>

namespace Service::FileWriteCalls
{

/** The signature of write(2). */
using WriteFunction = ssize_t (*) (int fd, const void* data, size_t numBytes);
/** The signature of unlink(2). */
using RemoveFunction = int (*) (const char* path);

/** write(2), or the replacement installed now: every file the project writes through
    AtomicFileWriter goes through here, so a test can put a full or failing disk under it. */
ssize_t write (int fd, const void* data, size_t numBytes);

/** Installs a replacement for write(2) for its own lifetime (process-wide), then restores the
    previous one. For tests only. */
class ScopedReplacement
{
public:
    explicit ScopedReplacement (WriteFunction replacement);
    ~ScopedReplacement();

    ScopedReplacement (const ScopedReplacement&) = delete;
    ScopedReplacement& operator= (const ScopedReplacement&) = delete;

private:
    WriteFunction previous;
};

/** unlink(2), or the replacement installed now: a file the user deletes goes through here, so a
    test can refuse it as a read-only folder does (the suite runs as the superuser, whom no
    folder's mode stops). */
int remove (const char* path);

/** Installs a replacement for unlink(2) for its own lifetime (process-wide). For tests only. */
class ScopedRemoveReplacement
{
public:
    explicit ScopedRemoveReplacement (RemoveFunction replacement);
    ~ScopedRemoveReplacement();

    ScopedRemoveReplacement (const ScopedRemoveReplacement&) = delete;
    ScopedRemoveReplacement& operator= (const ScopedRemoveReplacement&) = delete;

private:
    RemoveFunction previous;
};

} // namespace Service::FileWriteCalls
