// The account's file and the community catalogue's sync times on a share that stops answering, or
// answers each call late: the host's first play and the editor's open never wait for them, the
// account shows only what is known ("Signed in" without a handle, never "Not signed in" for a
// stored sign-in), nothing of ours written meanwhile is undone by the late read, and the stored
// handle, installation id and catalogue show once the share answers.
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "gui/AccountDialogs.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "service/auth/SecretServiceStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/auth/AuthTestSupport.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace account_reads_on_a_share_test
{

bool pumpUntil (const std::function<bool()>& done, int seconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

constexpr const char* storedId = "aaaaaaaa-1111-2222-3333-444444444444";
constexpr const char* storedSync = "2026-12-01T10:00:00.000Z";

juce::String accountFile (const juce::String& handle)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="installation_id" val=")" + juce::String (storedId)
         + R"("/><VALUE name="user_handle" val=")" + handle + R"("/></PROPERTIES>)";
}

struct Case
{
    const char* what;
    double answerAfterSeconds; // below zero: stops answering until the test lets it
};

const Case shares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 2.5 s", 2.5 } };

/** The settings folder whose account file and catalogue meta file lie on the share (linked there;
    the folder's other files answer), an instance made while the share answered, and a keyring
    that holds a sign-in. */
struct AccountOnAShare
{
    explicit AccountOnAShare (const Case& c)
    {
        backing = place.getFile().getChildFile ("backing");
        backing.createDirectory();
        place.getFile().getChildFile ("share").createDirectory();
        share = std::make_unique<Share> (place.getFile().getChildFile ("share"), backing, c.answerAfterSeconds, "",
                                         Share::Lookups::oneAtATime, Share::Writes::pass);
        if (! share->isMounted())
            return;
        Service::AppDataPaths::userFolder().createDirectory();
        for (const auto& name : { accountName(), metaName() })
            share->getFolder().getChildFile (name).createSymbolicLink (Service::AppDataPaths::userFolder().getChildFile (name), true);

        vault->secrets.store ("refresh_token", "stored-token");
        processor = std::make_unique<PluginAudioProcessor>();
        // Stored once the share stopped answering: only a read after that finds them.
        share->stopAnswering();
        backing.getChildFile (accountName()).replaceWithText (accountFile ("ana"));
        backing.getChildFile (metaName()).replaceWithText (
            R"(<?xml version="1.0" encoding="UTF-8"?><CommunityCatalogMeta schemaVersion=")"
            + juce::String (Service::CommunityCatalogStore::schemaVersion) + R"(" lastSyncIso=")" + storedSync + R"("/>)");
    }

    ~AccountOnAShare()
    {
        editor.reset();
        processor.reset();
        share->release();
        Service::SettingsWriter::waitUntilIdle (5000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        share.reset();
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (50);
        }
    }

    /** The account's file as the settings folder holds it now. */
    static juce::String accountText() { return Service::AppDataPaths::userFolder().getChildFile (accountName()).loadFileAsString(); }

    static juce::String accountName() { return juce::String (Service::HalvoAuthStore::propertiesName) + ".xml"; }
    static juce::String metaName() { return Service::CommunityCatalogStore::metaFileName; }

    /** The host's UI thread does `open`; false when it stood waiting for the share. */
    bool answersAtOnce (const std::function<void()>& open)
    {
        return halvo_test::returnsUnrescued (open, [this] { share->release(); return true; }, std::chrono::seconds (3));
    }

    bool openEditor()
    {
        return answersAtOnce ([this] { editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor())); });
    }

    Gui::AccountDialogs& dialogs() { return editor->getAccountFlows()->getDialogs(); }

    using Share = halvo_test::StalledFolder;
    const juce::TemporaryFile place;
    juce::File backing;
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    std::shared_ptr<auth_test::VaultHandle::Vault> vault = std::make_shared<auth_test::VaultHandle::Vault>();
    const Service::ScopedSecretStoreFactory keyring { [v = vault] { return std::make_unique<auth_test::VaultHandle> (v); } };
    std::unique_ptr<Share> share;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
};

