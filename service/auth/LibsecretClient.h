#pragma once

#include "service/auth/SecretServiceClient.h"

namespace Service
{

/**
    SecretServiceClient over libsecret's synchronous password calls. Items carry two attributes,
    "application" (the namespace the store was made with) and "key"; the keyring keeps them per
    user, locked with the user's login.

    Blocks on D-Bus: message or worker thread only.
*/
class LibsecretClient final : public SecretServiceClient
{
public:
    struct Options
    {
        /** Value of the "application" attribute, so tests never meet the product's items. */
        juce::String application = "halvo-auth";
        /** Collection alias items are written to; empty for the default (login) keyring.
            "session" keeps them only while the keyring daemon runs. */
        juce::String collection;
    };

    LibsecretClient();
    explicit LibsecretClient (Options options);

    Reply store (const juce::String& key, const juce::String& value) override;
    Reply lookup (const juce::String& key, juce::String& value) override;
    Reply clear (const juce::String& key) override;

private:
    const Options options;
};

} // namespace Service
