/*
 * Combines a count of living ScopedQuitting objects with JUCE's own stop message, and stores
 * pointers to the values a quit leaves unfreed.
 */
#include "service/AppQuit.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Service::AppQuit
{

namespace
{
    // A count, not a flag: when one of two overlapping scopes ends, 1 remains and the application
    // still reads as quitting.
    std::atomic<int> quittingScopes { 0 };
}

bool isQuitting() noexcept
{
    if (quittingScopes.load() > 0)
        return true;

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->hasStopMessageBeenSent();
}

ScopedQuitting::ScopedQuitting() noexcept
{
    ++quittingScopes;
}

ScopedQuitting::~ScopedQuitting()
{
    --quittingScopes;
}

void Detail::keepUntilExit (const void* leftValue)
{
    // Never freed, and reachable from here to the end.
    static std::mutex lock;
    static auto* const kept = new std::vector<const void*>();
    const std::lock_guard<std::mutex> guard (lock);
    kept->push_back (leftValue);
}

} // namespace Service::AppQuit
