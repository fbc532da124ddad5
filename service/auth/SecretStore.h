#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{

/**
    Keeps small secrets (the community refresh token) so that no other user of the computer can
    read them and nothing usable lies on disk in the clear.

    Implementations may block on inter-process calls without limit, so they are called only from
    background threads (the account store's keyring thread, the community client's worker), never
    from the message thread or the audio thread.
*/
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    /** True when the value is now kept under the key, safely and beyond this session. */
    virtual bool store (const juce::String& key, const juce::String& value) = 0;

    /** The value; none when there is none or it cannot be read. */
    virtual std::optional<juce::String> load (const juce::String& key) = 0;

    /** True when no value remains under the key. */
    virtual bool remove (const juce::String& key) = 0;
};

} // namespace Service
