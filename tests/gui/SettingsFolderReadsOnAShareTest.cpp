// The product's own settings folder on a share that stops answering, or answers each call late:
// the preset arrows, Save's look at the artist name and the account dialog answer with what is
// known at once, and show what the files hold once their reads end. Hiding a factory preset and
// adding or removing a scan folder answer at once too, and land over what the files hold.
#include "gui/AccountDialogs.h"
#include "gui/ArtistSettings.h"
#include "gui/ContextMenuOverlay.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/ManageAccountDialog.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetPanel.h"

#include "GuiTestSupport.h"
#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/FileLookups.h"
#include "service/SettingsWriter.h"
#include "service/library/CustomScanPaths.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"
#include "service/MessagePosts.h"
#include "service/SettingsFolderCache.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/UserFolderWork.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace settings_folder_reads_test
{
using gui_test::pumpMessages;

struct OfflineTransport final : Service::HttpTransport
{
    Service::HttpResponse send (const Service::HttpRequest&) override { return { 0, {}, "offline" }; }
};

struct Share
{
    const char* what;
    double answerAfterSeconds; // below zero: held until it answers again
};
const Share shares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 2.5 s", 2.5 } };

bool pumpUntil (const std::function<bool()>& done, int seconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages();
    return done();
}

bool lists (Service::PresetManager& manager, const juce::String& name)
{
    for (const auto& entry : manager.getScannedList())
        if (entry.file.getFileNameWithoutExtension() == name)
            return true;
    return false;
}

void press (juce::Component& button)
{
    halvo_test::click (button, button.getLocalBounds().getCentre().toFloat(), 80);
}

/** Factory presets A, B and C listed first, then the product's settings folder on a share served from
    `backing` that behaves as `kind` says, its writes passed or refused. What the files hold is put
    into `backing` once the share stopped answering, so only a read after that finds it. */
struct SettingsFolderOnAShare
{
    using Fuse = halvo_test::StalledFolder;

    SettingsFolderOnAShare (const Share& kind, Fuse::Writes writes) : answerAfterSeconds (kind.answerAfterSeconds), writeMode (writes) {}

    /** False when the test cannot go on: it failed, or `whyNot` says the machine has no FUSE. */
    bool mount (juce::String& whyNot)
    {
        if (! folders.factoryFolder().createDirectory().wasOk())
            return false;
        for (const auto* name : { "A", "B", "C" })
            if (! factoryPreset (name).replaceWithText ("preset bytes"))
                return false;
        folders.manager.scanPresets();
        if (! pumpUntil ([this] { return lists (folders.manager, "C"); }, 10))
            return false;
        if (! backing.getChildFile (Service::AppDataPaths::pluginPresetFolderName).createDirectory().wasOk())
            return false;
        // What the manager made there is hidden by the share, which is mounted on an empty folder.
        if (! Service::AppDataPaths::userFolder().deleteRecursively())
            return false;
        share = std::make_unique<Fuse> (Service::AppDataPaths::userFolder(), backing, answerAfterSeconds, "",
                                        Fuse::Lookups::oneAtATime, writeMode);
        whyNot = share->isMounted() ? juce::String() : share->getWhyNot();
        return share->isMounted();
    }

    juce::File factoryPreset (const char* name) const { return folders.factoryFolder().getChildFile (juce::String (name) + ".plvpreset"); }

    /** Whether `work` returns before the share answers (it is let go after three seconds). */
    bool answersAtOnce (const std::function<void()>& work)
    {
        return halvo_test::returnsUnrescued (work, [this] { share->release(); return true; }, std::chrono::seconds (3));
    }

    const double answerAfterSeconds;
    const Fuse::Writes writeMode;
    gui_test::PresetFolders folders;
    const Service::MessagePosts::Holder posts;
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const juce::File backing = folders.root.getChildFile ("backing");
    std::unique_ptr<Fuse> share;
};

TEST (SettingsFolderReadsOnAShare, ArrowsSaveAndTheAccountDialogAnswerAtOnceAndShowTheFilesOnceRead)
{
    for (const auto& s : shares)
    {
        SCOPED_TRACE (s.what);
        SettingsFolderOnAShare f (s, SettingsFolderOnAShare::Fuse::Writes::refuse);
        auto& folders = f.folders;
        const auto& backing = f.backing;
        if (juce::String whyNot; ! f.mount (whyNot))
        {
            if (whyNot.isNotEmpty())
                GTEST_SKIP() << "no FUSE mount here: " << whyNot;
            FAIL() << "the folders could not be made";
        }
        auto& share = f.share;

        Service::HalvoAuthStore store { nullptr };
        Service::HalvoCommunityClient client { std::make_unique<OfflineTransport>() };
        gui_test::EditorStandIn editor;
        Gui::AccountDialogs dialogs (editor, &client, &store);
        auto panel = std::make_unique<Gui::PresetPanel> (folders.manager);
        editor.addAndMakeVisible (*panel);
        panel->setBounds (editor.getLocalBounds().removeFromTop (60));
        int choosersOpened = 0;
        panel->saveDialogs.chooseFile = [&] (auto&, auto&, auto&, auto answer) { ++choosersOpened; answer (std::nullopt); };

        share->stopAnswering();
        backing.getChildFile (juce::String (ArtistSettings::applicationName) + ".xml")
            .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="artistName" val="Mira"/></PROPERTIES>)");
        backing.getChildFile ("factory-overrides.xml")
            .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><FactoryOverrides><Entry key="Pellucite Vivuzedude/B.plvpreset" hidden="1"/></FactoryOverrides>)");
        ArtistSettings::readEarly(); // as an instance's start and an editor's open do

        const auto answersAtOnce = [&] (const std::function<void()>& work) { return f.answersAtOnce (work); };

        // The arrow, and the rescan that follows a change of a preset folder (which reads the
        // overrides anew), answer with what is known of the overrides.
        EXPECT_TRUE (answersAtOnce ([&] { press (panel->getNextButton()); })) << "the arrow waited for the overrides";
        EXPECT_TRUE (answersAtOnce ([&] { folders.manager.scanPresets(); })) << "the rescan waited for the overrides";
        EXPECT_TRUE (pumpUntil ([&] { return lists (folders.manager, "C"); }, 10));
        EXPECT_TRUE (lists (folders.manager, "B")) << "no override is known yet";

        EXPECT_TRUE (answersAtOnce ([&] { press (panel->getSaveButton()); })) << "Save waited for the artist name";
        ASSERT_NE (panel->getArtistPrompt(), nullptr) << "no name is known yet: the prompt asks";
        panel->getArtistPrompt()->dialog.cancelBtn->onClick();
        pumpMessages();

        EXPECT_TRUE (answersAtOnce ([&] { dialogs.showManageAccountDialog(); })) << "the account dialog waited for the artist name";
        ASSERT_NE (dialogs.getAccountDialog(), nullptr);
        EXPECT_EQ (dialogs.getAccountDialog()->nameEditor.getText(), "");

        if (s.answerAfterSeconds < 0)
            share->answerAgain();

        // What the files hold is shown once their reads end, with nothing asked again.
        EXPECT_TRUE (pumpUntil ([&] { return ! lists (folders.manager, "B"); }, 60)) << "the hidden preset is still listed";
        EXPECT_TRUE (pumpUntil ([&] { return dialogs.getAccountDialog()->nameEditor.getText() == "Mira"; }, 60))
            << dialogs.getAccountDialog()->nameEditor.getText();

        press (panel->getSaveButton());
        EXPECT_EQ (panel->getArtistPrompt(), nullptr) << "the stored name is known: nothing to ask";
        EXPECT_TRUE (pumpUntil ([&] { return choosersOpened == 1; }, 5));

        panel.reset();
        share.reset();
    }
}

