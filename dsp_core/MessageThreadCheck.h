#pragma once

#include <juce_events/juce_events.h>

namespace dsp_core
{

// Whether the calling thread is the message thread; false while no message manager exists. Safe
// on the audio thread: JUCE's message manager reads its thread id atomically (see
// cmake/patches/juce_events/message-thread-id-without-lock.patch), so the check never takes the
// mutex the message thread holds while it changes or checks its own identity.
inline bool isMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

} // namespace dsp_core
