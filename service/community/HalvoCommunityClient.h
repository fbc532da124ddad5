#pragma once

#include "service/community/CappedBodyReader.h"
#include "service/community/CommunityListing.h"
#include "service/community/CommunityResults.h"
#include "service/community/CommunitySession.h"
#include "service/community/HttpTransport.h"
#include "service/community/RefreshTokenStore.h"
#include "service/LeftBehindThreads.h"
#include "service/UserFolderWork.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace Service
{

/**
    The one object through which the plug-in talks to the community web service.

    Every operation returns at once: it queues a job for the client's own worker thread, which
    runs jobs one at a time in order, and the job's result reaches the given callback on the
    message thread. Results of a client that has been destroyed meanwhile are dropped.

    Create, use and destroy it on the message thread.
*/
class HalvoCommunityClient
{
public:
    using ListQuery = CommunityListQuery;

    /** The address used when neither the options nor HALVO_BASE_URL give one. */
    static constexpr const char* defaultBaseUrl = "https://community.halvo-instruments.com";

    struct Options
    {
        juce::String baseUrl;                           // empty: HALVO_BASE_URL when set, else defaultBaseUrl
        std::function<bool (int)> sleeper;              // back-off wait; empty: interruptibleWait
        std::function<juce::uint32()> clock;            // empty: juce::Time::getMillisecondCounter
        std::shared_ptr<RefreshTokenStore> tokenStore;  // may be empty
        int requestTimeoutMs = 10000;
        int downloadTimeoutMs = 20000;
        int uploadTimeoutMs = 30000;
        size_t maxReplyBytes = maxCommunityReplyBytes;  // replies, downloads and uploaded files
        /** True once the application is quitting (asked on any thread): from then on nothing
            more is sent, not even the next page of a listing under way, and new operations are
            dropped. Empty: AppQuit::isQuitting. */
        std::function<bool()> isQuitting;
    };

    explicit HalvoCommunityClient (std::unique_ptr<HttpTransport> transport);
    HalvoCommunityClient (std::unique_ptr<HttpTransport> transport, Options options);
    /** Drops queued jobs, cancels the running one and waits for the worker thread to end; when
        the app is quitting, a worker still busy is left to end on its own instead (its result
        would be dropped anyway), and the process's exit does not wait for it. */
    ~HalvoCommunityClient();

    HalvoCommunityClient (const HalvoCommunityClient&) = delete;
    HalvoCommunityClient& operator= (const HalvoCommunityClient&) = delete;

    // Set these three right after construction, before queuing any operation (a job works with
    // the values they had when it was queued).

    /** Told every new refresh token, on the worker thread, inside the refresh. */
    std::function<void (juce::String)> onRefreshTokenChanged;
    /** Told on the message thread that the session has ended. When a token store is given, the
        client has already forgotten the failed token there (only if it was still the stored one). */
    std::function<void()> onSessionExpired;
    /** This installation's id, sent when a device sign-in starts. */
    juce::String installationId;

    void setSession (juce::String accessToken, juce::String refreshToken, int accessLifetimeSeconds);
    void clearSession();
    bool hasSession() const;
    /** True while the client holds a token to act with, an access token or a refresh token that
        buys one (a sign-in restored at start has only the latter, so hasSession() is still false):
        an authorised operation then refreshes first and asks for a new sign-in only when the
        service refuses (it answers "session_expired"). */
    bool hasCredentials() const;
    const juce::String& getBaseUrl() const;

    template <typename Result>
    using Callback = std::function<void (const Result&)>;

    /** Listings are handed over whole: a catalog of hundreds of thousands of presets is then
        neither copied nor released on the message thread by the client. */
    using ListingCallback = std::function<void (CommunityListResult&&)>;

    void listPresets (ListQuery query, ListingCallback onResult);
    void paginatedListPresets (ListQuery query, ListingCallback onResult);
    void startDeviceAuth (juce::String clientName, Callback<DeviceAuthStartResult> onResult);
    void pollDeviceAuth (juce::String deviceCode, Callback<DeviceAuthPollResult> onResult);
    /** Why downloaded bytes may not be kept (empty: they may). Runs on the worker thread. */
    using BytesCheck = std::function<juce::String (const juce::MemoryBlock&)>;

    /** Saves a preset's bytes in the folder under the name the service gives it, or the next
        free "Name 2.ext" when that is taken: an existing file is never replaced. Bytes the check
        refuses fail with its text before anything is written. The worker only fetches them: the
        folder is made and the file written on the folder's own thread (UserFolderWork), so a
        folder that does not answer holds back this download alone, and its result comes once
        the write landed or failed. */
    void downloadPreset (juce::String slug, juce::File targetFolder, juce::String extension,
                         Callback<CommunityDownloadResult> onResult, BytesCheck checkBytes = {});
    void fetchPresetBytes (juce::String slug, Callback<CommunityFetchResult> onResult);
    void uploadPreset (juce::File file, juce::String title, juce::String description, juce::String tags,
                       juce::String type, Callback<CommunityUploadResult> onResult);
    void fetchProfile (Callback<ProfileResult> onResult);

    /** The worker thread "HalvoCommunityClient" and its first-in first-out job queue. */
    class Worker : public juce::Thread
    {
    public:
        Worker();
        ~Worker() override;

        void post (std::function<void()> job);
        void run() override;
        /** Throws away every job not yet started; their callbacks are never called. */
        void dropQueuedJobs();
        /** True when the thread still runs: it is then counted as left behind until it ends
            (see LeftBehindThreads), and its owner must not delete it. */
        bool leaveBehind();

    private:
        juce::CriticalSection queueLock;
        std::deque<std::function<void()>> jobs;
        bool ended = false;                               // under queueLock
        std::optional<LeftBehindThreads::Ticket> ticket;  // under queueLock; set once left behind
    };

    struct Core;

private:
    using Job = std::function<void (Core&, const CommunityOwnerHooks&)>;
    void queue (Job job);

    UserFolderWork::User folderWork;   // downloads' writes answer through it
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<Core> core;
    std::unique_ptr<Worker> worker;
};

} // namespace Service
