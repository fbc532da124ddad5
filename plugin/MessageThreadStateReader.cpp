/*
 * Keeps the builder, the fallback copy and an alive flag behind one mutex, in a block shared with
 * the callbacks posted to the message thread. read() builds in place through refresh() or posts a
 * callback and waits on a request of its own; both ways end in buildLocked(), which replaces the
 * fallback copy.
 */
#include "plugin/MessageThreadStateReader.h"

#include <mutex>

namespace plugin_core
{

// Owned jointly by the reader and each posted callback, so a callback that runs after the reader
// is destroyed still finds a valid mutex and sees alive as false.
struct MessageThreadStateReader::Shared
{
    std::mutex mutex;
    bool alive = true;
    Build build;
    MessageThreadTrees latest;

    // Caller holds the mutex.
    MessageThreadTrees buildLocked()
    {
        latest = build ? build() : MessageThreadTrees {};
        return latest;
    }
};

namespace
{
struct Request
{
    juce::WaitableEvent done;
    MessageThreadTrees result;
};
} // namespace

MessageThreadStateReader::MessageThreadStateReader (Build build, int timeout)
    : shared (std::make_shared<Shared>()), timeoutMs (timeout)
{
    shared->build = std::move (build);
}

MessageThreadStateReader::~MessageThreadStateReader()
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    shared->alive = false;
    shared->build = nullptr;
}

MessageThreadTrees MessageThreadStateReader::refresh()
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    return shared->alive ? shared->buildLocked() : shared->latest;
}

MessageThreadTrees MessageThreadStateReader::read()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager nothing runs on a message thread, so nothing edits concurrently.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return refresh();

    // Shared with the callback because the wait may end first: a late callback then writes and
    // signals into a request that still exists.
    auto request = std::make_shared<Request>();
    const bool posted = juce::MessageManager::callAsync ([state = shared, request]
    {
        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            if (! state->alive)
                return;
            request->result = state->buildLocked();
        }
        request->done.signal();
    });

    if (posted && request->done.wait (timeoutMs))
        return request->result;

    const std::lock_guard<std::mutex> lock (shared->mutex);
    return shared->latest;
}

} // namespace plugin_core
