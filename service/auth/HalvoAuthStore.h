#pragma once

#include "service/auth/SecretStore.h"
#include "service/community/RefreshTokenStore.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

namespace Service
{

/**
    The community account of this user on this computer: the installation id and the user's
    handle in the "halvo-auth" properties file, the refresh token in the secret store only.

    Threads: the refresh token may be written by the community client's worker thread (inside a
    token refresh) while the message thread reads it or signs out; the token and every call on
    the secret store are guarded by one lock. Everything else runs on the message thread.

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

    static constexpr const char* installationIdKey = "installation_id";
    static constexpr const char* userHandleKey = "user_handle";
    static constexpr const char* refreshTokenKey = "refresh_token";
    static constexpr const char* obsoleteBearerTokenKey = "bearer_token";

    /** Takes the secret store (may be null: the refresh token then lives in memory only). Opens
        the properties file, drops an obsolete bearer token, moves an installation id left in the
        secret store into the properties file, and reads the stored refresh token. */
    explicit HalvoAuthStore (std::unique_ptr<SecretStore> secretStore);
    /** Saves pending property changes. */
    ~HalvoAuthStore();

    /** The installation id, created (a dashed lower-case UUID) and saved on first use. */
    juce::String getInstallationId();

    juce::String getRefreshToken() const;
    /** "Signed in". */
    bool hasRefreshToken() const;

    /** Keeps a token from a sign-in, in memory and in the secret store; an empty token forgets
        the stored one (and, like a sign-out, outdates earlier refresh listeners). */
    void setRefreshToken (const juce::String& token);

    /** For the client's onRefreshTokenChanged (worker thread): stores each rotated token, unless
        the user has signed out since the listener was made or this store is gone. */
    std::function<void (juce::String)> makeRefreshTokenListener();

    /** The view of the stored token that the community client reads before a refresh and
        clears when the service refuses it. Safe to outlive this store (it then holds nothing). */
    std::shared_ptr<RefreshTokenStore> getClientTokenStore();

    juce::String getUserHandle() const;
    void setUserHandle (const juce::String& handle);

    /** Forgets the refresh token (memory and secret store) and the user handle; the
        installation id stays. */
    void signOut();

private:
    struct Session;
    class ClientTokenStore;

    void saveProperties();
    void migrateLegacyEntries();

    std::shared_ptr<Session> session; // secret store, token, generation; shared with listeners
    std::unique_ptr<juce::PropertiesFile> properties;
    std::optional<juce::String> installationId;

    JUCE_DECLARE_NON_COPYABLE (HalvoAuthStore)
};

} // namespace Service
