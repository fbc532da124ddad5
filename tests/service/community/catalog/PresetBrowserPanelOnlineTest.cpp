/*
 * Drives the preset browser panel as a user would, with its online rows served by a server on the
 * loopback address. A test first describes the server's listing and faults, then build() stacks
 * client, store, source, controller and panel on one another, and searchOnline() clicks into
 * online mode. Changes in the store reach the controller through the callbacks set in build(), and
 * the tests read the outcome from the controller's results and the panel's status text. The
 * catalogue on disk outlives a rebuild within a test, which is how cached rows are tested.
 */
#include "CatalogTestSupport.h"

#include "gui/PresetBrowserPanel.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/library/LibraryTestSupport.h"
#include "service/library/PresetBrowserController.h"
#include "support/StalledFolder.h"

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
    // Declared before the objects built on it, because the controller is given plain pointers into
    // this library.
    library_test::LibraryFixture lib;
    WallClock wallClock;
    std::unique_ptr<CommunityCatalogStore> store;
    std::unique_ptr<CommunityBrowserSource> source;
    std::unique_ptr<PresetBrowserController> controller;
    std::unique_ptr<Gui::PresetBrowserPanel> panel;

    // Users go before what they use: the panel refers to the controller, the controller points to
    // the source and the store, and the source refers to the store. The base class is torn down
    // last, after everything that talks through its client.
    void TearDown() override
    {
        panel.reset();
        controller.reset();
        source.reset();
        store.reset();
        LoopbackTest::TearDown();
    }

    // Builds the whole chain from the client up and may be called again within one test to imitate
    // a restarted browser. The caller resets the panel before such a second call, since the panel
    // refers to the controller that is replaced here.
    void build (HalvoCommunityClient::Options clientOptions,
                PresetBrowserController::Kind kind = PresetBrowserController::Kind::PluginPresets)
    {
        makeClient (clientOptions);
        CommunityCatalogStore::Options storeOptions;
        // The store reads the time from the test's clock, so a test can move time on without
        // waiting.
        storeOptions.wallClock = wallClock.function();
        store = std::make_unique<CommunityCatalogStore> (*client, storeOptions);
        source = std::make_unique<CommunityBrowserSource> (*store);
        controller = std::make_unique<PresetBrowserController> (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                                kind);
        // These are plain pointers, so the fixture keeps ownership. They and the store's callbacks
        // are in place before open(), so whatever it starts finds them.
        controller->client = client.get();
        controller->onlineSource = source.get();
        controller->catalog = store.get();
        // A changed catalogue refreshes the listed rows when the browser is online. When it is
        // local the rows are only prepared, so that a later click can list them at once.
        store->onCatalogChanged = [this]
        {
            if (controller->isOnlineMode())
                controller->refreshOnlineResults();
            else
                controller->prepareOnlineResults();
        };
        // The controller's handler is looked up when the state changes, not here, so one that is
        // assigned later is still reached and an empty one is skipped.
        store->onSyncStateChanged = [this] (SyncState s) { if (controller->onSyncStateChanged) controller->onSyncStateChanged (s); };
        controller->open();

        panel = std::make_unique<Gui::PresetBrowserPanel> (*controller);
        // The panel needs a real size, because one test below measures where rows and buttons lie.
        panel->setBounds (0, 0, 700, 500);
    }

    /** Clicks the tree's "Search Online" row and waits until the service has answered. */
    void searchOnline()
    {
        // The handler is called directly and the status is read before any messages are pumped, so
        // the placeholder is seen before an answer can replace it.
        panel->getTreeView().onRowClicked (0);
        EXPECT_EQ (panel->getStatusMessage(), "Loading from HalvoCommunity...");
        // All three conditions are needed: the cache file has been read, no sync is running, and
        // the controller has finished working out its rows. A failed ASSERT here leaves only this
        // helper, so the calling test goes on with its own checks.
        ASSERT_TRUE (pumpUntil ([this] { return store->isLoaded() && ! store->isSyncInFlight() && ! controller->isOnlineLoading(); }));
    }
};

