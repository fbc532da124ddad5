#pragma once

#include "service/PresetFileLimits.h"
#include "support/Gate.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace halvo_test
{

/**
    Holds the open of one file, as a file system that does not answer holds it, until the test
    lets it go, or (slowBelow) slows every open below a folder, as a share that answers each call
    late; every other file opens as usual. In force for the life of a Scope.
*/
struct HeldFileOpen
{
    Gate gate;
    std::string path;                  // under the gate's lock
    bool below = false;                // every file below `path` is held, not `path` itself
    std::atomic<int> opening { 0 };    // opens of the file that came to the gate
    std::atomic<int> passed { 0 };     // of them, those let through
    std::atomic<int> forReading { 0 }; // of them, those that would read it (not O_PATH)
    std::atomic<int> slowMs { 0 };     // each such open answers after this long rather than held

    static HeldFileOpen& instance()
    {
        static HeldFileOpen held; // outlives every reader left waiting in it
        return held;
    }

    /** Holds the next opens of `file`. */
    static void hold (const juce::File& file)
    {
        auto& held = instance();
        const std::lock_guard<std::mutex> guard (held.gate.lock);
        held.path = file.getFullPathName().toStdString();
        held.below = false;
        held.gate.open = false;
        held.opening = 0;
        held.passed = 0;
        held.forReading = 0;
        held.slowMs = 0;
    }

    /** Holds the next opens of every file below `folder`. */
    static void holdBelow (const juce::File& folder)
    {
        hold (folder);
        auto& held = instance();
        const std::lock_guard<std::mutex> guard (held.gate.lock);
        held.path += "/";
        held.below = true;
    }

    /** Every open below `folder` answers, but only after `ms` milliseconds. */
    static void slowBelow (const juce::File& folder, int ms)
    {
        holdBelow (folder);
        instance().slowMs = ms;
    }

    static void letGo() { instance().gate.openUp(); }

    static int open (const char* path, int flags)
    {
        auto& held = instance();
        bool isHeld = false;
        {
            const std::lock_guard<std::mutex> guard (held.gate.lock);
            isHeld = held.below ? std::string (path).rfind (held.path, 0) == 0 : held.path == path;
        }
        if (isHeld)
        {
            ++held.opening;
            if ((flags & O_PATH) == 0)
                ++held.forReading;
            if (const int slow = held.slowMs; slow > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (slow));
            else
                held.gate.waitUntilOpen();
            ++held.passed;
        }
        return ::open (path, flags);
    }

    /** Puts the holding open in place; lets every held open go as it ends. */
    struct Scope
    {
        Service::ScopedOpenReplacement replacement { &HeldFileOpen::open };
        ~Scope() { letGo(); }
    };
};

} // namespace halvo_test
