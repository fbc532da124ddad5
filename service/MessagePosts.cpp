#include "service/MessagePosts.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace Service::MessagePosts
{

namespace
{
// Plain statics, never destroyed under a thread left running at the exit: std::mutex and int
// are initialised before anything runs and their destruction does nothing.
std::mutex gateLock;
int holders = 0; // under gateLock
} // namespace

bool post (std::function<void()> call)
{
    const std::lock_guard<std::mutex> guard (gateLock);
    if (holders == 0)
        return false;
    return juce::MessageManager::callAsync (std::move (call));
}

Holder::Holder()
{
    const std::lock_guard<std::mutex> guard (gateLock);
    ++holders;
}

Holder::~Holder()
{
    const std::lock_guard<std::mutex> guard (gateLock);
    --holders;
}

} // namespace Service::MessagePosts