// The order of the cases matters: the first one fills the cache on disk that the two failing ones
// then list.
TEST_F (OnlinePanelTest, OnlineRowsAndTheOfflineState)
{
    // A null listingFault leaves the server healthy. The flag retryShown stands for both buttons,
    // Retry and Search Local, which appear together.
    struct Case { const char* name; bool reachable; const char* listingFault; const char* status; bool retryShown; };
    const Case cases[] = {
        { "service answers", true, nullptr, "2 results", false },
        // The catalogue of the first case stays cached: the browser still lists it, says that
        // it could not be brought up to date and why, and offers to try again.
        { "service busy", true, R"({"path": "/api/community/presets", "status": 503, "times": -1})",
          "Showing saved presets. Couldn't update: The service is busy, please try again later (HTTP 503)", true },
        { "service unreachable", false, nullptr, "Showing saved presets. Couldn't update: No internet connection", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ListedPreset warm;
        warm.slug = "warm-tape"; warm.title = "Warm Tape"; warm.downloadCount = 50;
        ListedPreset crunch;
        crunch.slug = "crunch"; crunch.title = "Crunch Box"; crunch.downloadCount = 200;
        // Crunch Box is configured second but has 200 downloads against 50, so finding it first
        // below shows that the online rows are sorted by downloads.
        server->reset (presetsConfig ({ warm, crunch }));

        if (c.listingFault != nullptr)
            server->addFaults (c.listingFault);

        auto o = options();
        if (! c.reachable)
        {
            juce::StreamingSocket probe; // a loopback port nothing listens on
            // Port 0 asks the system for any free port. The probe closes at the end of this block,
            // so by the time the client connects, nothing listens on the port that was noted in
            // the URL.
            probe.createListener (0, "127.0.0.1");
            o.baseUrl = "http://127.0.0.1:" + juce::String (probe.getBoundPort());
        }

        // The panel of the previous case has to go before build() replaces the controller under
        // it.
        panel.reset();
        build (o);
        searchOnline();

        auto& list = panel->getListView();
        EXPECT_EQ (panel->getStatusMessage(), c.status);
        EXPECT_EQ (list.getRetryButton().isVisible(), c.retryShown);
        EXPECT_EQ (list.getSearchLocalButton().isVisible(), c.retryShown);
        // The button that leads online has no place in online mode, whether the listing succeeded
        // or not.
        EXPECT_FALSE (list.getSearchOnlineButton().isVisible());

        // The two rows are the same in every case: they come from the answer in the first and from
        // the cache in the others.
        ASSERT_EQ (controller->getResults().size(), 2u);
        EXPECT_EQ (controller->getResults()[0].name, "Crunch Box");
        EXPECT_TRUE (controller->getResults()[0].isRemote);

        // Remote rows have no menu.
        list.onRowRightClicked (0);
        EXPECT_FALSE (panel->getOverlaySlot().isOpen());

        if (c.retryShown)
        {
            // "Search local instead" leaves online mode.
            list.getSearchLocalButton().triggerClick();
            // triggerClick() posts the click as a message instead of running it at once, so
            // messages must be pumped before the mode changes.
            EXPECT_TRUE (pumpUntil ([this] { return ! controller->isOnlineMode(); }));
        }
    }
}

// Thirty rows of 32 pixels make 960, more than the panel's height of 500, so the list has to
// scroll and rows could come to lie under the buttons.
TEST_F (OnlinePanelTest, RetryAndSearchLocalNeverCoverListedRows)
{
    server->reset (presetsConfig (manyPresets (30)));
    build (options());
    searchOnline();
    ASSERT_EQ (controller->getResults().size(), 30u);

    // The next sync fails: the cached rows stay listed, with the two buttons beside them.
    server->addFaults (R"({"path": "/api/community/presets", "status": 503, "times": -1})");
    wallClock.advance (60000);
    // The result is asserted because, if no sync had started, the wait below would end at once and
    // the failing listing would never be met.
    ASSERT_TRUE (store->maybeSync (CommunityCatalogStore::SyncReason::Requested));
    ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->isOnlineLoading(); }));

    auto& list = panel->getListView();
    auto& viewport = list.getViewport();
    ASSERT_TRUE (list.getRetryButton().isVisible());
    ASSERT_TRUE (list.getSearchLocalButton().isVisible());

    for (auto* button : { &list.getRetryButton(), &list.getSearchLocalButton() })
    {
        SCOPED_TRACE (button->getText());
        EXPECT_TRUE (list.getLocalBounds().contains (button->getBounds()));
        EXPECT_GT (button->getWidth(), 0);

        // Scrolled anywhere, no part of a row shows under a button.
        for (const int scroll : { 0, viewport.getViewedComponent()->getHeight() })
        {
            // The second position is the full height of the content, which lies beyond the last
            // possible offset; the viewport limits it, so this means scrolled to the very end.
            viewport.setViewPosition (0, scroll);

            for (int row = 0; row < (int) controller->getResults().size(); ++row)
            {
                // The row's place in the list's own coordinates, the same ones the buttons use.
                // With the viewport at y 0 and scrolled by 40, row 3 starts at 3 * 32 - 40 = 56.
                const juce::Rectangle<int> inList (viewport.getX(), viewport.getY() + row * 32 - viewport.getViewPositionY(),
                                                   viewport.getWidth(), 32);
                // Only the part inside the viewport can be seen. A row scrolled out of view gives
                // an empty rectangle, which intersects nothing.
                const auto shown = inList.getIntersection (viewport.getBounds());
                EXPECT_FALSE (shown.intersects (button->getBounds())) << "row " << row << ", scrolled to " << scroll;
            }
        }
    }

    EXPECT_FALSE (list.getRetryButton().getBounds().intersects (list.getSearchLocalButton().getBounds()));

    // The last row can be scrolled fully into view above them.
    viewport.setViewPosition (0, viewport.getViewedComponent()->getHeight());
    // The top of row 29, which is 928 pixels into the content. Its lower edge must lie within the
    // viewport, and the viewport must end above the Retry button.
    const int lastTop = viewport.getY() + (int) (controller->getResults().size() - 1) * 32 - viewport.getViewPositionY();
    EXPECT_LE (lastTop + 32, viewport.getBottom());
    EXPECT_LE (viewport.getBottom(), list.getRetryButton().getY());
}

