#include "service/auth/HalvoAuthStore.h"

#include "service/AppDataPaths.h"

#include <cstdint>
#include <mutex>

namespace Service
{

/** What the worker thread may touch: it outlives the store while a listener still runs. */
struct HalvoAuthStore::Session
{
    explicit Session (std::unique_ptr<SecretStore> store) : secrets (std::move (store)) {}

    // Every call below runs with the lock held.
    void keep (const juce::String& token)
    {
        refreshToken = token;

        if (secrets != nullptr)
            secrets->store (refreshTokenKey, token); // on failure the token stays in memory only
    }

    void forget()
    {
        ++generation;
        refreshToken.clear();

        if (secrets != nullptr)
            secrets->remove (refreshTokenKey);
    }

    std::mutex lock;
    std::unique_ptr<SecretStore> secrets;
    juce::String refreshToken;
    std::uint64_t generation = 0;
};

class HalvoAuthStore::ClientTokenStore final : public RefreshTokenStore
{
public:
    explicit ClientTokenStore (std::weak_ptr<Session> s) : session (std::move (s)) {}

    juce::String loadRefreshToken() override
    {
        const auto s = session.lock();
        if (s == nullptr)
            return {};

        const std::scoped_lock guard (s->lock);

        // Signed out here: whatever another instance keeps is not this one's to resume.
        if (s->refreshToken.isEmpty() || s->secrets == nullptr)
            return s->refreshToken;

        // Another instance signed in as the same user may have rotated the token meanwhile.
        if (const auto stored = s->secrets->load (refreshTokenKey); stored.has_value() && stored->isNotEmpty())
            s->refreshToken = *stored;

        return s->refreshToken;
    }

    bool forgetRefreshTokenIfEquals (const juce::String& failedToken) override
    {
        const auto s = session.lock();
        if (s == nullptr || failedToken.isEmpty())
            return false;

        const std::scoped_lock guard (s->lock);
        bool forgotten = false;

        if (s->secrets != nullptr)
        {
            if (const auto stored = s->secrets->load (refreshTokenKey); stored.has_value() && *stored == failedToken)
                forgotten = s->secrets->remove (refreshTokenKey);
        }

        if (s->refreshToken == failedToken)
        {
            s->refreshToken.clear();
            forgotten = true;
        }

        return forgotten;
    }

private:
    std::weak_ptr<Session> session;
};

//==============================================================================
HalvoAuthStore::HalvoAuthStore (std::unique_ptr<SecretStore> secretStore)
    : session (std::make_shared<Session> (std::move (secretStore))),
      properties (AppDataPaths::openPropertiesFile (propertiesName, propertiesSaveDelayMs))
{
    migrateLegacyEntries();

    const std::scoped_lock guard (session->lock);

    if (session->secrets != nullptr)
        if (const auto stored = session->secrets->load (refreshTokenKey); stored.has_value())
            session->refreshToken = *stored;
}

HalvoAuthStore::~HalvoAuthStore()
{
    installationId.reset();
    properties.reset(); // writes pending changes
    // The session (with the secret store) goes last; a listener still running keeps it alive.
}

void HalvoAuthStore::migrateLegacyEntries()
{
    if (properties->containsKey (obsoleteBearerTokenKey))
    {
        properties->removeValue (obsoleteBearerTokenKey);
        saveProperties();
    }

    const std::scoped_lock guard (session->lock);

    if (session->secrets == nullptr)
        return;

    const auto legacyId = session->secrets->load (installationIdKey);

    if (! legacyId.has_value())
        return;

    if (! properties->containsKey (installationIdKey) && legacyId->isNotEmpty())
    {
        properties->setValue (installationIdKey, *legacyId);
        saveProperties();
    }

    session->secrets->remove (installationIdKey);
}

void HalvoAuthStore::saveProperties()
{
    properties->saveIfNeeded();
}

juce::String HalvoAuthStore::getInstallationId()
{
    if (installationId.has_value())
        return *installationId;

    auto id = properties->getValue (installationIdKey);

    if (id.isEmpty())
    {
        id = juce::Uuid().toDashedString().toLowerCase();
        properties->setValue (installationIdKey, id);
        saveProperties();
    }

    installationId = id;
    return id;
}

juce::String HalvoAuthStore::getRefreshToken() const
{
    const std::scoped_lock guard (session->lock);
    return session->refreshToken;
}

bool HalvoAuthStore::hasRefreshToken() const
{
    return getRefreshToken().isNotEmpty();
}

void HalvoAuthStore::setRefreshToken (const juce::String& token)
{
    const std::scoped_lock guard (session->lock);

    if (token.isEmpty())
        session->forget();
    else
        session->keep (token);
}

std::function<void (juce::String)> HalvoAuthStore::makeRefreshTokenListener()
{
    std::uint64_t generation = 0;
    {
        const std::scoped_lock guard (session->lock);
        generation = session->generation;
    }

    return [weak = std::weak_ptr<Session> (session), generation] (juce::String token)
    {
        const auto s = weak.lock();
        if (s == nullptr || token.isEmpty())
            return;

        const std::scoped_lock guard (s->lock);

        // Signed out since this listener was made (or the session was cleared): the rotated
        // token belongs to a session the user has ended.
        if (s->generation != generation || s->refreshToken.isEmpty())
            return;

        s->keep (token);
    };
}

std::shared_ptr<RefreshTokenStore> HalvoAuthStore::getClientTokenStore()
{
    return std::make_shared<ClientTokenStore> (session);
}

juce::String HalvoAuthStore::getUserHandle() const
{
    return properties->getValue (userHandleKey);
}

void HalvoAuthStore::setUserHandle (const juce::String& handle)
{
    properties->setValue (userHandleKey, handle);
    saveProperties();
}

void HalvoAuthStore::signOut()
{
    {
        const std::scoped_lock guard (session->lock);
        session->forget();
    }

    properties->removeValue (userHandleKey);
    saveProperties();
}

} // namespace Service
