#include "plugin/PluginAudioProcessor.h"
#include "service/auth/SecretServiceStore.h"

#include "AuthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

TEST (ProcessorKeyring, CreatingAndDestroyingTheProcessorNeverWaitsForTheKeyring)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    auth_test::TempUserRoot temp;
    auto gated = std::make_shared<auth_test::GatedVault::State>();
    gated->vault.secrets.store ("refresh_token", "stored");
    const Service::ScopedSecretStoreFactory factory ([gated] { return std::make_unique<auth_test::GatedVault> (gated); });

    auto processor = std::make_unique<PluginAudioProcessor>();

    // Constructed while the keyring has not answered a single call.
    EXPECT_EQ (gated->finishedCalls, 0);

    gated->openGate();
    processor.reset();

    EXPECT_EQ (gated->callsOnMessageThread, 0);
    EXPECT_EQ (gated->vault.secrets.load ("refresh_token"), juce::String ("stored"));
}

TEST (ProcessorKeyring, AnInstanceAHostOnlyScansNeverAsksTheKeyring)
{
    // A host's scan makes an instance, asks it about itself and closes it: it must leave no
    // keyring reader behind (one still busy keeps the module mapped for the rest of the host's
    // life). An instance the host prepares or shows reads its account.
    auth_test::TempUserRoot temp;
    auto stores = std::make_shared<std::atomic<int>> (0);
    const Service::ScopedSecretStoreFactory factory ([stores]
    {
        ++*stores;
        return std::make_unique<Service::SessionSecretStore>();
    });
    auto& messages = *juce::MessageManager::getInstance();

    {
        PluginAudioProcessor scanned;
        juce::MemoryBlock state;
        scanned.getStateInformation (state);
        messages.runDispatchLoopUntil (20);
    }
    EXPECT_EQ (stores->load(), 0);

    PluginAudioProcessor played;
    played.prepareToPlay (48000.0, 512);
    played.prepareToPlay (44100.0, 256);
    for (int turn = 0; turn < 500 && played.authStore == nullptr; ++turn)
        messages.runDispatchLoopUntil (10);
    EXPECT_NE (played.authStore, nullptr);
    EXPECT_EQ (&played.accountStore(), played.authStore.get());
    messages.runDispatchLoopUntil (20);
    EXPECT_EQ (stores->load(), 1);

    PluginAudioProcessor shown;
    EXPECT_FALSE (shown.accountStore().hasRefreshToken());
    EXPECT_EQ (stores->load(), 2);
}

} // namespace
