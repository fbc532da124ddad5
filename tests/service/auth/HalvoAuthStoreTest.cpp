#include "service/LeftBehindThreads.h"
#include "service/SettingsWriter.h"
#include "service/auth/HalvoAuthStore.h"

#include "AuthTestSupport.h"
#include "service/FailingDisk.h"
#include "service/StalledDisk.h"
#include "support/RescuedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using Service::HalvoAuthStore;
using auth_test::TempUserRoot;
using auth_test::VaultHandle;

namespace
{
struct AuthStoreTest : ::testing::Test
{
    TempUserRoot temp;
    std::shared_ptr<VaultHandle::Vault> vault = std::make_shared<VaultHandle::Vault>();

    std::unique_ptr<HalvoAuthStore> makeStore() { return std::make_unique<HalvoAuthStore> (std::make_unique<VaultHandle> (vault)); }

    /** The keyring is written on the store's own thread, the account's file on the settings
        writer's, and what follows a write on the message thread: wait for them before looking. */
    static void settle (HalvoAuthStore& store)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            ASSERT_TRUE (store.waitUntilKeyringIdle (10000));
            ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
    std::optional<juce::String> storedToken() { return vault->secrets.load ("refresh_token"); }
};

bool isDashedLowerUuid (const juce::String& id)
{
    if (id.length() != 36)
        return false;

    for (int i = 0; i < id.length(); ++i)
    {
        const auto c = id[i];
        const bool dashPlace = (i == 8 || i == 13 || i == 18 || i == 23);

        if (dashPlace ? c != '-' : ! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
} // namespace

TEST_F (AuthStoreTest, InstallationIdIsCreatedOnceAndOutlivesRestartsAndSignOut)
{
    juce::String first;
    {
        auto store = makeStore();
        first = store->getInstallationId();
        EXPECT_TRUE (isDashedLowerUuid (first)) << first;
        ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
        EXPECT_EQ (temp.savedValue ("installation_id"), first); // saved at once, not 1 s later
        store->setRefreshToken ("r1");
        store->signOut();
        EXPECT_EQ (store->getInstallationId(), first);
        settle (*store);
    }

    EXPECT_EQ (makeStore()->getInstallationId(), first);
}

TEST_F (AuthStoreTest, LegacyInstallationIdMovesOutOfTheSecretStore)
{
    struct Case
    {
        const char* name;
        const char* inSecrets;    // nullptr: none
        const char* inProperties; // nullptr: none
        const char* expected;
    };

    const Case cases[] = {
        { "secret only", "aaaaaaaa-0000-0000-0000-000000000001", nullptr, "aaaaaaaa-0000-0000-0000-000000000001" },
        { "both: properties win", "aaaaaaaa-0000-0000-0000-000000000001", "bbbbbbbb-0000-0000-0000-000000000002",
          "bbbbbbbb-0000-0000-0000-000000000002" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        temp.propertiesFile().deleteFile();
        vault = std::make_shared<VaultHandle::Vault>();

        if (c.inSecrets != nullptr)
            vault->secrets.store ("installation_id", c.inSecrets);

        if (c.inProperties != nullptr)
        {
            auto file = Service::AppDataPaths::openPropertiesFile ("halvo-auth");
            file->setValue ("installation_id", c.inProperties);
        }

        auto store = makeStore();
        settle (*store);
        EXPECT_EQ (temp.savedValue ("installation_id"), c.expected);
        EXPECT_FALSE (vault->secrets.load ("installation_id").has_value());
        EXPECT_EQ (store->getInstallationId(), c.expected);
    }
}

// An earlier version's installation id is moved into the account's file on the keyring's thread:
// while a disk that holds writes up holds that write, the message thread still reads the
// account's values at once, and the id lands once the disk answers.
TEST_F (AuthStoreTest, TheMessageThreadNeverWaitsForTheMovedIdsWrite)
{
    vault->secrets.store ("installation_id", "aaaaaaaa-0000-0000-0000-000000000001");
    stalled_disk::ScopedStalledDisk disk;
    auto store = makeStore();
    for (int i = 0; i < 1000 && stalled_disk::ScopedStalledDisk::writesStarted() == 0; ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (stalled_disk::ScopedStalledDisk::writesStarted(), 1) << "the id's write is under way";

    juce::String handle, id;
    EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { handle = store->getUserHandle(); id = store->getInstallationId(); },
                                               [&] { disk.letThrough(); return true; }, std::chrono::seconds (5)))
        << "the message thread waited for the write";
    EXPECT_EQ (id, "aaaaaaaa-0000-0000-0000-000000000001");

    disk.letThrough();
    settle (*store);
    EXPECT_EQ (temp.savedValue ("installation_id"), "aaaaaaaa-0000-0000-0000-000000000001");
    EXPECT_FALSE (vault->secrets.load ("installation_id").has_value());
}

// A full disk when the handle arrives: the session keeps it and says why it is not on disk; the
// file keeps what it held; a retry with room writes it, and a restart reads it.
TEST_F (AuthStoreTest, AHandleTheDiskRefusesIsKeptForTheSessionAndSaidSo)
{
    auto store = makeStore();
    const auto id = store->getInstallationId();
    settle (*store);
    const auto before = temp.propertiesFile().loadFileAsString();
    EXPECT_TRUE (store->getSaveProblem().isEmpty());

    int told = 0;
    {
        failing_disk::ScopedFullDisk disk (0);
        store->setUserHandle ("tester", [&told] { ++told; });
        EXPECT_EQ (store->getUserHandle(), "tester") << "known at once";
        settle (*store);
    }

    EXPECT_EQ (told, 1);
    EXPECT_EQ (store->getUserHandle(), "tester");
    EXPECT_EQ (store->getSaveProblem(), "Couldn't save the account on this computer: the disk is full");
    EXPECT_EQ (temp.propertiesFile().loadFileAsString(), before) << "the old file stays whole";
    EXPECT_FALSE (temp.fileHasKey ("user_handle"));

    store->retrySave();
    settle (*store);
    EXPECT_EQ (store->getSaveProblem(), "");
    EXPECT_EQ (temp.savedValue ("user_handle"), "tester");
    EXPECT_EQ (temp.savedValue ("installation_id"), id);

    store.reset();
    EXPECT_EQ (makeStore()->getUserHandle(), "tester");
}

TEST_F (AuthStoreTest, ObsoleteBearerTokenIsRemovedAndTheFileSaved)
{
    {
        auto file = Service::AppDataPaths::openPropertiesFile ("halvo-auth");
        file->setValue ("bearer_token", "old");
        file->setValue ("user_handle", "ana");
    }
    ASSERT_TRUE (temp.fileHasKey ("bearer_token"));

    auto store = makeStore();
    EXPECT_EQ (store->getUserHandle(), "ana");
    settle (*store);
    EXPECT_FALSE (temp.fileHasKey ("bearer_token"));
    EXPECT_EQ (temp.savedValue ("user_handle"), "ana");
}

TEST_F (AuthStoreTest, RefreshTokenLivesInTheSecretStoreAndIsResumedAfterRestart)
{
    {
        auto store = makeStore();
        settle (*store);
        EXPECT_FALSE (store->hasRefreshToken());
        store->setRefreshToken ("r1");
        settle (*store);
        EXPECT_EQ (storedToken(), juce::String ("r1"));
        EXPECT_FALSE (temp.propertiesFile().loadFileAsString().contains ("r1")); // never in the clear
    }

    auto restarted = makeStore();
    settle (*restarted);
    EXPECT_TRUE (restarted->isLoaded());
    EXPECT_TRUE (restarted->hasRefreshToken());
    EXPECT_EQ (restarted->getRefreshToken(), "r1");

    restarted->setRefreshToken ({});
    EXPECT_FALSE (restarted->hasRefreshToken());
    settle (*restarted);
    EXPECT_FALSE (storedToken().has_value());
}

TEST_F (AuthStoreTest, SignOutForgetsTokenAndHandleButKeepsTheInstallationId)
{
    auto store = makeStore();
    const auto id = store->getInstallationId();
    store->setRefreshToken ("r1");
    store->setUserHandle ("ana");
    settle (*store);
    EXPECT_EQ (temp.savedValue ("user_handle"), "ana");

    store->signOut();

    EXPECT_FALSE (store->hasRefreshToken());
    settle (*store);
    EXPECT_FALSE (storedToken().has_value());
    EXPECT_EQ (store->getUserHandle(), "");
    EXPECT_FALSE (temp.fileHasKey ("user_handle"));
    EXPECT_EQ (temp.savedValue ("installation_id"), id);
}

TEST_F (AuthStoreTest, TokenStaysInMemoryWhenItCannotBeKeptSafely)
{
    // A refused write and no secret store at all: the session still works until unloaded.
    vault->refuseWrites = true;
    auto refusing = makeStore();
    refusing->setRefreshToken ("r1");
    settle (*refusing);
    EXPECT_EQ (refusing->getRefreshToken(), "r1");
    EXPECT_FALSE (storedToken().has_value());
    EXPECT_EQ (refusing->getTokenKeeping(), HalvoAuthStore::TokenKeeping::memoryOnly); // reported, not hidden

    vault->refuseWrites = false;
    refusing->setRefreshToken ("r1b");
    settle (*refusing);
    EXPECT_EQ (refusing->getTokenKeeping(), HalvoAuthStore::TokenKeeping::inKeyring);

    HalvoAuthStore withoutSecrets (nullptr);
    EXPECT_TRUE (withoutSecrets.isLoaded());
    withoutSecrets.setRefreshToken ("r2");
    EXPECT_EQ (withoutSecrets.getRefreshToken(), "r2");
    EXPECT_EQ (withoutSecrets.getTokenKeeping(), HalvoAuthStore::TokenKeeping::memoryOnly);
    withoutSecrets.signOut();
    EXPECT_FALSE (withoutSecrets.hasRefreshToken());
}

TEST_F (AuthStoreTest, RefreshListenerStoresRotatedTokensWhileSignedIn)
{
    auto store = makeStore();
    store->setRefreshToken ("r1");
    auto listener = store->makeRefreshTokenListener();

    listener ("r2");
    EXPECT_EQ (store->getRefreshToken(), "r2");
    EXPECT_EQ (storedToken(), juce::String ("r2"));
}

TEST_F (AuthStoreTest, SignOutWinsOverARefreshThatFinishesLater)
{
    auto store = makeStore();
    store->setRefreshToken ("r1");
    auto listenerOfFirstSession = store->makeRefreshTokenListener();

    store->signOut();
    listenerOfFirstSession ("r2"); // the refresh that was in flight
    EXPECT_FALSE (store->hasRefreshToken());
    settle (*store);
    EXPECT_FALSE (storedToken().has_value());

    // Signing in again does not revive the old session's refresh.
    store->setRefreshToken ("s1");
    listenerOfFirstSession ("r3");
    EXPECT_EQ (store->getRefreshToken(), "s1");

    auto listenerOfSecondSession = store->makeRefreshTokenListener();
    listenerOfSecondSession ("s2");
    EXPECT_EQ (storedToken(), juce::String ("s2"));
}

TEST_F (AuthStoreTest, SignOutWinsAgainstAWorkerThreadRotatingMeanwhile)
{
    auto store = makeStore();
    store->setRefreshToken ("r0");
    auto listener = store->makeRefreshTokenListener();

    std::atomic<bool> stop { false };
    std::atomic<int> rotations { 0 };
    std::thread worker ([&]
    {
        while (! stop)
            listener ("r" + juce::String (++rotations));
    });

    while (rotations < 50)
        std::this_thread::yield();

    store->signOut();
    const int atSignOut = rotations;

    while (rotations < atSignOut + 50)
        std::this_thread::yield();

    stop = true;
    worker.join();

    EXPECT_FALSE (store->hasRefreshToken());
    settle (*store);
    EXPECT_FALSE (storedToken().has_value());
}

TEST_F (AuthStoreTest, ListenersAndClientViewOutliveTheStoreHarmlessly)
{
    auto store = makeStore();
    store->setRefreshToken ("r1");
    auto listener = store->makeRefreshTokenListener();
    auto clientView = store->getClientTokenStore();
    store.reset();

    listener ("r2");
    EXPECT_EQ (clientView->loadRefreshToken(), "");
    EXPECT_FALSE (clientView->forgetRefreshTokenIfEquals ("r1"));
}

TEST_F (AuthStoreTest, ClientViewFollowsAnotherInstanceAndForgetsOnlyTheFailedToken)
{
    auto first = makeStore();
    auto second = makeStore();
    settle (*second); // read what was stored before the first instance signs in
    first->setRefreshToken ("r1");
    settle (*first);
    auto secondView = second->getClientTokenStore();

    // Signed out in this instance: another instance's token is not resumed here.
    EXPECT_EQ (secondView->loadRefreshToken(), "");

    second->setRefreshToken ("r1");
    settle (*second);
    first->makeRefreshTokenListener() ("r2"); // the first instance rotated the shared token
    EXPECT_EQ (secondView->loadRefreshToken(), "r2");
    EXPECT_EQ (second->getRefreshToken(), "r2");

    EXPECT_FALSE (secondView->forgetRefreshTokenIfEquals ("r1")); // stale: the newer one stays
    EXPECT_EQ (storedToken(), juce::String ("r2"));

    EXPECT_TRUE (secondView->forgetRefreshTokenIfEquals ("r2"));
    EXPECT_FALSE (storedToken().has_value());
    EXPECT_FALSE (second->hasRefreshToken());
}

TEST_F (AuthStoreTest, TheMessageThreadNeverWaitsForTheKeyring)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    auto gated = std::make_shared<auth_test::GatedVault::State>();
    gated->vault.secrets.store ("refresh_token", "stored");
    auto store = std::make_unique<HalvoAuthStore> (std::make_unique<auth_test::GatedVault> (gated));

    // The keyring has not answered yet: the store answers from memory all the same.
    EXPECT_FALSE (store->isLoaded());
    EXPECT_FALSE (store->hasRefreshToken());
    store->setRefreshToken ("new");
    EXPECT_EQ (store->getRefreshToken(), "new");
    EXPECT_EQ (store->getTokenKeeping(), HalvoAuthStore::TokenKeeping::writing);
    store->signOut();
    store->setRefreshToken ("newer");
    EXPECT_EQ (gated->finishedCalls, 0);

    gated->openGate();
    settle (*store);

    // The sign-in made meanwhile wins over the token an earlier session stored.
    EXPECT_TRUE (store->isLoaded());
    EXPECT_EQ (store->getRefreshToken(), "newer");
    EXPECT_EQ (gated->vault.secrets.load ("refresh_token"), juce::String ("newer"));
    EXPECT_EQ (store->getTokenKeeping(), HalvoAuthStore::TokenKeeping::inKeyring);
    EXPECT_EQ (gated->callsOnMessageThread, 0);
}

TEST_F (AuthStoreTest, TheKeyringListenerHearsTheLoadAndEveryWriteOnTheMessageThread)
{
    vault->secrets.store ("refresh_token", "r0");
    auto store = makeStore();

    std::vector<std::pair<bool, HalvoAuthStore::TokenKeeping>> heard;
    bool onMessageThread = true;
    store->setKeyringListener ([&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        heard.emplace_back (store->isLoaded(), store->getTokenKeeping());
    });

    const auto pumpUntilHeard = [&] (size_t count)
    {
        for (int i = 0; i < 1000 && heard.size() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return heard.size() >= count;
    };

    ASSERT_TRUE (pumpUntilHeard (1));
    EXPECT_TRUE (heard.back().first);
    EXPECT_EQ (heard.back().second, HalvoAuthStore::TokenKeeping::inKeyring);
    EXPECT_EQ (store->getRefreshToken(), "r0");

    vault->refuseWrites = true;
    store->setRefreshToken ("r1");
    ASSERT_TRUE (pumpUntilHeard (2));
    EXPECT_EQ (heard.back().second, HalvoAuthStore::TokenKeeping::memoryOnly);
    EXPECT_TRUE (onMessageThread);

    store.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // nothing arrives for a store that is gone
}

namespace
{
/** Polls `condition` for up to `timeoutMs`; true once it holds. */
template <typename Condition>
bool holdsWithin (int timeoutMs, Condition condition)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

/** A store over the same keyring as `gated`, whose own calls are never held up. */
std::unique_ptr<HalvoAuthStore> storeBeside (const std::shared_ptr<auth_test::GatedVault::State>& gated)
{
    return std::make_unique<HalvoAuthStore> (std::make_unique<VaultHandle> (std::shared_ptr<VaultHandle::Vault> (gated, &gated->vault)));
}

/** A signed-in store closed after its last change while its keyring does not answer (until the
    returned gate opens): its keyring calls are still waiting. */
std::shared_ptr<auth_test::GatedVault::State> closeWhileTheKeyringIsStuck (const std::function<void (HalvoAuthStore&)>& lastChange)
{
    auto gated = std::make_shared<auth_test::GatedVault::State>();
    gated->vault.secrets.store ("refresh_token", "r0");
    auto closing = std::make_unique<HalvoAuthStore> (std::make_unique<auth_test::GatedVault> (gated));
    lastChange (*closing);
    closing.reset();
    return gated;
}
} // namespace

// An instance closes with a sign-out or a new token still on its way to a slow keyring: the next
// instance reads the keyring only once that write has landed, so it starts from what the user
// did last rather than from the token stored before.
TEST_F (AuthStoreTest, ANewInstanceReadsTheKeyringOnlyAfterAClosedInstancesWritesLand)
{
    struct Case
    {
        const char* name;
        std::function<void (HalvoAuthStore&)> lastChange;
        juce::String expectedToken;
    };
    const Case cases[] = {
        { "sign-out", [] (HalvoAuthStore& s) { s.signOut(); }, {} },
        { "new sign-in", [] (HalvoAuthStore& s) { s.setRefreshToken ("r1"); }, "r1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));

        const auto gated = closeWhileTheKeyringIsStuck (c.lastChange);

        auto next = storeBeside (gated);
        // A read that does not wait for them would have happened by now.
        EXPECT_FALSE (holdsWithin (200, [&] { return next->isLoaded(); }));

        gated->openGate();
        settle (*next);
        EXPECT_TRUE (next->isLoaded());
        EXPECT_EQ (next->getRefreshToken(), c.expectedToken);
        EXPECT_EQ (gated->callsOnMessageThread, 0);
    }
}

// A store closed while its first read of the keyring is stuck (a keyring waiting for a prompt)
// leaves nothing for a quitting app's exit to wait for; a sign-out made before the close is
// waited for, so that it reaches the keyring.
TEST_F (AuthStoreTest, AQuittingAppWaitsOnlyForTheKeyringWritesOfAClosedStore)
{
    struct Case
    {
        const char* name;
        std::function<void (HalvoAuthStore&)> lastChange;
        int awaited;
    };
    const Case cases[] = {
        { "nothing changed", [] (HalvoAuthStore&) {}, 0 },
        { "signed out", [] (HalvoAuthStore& s) { s.signOut(); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));

        const auto gated = closeWhileTheKeyringIsStuck (c.lastChange);

        EXPECT_EQ (Service::LeftBehindThreads::running(), 1) << "the keyring call is still stuck";
        EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), c.awaited);

        gated->openGate();
        EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    }
}

// A closed instance's keyring call that never returns holds the next instance's first read up
// only for a bounded time, and only on its keyring thread.
TEST_F (AuthStoreTest, ANewInstanceWaitsForAStuckClosedInstanceOnlyBriefly)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));

    auto gated = std::make_shared<auth_test::GatedVault::State>();
    gated->vault.secrets.store ("refresh_token", "r0");
    auto closing = std::make_unique<HalvoAuthStore> (std::make_unique<auth_test::GatedVault> (gated));
    closing->signOut();
    closing.reset();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto next = storeBeside (gated);
    next->setRefreshToken ("r2"); // the message thread goes on meanwhile
    EXPECT_EQ (next->getRefreshToken(), "r2");
    ASSERT_TRUE (holdsWithin (10000, [&] { return next->isLoaded(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, Service::KeyringWorker::predecessorWaitMs - 50);
    settle (*next);
    EXPECT_EQ (gated->vault.secrets.load ("refresh_token"), juce::String ("r2"));

    gated->openGate();
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
}
