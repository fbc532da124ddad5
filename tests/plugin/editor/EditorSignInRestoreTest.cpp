// A sign-in kept in the keyring lasts from one plug-in instance to the next: each instance is
// the editor's preset services over its own account store, all stores over one keyring, and
// the community client talks to the loopback service.

#include "plugin/editor/EditorPresetServices.h"

#include "gui/DeviceAuthService.h"
#include "gui/PresetPublisher.h"
#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/auth/AuthTestSupport.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/CommunityTestSupport.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sign_in_restore
{

using community_test::pumpUntil;
using community_test::ResultSlot;

/** HALVO_BASE_URL pointed at the loopback service while it lives. */
struct ScopedServiceAddress
{
    explicit ScopedServiceAddress (const juce::String& address)  { ::setenv ("HALVO_BASE_URL", address.toRawUTF8(), 1); }
    ~ScopedServiceAddress()                                      { ::unsetenv ("HALVO_BASE_URL"); }
};

/** One plug-in instance: its account store over the shared keyring, its editor's services and
    the publisher of its preset browser, which counts the sign-ins it asks for. */
struct Instance
{
    Instance (std::shared_ptr<auth_test::VaultHandle::Vault> vault, Service::PresetManager& plugins,
              Service::PresetManager& curves)
        : account (std::make_unique<auth_test::VaultHandle> (std::move (vault)))
    {
        EXPECT_TRUE (account.waitUntilKeyringIdle (10000));
        pumpUntil ([this] { return account.isLoaded(); });
        services = std::make_unique<EditorPresetServices> (plugins, curves, &account);
        publisher = std::make_unique<Gui::PresetPublisher> (&services->getCommunityClient(), &account,
                                                            &services->getCatalogStore(),
                                                            [this] (std::function<void()>) { ++signInsAsked; });
    }

    ~Instance()
    {
        publisher.reset();
        services.reset();
        account.waitUntilKeyringIdle (10000);
    }

    void publish (const juce::File& file)
    {
        auto& browser = services->getTopLevelController();
        browser.open();
        ASSERT_TRUE (pumpUntil ([&] { return browser.selectFile (file); }));
        publisher->requestUpload (browser, nullptr);
    }

    Service::HalvoAuthStore account;
    std::unique_ptr<EditorPresetServices> services;
    std::unique_ptr<Gui::PresetPublisher> publisher;
    int signInsAsked = 0;
};

class EditorSignInRestoreTest : public community_test::LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        folder.createDirectory();
        roots = std::make_unique<Service::AppDataPaths::ScopedRoots> (folder.getChildFile ("user"), folder.getChildFile ("common"));
        address = std::make_unique<ScopedServiceAddress> (server->baseUrl());
        plugins = std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, "plvpreset",
                                                            folder.getChildFile ("factory"), folder.getChildFile ("User"));
        curves = std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, "tfunc",
                                                           folder.getChildFile ("factoryCurves"), folder.getChildFile ("UserCurves"));

        juce::ValueTree lanes (Service::PluginPresetSerializer::Ids::laneMixer);
        lanes.setProperty (Service::PluginPresetSerializer::Ids::numLanes, 1, nullptr);
        const auto written = Service::PluginPresetSerializer::serializeParts (lanes, {}, juce::ValueTree (Service::PluginPresetSerializer::Ids::parameters),
                                                                              {}, "Ada", "warm", "bass");
        preset = folder.getChildFile ("User").getChildFile ("Warm Drive.plvpreset");
        preset.getParentDirectory().createDirectory();
        preset.replaceWithData (written.data.getData(), written.data.getSize());
    }

    void TearDown() override
    {
        plugins.reset();
        curves.reset();
        address.reset();
        roots.reset();
        folder.deleteRecursively();
        LoopbackTest::TearDown();
    }

    std::unique_ptr<Instance> startInstance()  { return std::make_unique<Instance> (vault, *plugins, *curves); }

    /** A device sign-in as the sign-in dialog completes it: the service approves at once. */
    void signIn (Instance& instance)
    {
        auto& client = instance.services->getCommunityClient();
        ResultSlot<Service::DeviceAuthStartResult> started;
        client.startDeviceAuth ("test device", started.callback());
        ASSERT_TRUE (started.wait());
        ResultSlot<Service::DeviceAuthPollResult> polled;
        client.pollDeviceAuth (started.get().deviceCode, polled.callback());
        ASSERT_TRUE (polled.wait());
        ASSERT_EQ (polled.get().status, Service::deviceAuthApproved);
        Gui::CommunityDeviceAuth (client, instance.account).keepApprovedSession (polled.get());
        ASSERT_TRUE (instance.account.waitUntilKeyringIdle (10000));
    }

    static bool serviceTakes (const juce::String& refreshToken)
    {
        const auto state = server->tokenState();

        if (const auto* tokens = state["refreshTokens"].getArray())
            return tokens->contains (refreshToken);

        return false;
    }

    juce::String storedToken() const
    {
        return vault->secrets.load ("refresh_token").value_or (juce::String());
    }

    juce::File folder = juce::File::createTempFile ("sign-in-restore");
    std::unique_ptr<Service::AppDataPaths::ScopedRoots> roots;
    std::unique_ptr<ScopedServiceAddress> address;
    std::unique_ptr<Service::PresetManager> plugins, curves;
    std::shared_ptr<auth_test::VaultHandle::Vault> vault = std::make_shared<auth_test::VaultHandle::Vault>();
    juce::File preset;
};

TEST_F (EditorSignInRestoreTest, ASignInLastsAcrossInstancesUntilTheServiceRefusesIt)
{
    server->configure (R"({"pollSequence": ["approved"]})");

    // The first instance signs in and is closed.
    {
        auto first = startInstance();
        signIn (*first);
    }

    const auto firstToken = storedToken();
    ASSERT_TRUE (firstToken.startsWith ("refresh-"));

    // The next instance publishes with the kept sign-in: a refresh, no new sign-in, and the
    // rotated token replaces the old one in the keyring, where the service no longer takes it.
    {
        auto second = startInstance();
        second->publish (preset);
        ASSERT_TRUE (pumpUntil ([] { return server->requestsTo ("/api/upload").size() == 1; }, 10000));

        EXPECT_EQ (second->signInsAsked, 0);
        EXPECT_EQ (server->requestsTo ("/api/auth/refresh").size(), 1);
        EXPECT_TRUE (server->requestsTo ("/api/auth/device").size() == 1);
        ASSERT_TRUE (second->account.waitUntilKeyringIdle (10000));
        EXPECT_TRUE (storedToken().startsWith ("refresh-"));
        EXPECT_NE (storedToken(), firstToken);
        EXPECT_FALSE (serviceTakes (firstToken));
    }

    // The service drops every session: the next publish tries the refresh, forgets the refused
    // token and asks for a sign-in.
    server->configure (R"({"validRefreshTokens": [], "validAccessTokens": []})");
    {
        auto third = startInstance();
        third->publish (preset);
        ASSERT_TRUE (pumpUntil ([&] { return third->signInsAsked > 0; }, 10000));

        EXPECT_EQ (third->signInsAsked, 1);
        EXPECT_EQ (server->requestsTo ("/api/auth/refresh").size(), 2);
        EXPECT_EQ (server->requestsTo ("/api/upload").size(), 1);
        ASSERT_TRUE (third->account.waitUntilKeyringIdle (10000));
        EXPECT_FALSE (third->account.hasRefreshToken());
        EXPECT_TRUE (storedToken().isEmpty());
    }
}

} // namespace sign_in_restore