// The two files are written before build(), so the store finds them when it starts. The listing is
// then held back, which keeps the repair notice on screen long enough to be checked.
TEST_F (OnlinePanelTest, ADamagedCatalogueIsSaidWhileItIsDownloadedAgain)
{
    ListedPreset warm;
    warm.slug = "warm-tape"; warm.title = "Warm Tape";
    server->reset (presetsConfig ({ warm }));

    // A catalogue cut short beside the record of a sync: the rows it lost come only from a full listing.
    const auto folder = TempRoots::settingsFolder();
    // No store has run yet in this test, so the folder may still have to be made.
    folder.createDirectory();
    // The text breaks off inside an attribute name, so it cannot be parsed as XML.
    folder.getChildFile (CommunityCatalogStore::catalogFileName)
          .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CommunityCatalog>\r\n<preset slug=\"a\" tit");
    folder.getChildFile (CommunityCatalogStore::metaFileName)
          .replaceWithText ("<CommunityCatalogMeta schemaVersion=\"4\" lastSyncIso=\"2024-05-01T10:00:00Z\"/>");
    // The request is kept open until releaseHangs() is called below.
    server->addFaults (R"({"path": "/api/community/presets", "hang": true})");

    build (options());
    ASSERT_TRUE (pumpUntil ([this] { return store->isLoaded(); }));
    panel->getTreeView().onRowClicked (0);
    // Once the request has arrived the download is known to be under way, so the notice is read
    // during it and not before.
    ASSERT_TRUE (server->waitForRequests (1));
    // The result of this wait is not checked; the comparison of the status text decides.
    pumpUntil ([this] { return ! controller->isOnlineLoading(); });
    EXPECT_EQ (panel->getStatusMessage(), CommunityCatalogStore::repairNoticeText);

    server->releaseHangs();
    ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->isOnlineLoading(); }));
    EXPECT_EQ (panel->getStatusMessage(), "1 result");
    ASSERT_EQ (controller->getResults().size(), 1u);
    EXPECT_EQ (controller->getResults()[0].name, "Warm Tape");
}

