#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/**
    The three calls SecretServiceStore makes of the desktop's Secret Service (GNOME Keyring,
    KWallet), with the one distinction it needs: whether the service answered at all.
*/
class SecretServiceClient
{
public:
    enum class Reply
    {
        done,        // stored, found, or removed
        absent,      // the service answered: there is no such item
        unavailable  // no service answered, or it refused to work for us
    };

    virtual ~SecretServiceClient() = default;

    virtual Reply store (const juce::String& key, const juce::String& value) = 0;
    /** On done, value holds the secret. */
    virtual Reply lookup (const juce::String& key, juce::String& value) = 0;
    /** done when an item was removed, absent when there was none. */
    virtual Reply clear (const juce::String& key) = 0;
};

} // namespace Service
