#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace plugin_core
{

/** The part of the plug-in state that only the message thread may read: the lanes (which the
    message thread edits without a lock) and the automation-slot bindings. */
struct MessageThreadTrees
{
    juce::ValueTree laneMixer;
    juce::ValueTree mappings;
};

/**
    Gives a host thread a consistent copy of the message thread's state, never a torn read.

    On the message thread the trees are built at once. From any other thread the build is posted
    to the message thread and awaited; should the message thread not answer within the time
    limit (it may be blocked, even by the very host thread that asks), the copy made by the last
    build is returned instead: older, but whole. Every build refreshes that copy.
*/
class MessageThreadStateReader
{
public:
    using Build = std::function<MessageThreadTrees()>;

    static constexpr int defaultTimeoutMs = 1000;

    explicit MessageThreadStateReader (Build build, int timeoutMs = defaultTimeoutMs);
    /** Later posted builds do nothing; a build in progress is waited for. */
    ~MessageThreadStateReader();

    /** Any thread. */
    MessageThreadTrees read();

    /** Message thread: builds now and keeps the result as the fallback copy. */
    MessageThreadTrees refresh();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    const int timeoutMs;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadStateReader)
};

} // namespace plugin_core
