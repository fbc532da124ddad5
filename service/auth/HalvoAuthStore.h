#pragma once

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
    static constexpr int propertiesSaveDelayMs = 1000;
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

    /** Takes the secret store (may be null: the refresh token then lives in memory only). Opens
        the properties file and drops an obsolete bearer token at once; on the keyring thread it
        moves an installation id left in the secret store into the properties file and reads the
        stored refresh token. */
    explicit HalvoAuthStore (std::unique_ptr<SecretStore> secretStore);
    /** Leaves pending keyring writes to finish on the keyring thread (never waits for them), then
        saves pending property changes. */
    ~HalvoAuthStore();

    /** The installation id, created (a dashed lower-case UUID) and saved on first use. */
    juce::String getInstallationId();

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

    /** The handle of this session: the stored one, or one whose save failed. */
    juce::String getUserHandle() const;
    /** Keeps the handle and saves it at once. Empty when it is on disk, else why not ("Couldn't
        save the account on this computer: the disk is full"); the handle then stays for this
        session and every later save of the file writes it again. */
    juce::String setUserHandle (const juce::String& handle);

    /** Why the account file ("halvo-auth") does not hold what this session keeps (the last save
        failed), empty when it does. */
    juce::String getSaveProblem() const;
    /** Tries again to write what the file does not hold yet; the problem that remains. */
    juce::String retrySave();

    /** Forgets the refresh token (in memory at once, in the secret store soon after) and the user
        handle; the installation id stays. */
    void signOut();

private:
    struct Session;
    class ClientTokenStore;

    void postKeyringSync();

    std::shared_ptr<Session> session; // token, keyring, properties; shared with listeners and jobs
    std::unique_ptr<KeyringWorker> keyring;

    JUCE_DECLARE_NON_COPYABLE (HalvoAuthStore)
};

} // namespace Service
