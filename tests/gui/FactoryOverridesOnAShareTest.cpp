// The factory presets' overrides in the settings folder on a share that stops answering, or
// answers each call late: Save in a factory preset's edit pane and "Restore factory presets"
// answer at once, the browser shows the change at once, and the file holds it once the share
// answers, over what it held then; the last change asked is the one that stays.
#include "gui/PresetBrowserEditPane.h"

#include "BrowserTestSupport.h"
#include "GuiTestSupport.h"
#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/MessagePosts.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace factory_overrides_share_test
{
using gui_test::pumpMessages;

bool pumpUntil (const std::function<bool()>& done, int seconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages();
    return done();
}

/** The name the browser lists the file under; empty when it is not listed. */
juce::String listedName (const Service::PresetBrowserController& browser, const juce::File& file)
{
    const auto index = browser.indexOfFile (file);
    return index >= 0 ? browser.getResults()[(size_t) index].name : juce::String();
}

struct Share
{
    const char* what;
    double answerAfterSeconds; // below zero: held until it answers again
};
// Slow: each write makes some twenty calls.
const Share shares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 0.3 s", 0.3 } };

/** Three factory presets A, B and C, the settings folder on a share backed by a folder of the
    test's, and a browser over them that has listed them. */
class ShareFixture
{
public:
    explicit ShareFixture (const Share& share)
    {
        for (const auto* name : { "A", "B", "C" })
            library_test::writePluginPreset (fileOf (name), { name, "", "", "" }, 1, 0, "2024-01-01T00:00:00Z");
        backing.getChildFile (Service::AppDataPaths::pluginPresetFolderName).createDirectory();
        Service::AppDataPaths::userFolder().deleteRecursively();
        using Fuse = halvo_test::StalledFolder;
        fuse = std::make_unique<Fuse> (Service::AppDataPaths::userFolder(), backing, share.answerAfterSeconds, "", Fuse::Lookups::oneAtATime,
                                       Fuse::Writes::pass);
    }

    ~ShareFixture()
    {
        if (fuse != nullptr)
            fuse->release();
        Service::SettingsWriter::waitUntilIdle (60000);
    }

    bool mounted() const { return fuse->isMounted(); }
    juce::String whyNot() const { return fuse->getWhyNot(); }

    /** The browser lists the three; the share then goes quiet, and the file gets what another
        process wrote meanwhile: only a read from now on finds it, and the writes must keep it. */
    bool openAndGoQuiet()
    {
        browser.onSettingsWriteRefused = [this] (const juce::String& problem) { refused.add (problem); };
        browser.open();
        if (! pumpUntil ([&] { index.rescan(); browser.open(); return listedName (browser, fileOf ("C")) == "C"; }, 20))
            return false;
        fuse->stopAnswering();
        return overrides().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FactoryOverrides><Entry key=\"" + keyOf ("A")
                                            + "\" name=\"Alpha\"/><Entry key=\"" + otherLibrarysKey + "\" hidden=\"1\"/></FactoryOverrides>");
    }

    /** The share answers again (a slow one answers all along) and every write ended. */
    bool landed()
    {
        fuse->answerAgain();
        const bool idle = Service::SettingsWriter::waitUntilIdle (60000);
        pumpMessages();
        return idle;
    }

    bool answersAtOnce (const std::function<void()>& work)
    {
        return halvo_test::returnsUnrescued (work, [&] { fuse->release(); return true; }, std::chrono::seconds (3));
    }

    juce::File fileOf (const char* name) const { return folders.factoryFolder().getChildFile (juce::String (name) + ".plvpreset"); }
    juce::String keyOf (const char* name) const
    {
        return Service::FactoryOverrideStore::makeKey (fileOf (name), folders.factoryFolder(), folders.factoryFolder().getFileName());
    }
    juce::File overrides() const { return backing.getChildFile (Service::FactoryOverrideStore::getFile().getFileName()); }
    juce::String factoryName() const { return folders.factoryFolder().getFileName(); }

    /** The entry of the key in the file (read past the share). */
    juce::ValueTree entryOnDisk (const juce::String& key) const
    {
        const auto xml = juce::XmlDocument::parse (overrides());
        return xml == nullptr ? juce::ValueTree() : Service::FactoryOverrideStore::findEntry (juce::ValueTree::fromXml (*xml), key);
    }

    const juce::String otherLibrarysKey = "Transfer Functions/Kept.tfunc";

    gui_test::PresetFolders folders;
    const Service::MessagePosts::Holder posts;
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const juce::File backing = folders.root.getChildFile ("backing");
    std::unique_ptr<halvo_test::StalledFolder> fuse;
    Service::PresetLibraryIndex index { &folders.manager, nullptr, &Service::PresetMetadataReader::read, "PLV Presets", "Transfer Functions" };
    Service::PresetBrowserController browser { &index, &folders.manager, nullptr, Service::PresetBrowserController::Kind::PluginPresets };
    juce::StringArray refused;
};

