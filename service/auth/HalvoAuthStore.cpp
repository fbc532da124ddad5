#include "service/auth/HalvoAuthStore.h"

#include "service/AppDataPaths.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Service
{

/** What the keyring thread, the client's worker and the listeners touch: it outlives the store
    while any of them still runs. Three locks, never nested: the token state, the keyring calls
    (never taken on the message thread), the properties file. */
struct HalvoAuthStore::Session : std::enable_shared_from_this<Session>
{
    Session (std::unique_ptr<SecretStore> store, std::unique_ptr<SettingsFile> file)
        : secrets (std::move (store)), properties (std::move (file))
    {
        loaded = (secrets == nullptr);
    }

    //==============================================================================
    // Token state, under `lock`.

    /** A change made here (sign-in, sign-out, rotation): memory holds it at once, the keyring
        follows. Call with the lock held. */
    void changeToken (const juce::String& token)
    {
        if (token.isEmpty())
            ++generation;

        refreshToken = token;
        decidedHere = true;

        if (secrets != nullptr)
            keeping = TokenKeeping::writing;
        else
            keeping = token.isEmpty() ? TokenKeeping::nothingToKeep : TokenKeeping::memoryOnly;
    }

    //==============================================================================
    // Keyring work, never on the message thread.

    /** Brings the keyring to the token memory holds now. Every caller writes the latest value,
        so writes queued or racing in any order end in the state memory ended in. */
    void syncKeyring()
    {
        if (secrets == nullptr)
            return;

        {
            const std::scoped_lock keyringGuard (keyringLock);
            juce::String wanted;

            {
                const std::scoped_lock guard (lock);
                wanted = refreshToken;
            }

            const bool ok = wanted.isEmpty() ? secrets->remove (refreshTokenKey)
                                             : secrets->store (refreshTokenKey, wanted);

            const std::scoped_lock guard (lock);

            if (refreshToken == wanted)
                keeping = ! ok ? TokenKeeping::memoryOnly
                               : wanted.isEmpty() ? TokenKeeping::nothingToKeep : TokenKeeping::inKeyring;
        }

        announce();
    }

    /** After construction: moves a legacy installation id into the properties file and reads
        the token an earlier session stored, unless this one has decided on a token meanwhile. */
    void loadStored()
    {
        std::optional<juce::String> legacyId;

        {
            const std::scoped_lock keyringGuard (keyringLock);
            legacyId = secrets->load (installationIdKey);
        }

        if (legacyId.has_value() && adoptLegacyInstallationId (*legacyId))
        {
            const std::scoped_lock keyringGuard (keyringLock);
            secrets->remove (installationIdKey);
        }

        {
            const std::scoped_lock keyringGuard (keyringLock);
            const auto stored = secrets->load (refreshTokenKey);

            const std::scoped_lock guard (lock);

            if (! decidedHere && stored.has_value() && stored->isNotEmpty())
            {
                refreshToken = *stored;
                keeping = TokenKeeping::inKeyring;
            }

            loaded = true;
        }

        announce();
    }

    /** False once the store is gone: the legacy entry then stays for the next session. Runs on
        the keyring's thread: the file is written without the properties' lock, so the message
        thread reading the account's values never waits for this write. */
    bool adoptLegacyInstallationId (const juce::String& legacyId)
    {
        std::shared_ptr<SettingsFile> file;
        {
            const std::scoped_lock guard (propertiesLock);

            if (properties == nullptr)
                return false;

            // An id already handed out (or stored) stays the id: it never changes once used.
            if (properties->containsKey (installationIdKey) || installationId.has_value() || legacyId.isEmpty())
                return true;

            properties->setValue (installationIdKey, legacyId);
            file = properties;
        }

        // Not on disk: the legacy entry stays in the keyring for the next session.
        const auto written = file->saveIfNeeded();
        const std::scoped_lock guard (propertiesLock);
        propertiesProblem = written ? juce::String() : file->describeFailure (propertiesFailurePrefix, written);
        return (bool) written;
    }

    /** Tells the owner's listener on the message thread, if there is a message thread and the
        store is still open. A keyring job left running after the store has gone may end after
        the message thread itself (a plug-in's goes with its last instance, or a new one replaces
        it): the message manager is only touched while the store is open, under the lock with
        which the store closes, so it cannot go meanwhile. */
    void announce()
    {
        const std::scoped_lock guard (lock);

        if (closed || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        juce::MessageManager::callAsync ([weak = weak_from_this()]
        {
            const auto s = weak.lock();

            if (s == nullptr)
                return;

            std::function<void()> listener;

            {
                const std::scoped_lock guard (s->lock);
                listener = s->keyringListener;
            }

            if (listener)
                listener();
        });
    }

    /** Saves pending property changes (call with propertiesLock held); remembers and returns why
        they could not be written, empty once they are on disk. What could not be written stays
        in memory, and the next save writes it again. */
    juce::String saveProperties()
    {
        if (const auto written = properties->saveIfNeeded(); ! written)
            propertiesProblem = properties->describeFailure (propertiesFailurePrefix, written);
        else
            propertiesProblem.clear();

        return propertiesProblem;
    }

    bool isClosed() const
    {
        const std::scoped_lock guard (lock);
        return closed;
    }

    mutable std::mutex lock;
    // The store is gone: keyring jobs still running may keep the session, but the client's view
    // and the listeners treat it as gone.
    bool closed = false;
    juce::String refreshToken;
    std::uint64_t generation = 0;
    bool loaded = false;
    bool decidedHere = false;
    TokenKeeping keeping = TokenKeeping::nothingToKeep;
    std::function<void()> keyringListener;

    std::mutex keyringLock;
    const std::unique_ptr<SecretStore> secrets;

    std::mutex propertiesLock;
    std::shared_ptr<SettingsFile> properties;  // null once the store is gone
    std::optional<juce::String> installationId;
    juce::String propertiesProblem;
};

//==============================================================================
class HalvoAuthStore::ClientTokenStore final : public RefreshTokenStore
{
public:
    explicit ClientTokenStore (std::weak_ptr<Session> s) : session (std::move (s)) {}

    // Both run on the community client's worker thread, so they may wait for the keyring.

    juce::String loadRefreshToken() override
    {
        const auto s = session.lock();
        if (s == nullptr)
            return {};

        juce::String current;
        std::uint64_t generation = 0;

        {
            const std::scoped_lock guard (s->lock);
            if (s->closed)
                return {};
            current = s->refreshToken;
            generation = s->generation;
        }

        // Signed out here: whatever another instance keeps is not this one's to resume.
        if (current.isEmpty() || s->secrets == nullptr)
            return current;

        std::optional<juce::String> stored;

        {
            const std::scoped_lock keyringGuard (s->keyringLock);
            stored = s->secrets->load (refreshTokenKey);
        }

        const std::scoped_lock guard (s->lock);

        // Another instance signed in as the same user may have rotated the token meanwhile.
        if (stored.has_value() && stored->isNotEmpty() && s->generation == generation && s->refreshToken.isNotEmpty())
            s->refreshToken = *stored;

        return s->refreshToken;
    }

    bool forgetRefreshTokenIfEquals (const juce::String& failedToken) override
    {
        const auto s = session.lock();
        if (s == nullptr || failedToken.isEmpty() || s->isClosed())
            return false;

        bool forgotten = false;

        if (s->secrets != nullptr)
        {
            const std::scoped_lock keyringGuard (s->keyringLock);

            if (const auto stored = s->secrets->load (refreshTokenKey); stored.has_value() && *stored == failedToken)
                forgotten = s->secrets->remove (refreshTokenKey);
        }

        const std::scoped_lock guard (s->lock);

        if (s->refreshToken == failedToken)
        {
            s->refreshToken.clear();
            s->keeping = TokenKeeping::nothingToKeep;
            forgotten = true;
        }

        return forgotten;
    }

private:
    std::weak_ptr<Session> session;
};

//==============================================================================
HalvoAuthStore::HalvoAuthStore (std::unique_ptr<SecretStore> secretStore)
    : session (std::make_shared<Session> (std::move (secretStore),
                                          AppDataPaths::openPropertiesFile (propertiesName)))
{
    {
        const std::scoped_lock guard (session->propertiesLock);
        auto& properties = *session->properties;

        if (properties.containsKey (obsoleteBearerTokenKey))
        {
            properties.removeValue (obsoleteBearerTokenKey);
            session->saveProperties();
        }
    }

    if (session->secrets != nullptr)
    {
        keyring = std::make_unique<KeyringWorker>();
        // A read: quitting before the keyring answers loses nothing (a legacy entry it would move
        // stays for the next session).
        keyring->post ([s = session] { s->loadStored(); }, KeyringWorker::Access::reads);
    }
}

HalvoAuthStore::~HalvoAuthStore()
{
    keyring.reset(); // never waits: a sign-out still queued reaches the keyring on its own

    {
        const std::scoped_lock guard (session->lock);
        session->keyringListener = nullptr;
        session->closed = true;
    }

    const std::scoped_lock guard (session->propertiesLock);
    session->installationId.reset();
    session->properties.reset(); // writes pending changes (a save under way on the keyring's thread keeps it until then)
    // The session (with the secret store) goes last; a listener or a job still running keeps it.
}

void HalvoAuthStore::postKeyringSync()
{
    if (keyring != nullptr)
        keyring->post ([s = session] { s->syncKeyring(); });
}

juce::String HalvoAuthStore::getInstallationId()
{
    const std::scoped_lock guard (session->propertiesLock);
    auto& cached = session->installationId;

    if (cached.has_value())
        return *cached;

    auto& properties = *session->properties;
    auto id = properties.getValue (installationIdKey);

    if (id.isEmpty())
    {
        id = juce::Uuid().toDashedString().toLowerCase();
        properties.setValue (installationIdKey, id);
        // Kept for this session when the disk refuses it; the next save of the file tries again.
        session->saveProperties();
    }

    cached = id;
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

bool HalvoAuthStore::isLoaded() const
{
    const std::scoped_lock guard (session->lock);
    return session->loaded;
}

HalvoAuthStore::TokenKeeping HalvoAuthStore::getTokenKeeping() const
{
    const std::scoped_lock guard (session->lock);
    return session->keeping;
}

void HalvoAuthStore::setKeyringListener (std::function<void()> listener)
{
    const std::scoped_lock guard (session->lock);
    session->keyringListener = std::move (listener);
}

bool HalvoAuthStore::waitUntilKeyringIdle (int timeoutMs)
{
    return keyring == nullptr || keyring->waitUntilIdle (timeoutMs);
}

void HalvoAuthStore::setRefreshToken (const juce::String& token)
{
    {
        const std::scoped_lock guard (session->lock);
        session->changeToken (token);
    }

    postKeyringSync();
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

        {
            const std::scoped_lock guard (s->lock);

            // Signed out since this listener was made (or the session was cleared, or the store
            // is gone): the rotated token belongs to a session that has ended.
            if (s->closed || s->generation != generation || s->refreshToken.isEmpty())
                return;

            s->changeToken (token);
        }

        // The client's worker thread: it may wait for the keyring itself.
        s->syncKeyring();
    };
}

std::shared_ptr<RefreshTokenStore> HalvoAuthStore::getClientTokenStore()
{
    return std::make_shared<ClientTokenStore> (session);
}

juce::String HalvoAuthStore::getUserHandle() const
{
    const std::scoped_lock guard (session->propertiesLock);
    return session->properties->getValue (userHandleKey);
}

juce::String HalvoAuthStore::setUserHandle (const juce::String& handle)
{
    const std::scoped_lock guard (session->propertiesLock);
    session->properties->setValue (userHandleKey, handle);
    return session->saveProperties();
}

juce::String HalvoAuthStore::retrySave()
{
    const std::scoped_lock guard (session->propertiesLock);
    return session->saveProperties();
}

juce::String HalvoAuthStore::getSaveProblem() const
{
    const std::scoped_lock guard (session->propertiesLock);
    return session->propertiesProblem;
}

void HalvoAuthStore::signOut()
{
    {
        const std::scoped_lock guard (session->lock);
        session->changeToken ({});
    }

    postKeyringSync();

    const std::scoped_lock guard (session->propertiesLock);
    session->properties->removeValue (userHandleKey);
    session->saveProperties();
}

} // namespace Service
