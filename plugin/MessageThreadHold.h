#pragma once

#include <juce_events/juce_events.h>

// Holds the message thread, as juce::MessageManagerLock does, from construction to destruction.
//
// JUCE's lock lets its owner go on as soon as the message thread has flagged it as taken, which
// is before the message thread has finished signalling the lock's event: a lock destroyed right
// after its release may still be signalled, on freed memory. This one hands the lock back to the
// message thread for deletion, queued behind the call that held it, so it goes only once that call
// has returned. Without a message loop to take it, the lock is left rather than freed under it.
class MessageThreadHold
{
public:
    MessageThreadHold() : lock (new juce::MessageManager::Lock()) { lock->enter(); }

    ~MessageThreadHold()
    {
        lock->exit();
        juce::MessageManager::callAsync ([held = lock] { delete held; });
    }

private:
    juce::MessageManager::Lock* lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