void press (juce::Component& button)
{
    halvo_test::click (button, button.getLocalBounds().getCentre().toFloat(), 80);
}

// Save in the edit pane of a factory preset: the click answers at once, the list shows the new
// name at once, the pane says it is saving and that the folder does not answer, and says it saved
// only once the file holds the name (with what the file held kept).
TEST (FactoryOverridesOnAShare, SavingAFactoryPresetsDetailsAnswersAtOnceAndIsToldSavedOnceItLanded)
{
    for (const auto& s : shares)
    {
        SCOPED_TRACE (s.what);
        ShareFixture f { s };
        if (! f.mounted())
            GTEST_SKIP() << "no FUSE mount here: " << f.whyNot();
        ASSERT_TRUE (f.openAndGoQuiet());

        Gui::PresetBrowserEditPane pane { f.browser };
        pane.setBounds (0, 0, 400, 300);
        pane.setVisible (true);
        int saved = 0;
        juce::StringArray told;
        bool onDiskWhenTold = false;
        pane.onSaved = [&] { ++saved; };
        pane.onSaveToldLater = [&] (const juce::String& message)
        {
            told.add (message);
            onDiskWhenTold = f.entryOnDisk (f.keyOf ("B")).getProperty ("name").toString() == "Bravo";
        };
        f.browser.setSelectedIndex (f.browser.indexOfFile (f.fileOf ("B")));
        pane.loadSelected();
        browser_test::typeInto (pane.getNameEdit(), "Bravo");

        EXPECT_TRUE (f.answersAtOnce ([&] { press (pane.getSaveButton()); })) << "Save waited for the settings folder";
        EXPECT_EQ (listedName (f.browser, f.fileOf ("B")), "Bravo") << "listed under its new name at once";
        EXPECT_TRUE (pane.isSaving());
        EXPECT_EQ (pane.getSaveNotice(), "Saving...");
        EXPECT_EQ (saved, 0) << "nothing is said saved before it landed";

        if (s.answerAfterSeconds < 0)
        {
            pumpUntil ([&] { return pane.getSaveNotice() != "Saving..."; }, 3);
            EXPECT_EQ (pane.getSaveNotice(), "The folder " + Service::AppDataPaths::userFolder().getFileName() + " does not answer");
            EXPECT_EQ (saved, 0);
            EXPECT_TRUE (told.isEmpty());
            EXPECT_FALSE (f.entryOnDisk (f.keyOf ("B")).isValid()) << "nothing lands while the share holds it";
        }

        ASSERT_TRUE (f.landed());
        ASSERT_TRUE (pumpUntil ([&] { return saved == 1; }, 10)) << "the pane was never told the save landed";
        EXPECT_FALSE (pane.isSaving());
        EXPECT_TRUE (pane.getSaveProblem().isEmpty()) << pane.getSaveProblem();
        EXPECT_EQ (told, juce::StringArray ("Saved: B.plvpreset"));
        EXPECT_TRUE (onDiskWhenTold) << "said saved before the file held it";
        EXPECT_TRUE (f.refused.isEmpty()) << f.refused.joinIntoString (" | ");
        EXPECT_EQ (f.entryOnDisk (f.keyOf ("B")).getProperty ("name").toString(), "Bravo") << f.overrides().loadFileAsString();
        EXPECT_EQ (f.entryOnDisk (f.keyOf ("A")).getProperty ("name").toString(), "Alpha") << "what the file held was kept";
        EXPECT_EQ (listedName (f.browser, f.fileOf ("B")), "Bravo");
    }
}

