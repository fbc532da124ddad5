/*
 * Runs SecretServiceStore on a fake client whose state the test shares, since the store owns the
 * client itself. Through that state a test reads what reached the service, makes it stop answering
 * and counts the calls it got. The tests follow a secret through an answering service, then
 * through the fallback to memory, and finally swap the platform's store for another within a
 * scope.
 */
#include "service/auth/SecretServiceStore.h"

#include "AuthTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using Service::SecretServiceClient;
using Service::SecretServiceStore;
using Reply = SecretServiceClient::Reply;

namespace
{
/** A Secret Service that answers until told to go away. */
class FakeService final : public SecretServiceClient
{
public:
    struct State
    {
        std::map<juce::String, juce::String> items;
        // While false, each operation returns unavailable and leaves items as they are.
        bool answering = true;
        int calls = 0;
    };

    explicit FakeService (std::shared_ptr<State> s) : state (std::move (s)) {}

    Reply store (const juce::String& key, const juce::String& value) override
    {
        if (! answer())
            return Reply::unavailable;
        state->items[key] = value;
        return Reply::done;
    }

    Reply lookup (const juce::String& key, juce::String& value) override
    {
        if (! answer())
            return Reply::unavailable;
        const auto found = state->items.find (key);
        // An absent key leaves the caller's value untouched.
        if (found == state->items.end())
            return Reply::absent;
        value = found->second;
        return Reply::done;
    }

    Reply clear (const juce::String& key) override
    {
        if (! answer())
            return Reply::unavailable;
        // erase gives the number of entries removed, 0 or 1 in a map, so clearing the same key
        // twice gives done, then absent.
        return state->items.erase (key) > 0 ? Reply::done : Reply::absent;
    }

private:
    bool answer()
    {
        // Counted before the answer is decided, so refused calls show up in the count too.
        ++state->calls;
        return state->answering;
    }

    std::shared_ptr<State> state;
};
} // namespace

TEST (SecretServiceStore, KeepsSecretsInTheServiceWhileItAnswers)
{
    auto service = std::make_shared<FakeService::State>();
    SecretServiceStore store (std::make_unique<FakeService> (service));

    EXPECT_FALSE (store.load ("refresh_token").has_value());
    EXPECT_TRUE (store.store ("refresh_token", "r1"));
    EXPECT_EQ (service->items["refresh_token"], "r1");
    EXPECT_EQ (store.load ("refresh_token"), juce::String ("r1"));
    EXPECT_TRUE (store.remove ("refresh_token"));
    EXPECT_TRUE (store.remove ("refresh_token")); // nothing left is success too
    EXPECT_FALSE (store.isKeepingSecretsInMemory());
}

TEST (SecretServiceStore, FallsBackToMemoryForTheSessionWhenNoServiceAnswers)
{
    auth_test::TempUserRoot temp;
    auto service = std::make_shared<FakeService::State>();
    service->answering = false;
    SecretServiceStore store (std::make_unique<FakeService> (service));

    EXPECT_FALSE (store.store ("refresh_token", "r1")); // kept for the session only: reported
    EXPECT_TRUE (store.isKeepingSecretsInMemory());
    EXPECT_EQ (store.load ("refresh_token"), juce::String ("r1"));

    // Sticky: a service that turns up later is not consulted, so what was stored is what is read.
    service->answering = true;
    // The refused store above has already raised the count, so the check at the end compares with
    // this value and not with zero.
    const int callsBefore = service->calls;
    EXPECT_EQ (store.load ("refresh_token"), juce::String ("r1"));
    EXPECT_FALSE (store.store ("refresh_token", "r2"));
    EXPECT_EQ (store.load ("refresh_token"), juce::String ("r2"));
    EXPECT_TRUE (store.remove ("refresh_token"));
    EXPECT_FALSE (store.load ("refresh_token").has_value());
    EXPECT_EQ (service->calls, callsBefore);

    // Nothing of it reached the disk.
    EXPECT_EQ (temp.root.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
}

TEST (SecretServiceStore, ScopedFactoryReplacesThePlatformStore)
{
    {
        Service::ScopedSecretStoreFactory scoped ([] { return std::make_unique<Service::SessionSecretStore>(); });
        // The temporary store lives until the end of this statement, so the cast pointer is
        // compared while its object still exists.
        EXPECT_NE (dynamic_cast<Service::SessionSecretStore*> (Service::createPlatformSecretStore().get()), nullptr);
    }
}