// Rows must come from the cache while the listing is still on its way. Both cases use the files
// left by the first visit and differ in whether the click comes before or after the store has read
// them.
TEST_F (OnlinePanelTest, GoingOnlineShowsCachedRowsWithoutWaitingForTheListing)
{
    ListedPreset warm;
    warm.slug = "warm-tape"; warm.title = "Warm Tape"; warm.downloadCount = 50;
    ListedPreset crunch;
    crunch.slug = "crunch"; crunch.title = "Crunch Box"; crunch.downloadCount = 200;
    server->reset (presetsConfig ({ warm, crunch }));

    // A first visit caches both rows on disk.
    build (options());
    searchOnline();
    ASSERT_EQ (controller->getResults().size(), 2u);

    struct Case { const char* name; bool rowsAlreadyRead; };
    const Case cases[] = {
        // Rows in memory: they are listed by the click itself, never the placeholder.
        { "rows already read", true },
        // A fresh store still reading its file: the placeholder only until the file is read.
        { "rows still being read", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.reset();
        build (options());

        if (c.rowsAlreadyRead)
        {
            // The browser works out its online rows in the background while it is local.
            auto entering = controller->getQuery();
            // This works on a copy, so the browser's own query is unchanged. The rows wait to be
            // fetched under the order used online, so asking with the local order would be asking
            // about another query.
            entering.sortOrder = BrowserSortOrder::MostDownloaded;
            // A loaded store is not enough: the source must also have the rows of this very query
            // ready.
            ASSERT_TRUE (pumpUntil ([&] { return store->isLoaded() && source->canFetchNow (entering); }));
        }

        // The service is slow to list: anything shown before it answers comes from the cache.
        server->addFaults (R"({"path": "/api/community/presets", "delayMs": 1000, "times": 1})");
        // The single delay is set up just before the click, so that it falls on the listing the
        // click asks for.
        panel->getTreeView().onRowClicked (0);

        if (! c.rowsAlreadyRead)
        {
            EXPECT_EQ (panel->getStatusMessage(), "Loading from HalvoCommunity...");
            // This waits for rows and not for the sync, since the sync must still be running for
            // the next check to mean anything.
            ASSERT_TRUE (pumpUntil ([this] { return ! controller->getResults().empty(); }));
        }

        // This is the proof that the rows are cached ones: they are listed although the delayed
        // answer is still due.
        EXPECT_TRUE (store->isSyncInFlight()); // the listing has not come back yet
        ASSERT_EQ (controller->getResults().size(), 2u);
        EXPECT_EQ (controller->getResults()[0].name, "Crunch Box");
        EXPECT_EQ (panel->getStatusMessage(), "2 results");
        EXPECT_FALSE (panel->getListView().isLoading());

        // The sync runs on and leaves the rows listed.
        ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->isOnlineLoading(); }, 10000));
        // An answer with the same two presets must neither double the rows nor empty the list.
        EXPECT_EQ (controller->getResults().size(), 2u);
        EXPECT_EQ (panel->getStatusMessage(), "2 results");
    }
}

// A write that hangs must neither silence the panel nor hold up other work. The download is
// started, reported as stuck, overtaken by a preview, and finally allowed to finish.
TEST_F (OnlinePanelTest, ADownloadWhoseFolderStopsAnsweringNamesItLandsLaterAndHoldsBackNoPreview)
{
    juce::MemoryBlock curveBytes;
    // The bytes of a real curve from the library are served, so the preview and the download get a
    // proper file.
    ASSERT_TRUE (lib.softKnee().loadFileAsData (curveBytes));
    ListedPreset curve;
    curve.slug = "soft-curve"; curve.title = "Soft Curve"; curve.type = "curve";
    auto config = juce::JSON::parse (presetsConfig ({ curve }));
    // The var that wraps this object further down shares its ownership by reference count, so it
    // is not deleted by hand.
    auto* download = new juce::DynamicObject();
    download->setProperty ("contentBase64", juce::Base64::toBase64 (curveBytes.getData(), curveBytes.getSize()));
    auto* downloads = new juce::DynamicObject();
    downloads->setProperty ("soft-curve", juce::var (download));
    config.getDynamicObject()->setProperty ("downloads", juce::var (downloads));

    struct Case
    {
        const char* name;
        double delaySeconds;   // 0: the held file answers nothing until it is told to again
    };

    for (const auto& c : { Case { "a share that never answers", 0.0 }, Case { "a share that answers each call after 3 s", 3.0 } })
    {
        SCOPED_TRACE (c.name);
        server->reset (juce::JSON::toString (config, true));
        // createTempFile() only picks an unused name; the next line makes the folder. Files
        // written through the share end up here.
        const auto backing = juce::File::createTempFile ("downloads-backing");
        ASSERT_TRUE (backing.createDirectory());
        {
            // The Downloads folder answers (it is made at once), the file to be written there does not.
            halvo_test::StalledFolder share (lib.userCurves.getChildFile ("Downloads"), backing, c.delaySeconds, "",
                                             halvo_test::StalledFolder::Lookups::oneAtATime, halvo_test::StalledFolder::Writes::pass);
            // Where the system cannot mount such a folder the test is skipped with the reason, not
            // failed.
            if (! share.isMounted())
                GTEST_SKIP() << share.getWhyNot();
            // Only this one file stalls. Its name is the row's slug with the extension for curves,
            // because the server suggests no file name here.
            share.stopAnswering (juce::StringArray ("soft-curve.tfunc"));

            build (options(), PresetBrowserController::Kind::TransferFunctions);
            searchOnline();
            ASSERT_EQ (controller->getResults().size(), 1u);

            // The write now hangs, and the panel has 3 seconds to name the folder.
            panel->getListView().onDownloadClicked (0);
            EXPECT_TRUE (pumpUntil ([this] { return panel->getStatusMessage() == "The folder Downloads does not answer"; }, 3000))
                << "said: " << panel->getStatusMessage();

            // The community answers meanwhile: a preview is not queued behind the write.
            panel->getListView().onRowClicked (0);
            EXPECT_EQ (panel->getStatusMessage(), "Previewing...");
            // Any other text ends this wait, so it asks only that the preview finishes in time,
            // not that it succeeds. The next check makes sure the text is not about the download,
            // which is still held.
            EXPECT_TRUE (pumpUntil ([this] { return panel->getStatusMessage() != "Previewing..."; }, 3000))
                << "the preview waited for the folder";
            EXPECT_FALSE (panel->getStatusMessage().startsWith ("Download")) << panel->getStatusMessage();

            share.answerAgain();
            // The limit is generous because a share that takes 3 seconds for each call makes a
            // write of several calls add up.
            EXPECT_TRUE (pumpUntil ([this] { return panel->getStatusMessage().startsWith ("Download"); }, 40000))
                << "said: " << panel->getStatusMessage();
            EXPECT_EQ (panel->getStatusMessage(), "Downloaded: soft-curve.tfunc");
            // Looked up in the backing folder, so the check does not go through the share.
            EXPECT_TRUE (backing.getChildFile ("soft-curve.tfunc").existsAsFile());

            // Everything that could still touch the share is destroyed inside this block, before
            // the share itself goes at its end. The order is that of TearDown(), with the client
            // last because the store was built on it.
            panel.reset();
            controller.reset();
            source.reset();
            store.reset();
            client.reset();
        }
        // Only removed once the share above it is gone.
        backing.deleteRecursively();
    }
}

