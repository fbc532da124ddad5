#pragma once

#include "support/LoopbackServer.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/JuceHttpTransport.h"
#include "service/community/RefreshTokenStore.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#if ! JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// JUCE's own dispatch step (what runDispatchLoopUntil uses), for builds without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace community_test
{

/** Runs the message loop of the test thread (the message thread) until the predicate holds or
    the time is up. */
template <typename Predicate>
bool pumpUntil (Predicate predicate, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
       #else
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
       #endif
    }

    return true;
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

/** Catches one operation's result; safe to outlive (a late delivery writes to shared state). */
template <typename Result>
class ResultSlot
{
public:
    std::function<void (const Result&)> callback()
    {
        return [s = state] (const Result& result)
        {
            s->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            s->value = result;
            ++s->deliveries;
        };
    }

    bool wait (int timeoutMs = 5000)     { return pumpUntil ([s = state] { return s->deliveries > 0; }, timeoutMs); }
    const Result& get() const            { return *state->value; }
    int deliveries() const               { return state->deliveries; }
    bool arrivedOnMessageThread() const  { return state->onMessageThread; }

private:
    struct State
    {
        std::optional<Result> value;
        int deliveries = 0;
        bool onMessageThread = false;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

// A hang guard, not a speed target: instrumented builds run many times slower (a large reply
// through the loopback server most of all).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int hangGuardScale = 10;
#else
constexpr int hangGuardScale = 1;
#endif

/** Waits for a result and returns it; fails the test when none arrives. */
template <typename Result>
Result await (ResultSlot<Result>& slot, int timeoutMs = 5000)
{
    timeoutMs *= hangGuardScale;
    if (! slot.wait (timeoutMs))
    {
        ADD_FAILURE() << "no result within " << timeoutMs << " ms";
        return {};
    }

    return slot.get();
}

/** The millisecond counter the client's session runs on, set by the test. */
struct FakeClock
{
    std::shared_ptr<std::atomic<juce::uint32>> now = std::make_shared<std::atomic<juce::uint32>> (1000000);

    std::function<juce::uint32()> function() const  { return [n = now] { return n->load(); }; }
    void advance (juce::uint32 ms)                  { *now += ms; }
};

/** Records every back-off wait instead of sleeping. */
struct RecordingSleeper
{
    struct State
    {
        std::mutex lock;
        std::vector<int> waits;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    std::function<bool (int)> function() const
    {
        return [s = state] (int ms)
        {
            const std::lock_guard<std::mutex> guard (s->lock);
            s->waits.push_back (ms);
            return false;
        };
    }

    std::vector<int> waits() const
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->waits;
    }
};

/** Stands in for the account store: successive loads can be scripted to show another instance
    rotating the token in between. */
class InMemoryTokenStore : public Service::RefreshTokenStore
{
public:
    explicit InMemoryTokenStore (juce::String initial = {}) : token (std::move (initial)) {}

    juce::String loadRefreshToken() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++loads;

        if (! scriptedLoads.empty())
        {
            token = scriptedLoads.front();
            scriptedLoads.erase (scriptedLoads.begin());
        }

        return token;
    }

    bool forgetRefreshTokenIfEquals (const juce::String& failedToken) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        forgetRequests.push_back (failedToken);

        if (writtenBeforeForget.isNotEmpty())
            token = writtenBeforeForget;

        if (token != failedToken)
            return false;

        token.clear();
        return true;
    }

    void set (const juce::String& t)                      { const std::lock_guard<std::mutex> guard (lock); token = t; }
    juce::String current()                                { const std::lock_guard<std::mutex> guard (lock); return token; }
    /** The store's content as each of the next loads finds it. */
    void scriptLoads (std::vector<juce::String> values)   { const std::lock_guard<std::mutex> guard (lock); scriptedLoads = std::move (values); }
    std::vector<juce::String> forgets()                   { const std::lock_guard<std::mutex> guard (lock); return forgetRequests; }
    /** Another instance stores this token just before the client asks to forget its own. */
    void writeBeforeForget (const juce::String& t)        { const std::lock_guard<std::mutex> guard (lock); writtenBeforeForget = t; }

private:
    std::mutex lock;
    juce::String token;
    std::vector<juce::String> scriptedLoads;
    std::vector<juce::String> forgetRequests;
    juce::String writtenBeforeForget;
    int loads = 0;
};

/** One loopback server per test suite, reset before every test. */
class LoopbackTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()     { server = std::make_unique<LoopbackServer>(); }
    static void TearDownTestSuite()  { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (server != nullptr && server->isRunning()) << "loopback server did not start";
        server->reset();
    }

    void TearDown() override
    {
        client.reset();
        server->releaseHangs();
    }

    /** The test server under an address form the credential rule does not accept (an IPv4-mapped
        IPv6 loopback): a request wrongly sent there still reaches only the test server. */
    static juce::String unacceptedLoopbackBaseUrl()
    {
        return "http://[::ffff:127.0.0.1]:" + juce::String (server->getPort());
    }

    Service::HalvoCommunityClient::Options options()
    {
        Service::HalvoCommunityClient::Options o;
        o.baseUrl = server->baseUrl();
        o.sleeper = sleeper.function();
        o.clock = clock.function();
        return o;
    }

    Service::HalvoCommunityClient& makeClient()
    {
        return makeClient (options());
    }

    Service::HalvoCommunityClient& makeClient (Service::HalvoCommunityClient::Options o)
    {
        client = std::make_unique<Service::HalvoCommunityClient> (std::make_unique<Service::JuceHttpTransport> (o.maxReplyBytes),
                                                                  std::move (o));
        return *client;
    }

    static inline std::unique_ptr<LoopbackServer> server;
    FakeClock clock;
    RecordingSleeper sleeper;
    std::unique_ptr<Service::HalvoCommunityClient> client;
};

} // namespace community_test
