/*
 * Lets one thread abort the web stream another has open. The lock guards both the current stream
 * and the cancelled flag, so a stream is either attached in time to be aborted or refused
 * afterwards. The stream must outlive its ScopedAttachment.
 */
#include "service/community/WebStreamCanceller.h"

namespace Service
{

void WebStreamCanceller::cancelAll()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

    // Called with the lock held: detach() has to wait for it, so the attached stream can't be
    // destroyed in the middle of the call.
    if (current != nullptr)
        current->cancel();
}

bool WebStreamCanceller::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

bool WebStreamCanceller::attach (juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (cancelled)
        return false;

    current = &stream;
    return true;
}

void WebStreamCanceller::detach (juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (current == &stream)
        current = nullptr;
}

WebStreamCanceller::ScopedAttachment::ScopedAttachment (WebStreamCanceller& ownerToUse, juce::WebInputStream& streamToWatch)
    : owner (ownerToUse), stream (streamToWatch), attached (owner.attach (stream))
{
}

WebStreamCanceller::ScopedAttachment::~ScopedAttachment()
{
    if (attached)
        owner.detach (stream);
}

} // namespace Service
