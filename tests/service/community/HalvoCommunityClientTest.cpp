/*
 * Checks how the client runs its jobs and how it ends: queue order, delivery on the message
 * thread, closing with work under way, quitting, and the choice of base address. The tests rely on
 * the message loop running only while they pump it, so a result can be held undelivered while the
 * client is destroyed. Closing is done by resetting the fixture's client pointer, after which the
 * loop is pumped again to show that nothing arrives late. Requests are held in place by server
 * rules or by a transport that is slow to cancel, and state that must outlive the client is held
 * in shared pointers.
 */
#include "CommunityTestSupport.h"

#include "support/ThreadCount.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>

using namespace community_test;
using namespace Service;

namespace
{

// An empty value removes the variable on both branches: _putenv_s does so by itself, elsewhere it
// takes the explicit unsetenv.
void setEnvironment (const char* name, const char* value)
{
   #if JUCE_WINDOWS
    _putenv_s (name, value);
   #else
    if (value[0] == 0)
        ::unsetenv (name);
    else
        ::setenv (name, value, 1);
   #endif
}

/** Sets an environment variable for a test's lifetime and restores it afterwards. */
struct ScopedEnvironment
{
    // The old value is read in the initialiser list, before the body overwrites it. A variable
    // that was not set reads as empty, so the destructor removes it again.
    ScopedEnvironment (const char* n, const char* value)
        : name (n), previous (juce::SystemStats::getEnvironmentVariable (n, {}))
    {
        setEnvironment (name, value);
    }

    ~ScopedEnvironment()  { setEnvironment (name, previous.toRawUTF8()); }

    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name;
    juce::String previous;
};

class HalvoCommunityClientTest : public LoopbackTest
{
protected:
    // createTempFile only picks a name; writing the text is what creates the file. It is noted in
    // scratch so that TearDown can delete it.
    juce::File scratchFile()
    {
        auto file = juce::File::createTempFile (".plvpreset");
        file.replaceWithText ("preset bytes");
        scratch.add (file);
        return file;
    }

    // The base class goes first because it destroys the client, and an upload could otherwise
    // still be reading a file that is being deleted.
    void TearDown() override
    {
        LoopbackTest::TearDown();

        for (auto& f : scratch)
            f.deleteRecursively();
    }

    juce::Array<juce::File> scratch;
};

TEST_F (HalvoCommunityClientTest, JobsRunOneAtATimeInQueueOrderAndAnswerOnTheMessageThread)
{
    // Holding back the first request for 300 ms makes the order meaningful: if the jobs ran side
    // by side, "quick" would finish first.
    server->addFaults (R"({"path": "/api/community/presets", "delayMs": 300})");
    auto& c = makeClient();

    // Both callbacks append to this list without a lock, which works because they run on the
    // message thread, as checked below.
    auto order = std::make_shared<juce::StringArray>();
    ResultSlot<CommunityListResult> slow;
    ResultSlot<DeviceAuthStartResult> quick;

    c.listPresets ({}, [order, cb = slow.callback()] (const CommunityListResult& r) { order->add ("slow"); cb (r); });
    c.startDeviceAuth ("n", [order, cb = quick.callback()] (const DeviceAuthStartResult& r) { order->add ("quick"); cb (r); });

    ASSERT_TRUE (pumpUntil ([&] { return order->size() == 2; }));
    EXPECT_EQ (*order, juce::StringArray ({ "slow", "quick" }));
    EXPECT_TRUE (slow.arrivedOnMessageThread());
    EXPECT_TRUE (quick.arrivedOnMessageThread());
    EXPECT_EQ (slow.deliveries(), 1);
    EXPECT_EQ (quick.deliveries(), 1);

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 2);
    EXPECT_EQ (recorded[0]["path"].toString(), "/api/community/presets");
    EXPECT_EQ (recorded[1]["path"].toString(), "/api/auth/device");
}

TEST_F (HalvoCommunityClientTest, SessionChangesTakeEffectBeforeLaterOperations)
{
    server->configure (R"({"validAccessTokens": ["a0"]})");
    auto& c = makeClient();

    c.setSession ("a0", {}, 3600);
    ResultSlot<ProfileResult> first;
    c.fetchProfile (first.callback());

    // Called before the first result is awaited. That fetch still succeeds with "a0", so a session
    // change takes its place in the queue and affects only the operations after it.
    c.clearSession();
    ResultSlot<ProfileResult> second;
    c.fetchProfile (second.callback());

    EXPECT_EQ (await (first).handle, "tester");
    EXPECT_EQ (await (second).error, "Not signed in");
    // The second fetch fails without a request, leaving just the one from the first.
    EXPECT_EQ (server->requests().size(), 1);
}

