// The user's settings folder on a share that stops answering, or answers each call late: setting
// the artist name or "don't ask again" never waits for it, the newest values reach the disk once
// it answers, and a refusal is told, to a panel only while it lives.
#include "gui/ArtistNameDialog.h"
#include "gui/ArtistSettings.h"
#include "gui/PresetPanel.h"

#include "GuiTestSupport.h"
#include "service/AppDataPaths.h"
#include "service/MessagePosts.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace artist_settings_share_test
{
using gui_test::pumpMessages;

class ArtistSettingsOnAShare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (place.getFile().createDirectory().wasOk());
        ASSERT_TRUE (backing.createDirectory().wasOk());
    }

    // A share let go of is unmounted lazily, and a held write may land after its test: the root
    // goes once both have settled.
    void TearDown() override
    {
        Service::SettingsWriter::waitUntilIdle (20000);
        pumpMessages();
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (100);
        }
    }

    /** The settings folder itself is the share, served from `backing`. */
    std::unique_ptr<halvo_test::StalledFolder> mountShare (bool writable, double answerAfterSeconds)
    {
        const auto folder = Service::AppDataPaths::userFolder();
        using Share = halvo_test::StalledFolder;
        return std::make_unique<Share> (folder, backing, answerAfterSeconds, "", Share::Lookups::oneAtATime,
                                        writable ? Share::Writes::pass : Share::Writes::refuse);
    }

    /** What the share's disk holds, read beside the share. */
    juce::String onDisk (const char* key) const
    {
        return Service::SettingsFile (backing.getChildFile (settingsFileName())).getValue (key, "<absent>");
    }

    static juce::String settingsFileName() { return Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName).getFileName(); }

    /** Runs `work`, which must return within 3 s however long the share holds its calls: should it
        not, the share is let go so the test fails instead of hanging. */
    static bool returnsAtOnce (const std::function<void()>& work, halvo_test::StalledFolder& share)
    {
        return halvo_test::returnsUnrescued (work, [&] { share.release(); return true; }, std::chrono::seconds (3));
    }

    static bool pumpUntil (const std::function<bool()>& done, int seconds = 30)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            pumpMessages();
        return done();
    }

    const juce::TemporaryFile place;
    const juce::File backing = place.getFile().getChildFile ("backing");
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const Service::MessagePosts::Holder posts; // as an instance keeps the writer's answers coming
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
};

struct Share
{
    const char* what;
    double answerAfterSeconds; // below zero: held until it answers again
};
// Slow: a write makes some twenty calls, which each wait this long.
const Share shares[] = { { "a share that stopped answering", -1.0 }, { "a share that answers each call after 0.3 s", 0.3 } };

// The setters return while the share holds every call; the newest name and the flag are what the
// file holds once it answers, each setter told that its value is on disk.
TEST_F (ArtistSettingsOnAShare, SettersReturnAtOnceAndTheNewestValuesLandOnceTheShareAnswers)
{
    for (const auto& s : shares)
    {
        SCOPED_TRACE (s.what);
        backing.getChildFile (settingsFileName()).deleteFile();
        auto share = mountShare (true, s.answerAfterSeconds);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();
        share->stopAnswering();

        juce::StringArray told;
        const auto tell = [&told] (const juce::String& problem) { told.add (problem.isEmpty() ? "saved" : problem); };
        EXPECT_TRUE (returnsAtOnce ([&]
        {
            ArtistSettings::setArtistName ("Ana", tell);
            ArtistSettings::setArtistName ("Mira", tell);
            ArtistSettings::setDoNotAskAgain (tell);
        }, *share)) << "a setter waited for the share";
        EXPECT_TRUE (Service::SettingsWriter::isWriting (Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName)));

        if (s.answerAfterSeconds < 0)
        {
            juce::Thread::sleep (300);
            EXPECT_EQ (onDisk (ArtistSettings::artistNameKey), "<absent>") << "nothing lands while the share holds it";
            share->answerAgain();
        }

        EXPECT_TRUE (pumpUntil ([&] { return told.size() == 3; })) << told.joinIntoString (" | ");
        EXPECT_EQ (told, juce::StringArray ({ "saved", "saved", "saved" }));
        EXPECT_EQ (onDisk (ArtistSettings::artistNameKey), "Mira");
        EXPECT_EQ (onDisk (ArtistSettings::doNotAskAgainKey), "1");
        share.reset();
    }
}