// The extension follows the kind of the row, not the name the service suggests, so a curve can be
// found again among the curves.
TEST_F (OnlinePanelTest, ADownloadIsWrittenAsItsRowsKindAndListedSelected)
{
    // The service names the curve's file as a plug-in preset.
    juce::MemoryBlock curveBytes;
    ASSERT_TRUE (lib.softKnee().loadFileAsData (curveBytes));
    ListedPreset curve;
    curve.slug = "soft-curve"; curve.title = "Soft Curve"; curve.type = "curve";
    auto config = juce::JSON::parse (presetsConfig ({ curve }));
    auto* download = new juce::DynamicObject();
    download->setProperty ("contentBase64", juce::Base64::toBase64 (curveBytes.getData(), curveBytes.getSize()));
    // The suggested name contributes its first part only: "Soft Curve.plvpreset" becomes "Soft
    // Curve.tfunc".
    download->setProperty ("disposition", "attachment; filename=\"Soft Curve.plvpreset\"");
    auto* downloads = new juce::DynamicObject();
    downloads->setProperty ("soft-curve", juce::var (download));
    config.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
    server->reset (juce::JSON::toString (config, true));

    build (options(), PresetBrowserController::Kind::TransferFunctions);
    searchOnline();
    ASSERT_EQ (controller->getResults().size(), 1u);

    panel->getListView().onDownloadClicked (0);
    // Any message that begins this way ends the wait; the exact comparison below then shows which
    // one it was.
    ASSERT_TRUE (pumpUntil ([this] { return panel->getStatusMessage().startsWith ("Download"); }));

    const auto written = lib.userCurves.getChildFile ("Downloads/Soft Curve.tfunc");
    EXPECT_EQ (panel->getStatusMessage(), "Downloaded: Soft Curve.tfunc");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_FALSE (lib.userCurves.getChildFile ("Downloads/Soft Curve.plvpreset").exists());

    // Back in the library, the browser that asked for it lists the file and has it selected.
    controller->setOnlineMode (false);
    const auto* selected = controller->getSelectedItem();
    // Asserted, since the pointer is used in the next lines and is null when nothing is selected.
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->file, written);
    // The slug ties the local file to the online row it came from.
    EXPECT_EQ (selected->remoteSlug, "soft-curve");
}

} // namespace
