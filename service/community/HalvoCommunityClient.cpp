#include "service/community/HalvoCommunityClient.h"

#include "service/AppQuit.h"
#include "service/AtomicFileWriter.h"
#include "service/FreeFileName.h"
#include "service/HeapTrim.h"
#include "service/MessagePosts.h"
#include "service/PresetFileLimits.h"
#include "service/TemporaryFiles.h"
#include "service/UserFolderWork.h"
#include "service/WriteProblem.h"

#include "service/community/CommunityErrors.h"
#include "service/community/CommunityJson.h"
#include "service/community/DeviceAuth.h"
#include "service/community/PresetTransfers.h"
#include "service/community/ServiceAddress.h"
#include "service/community/WebStreamCanceller.h"

#include <mutex>
#include <vector>

namespace Service
{

namespace
{
    /** Stands in for a missing transport: every exchange fails as if offline. */
    class UnconnectedTransport : public HttpTransport
    {
    public:
        HttpResponse send (const HttpRequest&) override
        {
            HttpResponse response;
            response.error = CommunityErrorText::network;
            return response;
        }
    };

    /** Sends nothing once the app is quitting: whatever a closing app still asks for (a search
        text cleared as its browser goes, the next page of a listing) never reaches the service,
        and nothing waits on it. */
    class QuitAwareTransport final : public HttpTransport
    {
    public:
        QuitAwareTransport (std::unique_ptr<HttpTransport> innerTransport, std::function<bool()> quitting)
            : inner (std::move (innerTransport)), isQuitting (std::move (quitting)) {}

        HttpResponse send (const HttpRequest& request) override
        {
            if (isQuitting())
            {
                HttpResponse response;
                response.error = CommunityErrorText::network;
                return response;
            }

            return inner->send (request);
        }

        void cancelAll() override   { inner->cancelAll(); }

    private:
        const std::unique_ptr<HttpTransport> inner;
        const std::function<bool()> isQuitting;
    };

    std::function<bool()> quittingTest (const HalvoCommunityClient::Options& options)
    {
        return options.isQuitting ? options.isQuitting : std::function<bool()> (&AppQuit::isQuitting);
    }

    juce::String resolveBaseUrl (const juce::String& given)
    {
        if (given.isNotEmpty())
            return given;

        // Taken verbatim: no trimming, no check of a trailing slash.
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("HALVO_BASE_URL", {});
        return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (HalvoCommunityClient::defaultBaseUrl);
    }

    /** Holds a worker left to end on its own for the rest of the process, never deleting it. */
    void keptToTheEnd (std::unique_ptr<HalvoCommunityClient::Worker> worker)
    {
        static std::mutex lock;
        static auto* const kept = new std::vector<std::unique_ptr<HalvoCommunityClient::Worker>>();
        const std::lock_guard<std::mutex> guard (lock);
        kept->push_back (std::move (worker));
    }

    /** Saves downloaded bytes in the folder (made when missing) under the name, or the next free
        "Name 2.ext" when that is taken: an existing file is never replaced. Stands in the folder
        for as long as it does not answer. */
    CommunityDownloadResult writeDownload (const juce::File& targetFolder, const juce::String& fileName,
                                           const juce::MemoryBlock& data)
    {
        const auto fail = [] (const juce::String& error)
        {
            CommunityDownloadResult failed;
            failed.error = error;
            failed.errorKind = communityErrorOther;
            return failed;
        };

        if (! targetFolder.isDirectory())
            if (const auto created = targetFolder.createDirectory(); created.failed())
                return fail (CommunityErrorText::createFolderFailed + created.getErrorMessage());

        if (! targetFolder.isDirectory())
            return fail (juce::String (CommunityErrorText::createFolderFailed) + targetFolder.getFullPathName());

        // A file of that name may be the user's own: the download goes beside it.
        const auto target = firstFreeFileName (targetFolder, fileName);

        // The name is a plain leaf already; this only guards against a mistake in that rule.
        if (target == juce::File() || target.getParentDirectory() != targetFolder)
            return fail (CommunityErrorText::writeFailed);

        // The checked write: a full disk leaves no cut-off preset behind, and says so.
        if (const auto written = AtomicFileWriter::writeVia (target, TemporaryFiles::forWriteOf (target), data.getData(), data.getSize());
            ! written)
            return fail (WriteProblem::sentence (CommunityErrorText::writeFailed, target, written.systemError));

        CommunityDownloadResult result;
        result.file = target;
        return result;
    }

