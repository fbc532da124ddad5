#include "service/auth/HalvoAuthStore.h"

#include "service/AppDataPaths.h"
#include "service/KnownSettings.h"
#include "service/MessagePosts.h"
#include "service/SettingsFolderCache.h"
#include "service/WriteProblem.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Service
{

/** What the keyring thread, the client's worker and the listeners touch: it outlives the store
    while any of them still runs. Three locks, never nested: the token state, the keyring calls
    (never taken on the message thread), the properties' state. */
struct HalvoAuthStore::Session : std::enable_shared_from_this<Session>
{
    Session (std::unique_ptr<SecretStore> store, juce::File file)
        : secrets (std::move (store)), propertiesFile (std::move (file))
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

    /** After construction: reads the token an earlier session stored, unless this one has
        decided on a token meanwhile, then an installation id an earlier version kept in the
        keyring, which moves into the properties file. */
    void loadStored()
    {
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

        std::optional<juce::String> legacyId;
        {
            const std::scoped_lock keyringGuard (keyringLock);
            legacyId = secrets->load (installationIdKey);
        }

        if (! legacyId.has_value())
            return;

        {
            const std::scoped_lock guard (propertiesLock);
            legacyInstallationId = *legacyId;
        }

        adoptLegacyInstallationId (true);
    }

    //==============================================================================
    // The properties file, known without a look at the disk (KnownSettings).

    /** Its values, or nothing while its read has not ended; `whenRead` as for
        SettingsFolderCache::known. Any thread. */
    std::optional<juce::StringPairArray> knownValues (std::function<void()> whenRead = {}, const void* teller = nullptr)
    {
        if (! SettingsFolderCache::known (propertiesFile, std::move (whenRead), teller).has_value())
            return std::nullopt;

        return KnownSettings::values (propertiesFile);
    }

    std::function<void()> whenRead (void (Session::*then)())
    {
        return [weak = weak_from_this(), then]
        {
            if (const auto s = weak.lock(); s != nullptr && ! s->isClosed())
                ((*s).*then)();
        };
    }

    /** Once the file is known: an obsolete bearer token goes. */
    void fileRead()
    {
        if (const auto values = knownValues(); values.has_value() && values->containsKey (obsoleteBearerTokenKey))
            writeProperties ({}, { obsoleteBearerTokenKey }, {});

        adoptLegacyInstallationId (false);
    }

    void fileReadForLegacyId() { adoptLegacyInstallationId (false); }

    /** Moves the installation id an earlier version kept in the keyring into the properties file
        once that file is known (an id it holds or one already handed out stays the id: it never
        changes once used), and drops the keyring's entry once the file holds an id. Any thread;
        `onKeyringThread` lets the entry be dropped at once. */
    void adoptLegacyInstallationId (bool onKeyringThread)
    {
        juce::String legacyId;
        {
            const std::scoped_lock guard (propertiesLock);
            if (! legacyInstallationId.has_value())
                return;
            legacyId = *legacyInstallationId;
        }

        const auto values = knownValues (whenRead (&Session::fileReadForLegacyId), &legacyInstallationId);
        if (! values.has_value())
            return; // once the file is known

        bool write = false;
        {
            const std::scoped_lock guard (propertiesLock);
            if (! legacyInstallationId.has_value())
                return;
            legacyInstallationId.reset();

            if (values->getValue (installationIdKey, {}).isEmpty() && ! installationId.has_value() && legacyId.isNotEmpty())
            {
                installationId = legacyId;
                write = true;
            }
        }

        if (! write)
        {
            dropLegacyEntry (onKeyringThread);
            return;
        }

        juce::StringPairArray moved (false);
        moved.set (installationIdKey, legacyId);
        writeProperties (moved, {}, [weak = weak_from_this()] (bool landed)
        {
            // Not on disk: the legacy entry stays in the keyring for the next session.
            if (const auto s = weak.lock(); s != nullptr && landed)
                s->dropLegacyEntry (false);
        });
    }

    void dropLegacyEntry (bool onKeyringThread)
    {
        if (onKeyringThread)
        {
            const std::scoped_lock keyringGuard (keyringLock);
            secrets->remove (installationIdKey);
            return;
        }

        MessagePosts::post ([weak = weak_from_this()]
        {
            // The store closes on the message thread: while it is open, its keyring is there.
            if (const auto s = weak.lock(); s != nullptr && ! s->isClosed() && s->keyring != nullptr)
                s->keyring->post ([s]
                {
                    const std::scoped_lock keyringGuard (s->keyringLock);
                    s->secrets->remove (installationIdKey);
                });
        });
    }

    /** Hands the values to the settings writer; `landed` (and the problem shown) follows on the
        message thread. */
    void writeProperties (const juce::StringPairArray& values, const juce::StringArray& removed,
                          std::function<void (bool)> landed)
    {
        KnownSettings::set (propertiesFile, values, [weak = weak_from_this(), landed = std::move (landed)] (const AtomicFileWriter::Outcome& outcome)
        {
            const auto s = weak.lock();
            if (s == nullptr)
                return;

            const auto problem = outcome ? juce::String()
                                         : WriteProblem::sentence (propertiesFailurePrefix, s->propertiesFile, outcome.systemError);
            {
                const std::scoped_lock guard (s->propertiesLock);
                s->propertiesProblem = problem;
            }

            if (landed)
                MessagePosts::post ([landed, ok = (bool) outcome] { landed (ok); });
        }, removed);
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

    // Set and cleared by the store on the message thread; read there only.
    KeyringWorker* keyring = nullptr;

    const juce::File propertiesFile;
    std::mutex propertiesLock;
    std::optional<juce::String> installationId;
    std::optional<juce::String> legacyInstallationId; // read from the keyring, not yet moved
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
    : session (std::make_shared<Session> (std::move (secretStore), AppDataPaths::propertiesFile (propertiesName)))
{
    // What another process wrote since an earlier read is known once this one ends.
    const auto& file = session->propertiesFile;
    SettingsFolderCache::refresh (file, session->whenRead (&Session::fileRead), session.get());
    if (! SettingsFolderCache::isReading (file))
        session->fileRead();

    if (session->secrets != nullptr)
    {
        keyring = std::make_unique<KeyringWorker>();
        session->keyring = keyring.get();
        // A read: quitting before the keyring answers loses nothing (a legacy entry it would move
        // stays for the next session).
        keyring->post ([s = session] { s->loadStored(); }, KeyringWorker::Access::reads);
    }
}

HalvoAuthStore::~HalvoAuthStore()
{
    {
        const std::scoped_lock guard (session->lock);
        session->keyringListener = nullptr;
        session->closed = true;
    }

    session->keyring = nullptr;
    keyring.reset(); // never waits: a sign-out still queued reaches the keyring on its own
    // Property writes handed over reach the disk on the settings writer's thread. The session
    // (with the secret store) goes last; a listener or a job still running keeps it.
}

void HalvoAuthStore::postKeyringSync()
{
    if (keyring != nullptr)
        keyring->post ([s = session] { s->syncKeyring(); });
}

void HalvoAuthStore::writeProperties (const juce::StringPairArray& values, const juce::StringArray& removed, Saved saved)
{
    session->writeProperties (values, removed, [saved = std::move (saved)] (bool)
    {
        if (saved)
            saved();
    });
}

bool HalvoAuthStore::isAccountFileKnown() const
{
    return SettingsFolderCache::known (session->propertiesFile).has_value();
}

juce::String HalvoAuthStore::getInstallationId (std::function<void()> whenRead, const void* teller)
{
    {
        const std::scoped_lock guard (session->propertiesLock);
        if (session->installationId.has_value())
            return *session->installationId;
    }

    // Not known yet: the file may hold one, which a new id would replace.
    const auto values = session->knownValues (std::move (whenRead), teller);
    if (! values.has_value())
        return {};

    // An id an earlier version kept in the keyring is moved first.
    session->adoptLegacyInstallationId (false);

    auto id = values->getValue (installationIdKey, {});
    {
        const std::scoped_lock guard (session->propertiesLock);
        if (session->installationId.has_value())
            return *session->installationId;
        if (id.isEmpty())
            id = juce::Uuid().toDashedString().toLowerCase();
        session->installationId = id;
    }

    if (! values->containsKey (installationIdKey) || values->getValue (installationIdKey, {}) != id)
    {
        // Kept for this session when the disk refuses it; every later write of the file carries it.
        juce::StringPairArray newId (false);
        newId.set (installationIdKey, id);
        writeProperties (newId, {}, {});
    }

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

juce::String HalvoAuthStore::getUserHandle (std::function<void()> whenRead, const void* teller) const
{
    // Before the file's read has ended, only a handle set this session is known.
    return KnownSettings::values (session->propertiesFile, std::move (whenRead), teller).getValue (userHandleKey, {});
}

void HalvoAuthStore::setUserHandle (const juce::String& handle, Saved saved)
{
    juce::StringPairArray values (false);
    values.set (userHandleKey, handle);
    writeProperties (values, {}, std::move (saved));
}

void HalvoAuthStore::retrySave (Saved saved)
{
    // Values the disk refused are still set this session: a write carries them all again.
    writeProperties ({}, {}, std::move (saved));
}

juce::String HalvoAuthStore::getSaveProblem() const
{
    const std::scoped_lock guard (session->propertiesLock);
    return session->propertiesProblem;
}

void HalvoAuthStore::signOut (Saved saved)
{
    {
        const std::scoped_lock guard (session->lock);
        session->changeToken ({});
    }

    postKeyringSync();
    writeProperties ({}, { userHandleKey }, std::move (saved));
}

} // namespace Service