TEST_F (HalvoCommunityClientTest, ResultPostedForADestroyedClientIsDropped)
{
    ResultSlot<CommunityListResult> slot;
    makeClient().listPresets ({}, slot.callback());

    // Let the job finish and post its result, but do not run the message loop yet.
    ASSERT_TRUE (server->waitForRequests (1));
    juce::Thread::sleep (200);
    client.reset();

    pumpFor (200);
    EXPECT_EQ (slot.deliveries(), 0);
}

TEST_F (HalvoCommunityClientTest, SessionExpiryPostedForADestroyedClientIsDropped)
{
    server->addFaults (R"({"path": "/api/auth/refresh", "status": 401})");
    auto& c = makeClient();
    auto expiries = std::make_shared<int> (0);
    c.onSessionExpired = [expiries] { ++*expiries; };
    // With no access token and a lifetime of 0, the fetch has to refresh first. The 401 then leads
    // to two posts, the expiry notice and the fetch's own result, and both must be dropped.
    c.setSession ({}, "r-unknown", 0);

    ResultSlot<ProfileResult> slot;
    c.fetchProfile (slot.callback());
    ASSERT_TRUE (server->waitForRequests (1));
    juce::Thread::sleep (200);
    client.reset();

    pumpFor (200);
    EXPECT_EQ (*expiries, 0);
    EXPECT_EQ (slot.deliveries(), 0);
}