    /** Why credentials may not go to the address; empty when they may. */
    juce::String credentialAddressProblem (const juce::String& baseUrl)
    {
        if (! ServiceAddress::isWebAddress (baseUrl))
            return CommunityErrorText::unsupportedAddress;

        if (! ServiceAddress::mayCarryCredentials (baseUrl))
            return CommunityErrorText::insecureAddress;

        return {};
    }
}

//==============================================================================
/** Everything a running job touches. Jobs hold it shared, so a job that is still inside a
    request when the client goes away never reads released memory. */
struct HalvoCommunityClient::Core
{
    Core (std::unique_ptr<HttpTransport> transportToUse, const Options& optionsToUse,
          std::shared_ptr<std::atomic<bool>> aliveFlag, std::function<void()> announceSessionEnded)
        : baseUrl (resolveBaseUrl (optionsToUse.baseUrl)),
          options (optionsToUse),
          alive (std::move (aliveFlag)),
          isQuitting (quittingTest (optionsToUse)),
          transport (std::make_unique<QuitAwareTransport> (transportToUse != nullptr ? std::move (transportToUse)
                                                                                     : std::make_unique<UnconnectedTransport>(),
                                                           isQuitting)),
          session (*transport, makeSessionSettings (baseUrl, options, std::move (announceSessionEnded)))
    {
    }

    static CommunitySession::Settings makeSessionSettings (const juce::String& baseUrl, const Options& options,
                                                           std::function<void()> announce)
    {
        CommunitySession::Settings settings;
        settings.baseUrl = baseUrl;
        settings.sleeper = options.sleeper ? options.sleeper : std::function<bool (int)> (interruptibleWait);
        settings.clock = options.clock;
        settings.tokenStore = options.tokenStore;
        settings.timeoutMs = options.requestTimeoutMs;
        settings.announceSessionEnded = std::move (announce);
        return settings;
    }

    template <typename Result>
    void deliver (const Callback<Result>& callback, Result result) const
    {
        juce::MessageManager::callAsync ([flag = alive, callback, result = std::move (result)]
        {
            if (flag->load() && callback)
                callback (result);
        });
    }

    /** Hands the result over to a receiver that may take it apart. */
    void handOver (const ListingCallback& callback, CommunityListResult result) const
    {
        juce::MessageManager::callAsync ([flag = alive, callback, result = std::move (result)]() mutable
        {
            if (flag->load() && callback)
                callback (std::move (result));
        });
    }

