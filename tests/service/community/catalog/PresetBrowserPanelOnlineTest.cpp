#include "CatalogTestSupport.h"

#include "gui/PresetBrowserPanel.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/library/LibraryTestSupport.h"
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

using namespace Service;
using namespace catalog_test;
using community_test::pumpUntil;

namespace
{

/** The browser panel over a controller whose online rows come from the loopback service. */
class OnlinePanelTest : public community_test::LoopbackTest
{
protected:
    library_test::LibraryFixture lib;
    WallClock wallClock;
    std::unique_ptr<CommunityCatalogStore> store;
    std::unique_ptr<CommunityBrowserSource> source;
    std::unique_ptr<PresetBrowserController> controller;
    std::unique_ptr<Gui::PresetBrowserPanel> panel;

    void TearDown() override
    {
        panel.reset();
        controller.reset();
        source.reset();
        store.reset();
        LoopbackTest::TearDown();
    }

    void build (HalvoCommunityClient::Options clientOptions)
    {
        makeClient (clientOptions);
        CommunityCatalogStore::Options storeOptions;
        storeOptions.wallClock = wallClock.function();
        store = std::make_unique<CommunityCatalogStore> (*client, storeOptions);
        source = std::make_unique<CommunityBrowserSource> (*store);
        controller = std::make_unique<PresetBrowserController> (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                                PresetBrowserController::Kind::PluginPresets);
        controller->client = client.get();
        controller->onlineSource = source.get();
        controller->catalog = store.get();
        store->onCatalogChanged = [this] { if (controller->isOnlineMode()) controller->refreshOnlineResults(); };
        store->onSyncStateChanged = [this] (SyncState s) { if (controller->onSyncStateChanged) controller->onSyncStateChanged (s); };
        controller->open();

        panel = std::make_unique<Gui::PresetBrowserPanel> (*controller);
        panel->setBounds (0, 0, 700, 500);
    }

    /** Clicks the tree's "Search Online" row and waits until the service has answered. */
    void searchOnline()
    {
        panel->getTreeView().onRowClicked (0);
        EXPECT_EQ (panel->getStatusMessage(), "Loading from HalvoCommunity...");
        ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->isOnlineLoading(); }));
    }
};

TEST_F (OnlinePanelTest, OnlineRowsAndTheOfflineState)
{
    struct Case { const char* name; bool reachable; const char* status; bool retryShown; };
    const Case cases[] = {
        { "service answers", true, "2 results", false },
        // The catalogue of the first case stays cached, so the offline browser still lists it.
        { "service unreachable", false, "2 results", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ListedPreset warm;
        warm.slug = "warm-tape"; warm.title = "Warm Tape"; warm.downloadCount = 50;
        ListedPreset crunch;
        crunch.slug = "crunch"; crunch.title = "Crunch Box"; crunch.downloadCount = 200;
        server->reset (presetsConfig ({ warm, crunch }));

        auto o = options();
        if (! c.reachable)
        {
            juce::StreamingSocket probe; // a loopback port nothing listens on
            probe.createListener (0, "127.0.0.1");
            o.baseUrl = "http://127.0.0.1:" + juce::String (probe.getBoundPort());
        }

        panel.reset();
        build (o);
        searchOnline();

        auto& list = panel->getListView();
        EXPECT_EQ (panel->getStatusMessage(), c.status);
        EXPECT_EQ (list.getRetryButton().isVisible(), c.retryShown);
        EXPECT_EQ (list.getSearchLocalButton().isVisible(), c.retryShown);
        EXPECT_FALSE (list.getSearchOnlineButton().isVisible());

        ASSERT_EQ (controller->getResults().size(), 2u);
        EXPECT_EQ (controller->getResults()[0].name, "Crunch Box");
        EXPECT_TRUE (controller->getResults()[0].isRemote);

        // Remote rows have no menu.
        list.onRowRightClicked (0);
        EXPECT_FALSE (panel->getOverlaySlot().isOpen());

        if (! c.reachable)
        {
            // "Search local instead" leaves online mode.
            list.getSearchLocalButton().triggerClick();
            EXPECT_TRUE (pumpUntil ([this] { return ! controller->isOnlineMode(); }));
        }
    }
}

} // namespace
