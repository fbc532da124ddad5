/*
 * A map behind one mutex, held for the whole of each method; load returns its own string, so no
 * reference into the map outlives the lock.
 */
#include "service/auth/SessionSecretStore.h"

namespace Service
{

bool SessionSecretStore::store (const juce::String& key, const juce::String& value)
{
    const std::scoped_lock guard (lock);
    values[key] = value;
    return true;
}

std::optional<juce::String> SessionSecretStore::load (const juce::String& key)
{
    const std::scoped_lock guard (lock);

    if (const auto found = values.find (key); found != values.end())
        return found->second;

    return std::nullopt;
}

bool SessionSecretStore::remove (const juce::String& key)
{
    const std::scoped_lock guard (lock);
    // Erasing a missing key does nothing, and true still holds.
    values.erase (key);
    return true;
}

} // namespace Service
