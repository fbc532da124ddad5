#include "service/auth/LibsecretClient.h"
#include "service/auth/SecretServiceStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using Service::LibsecretClient;
using Reply = Service::SecretServiceClient::Reply;

namespace
{
/** The test executables point the session bus nowhere; this test puts the real one back. */
class ScopedRealSessionBus
{
public:
    ScopedRealSessionBus()
    {
        if (const char* current = std::getenv ("DBUS_SESSION_BUS_ADDRESS"))
            previous = current;
        if (const char* real = std::getenv ("HALVO_TEST_DBUS_SESSION_BUS_ADDRESS"))
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", real, 1);
    }

    ~ScopedRealSessionBus()
    {
        if (previous.has_value())
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", previous->c_str(), 1);
    }

private:
    std::optional<std::string> previous;
};
} // namespace

// Runs against the desktop's Secret Service when one answers (for example gnome-keyring under
// dbus-run-session); skipped otherwise. Items go to the "session" collection under a namespace of
// their own, so nothing of the user's keyring is read, changed or kept.
TEST (LibsecretClient, StoresLooksUpAndClearsASecret)
{
    const ScopedRealSessionBus bus;

    LibsecretClient::Options options;
    options.application = "halvo-auth-test-" + juce::Uuid().toString();
    options.collection = "session";
    LibsecretClient client (options);

    juce::String value;
    const auto probe = client.lookup ("refresh_token", value);

    if (probe == Reply::unavailable)
        GTEST_SKIP() << "no Secret Service answers on this machine";

    EXPECT_EQ (probe, Reply::absent);

    const juce::String secret = juce::CharPointer_UTF8 ("t\xc3\xb6ken/with spaces");
    ASSERT_EQ (client.store ("refresh_token", secret), Reply::done);
    ASSERT_EQ (client.lookup ("refresh_token", value), Reply::done);
    EXPECT_EQ (value, secret);

    // Another namespace does not see it.
    LibsecretClient::Options otherOptions = options;
    otherOptions.application += "-other";
    juce::String other;
    EXPECT_EQ (LibsecretClient (otherOptions).lookup ("refresh_token", other), Reply::absent);

    // Through the product's store the same secret reads back, and no memory fallback kicks in.
    Service::SecretServiceStore store (std::make_unique<LibsecretClient> (options));
    EXPECT_EQ (store.load ("refresh_token"), secret);
    EXPECT_FALSE (store.isKeepingSecretsInMemory());

    EXPECT_EQ (client.clear ("refresh_token"), Reply::done);
    EXPECT_EQ (client.clear ("refresh_token"), Reply::absent);
    EXPECT_EQ (client.lookup ("refresh_token", value), Reply::absent);
}
