#pragma once

#include "service/MessagePosts.h"
#include "service/auth/KeyringWorker.h"
#include "service/auth/SecretStore.h"
#include "service/community/RefreshTokenStore.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace Service
{

/**
    The community account of this user on this computer: the installation id and the user's
    handle in the "halvo-auth" properties file, the refresh token in the secret store only.

    The secret store (the desktop keyring) may block without limit, so the message thread never
    calls it: the store keeps the token in memory and answers from there at once, while its own
    keyring thread reads the stored token after construction and writes every change. Until that
    first read has finished, isLoaded() is false and the account reads as signed out; the
    keyring listener hears when it finishes, and when a write has succeeded or failed. That read
    comes after the writes an instance closed just before still had on their way (a sign-out, a
    rotated token), unless they are stuck in the keyring (see KeyringWorker).

    The properties file lies in the settings folder, which may not answer (a home folder on a
    share): it is read on a thread of its own and written on the settings writer's (KnownSettings),
    never on the message thread. Until its read has ended, isAccountFileKnown() is false, the
    handle reads as empty and no installation id is made; what this session set stands over what
    the read finds.

    Threads: the refresh token may be written by the community client's worker thread (inside a
    token refresh) while the message thread reads it or signs out; the in-memory token is guarded
    by one lock, held only briefly and never across a keyring call. The client's worker calls the
    keyring itself (it is no message thread). Everything else runs on the message thread.

    Signing out wins over a refresh that finishes later: every sign-out starts a new session
    generation, and a token reported through a listener of an earlier generation is dropped. So
    the owner of the community client sets
        client.onRefreshTokenChanged = authStore.makeRefreshTokenListener();
    each time it hands a session to the client (on resuming and after a sign-in).
*/
class HalvoAuthStore
{
public:
    static constexpr const char* propertiesName = "halvo-auth";
    static constexpr const char* propertiesFailurePrefix = "Couldn't save the account on this computer";

    static constexpr const char* installationIdKey = "installation_id";
    static constexpr const char* userHandleKey = "user_handle";
    static constexpr const char* refreshTokenKey = "refresh_token";
    static constexpr const char* obsoleteBearerTokenKey = "bearer_token";

    /** Where the refresh token in memory is kept besides. */
    enum class TokenKeeping
    {
        nothingToKeep,  // signed out, and the keyring agrees
        writing,        // a change is on its way to the keyring
        inKeyring,      // the keyring holds it
        memoryOnly      // the keyring refused the change (or there is none): gone when unloaded
    };

    /** Takes the secret store (may be null: the refresh token then lives in memory only). Begins
        the properties file's read, which drops an obsolete bearer token when it ends; on the
        keyring thread it reads the stored refresh token and an installation id an earlier version
        left in the secret store, which moves into the properties file. Never waits. */
    explicit HalvoAuthStore (std::unique_ptr<SecretStore> secretStore);
    /** Leaves pending keyring writes to finish on the keyring thread and property writes on the
        settings writer's (never waits for either). */
    ~HalvoAuthStore();

    /** True once the properties file's read has ended (or a write of ours told what it holds). */
    bool isAccountFileKnown() const;

    /** The installation id, created (a dashed lower-case UUID) and saved on first use; empty while
        the properties file is not known yet (it may hold one). `whenRead` runs on the message
        thread once its read ends, once for each `teller` (SettingsFolderCache::known). */
    juce::String getInstallationId (std::function<void()> whenRead = {}, const void* teller = nullptr);

    juce::String getRefreshToken() const;
    /** "Signed in". */
    bool hasRefreshToken() const;

    /** True once the token stored by an earlier session has been read (at once without a secret
        store). */
    bool isLoaded() const;

    TokenKeeping getTokenKeeping() const;

    /** Called on the message thread after the stored token has been read and after each keyring
        write has finished (look at isLoaded() and getTokenKeeping()). */
    void setKeyringListener (std::function<void()> listener);

    /** For tests and shutdown: true once every keyring job queued so far has finished. */
    bool waitUntilKeyringIdle (int timeoutMs);

    /** Keeps a token from a sign-in in memory at once and in the secret store soon after; an
        empty token forgets the stored one (and, like a sign-out, outdates earlier refresh
        listeners). */
    void setRefreshToken (const juce::String& token);

    /** For the client's onRefreshTokenChanged (worker thread): stores each rotated token, unless
        the user has signed out since the listener was made or this store is gone. */
    std::function<void (juce::String)> makeRefreshTokenListener();

    /** The view of the stored token that the community client reads (on its worker thread)
        before a refresh and clears when the service refuses it. Safe to outlive this store (it
        then holds nothing). */
    std::shared_ptr<RefreshTokenStore> getClientTokenStore();

    /** The handle of this session: the stored one, or one whose save failed; empty while the
        properties file is not known yet. `whenRead` as for getInstallationId. */
    juce::String getUserHandle (std::function<void()> whenRead = {}, const void* teller = nullptr) const;

    /** Told on the message thread once a write of the properties file has ended: look at
        getSaveProblem(). */
    using Saved = std::function<void()>;

    /** Keeps the handle at once and hands it to the settings writer. When the disk refuses it the
        handle stays for this session, every later write of the file carries it again, and
        getSaveProblem() says why ("Couldn't save the account on this computer: the disk is
        full"). */
    void setUserHandle (const juce::String& handle, Saved saved = {});

    /** Why the account file ("halvo-auth") does not hold what this session keeps (the last save
        failed), empty when it does. */
    juce::String getSaveProblem() const;
    /** Tries again to write what the file does not hold yet. */
    void retrySave (Saved saved = {});

    /** Forgets the refresh token (in memory at once, in the secret store soon after) and the user
        handle; the installation id stays. */
    void signOut (Saved saved = {});

private:
    struct Session;
    class ClientTokenStore;

    void postKeyringSync();
    void writeProperties (const juce::StringPairArray& values, const juce::StringArray& removed, Saved saved);

    MessagePosts::Holder posts;       // the file's read and writes answer on the message thread
    std::shared_ptr<Session> session; // token, keyring, properties; shared with listeners and jobs
    std::unique_ptr<KeyringWorker> keyring;

    JUCE_DECLARE_NON_COPYABLE (HalvoAuthStore)
};

} // namespace Service