bool listsRow (const Service::PresetBrowserController& browser, const juce::String& name)
{
    for (const auto& row : browser.getResults())
        if (row.file.getFileNameWithoutExtension() == name)
            return true;
    return false;
}

/** The browser over `browser` in a headless window, its menus' folder actions wired as the
    plug-in's are (Add Folder…'s chooser answering `chosen`), and a hand's presses on it. */
struct BrowserInAWindow
{
    BrowserInAWindow (Service::PresetBrowserController& b, juce::File chosen) : browser (b)
    {
        panel.setBounds (0, 0, 700, 500);
        window = std::make_unique<halvo_test::HeadlessWindow> (panel); // at the panel's size
        panel.menuActions.addFolder = [this, chosen] (int type)
        {
            ++foldersChosen;
            browser.addScanFolder ((Service::PresetType) type, chosen);
        };
        panel.menuActions.removeFolder = [this] (int type, const juce::File& folder)
        {
            browser.removeScanFolder ((Service::PresetType) type, folder);
        };
    }

    void click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto target = panel.getLocalPoint (&c, at).toFloat();
        window->glideAndClick (target.translated (-14.0f, 9.0f), target, 80, button);
        pumpMessages();
    }

    /** A press on the trash icon of the row of `file`: the first selects the row, the second asks. */
    bool pressTrashIcon (const juce::File& file)
    {
        const int row = browser.indexOfFile (file);
        if (row < 0)
            return false;
        auto& rows = panel.getListView().getContent();
        const int x = rows.getWidth() - Gui::PresetBrowserListView::rowInsetX - Gui::PresetBrowserListView::iconSlotWidth / 2;
        click (rows, { x, row * 32 + 16 });
        return true;
    }

    /** A right-click on the tree's row of that label, and a click on the item of that text in the
        menu it opens; false when either is not there. */
    bool chooseFromTreeMenu (const juce::String& rowLabel, const juce::String& item)
    {
        auto& tree = panel.getTreeView();
        for (int i = 0; i < (int) tree.getRows().size(); ++i)
        {
            if (tree.getRows()[(size_t) i].label == rowLabel)
            {
                click (tree.getContent(), { 30, i * Gui::PresetBrowserTreeView::rowHeight + 10 }, juce::ModifierKeys::rightButtonModifier);
                if (auto* menu = panel.getOverlaySlot().getAs<Gui::ContextMenuOverlay>())
                    for (int r = 0; r < menu->getNumRows(); ++r)
                        if (menu->getRow (r).getText() == item)
                        {
                            click (menu->getRow (r), menu->getRow (r).getLocalBounds().getCentre());
                            return true;
                        }
                return false;
            }
        }
        return false;
    }

    Service::PresetBrowserController& browser;
    Gui::PresetBrowserPanel panel { browser };
    std::unique_ptr<halvo_test::HeadlessWindow> window;
    int foldersChosen = 0;
};

