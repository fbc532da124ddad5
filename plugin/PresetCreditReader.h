#pragma once

#include "service/LeavableThread.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace plugin_core
{

/**
    Reads the credit (artist and description) of the preset file a restored state names, on a
    thread of its own: the path may lie on a file system that does not answer, and the message
    thread, the host's UI thread, must never wait for it.

    Each read runs on a fresh thread. A read that has not answered within `endWaitMs` of the next
    one's start, or of the reader's end, is left behind to end on its own.
*/
class PresetCreditReader
{
public:
    struct Credit
    {
        juce::String artist, description;
    };

    /** Leaves a read still waiting behind. */
    ~PresetCreditReader();

    /** Reads `file` and hands its credit (empty for a file that cannot be read) to `deliver` on
        the message thread. `deliver` must hold only what is safe to copy and destroy on any
        thread, and must itself check that what it serves still exists. */
    void read (const juce::File& file, std::function<void (const Credit&)> deliver);

    /** True until the last read started has ended, its answer posted. */
    bool isReading() const { return ! thread.hasEnded(); }

    static constexpr int endWaitMs = 20;

private:
    void letGoOfLastRead();

    Service::LeavableThread thread;
};

} // namespace plugin_core
