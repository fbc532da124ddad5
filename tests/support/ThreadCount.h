#pragma once

#include <juce_core/juce_core.h>

namespace halvo_test
{

/** The threads this process runs right now, as the kernel lists them (-1 where it lists none). */
inline int processThreadCount()
{
    const juce::File tasks ("/proc/self/task");
    return tasks.isDirectory() ? tasks.getNumberOfChildFiles (juce::File::findDirectories) : -1;
}

/** Waits until the count falls to `expected` (a thread that was joined may still be leaving the
    kernel's list for a moment); the last count read. */
inline int settledThreadCount (int expected)
{
    int count = processThreadCount();
    for (int i = 0; i < 50 && count > expected; ++i)
    {
        juce::Thread::sleep (2);
        count = processThreadCount();
    }
    return count;
}

} // namespace halvo_test