TEST (AccountReadsOnAShare, TheEditorOpensAtOnceAndShowsTheStoredAccountAndCatalogueOnceTheShareAnswers)
{
    for (const auto& c : shares)
    {
        SCOPED_TRACE (c.what);
        AccountOnAShare setUp (c);
        if (! setUp.share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << setUp.share->getWhyNot();

        ASSERT_TRUE (setUp.openEditor()) << "the editor's open waited for the share";

        // Another instance the host plays first: its account is read for that on the message
        // thread's next turn (never on the audio thread).
        {
            PluginAudioProcessor played;
            played.prepareToPlay (48000.0, 512);
            EXPECT_TRUE (setUp.answersAtOnce ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }))
                << "the first play's account read waited for the share";
            EXPECT_NE (played.authStore, nullptr);
        }
        ASSERT_NE (setUp.editor, nullptr);
        auto& services = *setUp.editor->getPresetServices();
        auto& catalog = services.getCatalogStore();

        // The keyring answers: signed in, under a handle not known yet.
        ASSERT_TRUE (pumpUntil ([&] { return services.getAccountStore()->isLoaded(); }, 10));
        ASSERT_TRUE (setUp.answersAtOnce ([&] { setUp.editor->showManageAccountDialog(); }));
        auto* dialog = setUp.dialogs().getAccountDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->accountLine(), "Halvo Account: Signed in") << "nothing but the keyring is known yet";
        EXPECT_EQ (services.getCommunityClient().installationId, "") << "no id is made while the file may hold one";
        EXPECT_FALSE (catalog.maybeSync (Service::CommunityCatalogStore::SyncReason::Opened)) << "no sync before its times are known";
        EXPECT_EQ (catalog.getSyncState(), Service::CommunityCatalogStore::SyncState::Idle);

        if (c.answerAfterSeconds < 0)
            setUp.share->answerAgain();
        EXPECT_TRUE (pumpUntil ([&] { return dialog->accountLine() == "Halvo Account: @ana"; }, 60))
            << "the stored handle never showed: " << dialog->accountLine();
        EXPECT_TRUE (pumpUntil ([&] { return services.getCommunityClient().installationId == storedId; }, 60))
            << "the client never had the stored id";
        EXPECT_TRUE (pumpUntil ([&] { return catalog.isLoaded() && catalog.getLastSyncIso() == storedSync; }, 60))
            << "the stored sync times never landed";
        EXPECT_EQ (catalog.getLastSyncIso(), storedSync) << "the sync owed went from the stored times";
    }
}

// What the user does while the read has not landed stands: a new handle is not replaced by the
// file's old one, and the stored id stays the id. (The slow share's waits are the first test's.)
TEST (AccountReadsOnAShare, AWriteOfOursMeanwhileStandsOverTheLateRead)
{
    for (const auto& c : { shares[0] })
    {
        SCOPED_TRACE (c.what);
        AccountOnAShare setUp (c);
        if (! setUp.share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << setUp.share->getWhyNot();

        ASSERT_TRUE (setUp.openEditor()) << "the editor's open waited for the share";
        auto* store = setUp.editor->getPresetServices()->getAccountStore();
        ASSERT_NE (store, nullptr);
        EXPECT_FALSE (store->isAccountFileKnown());

        ASSERT_TRUE (setUp.answersAtOnce ([&] { store->setUserHandle ("bea"); })) << "the handle's save waited for the share";
        EXPECT_EQ (store->getUserHandle(), "bea");

        if (c.answerAfterSeconds < 0)
            setUp.share->answerAgain();
        EXPECT_TRUE (pumpUntil ([&] { return store->isAccountFileKnown(); }, 60));
        EXPECT_TRUE (pumpUntil ([&] { return AccountOnAShare::accountText().contains ("\"bea\""); }, 60))
            << "the handle never reached the file";
        EXPECT_EQ (store->getUserHandle(), "bea") << "the late read replaced what the user did";
        EXPECT_EQ (store->getInstallationId(), storedId) << "the stored id stays the id";
        EXPECT_TRUE (AccountOnAShare::accountText().contains (storedId));

        ASSERT_TRUE (setUp.answersAtOnce ([&] { store->signOut(); })) << "the sign-out waited for the share";
        EXPECT_EQ (store->getUserHandle(), "");
        EXPECT_TRUE (pumpUntil ([&] { return ! AccountOnAShare::accountText().contains ("user_handle"); }, 60))
            << "the sign-out never reached the file";
        EXPECT_EQ (store->getUserHandle(), "");
    }
}

} // namespace account_reads_on_a_share_test
