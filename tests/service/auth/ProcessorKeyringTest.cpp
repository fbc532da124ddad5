#include "plugin/PluginAudioProcessor.h"
#include "service/auth/SecretServiceStore.h"

#include "AuthTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