// "Restore factory presets" while a hide and an edit of the library wait for the share: it answers
// at once, every preset of the library is listed under its own name at once, and the writes held
// before it never land after it: once the share answers nothing of the library is hidden or
// renamed, on disk or in the browser, and another library's entries stay. A change made after the
// restore is kept over it.
TEST (FactoryOverridesOnAShare, RestoringWhileAHideWaitsAnswersAtOnceAndTheHeldHideNeverLandsAfterIt)
{
    for (const auto& s : shares)
    {
        SCOPED_TRACE (s.what);
        ShareFixture f { s };
        if (! f.mounted())
            GTEST_SKIP() << "no FUSE mount here: " << f.whyNot();
        ASSERT_TRUE (f.openAndGoQuiet());

        f.browser.setSelectedIndex (f.browser.indexOfFile (f.fileOf ("C")));
        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_TRUE (f.browser.deleteSelected()); })) << "hiding waited for the settings folder";
        EXPECT_LT (f.browser.indexOfFile (f.fileOf ("C")), 0) << "hidden at once";
        f.browser.setSelectedIndex (f.browser.indexOfFile (f.fileOf ("B")));
        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_FALSE (f.browser.saveSelectedMetadataThen ({ .name = "Bravo" }, {}, {})); }))
            << "the edit waited for the settings folder";
        EXPECT_EQ (listedName (f.browser, f.fileOf ("B")), "Bravo");

        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_TRUE (f.browser.restoreFactoryPresets (f.factoryName())); }))
            << "Restore waited for the settings folder";
        EXPECT_EQ (listedName (f.browser, f.fileOf ("C")), "C") << "back at once";
        EXPECT_EQ (listedName (f.browser, f.fileOf ("B")), "B") << "its own name at once";
        EXPECT_FALSE (Service::FactoryOverrideStore::isHidden (f.keyOf ("C")));
        EXPECT_TRUE (Service::FactoryOverrideStore::listLibrary (f.factoryName()).isEmpty()) << "nothing left to restore";

        // A change after the restore is the newest: it stays.
        f.browser.setSelectedIndex (f.browser.indexOfFile (f.fileOf ("A")));
        EXPECT_TRUE (f.answersAtOnce ([&] { EXPECT_TRUE (f.browser.deleteSelected()); }));

        ASSERT_TRUE (f.landed());
        EXPECT_TRUE (f.refused.isEmpty()) << f.refused.joinIntoString (" | ");
        const auto onDisk = f.overrides().loadFileAsString();
        EXPECT_FALSE (f.entryOnDisk (f.keyOf ("C")).isValid()) << "the held hide landed after the restore: " << onDisk;
        EXPECT_FALSE (f.entryOnDisk (f.keyOf ("B")).isValid()) << "the held edit landed after the restore: " << onDisk;
        EXPECT_TRUE ((bool) f.entryOnDisk (f.keyOf ("A")).getProperty ("hidden", false)) << onDisk;
        EXPECT_FALSE (f.entryOnDisk (f.keyOf ("A")).hasProperty ("name")) << "the restore took the name the file held: " << onDisk;
        EXPECT_TRUE (f.entryOnDisk (f.otherLibrarysKey).isValid()) << "another library's entry was kept: " << onDisk;

        // What the browser knows now is the file: the same after the session's changes are written.
        f.index.rescan();
        f.browser.open();
        EXPECT_EQ (listedName (f.browser, f.fileOf ("C")), "C");
        EXPECT_EQ (listedName (f.browser, f.fileOf ("B")), "B");
        EXPECT_LT (f.browser.indexOfFile (f.fileOf ("A")), 0);
        EXPECT_FALSE (Service::FactoryOverrideStore::isHidden (f.keyOf ("C")));
    }
}

} // namespace factory_overrides_share_test
