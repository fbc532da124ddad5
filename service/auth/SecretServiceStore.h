#pragma once

#include "service/auth/SecretServiceClient.h"
#include "service/auth/SecretStore.h"
#include "service/auth/SessionSecretStore.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Service
{

/**
    The product's SecretStore: secrets go to the desktop's Secret Service; when no service
    answers, they are kept in memory for the rest of the session instead (the user signs in
    again next time). Nothing is ever written to a file of our own, in the clear or disguised.

    Once the service has failed to answer, the store stays in memory for its whole life, so a
    secret stored there is also the one read back; store() then answers false all the same, since
    the secret will not survive the session.
*/
class SecretServiceStore final : public SecretStore
{
public:
    explicit SecretServiceStore (std::unique_ptr<SecretServiceClient> client);

    bool store (const juce::String& key, const juce::String& value) override;
    std::optional<juce::String> load (const juce::String& key) override;
    bool remove (const juce::String& key) override;

    /** True once no Secret Service answered and secrets live in memory only. */
    bool isKeepingSecretsInMemory() const noexcept { return serviceGone.load(); }

private:
    bool useService (SecretServiceClient::Reply reply) noexcept;

    std::unique_ptr<SecretServiceClient> client;
    SessionSecretStore memory;
    std::atomic<bool> serviceGone { false };
};

/** The secret store the processor hands to its account store: the Secret Service through
    libsecret, with the in-memory fallback. */
std::unique_ptr<SecretStore> createPlatformSecretStore();

/** While it lives, createPlatformSecretStore() returns what the factory makes (tests keep the
    user's keyring out of reach). Not meant to be nested across threads. */
class ScopedSecretStoreFactory
{
public:
    using Factory = std::function<std::unique_ptr<SecretStore>()>;

    explicit ScopedSecretStoreFactory (Factory factory);
    ~ScopedSecretStoreFactory();

    ScopedSecretStoreFactory (const ScopedSecretStoreFactory&) = delete;
    ScopedSecretStoreFactory& operator= (const ScopedSecretStoreFactory&) = delete;

private:
    Factory previous;
};

} // namespace Service