TEST_F (HalvoCommunityClientTest, ClosingWhileARequestHangsEndsTheRequestByItsCancel)
{
    struct Case
    {
        const char* name;
        const char* path;
        std::function<void (HalvoCommunityClient&, std::shared_ptr<int>)> start;
    };

    // The inner lambda is generic so that one counter fits the three different result types.
    auto countResult = [] (std::shared_ptr<int> n) { return [n] (const auto&) { ++*n; }; };

    const Case cases[] = {
        { "JSON request", "/api/me", [&] (HalvoCommunityClient& c, std::shared_ptr<int> n) { c.fetchProfile (countResult (n)); } },
        { "download", "/api/download/s", [&] (HalvoCommunityClient& c, std::shared_ptr<int> n)
          { c.downloadPreset ("s", juce::File::getSpecialLocation (juce::File::tempDirectory), "x", countResult (n)); } },
        { "upload", "/api/upload", [&] (HalvoCommunityClient& c, std::shared_ptr<int> n)
          { c.uploadPreset (scratchFile(), "t", "d", "", "preset", countResult (n)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // "a0" is valid and the session below gives it an hour, so no refresh comes first and the
        // hanging request is the first one the server sees.
        server->reset (R"({"validAccessTokens": ["a0"]})");
        server->addFaults (juce::String (R"({"path": ")") + c.path + R"(", "hang": true})");

        // The exchanges' own limits are minutes away: only the close's cancel can end the
        // request within the generous limit below.
        auto o = options();
        o.requestTimeoutMs = o.downloadTimeoutMs = o.uploadTimeoutMs = 180000;
        auto& cl = makeClient (o);
        cl.setSession ("a0", "r0", 3600);
        auto results = std::make_shared<int> (0);
        c.start (cl, results);

        // Queued behind the hanging one: must never start.
        ResultSlot<CommunityListResult> queued;
        cl.listPresets ({}, queued.callback());

        ASSERT_TRUE (server->waitForRequests (1));

        // Only the destruction is timed. The unsigned difference stays right even if the counter
        // wraps in between.
        const auto started = juce::Time::getMillisecondCounter();
        client.reset();
        const auto elapsed = juce::Time::getMillisecondCounter() - started;

        EXPECT_LT (elapsed, 30000u);
        pumpFor (100);
        EXPECT_EQ (*results, 0);
        EXPECT_EQ (queued.deliveries(), 0);
        // A single request shows that closing did not let the queued listing start once the
        // hanging one had ended.
        EXPECT_EQ (server->requests().size(), 1);
        // Frees the server's held request before the next case resets it.
        server->releaseHangs();
    }
}

TEST_F (HalvoCommunityClientTest, NothingIsSentOnceTheAppIsQuitting)
{
    // Five presets listed two to a page: a walk of several pages, its first page held back
    // until the app has begun to quit.
    juce::String presets;

    // The seconds run from 09 down to 05, so p0 is the newest and the list is already in
    // newest-first order. Two to a page makes three pages of 2, 2 and 1.
    for (int i = 0; i < 5; ++i)
        presets << (i > 0 ? "," : "") << R"({"slug": "p)" << i << R"(", "type": "preset", "updatedAt": "2024-05-01T10:00:0)" << (9 - i) << R"(Z"})";

    server->reset (R"({"presets": [)" + presets + R"(], "validAccessTokens": ["a0"]})");
    server->addFaults (R"({"path": "/api/community/presets", "delayMs": 300})");

    auto quitting = std::make_shared<std::atomic<bool>> (false);
    auto o = options();
    o.isQuitting = [quitting] { return quitting->load(); };
    auto& c = makeClient (o);
    c.setSession ("a0", "r0", 3600);

    ResultSlot<CommunityListResult> walk;
    CommunityListQuery query;
    query.limit = 2;
    c.paginatedListPresets (query, walk.callback());
    // The first page must have reached the server before the flag is set; its 300 ms delay leaves
    // time to set it before the reply.
    ASSERT_TRUE (server->waitForRequests (1));

    // The close click: the page under way ends, no further page is asked for.
    quitting->store (true);
    // The walk that had already begun still answers, with an error in place of a partial list
    // passed off as complete. The operations queued afterwards get no callback at all.
    const auto result = await (walk);
    EXPECT_TRUE (result.error.isNotEmpty());

    // Nor is anything asked for later.
    ResultSlot<CommunityListResult> later;
    ResultSlot<ProfileResult> profile;
    c.listPresets ({}, later.callback());
    c.fetchProfile (profile.callback());
    // Proving that nothing happens needs a fixed wait: long enough for a stray request or result
    // to show up.
    pumpFor (400);

    EXPECT_EQ (server->requests().size(), 1);
    EXPECT_EQ (later.deliveries(), 0);
    EXPECT_EQ (profile.deliveries(), 0);
}

/** A transport that notices a cancel only some time after it: the request still ends, later
    than a short shutdown wait would allow. */
class SlowToCancelTransport : public HttpTransport
{
public:
    // Shared with the test because the client owns the transport and destroys it, while the flags
    // are read afterwards. All three are guarded by the lock.
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        bool sending = false, cancelled = false, returned = false;
    };

    explicit SlowToCancelTransport (std::shared_ptr<State> s) : state (std::move (s)) {}

    // Blocks until cancelAll is called; there is no timeout of its own.
    HttpResponse send (const HttpRequest&) override
    {
        std::unique_lock<std::mutex> guard (state->lock);
        state->sending = true;
        state->changed.notify_all();
        // Waiting releases the lock, which lets cancelAll in. The predicate covers a cancel that
        // came before the wait as well as a spurious wake-up.
        state->changed.wait (guard, [this] { return state->cancelled; });
        guard.unlock();

        // Slept without the lock, so the test can read the flags while the request is still
        // winding down.
        juce::Thread::sleep (2200);

        guard.lock();
        state->returned = true;
        return { 0, {}, "cancelled" };
    }

    void cancelAll() override
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->cancelled = true;
        state->changed.notify_all();
    }

private:
    std::shared_ptr<State> state;
};

TEST_F (HalvoCommunityClientTest, ClosingWaitsForTheRunningJobSoNoThreadOutlivesTheClient)
{
    // Counted before the client exists, so the comparison at the end covers its worker thread.
    const auto threadsBefore = halvo_test::processThreadCount();
    auto state = std::make_shared<SlowToCancelTransport::State>();
    client = std::make_unique<HalvoCommunityClient> (std::make_unique<SlowToCancelTransport> (state), options());

    ResultSlot<CommunityListResult> slot;
    client->listPresets ({}, slot.callback());
    {
        // The inner scope matters: cancelAll takes this same lock, so closing the client while
        // holding it would deadlock.
        std::unique_lock<std::mutex> guard (state->lock);
        ASSERT_TRUE (state->changed.wait_for (guard, std::chrono::seconds (5), [&] { return state->sending; }));
    }

    client.reset();

    {
        const std::lock_guard<std::mutex> guard (state->lock);
        EXPECT_TRUE (state->returned);  // the job ended before the client did
    }
    EXPECT_EQ (halvo_test::settledThreadCount (threadsBefore), threadsBefore);
    pumpFor (50);
    EXPECT_EQ (slot.deliveries(), 0);
}

// A quitting app drops every result: its close waits for no job still running (a request whose
// transport is slow to give up), which ends on its own, counted as left behind and never awaited
// by the process's exit.
TEST_F (HalvoCommunityClientTest, ClosingWhileQuittingLeavesTheRunningJobBehindUnawaited)
{
    // The count of left-behind threads is shared by the whole process, so it has to be zero first
    // for the 1 expected below to mean this test's job.
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";
    auto state = std::make_shared<SlowToCancelTransport::State>();
    auto quitting = std::make_shared<std::atomic<bool>> (false);
    auto o = options();
    o.isQuitting = [quitting] { return quitting->load(); };
    client = std::make_unique<HalvoCommunityClient> (std::make_unique<SlowToCancelTransport> (state), o);

    ResultSlot<CommunityListResult> slot;
    client->listPresets ({}, slot.callback());
    {
        std::unique_lock<std::mutex> guard (state->lock);
        ASSERT_TRUE (state->changed.wait_for (guard, std::chrono::seconds (5), [&] { return state->sending; }));
    }

    // Must come before the reset, since the quitting flag is what makes the close skip its wait.
    quitting->store (true);
    client.reset();

    {
        const std::lock_guard<std::mutex> guard (state->lock);
        EXPECT_TRUE (state->cancelled);
        // The cancel has been passed on, but the transport sleeps 2200 ms after it, so a close
        // that did not wait gets here while the request is still ending.
        EXPECT_FALSE (state->returned) << "the close waited for the running job";
    }
    EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
    EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), 0);

    // Lets the job finish within this test, so no thread is left to disturb the thread counts of
    // others.
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (20000));
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        EXPECT_TRUE (state->returned);
    }
    pumpFor (50);
    EXPECT_EQ (slot.deliveries(), 0);
}

