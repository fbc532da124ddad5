// The product's own settings folder on a share that stops answering, or answers each call late:
// the preset arrows, Save's look at the artist name and the account dialog answer with what is
// known at once, and show what the files hold once their reads end. Hiding a factory preset and
// adding or removing a scan folder answer at once too, and land over what the files hold.
#include "gui/AccountDialogs.h"
#include "gui/ArtistSettings.h"
#include "gui/ManageAccountDialog.h"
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

TEST (SettingsFolderReadsOnAShare, ArrowsSaveAndTheAccountDialogAnswerAtOnceAndShowTheFilesOnceRead)
{
    for (const auto& s : shares)
    {
        SCOPED_TRACE (s.what);
        gui_test::PresetFolders folders;
        const Service::MessagePosts::Holder posts;
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        ASSERT_TRUE (folders.factoryFolder().createDirectory().wasOk());
        for (const auto* name : { "A", "B", "C" })
            ASSERT_TRUE (folders.factoryFolder().getChildFile (juce::String (name) + ".plvpreset").replaceWithText ("preset bytes"));
        folders.manager.scanPresets();
        ASSERT_TRUE (pumpUntil ([&] { return lists (folders.manager, "C"); }, 10));

        // The settings folder is the share, served from `backing`; what it holds is put there once
        // it stopped answering, so only a read after that finds it.
        const auto backing = folders.root.getChildFile ("backing");
        ASSERT_TRUE (backing.getChildFile (Service::AppDataPaths::pluginPresetFolderName).createDirectory().wasOk());
        // What the manager made there is hidden by the share, which is mounted on an empty folder.
        ASSERT_TRUE (Service::AppDataPaths::userFolder().deleteRecursively());
        using Fuse = halvo_test::StalledFolder;
        auto share = std::make_unique<Fuse> (Service::AppDataPaths::userFolder(), backing, s.answerAfterSeconds, "",
                                             Fuse::Lookups::oneAtATime, Fuse::Writes::refuse);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();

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

        const auto answersAtOnce = [&] (const std::function<void()>& work)
        {
            return halvo_test::returnsUnrescued (work, [&] { share->release(); return true; }, std::chrono::seconds (3));
        };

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

// The writes are held by the share: the browser answers at once, shows the change at once, and
// once the share answers the files hold the change over what they held already (read afresh, never
// the defaults the session knew while the share was quiet).
TEST (SettingsFolderReadsOnAShare, HidingAFactoryPresetAndChangingScanFoldersAnswerAtOnceAndLandOnceTheShareAnswers)
{
    // Slow: each write makes some twenty calls.
    const Share writeShares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 0.3 s", 0.3 } };
    for (const auto& s : writeShares)
    {
        SCOPED_TRACE (s.what);
        gui_test::PresetFolders folders;
        const Service::MessagePosts::Holder posts;
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        ASSERT_TRUE (folders.factoryFolder().createDirectory().wasOk());
        for (const auto* name : { "A", "B", "C" })
            ASSERT_TRUE (folders.factoryFolder().getChildFile (juce::String (name) + ".plvpreset").replaceWithText ("preset bytes"));
        const auto added = folders.root.getChildFile ("added"), stored = folders.root.getChildFile ("stored"),
                   dropped = folders.root.getChildFile ("dropped");
        for (const auto& folder : { added, stored, dropped })
            ASSERT_TRUE (folder.createDirectory().wasOk());

        const auto backing = folders.root.getChildFile ("backing");
        ASSERT_TRUE (backing.getChildFile (Service::AppDataPaths::pluginPresetFolderName).createDirectory().wasOk());
        ASSERT_TRUE (Service::AppDataPaths::userFolder().deleteRecursively());
        using Fuse = halvo_test::StalledFolder;
        auto share = std::make_unique<Fuse> (Service::AppDataPaths::userFolder(), backing, s.answerAfterSeconds, "",
                                             Fuse::Lookups::oneAtATime, Fuse::Writes::pass);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();

        const auto factoryKey = [&] (const char* name)
        {
            const auto factory = folders.factoryFolder();
            return Service::FactoryOverrideStore::makeKey (factory.getChildFile (juce::String (name) + ".plvpreset"), factory, factory.getFileName());
        };
        const auto scanPaths = backing.getChildFile (Service::CustomScanPaths::storedFile().getFileName());
        const auto overrides = backing.getChildFile (Service::FactoryOverrideStore::getFile().getFileName());

        Service::PresetLibraryIndex index { &folders.manager, nullptr, &Service::PresetMetadataReader::read, "PLV Presets", "Transfer Functions" };
        Service::PresetBrowserController browser { &index, &folders.manager, nullptr, Service::PresetBrowserController::Kind::PluginPresets };
        juce::StringArray refused;
        browser.onSettingsWriteRefused = [&] (const juce::String& problem) { refused.add (problem); };
        browser.open();
        ASSERT_TRUE (pumpUntil ([&] { index.rescan(); browser.open(); return listsRow (browser, "B"); }, 20));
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

        const auto answersAtOnce = [&] (const std::function<void()>& work)
        {
            return halvo_test::returnsUnrescued (work, [&] { share->release(); return true; }, std::chrono::seconds (3));
        };

        ASSERT_GE (browser.indexOfFile (folders.factoryFolder().getChildFile ("B.plvpreset")), 0);
        browser.setSelectedIndex (browser.indexOfFile (folders.factoryFolder().getChildFile ("B.plvpreset")));
        EXPECT_TRUE (answersAtOnce ([&] { EXPECT_TRUE (browser.deleteSelected()); })) << "hiding waited for the settings folder";
        EXPECT_TRUE (Service::FactoryOverrideStore::isHidden (factoryKey ("B"))) << "hidden at once";
        EXPECT_TRUE (answersAtOnce ([&] { EXPECT_TRUE (browser.addScanFolder (Service::PresetType::Plugin, added)); }))
            << "Add Folder… waited for the settings folder";
        EXPECT_TRUE (answersAtOnce ([&] { EXPECT_TRUE (browser.removeScanFolder (Service::PresetType::Plugin, dropped)); }))
            << "removing a scan folder waited for the settings folder";
        EXPECT_TRUE (Service::CustomScanPaths::get (Service::PresetType::Plugin).contains (added.getFullPathName())) << "kept at once";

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

        share.reset();
    }
}

} // namespace settings_folder_reads_test