    const juce::String baseUrl;
    const Options options;
    const std::shared_ptr<std::atomic<bool>> alive;
    const std::function<bool()> isQuitting;
    std::unique_ptr<HttpTransport> transport;
    CommunitySession session;
    WebStreamCanceller streams;   // the download or upload stream open right now
};

//==============================================================================
HalvoCommunityClient::Worker::Worker()
    : juce::Thread ("HalvoCommunityClient")
{
}

HalvoCommunityClient::Worker::~Worker()
{
    dropQueuedJobs();
}

void HalvoCommunityClient::Worker::post (std::function<void()> job)
{
    {
        const juce::ScopedLock sl (queueLock);
        jobs.push_back (std::move (job));
    }

    notify();
}

void HalvoCommunityClient::Worker::run()
{
    // Declared first, so released after everything else this run holds.
    std::optional<LeftBehindThreads::Ticket> leftBehind;

    while (! threadShouldExit())
    {
        std::function<void()> job;

        {
            const juce::ScopedLock sl (queueLock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        if (job)
        {
            job();
            job = nullptr;
            HeapTrim::releaseIfNoted();
        }
        else
        {
            wait (1000);
        }
    }

    const juce::ScopedLock sl (queueLock);
    ended = true;
    if (ticket.has_value())
        leftBehind.emplace (std::move (*ticket));
}

bool HalvoCommunityClient::Worker::leaveBehind()
{
    const juce::ScopedLock sl (queueLock);
    if (ended)
        return false;
    ticket.emplace (LeftBehindThreads::enter (LeftBehindThreads::AtExit::abandon));
    return true;
}

void HalvoCommunityClient::Worker::dropQueuedJobs()
{
    std::deque<std::function<void()>> dropped;

    {
        const juce::ScopedLock sl (queueLock);
        dropped.swap (jobs);
    }
}

//==============================================================================
HalvoCommunityClient::HalvoCommunityClient (std::unique_ptr<HttpTransport> transportToUse)
    : HalvoCommunityClient (std::move (transportToUse), Options {})
{
}

HalvoCommunityClient::HalvoCommunityClient (std::unique_ptr<HttpTransport> transportToUse, Options options)
    : alive (std::make_shared<std::atomic<bool>> (true))
{
    // Posted to the message thread; checks the flag there, where the destructor also runs.
    auto announceSessionEnded = [flag = alive, this]
    {
        juce::MessageManager::callAsync ([flag, this]
        {
            if (flag->load() && onSessionExpired)
                onSessionExpired();
        });
    };

    // Listing replies run to tens of megabytes: their heap goes back to the system once freed.
    HeapTrim::keepLargeBlocksOutOfArenas();

    core = std::make_shared<Core> (std::move (transportToUse), options, alive, std::move (announceSessionEnded));
    worker = std::make_unique<Worker>();
    worker->startThread();
}

HalvoCommunityClient::~HalvoCommunityClient()
{
    alive->store (false);

    // Cancel the open stream first: a request blocked on a silent server would otherwise hold the
    // worker for its whole connection time-out.
    worker->signalThreadShouldExit();
    core->transport->cancelAll();
    core->streams.cancelAll();
    worker->notify();
    worker->dropQueuedJobs();

    // A quitting app waits for nothing whose result it drops: a job that has not ended yet (a
    // request its transport is slow to give up) finishes alone, on a worker that is never deleted
    // and keeps the module mapped while it runs.
    if (core->isQuitting() && worker->leaveBehind())
    {
        keptToTheEnd (std::move (worker));
        return;
    }

    // Otherwise the worker ends before the client does. Cancelled requests end within a few tens
    // of milliseconds and back-off waits at once; nothing else it does waits on the network.
    worker->waitForThreadToExit (-1);
    worker.reset();
}

void HalvoCommunityClient::queue (Job job)
{
    // A quitting app asks for nothing more; its results could not be delivered anyway.
    if (core->isQuitting())
        return;

    CommunityOwnerHooks hooks { onRefreshTokenChanged, installationId };

    worker->post ([c = core, hooks = std::move (hooks), job = std::move (job)]
    {
        job (*c, hooks);
    });
}

const juce::String& HalvoCommunityClient::getBaseUrl() const
{
    return core->baseUrl;
}

bool HalvoCommunityClient::hasSession() const
{
    return core->session.hasSession();
}

bool HalvoCommunityClient::hasCredentials() const
{
    return core->session.holdsToken();
}

void HalvoCommunityClient::setSession (juce::String accessToken, juce::String refreshToken, int accessLifetimeSeconds)
{
    core->session.setHasSession (accessToken.isNotEmpty());
    core->session.setHoldsToken (accessToken.isNotEmpty() || refreshToken.isNotEmpty());

    queue ([accessToken, refreshToken, accessLifetimeSeconds] (Core& c, const CommunityOwnerHooks&)
    {
        c.session.install (accessToken, refreshToken, accessLifetimeSeconds);
    });
}

void HalvoCommunityClient::clearSession()
{
    core->session.setHasSession (false);
    core->session.setHoldsToken (false);

    queue ([] (Core& c, const CommunityOwnerHooks&)
    {
        c.session.clear();
    });
}

//==============================================================================
namespace
{
    /** One page or every page; refused before any request when the address is not a web address. */
    CommunityListResult fetchListing (HalvoCommunityClient::Core& c, const CommunityListQuery& query, bool allPages)
    {
        if (! ServiceAddress::isWebAddress (c.baseUrl))
        {
            CommunityListResult result;
            result.error = CommunityErrorText::unsupportedAddress;
            result.errorKind = communityErrorOther;
            return result;
        }

        return allPages ? CommunityListing::fetchAllPages (*c.transport, c.baseUrl, query, c.options.requestTimeoutMs)
                        : CommunityListing::fetchPage (*c.transport, c.baseUrl, query, c.options.requestTimeoutMs);
    }
}

void HalvoCommunityClient::listPresets (ListQuery query, ListingCallback onResult)
{
    queue ([query = std::move (query), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks&)
    {
        c.handOver (onResult, fetchListing (c, query, false));
    });
}

void HalvoCommunityClient::paginatedListPresets (ListQuery query, ListingCallback onResult)
{
    queue ([query = std::move (query), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks&)
    {
        c.handOver (onResult, fetchListing (c, query, true));
    });
}

//==============================================================================
void HalvoCommunityClient::startDeviceAuth (juce::String clientName, Callback<DeviceAuthStartResult> onResult)
{
    queue ([clientName = std::move (clientName), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks& hooks)
    {
        if (const auto problem = credentialAddressProblem (c.baseUrl); problem.isNotEmpty())
        {
            DeviceAuthStartResult result;
            result.error = problem;
            c.deliver (onResult, std::move (result));
            return;
        }

        const auto request = DeviceAuth::startRequest (c.baseUrl, clientName, hooks.installationId, c.options.requestTimeoutMs);
        c.deliver (onResult, DeviceAuth::readStart (c.transport->send (request)));
    });
}

void HalvoCommunityClient::pollDeviceAuth (juce::String deviceCode, Callback<DeviceAuthPollResult> onResult)
{
    queue ([deviceCode = std::move (deviceCode), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks&)
    {
        if (const auto problem = credentialAddressProblem (c.baseUrl); problem.isNotEmpty())
        {
            DeviceAuthPollResult result;
            result.error = problem;
            c.deliver (onResult, std::move (result));
            return;
        }

        const auto request = DeviceAuth::pollRequest (c.baseUrl, deviceCode, c.options.requestTimeoutMs);
        c.deliver (onResult, DeviceAuth::readPoll (c.transport->send (request)));
    });
}

//==============================================================================
void HalvoCommunityClient::downloadPreset (juce::String slug, juce::File targetFolder, juce::String extension,
                                           Callback<CommunityDownloadResult> onResult, BytesCheck checkBytes)
{
    queue ([slug = std::move (slug), targetFolder, extension = std::move (extension), onResult = std::move (onResult),
            checkBytes = std::move (checkBytes)]
           (Core& c, const CommunityOwnerHooks&)
    {
        CommunityDownloadResult result;

        const auto fail = [&] (const juce::String& error, int kind)
        {
            result.error = error;
            result.errorKind = kind;
            c.deliver (onResult, std::move (result));
        };

        auto bytes = PresetTransfers::fetchBytes (c.baseUrl, slug, extension, c.options.downloadTimeoutMs,
                                                  c.options.maxReplyBytes, c.streams);
        result.httpStatus = bytes.httpStatus;

        if (bytes.error.isNotEmpty())
            return fail (bytes.error, bytes.errorKind);

        // The row's kind decides what the file is, whatever extension the service's name has:
        // a curve saved under a plug-in preset's name would be listed by neither browser.
        bytes.fileName = PresetTransfers::nameOfKind (bytes.fileName, extension);

        // The name comes from the server: only a file the product reads may land on disk.
        if (! PresetTransfers::isPresetFileName (bytes.fileName))
            return fail (CommunityErrorText::notAPresetFile, communityErrorOther);

        if (checkBytes)
            if (const auto refused = checkBytes (bytes.data); refused.isNotEmpty())
                return fail (refused, communityErrorOther);

        // The folder is the user's and may lie on a share that stopped answering: the bytes are
        // written on a thread of the folder's own, and this worker goes on with the next request.
        // They are held until then, no more than the reply's cap.
        if (c.isQuitting())
            return; // nobody is left to tell
        static std::atomic<juce::uint64> downloads { 0 };
        const auto key = targetFolder.getFullPathName() + "\ndownload " + juce::String (++downloads);
        UserFolderWork::Work write = [targetFolder, fileName = bytes.fileName,
                                      data = std::make_shared<const juce::MemoryBlock> (std::move (bytes.data)),
                                      status = bytes.httpStatus, flag = c.alive, onResult]
                                     (const UserFolderWork::Progress& progress)
        {
            progress (targetFolder.getChildFile (fileName).getFullPathName());
            auto written = writeDownload (targetFolder, fileName, *data);
            written.httpStatus = status;
            MessagePosts::post ([flag, onResult, written = std::move (written)]
            {
                if (flag->load() && onResult)
                    onResult (written);
            });
            return std::any(); // told above, nothing to keep
        };
        UserFolderWork::ask (key, targetFolder, UserFolderWork::newRound(), std::move (write), {});
    });
}

void HalvoCommunityClient::fetchPresetBytes (juce::String slug, Callback<CommunityFetchResult> onResult)
{
    queue ([slug = std::move (slug), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks&)
    {
        auto bytes = PresetTransfers::fetchBytes (c.baseUrl, slug, {}, c.options.downloadTimeoutMs,
                                                  c.options.maxReplyBytes, c.streams);
        CommunityFetchResult result;
        result.httpStatus = bytes.httpStatus;
        result.error = bytes.error;
        result.errorKind = bytes.errorKind;

        if (bytes.error.isEmpty())
            result.data = std::move (bytes.data);

        c.deliver (onResult, std::move (result));
    });
}

//==============================================================================
void HalvoCommunityClient::uploadPreset (juce::File file, juce::String title, juce::String description,
                                         juce::String tags, juce::String type, Callback<CommunityUploadResult> onResult)
{
    UploadFields fields { std::move (title), std::move (description), std::move (tags), std::move (type) };

    queue ([file, fields = std::move (fields), onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks& hooks)
    {
        CommunityUploadResult result;

        const auto fail = [&] (const juce::String& error, int kind)
        {
            result.error = error;
            result.errorKind = kind;
            c.deliver (onResult, std::move (result));
        };

        if (! c.session.hasAnyToken())
            return fail (CommunityErrorText::notSignedIn, communityErrorOther);

        if (! file.existsAsFile())
            return fail (CommunityErrorText::fileNotFound, communityErrorOther);

        if (const auto problem = credentialAddressProblem (c.baseUrl); problem.isNotEmpty())
            return fail (problem, communityErrorOther);

        juce::MemoryBlock fileData;

        if (const auto read = readRegularFile (file, (juce::int64) c.options.maxReplyBytes, fileData); ! read)
            return fail (read.outcome == FileReadOutcome::tooLarge ? CommunityErrorText::fileTooLarge
                                                                   : CommunityErrorText::fileUnreadable,
                         communityErrorOther);

        const auto response = c.session.performAuthedWithRetry ([&] (const juce::String& accessToken)
        {
            return PresetTransfers::sendUpload (c.baseUrl, accessToken, fields, file.getFileName(), fileData,
                                                c.options.uploadTimeoutMs, c.options.maxReplyBytes, c.streams);
        }, hooks);

        result.httpStatus = response.status;

        if (response.error.isNotEmpty())
            return fail (response.error, errorKindFor (response));

        if (isSuccessStatus (response.status))
        {
            result.slug = CommunityJson::text (CommunityJson::parse (response.body), "slug");

            // An answer that names no uploaded preset is no confirmation: say the reply was bad.
            if (result.slug.isEmpty())
                return fail (CommunityErrorText::malformed, communityErrorOther);

            c.deliver (onResult, std::move (result));
            return;
        }

        if (response.status == 401)
            return fail (c.session.unauthorisedErrorText(), communityErrorClient);

        fail (errorTextFromReply (response.body, response.status, { "error" }), errorKindForStatus (response.status));
    });
}

void HalvoCommunityClient::fetchProfile (Callback<ProfileResult> onResult)
{
    queue ([onResult = std::move (onResult)] (Core& c, const CommunityOwnerHooks& hooks)
    {
        ProfileResult result;

        const auto fail = [&] (const juce::String& error)
        {
            result.error = error;
            c.deliver (onResult, std::move (result));
        };

        if (! c.session.hasAnyToken())
            return fail (CommunityErrorText::notSignedIn);

        if (const auto problem = credentialAddressProblem (c.baseUrl); problem.isNotEmpty())
            return fail (problem);

        const auto response = c.session.performAuthedWithRetry ([&] (const juce::String& accessToken)
        {
            HttpRequest request;
            request.url = c.baseUrl + "/api/me";
            request.bearerToken = accessToken;
            request.timeoutMs = c.options.requestTimeoutMs;
            return c.transport->send (request);
        }, hooks);

        result.httpStatus = response.status;

        if (response.error.isNotEmpty())
            return fail (response.error);

        if (isSuccessStatus (response.status))
        {
            result.handle = CommunityJson::text (CommunityJson::parse (response.body), "handle");
            c.deliver (onResult, std::move (result));
            return;
        }

        if (response.status == 401)
            return fail (c.session.unauthorisedErrorText());

        fail (errorTextFromReply (response.body, response.status, { "errorCode", "error" }));
    });
}

} // namespace Service