// A share that refuses the write (read-only): the refusal is told with its reason once it comes,
// and the name stays for the session.
TEST_F (ArtistSettingsOnAShare, ARefusalIsToldWhenTheShareAnswers)
{
    auto share = mountShare (false, -1.0);
    if (! share->isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();
    share->stopAnswering();

    juce::StringArray told;
    EXPECT_TRUE (returnsAtOnce ([&] { ArtistSettings::setArtistName ("Mira", [&] (const juce::String& p) { told.add (p); }); }, *share));
    EXPECT_TRUE (returnsAtOnce ([&] { EXPECT_EQ (ArtistSettings::readArtistName(), "Mira"); }, *share)) << "what was set needs no read";
    for (int i = 0; i < 30; ++i)
        pumpMessages();
    EXPECT_TRUE (told.isEmpty()) << "nothing is said before the share answers";
    share->answerAgain();
    EXPECT_TRUE (pumpUntil ([&] { return ! told.isEmpty(); })) << "the refusal was never told";
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].startsWith (juce::String (ArtistSettings::artistNameFailurePrefix) + ": ")) << told[0];
    EXPECT_GT (told[0].length(), juce::String (ArtistSettings::artistNameFailurePrefix).length() + 2) << "with its reason";
    EXPECT_EQ (onDisk (ArtistSettings::artistNameKey), "<absent>");
}

// The save prompt over a settings folder that stopped answering: Save (and Don't Ask Again)
// closes it at once and goes on to the file chooser; a refusal that comes after the save ended is
// told then, and one that comes after the panel went reaches nothing.
TEST_F (ArtistSettingsOnAShare, ThePromptNeverWaitsAndItsRefusalIsToldOnlyToAPanelThatLives)
{
    gui_test::PresetFolders folders;
    gui_test::EditorStandIn editor;
    halvo_test::HeadlessWindow window (editor);
    const auto click = [&] (juce::Component& c) { window.click (window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(), 60); };

    struct Case { const char* way; bool panelGoesFirst; };
    const Case cases[] = { { "Save", false }, { "Don't Ask Again", false }, { "Save", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.way) + (c.panelGoesFirst ? ", the panel gone first" : ""));
        // The settings folder on a share of its own (a name refused before is kept for its file);
        // the presets stay where the folders put them.
        const Service::AppDataPaths::ScopedRoots shareRoots { place.getFile().getChildFile ("user " + juce::String (&c - cases)), {} };
        auto share = mountShare (false, -1.0);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();

        auto panel = std::make_unique<Gui::PresetPanel> (folders.manager);
        editor.addAndMakeVisible (*panel);
        panel->setBounds (0, 0, editor.getWidth(), 40);
        int chooserOpened = 0;
        juce::StringArray told;
        panel->saveDialogs.chooseFile = [&] (auto&, auto&, auto&, auto answer) { ++chooserOpened; answer (std::nullopt); };
        panel->saveDialogs.tellFailure = [&] (const juce::String& message) { told.add (message); };

        click (panel->getSaveButton()); // asks: the share still answers that no name is stored
        ASSERT_NE (panel->getArtistPrompt(), nullptr);
        auto& dialog = panel->getArtistPrompt()->dialog;
        click (dialog.artistNameEditor);
        for (const auto key : { halvo_test::x11Letter ('m', juce::ModifierKeys::shiftModifier), halvo_test::x11Letter ('i'),
                                halvo_test::x11Letter ('r'), halvo_test::x11Letter ('a') })
            window.press (key);
        ASSERT_EQ (dialog.artistNameEditor.getText(), "Mira");
        share->stopAnswering();

        EXPECT_TRUE (returnsAtOnce ([&] { click (juce::String (c.way) == "Save" ? *dialog.saveBtn : *dialog.dnaBtn); }, *share))
            << "the prompt waited for the share";
        EXPECT_EQ (panel->getArtistPrompt(), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return chooserOpened == 1; }, 5)) << "the save went on to the chooser";
        EXPECT_TRUE (told.isEmpty()) << "nothing is said before the share answers";

        if (c.panelGoesFirst)
            panel.reset();
        pumpMessages();
        share->answerAgain();
        EXPECT_TRUE (Service::SettingsWriter::waitUntilIdle (20000));
        pumpMessages();

        if (c.panelGoesFirst)
        {
            EXPECT_TRUE (told.isEmpty());
        }
        else
        {
            const auto prefix = juce::String (c.way) == "Save" ? ArtistSettings::artistNameFailurePrefix : ArtistSettings::settingsFailurePrefix;
            ASSERT_EQ (told.size(), 1) << told.joinIntoString (" | ");
            EXPECT_TRUE (told[0].startsWith (juce::String (prefix) + ": ")) << told[0];
            if (juce::String (c.way) == "Save")
                EXPECT_EQ (ArtistSettings::readArtistName(), "Mira") << "kept for the session";
        }
        panel.reset();
        share.reset();
    }
}

} // namespace artist_settings_share_test
