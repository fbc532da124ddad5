#pragma once

#include "service/FileWriteCalls.h"
#include "service/TemporaryFiles.h"
#include "support/Gate.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace stalled_disk
{

/** While alive, every file the project writes waits at a gate the test holds shut, as a disk
    that holds writes up (a stalled or remote one) does; the writes the test names in
    `failingWrites` (bit n: the write call n, from 0) then fail with ENOSPC. Opening the gate lets
    every write through, held or to come. Process-wide: one at a time; the gate outlives it, so a
    writer still waiting at it when it goes is let through, never left on a gate that is gone. */
class ScopedStalledDisk
{
public:
    explicit ScopedStalledDisk (unsigned failingWrites = 0) : replacement ((reset (failingWrites), &heldWrite)) {}

    /** The same, for writes into `folder` outside the product's own folders: the start-up sweep's
        record of such folders is written first, before the disk stalls, so the writes the test
        counts and fails are its own alone. */
    ScopedStalledDisk (unsigned failingWrites, const juce::File& folder)
        : replacement ((Service::TemporaryFiles::noteWriteInto (folder), Service::TemporaryFiles::waitUntilRecorded (10000),
                        reset (failingWrites), &heldWrite)) {}
    ~ScopedStalledDisk() { letThrough(); }

    /** Lets every write through. */
    void letThrough() { gate().openUp(); }

    /** How many writes reached the disk's gate so far. */
    static int writesStarted() { return started().load(); }

private:
    static halvo_test::Gate& gate()             { static halvo_test::Gate value; return value; }
    static std::atomic<int>& started()          { static std::atomic<int> value { 0 }; return value; }
    static std::atomic<unsigned>& failing()     { static std::atomic<unsigned> value { 0 }; return value; }

    static int reset (unsigned failingWrites)
    {
        const std::lock_guard<std::mutex> guard (gate().lock);
        gate().open = false;
        started() = 0;
        failing() = failingWrites;
        return 0;
    }

    static ssize_t heldWrite (int fd, const void* data, size_t numBytes)
    {
        const auto index = started().fetch_add (1);
        gate().waitUntilOpen();

        if (index < 32 && (failing().load() & (1u << index)) != 0)
        {
            errno = ENOSPC;
            return -1;
        }

        return ::write (fd, data, numBytes);
    }

    Service::FileWriteCalls::ScopedReplacement replacement;
};

} // namespace stalled_disk