// The writes are held by the share: the browser answers at once, shows the change at once, and
// once the share answers the files hold the change over what they held already (read afresh, never
// the defaults the session knew while the share was quiet). Each change is the browser's own
// clicks: the trash icon and Delete, and its folder menus' items.
TEST (SettingsFolderReadsOnAShare, HidingAFactoryPresetAndChangingScanFoldersAnswerAtOnceAndLandOnceTheShareAnswers)
{
    // Slow: each write makes some twenty calls.
    const Share writeShares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 0.3 s", 0.3 } };
    for (const auto& s : writeShares)
    {
        SCOPED_TRACE (s.what);
        SettingsFolderOnAShare f (s, SettingsFolderOnAShare::Fuse::Writes::pass);
        auto& folders = f.folders;
        const auto added = folders.root.getChildFile ("added"), stored = folders.root.getChildFile ("stored"),
                   dropped = folders.root.getChildFile ("dropped");
        for (const auto& folder : { added, stored, dropped })
            ASSERT_TRUE (folder.createDirectory().wasOk());
        // The session scans `dropped` (as read from the stored list at its start): its row in the
        // tree is what the user removes.
        ASSERT_TRUE (dropped.getChildFile ("D.plvpreset").replaceWithText ("preset bytes"));
        folders.manager.extraFolders.add (dropped);
        if (juce::String whyNot; ! f.mount (whyNot))
        {
            if (whyNot.isNotEmpty())
                GTEST_SKIP() << "no FUSE mount here: " << whyNot;
            FAIL() << "the folders could not be made";
        }
        auto& share = f.share;

        const auto factoryKey = [&] (const char* name)
        {
            const auto factory = folders.factoryFolder();
            return Service::FactoryOverrideStore::makeKey (f.factoryPreset (name), factory, factory.getFileName());
        };
        const auto scanPaths = f.backing.getChildFile (Service::CustomScanPaths::storedFile().getFileName());
        const auto overrides = f.backing.getChildFile (Service::FactoryOverrideStore::getFile().getFileName());

        Service::PresetLibraryIndex index { &folders.manager, nullptr, &Service::PresetMetadataReader::read, "PLV Presets", "Transfer Functions" };
        Service::PresetBrowserController browser { &index, &folders.manager, nullptr, Service::PresetBrowserController::Kind::PluginPresets };
        juce::StringArray refused;
        browser.onSettingsWriteRefused = [&] (const juce::String& problem) { refused.add (problem); };
        BrowserInAWindow hand (browser, added);
        browser.open();
        ASSERT_TRUE (pumpUntil ([&] { index.rescan(); browser.open(); return listsRow (browser, "B") && listsRow (browser, "D"); }, 20));
        auto lookedAt = std::make_shared<bool> (false);
        Service::FileLookups::lookThen (added, [lookedAt] (auto) { *lookedAt = true; }); // as Add Folder… does first
        ASSERT_TRUE (pumpUntil ([&] { return *lookedAt; }, 10));

        // What the files hold already is put there once the share went quiet: only a read after
        // that finds it, and the writes must keep it.
        share->stopAnswering();
        overrides.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FactoryOverrides><Entry key=\"" + factoryKey ("A")
                                   + "\" name=\"Alpha\"/></FactoryOverrides>");
        scanPaths.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROPERTIES><VALUE name=\"plvPaths\" val=\""
                                   + stored.getFullPathName() + ";" + dropped.getFullPathName() + "\"/></PROPERTIES>");

        ASSERT_TRUE (hand.pressTrashIcon (f.factoryPreset ("B")));
        EXPECT_FALSE (hand.panel.getOverlaySlot().isOpen()) << "the first press only selects the row";
        ASSERT_TRUE (hand.pressTrashIcon (f.factoryPreset ("B")));
        auto* confirm = hand.panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
        ASSERT_NE (confirm, nullptr) << "the trash icon did not ask";
        ASSERT_TRUE (confirm->dialog.deleteBtn->isEnabled()) << "a factory preset is hidden, with nothing to ask first";
        EXPECT_TRUE (f.answersAtOnce ([&] { hand.click (*confirm->dialog.deleteBtn, confirm->dialog.deleteBtn->getLocalBounds().getCentre()); }))
            << "hiding waited for the settings folder";
        EXPECT_TRUE (Service::FactoryOverrideStore::isHidden (factoryKey ("B"))) << "hidden at once";
        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_TRUE (hand.chooseFromTreeMenu ("Local", "Add Folder...")); }))
            << "Add Folder… waited for the settings folder";
        EXPECT_EQ (hand.foldersChosen, 1);
        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_TRUE (hand.chooseFromTreeMenu (dropped.getFileName(), "Remove Folder")); }))
            << "removing a scan folder waited for the settings folder";
        EXPECT_TRUE (Service::CustomScanPaths::get (Service::PresetType::Plugin).contains (added.getFullPathName())) << "kept at once";
        EXPECT_FALSE (folders.manager.extraFolders.contains (dropped)) << "gone at once";

        if (s.answerAfterSeconds < 0)
        {
            juce::Thread::sleep (300);
            EXPECT_FALSE (overrides.loadFileAsString().contains ("hidden")) << "nothing lands while the share holds it";
            share->answerAgain();
        }

        ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (60000));
        pumpMessages();
        EXPECT_TRUE (refused.isEmpty()) << refused.joinIntoString (" | ");
        const auto tree = Service::FactoryOverrideStore::load();
        EXPECT_TRUE ((bool) Service::FactoryOverrideStore::findEntry (tree, factoryKey ("B")).getProperty ("hidden", false))
            << overrides.loadFileAsString();
        EXPECT_EQ (Service::FactoryOverrideStore::findEntry (tree, factoryKey ("A")).getProperty ("name").toString(), "Alpha")
            << "what the file held was kept";
        EXPECT_EQ (Service::SettingsFile (scanPaths).getValue ("plvPaths"), stored.getFullPathName() + ";" + added.getFullPathName());
    }
}

} // namespace settings_folder_reads_test
