/*
 * Each operation tries the client first and turns to the in-memory store once a reply is
 * unavailable. serviceGone is the latch between the two: it is set here and never cleared, so
 * later calls skip the client. The factory half hands out such a store, or whatever a process-wide
 * override makes instead.
 */
#include "service/auth/SecretServiceStore.h"

#include "service/auth/LibsecretClient.h"

#include <mutex>

namespace Service
{

SecretServiceStore::SecretServiceStore (std::unique_ptr<SecretServiceClient> clientToUse)
    : client (std::move (clientToUse))
{
    // Without a client the latch starts set, which keeps the other methods from dereferencing
    // null.
    if (client == nullptr)
        serviceGone = true;
}

bool SecretServiceStore::useService (SecretServiceClient::Reply reply) noexcept
{
    // absent is still an answer, so looking up or clearing a missing item does not switch the
    // store to memory.
    if (reply != SecretServiceClient::Reply::unavailable)
        return true;

    serviceGone = true;
    return false;
}

bool SecretServiceStore::store (const juce::String& key, const juce::String& value)
{
    if (! serviceGone && useService (client->store (key, value)))
        return true;

    // Kept for this session so it reads back, but not kept safely: the caller must hear that.
    memory.store (key, value);
    return false;
}

std::optional<juce::String> SecretServiceStore::load (const juce::String& key)
{
    if (! serviceGone)
    {
        juce::String value;
        const auto reply = client->lookup (key, value);

        if (useService (reply))
            return reply == SecretServiceClient::Reply::done ? std::optional<juce::String> (value) : std::nullopt;
    }

    return memory.load (key);
}

bool SecretServiceStore::remove (const juce::String& key)
{
    if (! serviceGone && useService (client->clear (key)))
        return true;

    return memory.remove (key);
}

//==============================================================================
namespace
{
struct FactoryOverride
{
    std::mutex lock;
    ScopedSecretStoreFactory::Factory factory;
};

FactoryOverride& factoryOverride()
{
    static FactoryOverride instance;
    return instance;
}
} // namespace

std::unique_ptr<SecretStore> createPlatformSecretStore()
{
    ScopedSecretStoreFactory::Factory factory;
    {
        // Copied under the lock but called after its release, so a factory that itself touches the
        // override does not deadlock on the mutex.
        auto& o = factoryOverride();
        const std::scoped_lock guard (o.lock);
        factory = o.factory;
    }

    if (factory)
        return factory();

    return std::make_unique<SecretServiceStore> (std::make_unique<LibsecretClient>());
}

ScopedSecretStoreFactory::ScopedSecretStoreFactory (Factory factory)
{
    auto& o = factoryOverride();
    const std::scoped_lock guard (o.lock);
    // The destructor puts the earlier factory back, so nested overrides must end in reverse order
    // of creation.
    previous = std::exchange (o.factory, std::move (factory));
}

ScopedSecretStoreFactory::~ScopedSecretStoreFactory()
{
    auto& o = factoryOverride();
    const std::scoped_lock guard (o.lock);
    o.factory = std::move (previous);
}

} // namespace Service