TEST_F (HalvoCommunityClientTest, ClosingDuringABackOffWaitEndsItWithoutTouchingTheSession)
{
    server->configure (R"({"validRefreshTokens": ["r0"]})");
    server->addFaults (R"({"path": "/api/auth/refresh", "status": 429, "times": -1})");

    // The real interruptible wait (the first back-off is a full second), announcing that it began,
    // so the close below lands inside the wait and not on the request before it.
    auto waitBegan = std::make_shared<juce::WaitableEvent> (true);
    auto interrupted = std::make_shared<std::atomic<int>> (-1); // the wait's answer: 1 ended by the close
    auto o = options();
    o.sleeper = [waitBegan, interrupted] (int ms)
    {
        waitBegan->signal();
        const bool byClose = Service::interruptibleWait (ms);
        interrupted->store (byClose ? 1 : 0);
        return byClose;
    };
    auto store = std::make_shared<InMemoryTokenStore> ("r0");
    o.tokenStore = store;
    auto& c = makeClient (o);
    auto expiries = std::make_shared<int> (0);
    c.onSessionExpired = [expiries] { ++*expiries; };
    // As there is no access token, the fetch starts with a refresh; its 429 is what sends the
    // worker into the back-off.
    c.setSession ({}, "r0", 0);

    ResultSlot<ProfileResult> slot;
    c.fetchProfile (slot.callback());
    ASSERT_TRUE (server->waitForRequests (1));
    ASSERT_TRUE (waitBegan->wait (20000));

    client.reset(); // waits for the worker, so the wait has answered

    EXPECT_EQ (interrupted->load(), 1) << "the back-off ran its full time instead of ending at the close";
    pumpFor (100);
    EXPECT_EQ (slot.deliveries(), 0);
    EXPECT_EQ (*expiries, 0);
    // Being asked to slow down, then interrupted, says nothing about the token: it stays stored,
    // no forget is requested and no expiry is announced.
    EXPECT_EQ (store->current(), "r0");
    EXPECT_TRUE (store->forgets().empty());
    EXPECT_EQ (server->requests().size(), 1);
}

TEST_F (HalvoCommunityClientTest, BaseAddressComesFromTheEnvironmentWhenNotGiven)
{
    {
        // The block's end restores the variable before the next block sets it again. An empty
        // baseUrl in the options is what makes the client look at the environment.
        ScopedEnvironment env ("HALVO_BASE_URL", server->baseUrl().toRawUTF8());
        auto o = options();
        o.baseUrl = {};
        auto& c = makeClient (o);

        EXPECT_EQ (c.getBaseUrl(), server->baseUrl());
        ResultSlot<CommunityListResult> slot;
        c.listPresets ({}, slot.callback());
        EXPECT_TRUE (await (slot).error.isEmpty());
        EXPECT_EQ (server->requests().size(), 1);
    }

    {
        // An empty value counts as not set and falls through to the default. Only the address is
        // read here, so nothing is sent to it.
        ScopedEnvironment env ("HALVO_BASE_URL", "");
        auto o = options();
        o.baseUrl = {};
        EXPECT_EQ (makeClient (o).getBaseUrl(), HalvoCommunityClient::defaultBaseUrl);
    }
}

TEST_F (HalvoCommunityClientTest, MissingTransportBehavesAsOffline)
{
    // The operation still answers through the message loop, with the error of a failed connection,
    // so callers need no special case for a null transport.
    client = std::make_unique<HalvoCommunityClient> (nullptr, options());

    ResultSlot<CommunityListResult> slot;
    client->listPresets ({}, slot.callback());

    const auto result = await (slot);
    EXPECT_EQ (result.error, "Network error");
    EXPECT_EQ (result.errorKind, 1);
}

} // namespace
