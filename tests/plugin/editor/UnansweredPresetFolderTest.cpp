// The user's own preset folder on a mount whose lookups never answer (a network share gone quiet,
// its listing cached): the browser opens at once in the editor, and names the folder as not
// answering; the editor never stands in the folder.
#include "plugin/PluginAudioProcessor.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "service/PresetInForce.h"
#include "service/library/PresetBrowserController.h"
#include "gui/PresetBrowserPanel.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "gui/ArtistSettings.h"
#include "gui/PresetPanel.h"
#include "plugin/PresetLoadTestSupport.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace unanswered_preset_folder_test_cases
{

/** The product's folders under a temporary root of their own, the user's preset folder made. */
class UnansweredPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (place.getFile().createDirectory().wasOk());
        ASSERT_TRUE (userFolder.createDirectory().wasOk());
    }

    // A share let go of is unmounted lazily, and a write of ours may land in the root after its
    // test: the root goes once both have settled (the temporary file's own few tries may be early).
    void TearDown() override
    {
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (100);
        }
    }

    const juce::TemporaryFile place;
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const juce::File userFolder = Service::AppDataPaths::userPluginPresets();
};

TEST_F (UnansweredPresetFolder, TheBrowserOpensAtOnceInTheEditorWhileTheUsersOwnFolderDoesNotAnswer)
{
    halvo_test::StalledFolder stalled (userFolder);
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    // As the product runs: nothing waits for a folder.
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    auto processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    auto& browser = editor->getPresetServices()->getTopLevelController();

    // Opened as the preset name's click opens it, without the click: the strip's search field that
    // takes the name's place would rest under the pointer, and a headless window has no cursor
    // to give it.
    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { browser.open(); }, [&] { stalled.release(); return true; }, std::chrono::seconds (5)))
        << "the open stood in the user's folder";
    EXPECT_TRUE (browser.isOpen);

    const auto notice = juce::String ("The folder ") + userFolder.getFileName() + " does not answer";
    for (int i = 0; i < 500 && browser.getFolderNotice() != notice; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (browser.getFolderNotice(), notice);
    EXPECT_TRUE (stalled.stuckFileWasAsked());
    EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";

    editor.reset();
    processor.reset();
}

// The preset in force is a file in the user's folder on a mount whose lookups never answer: an
// arrow press asks nothing about it (what the walks know tells whether it is gone or hidden) and
// steps on to a factory preset, read off the message thread.
TEST_F (UnansweredPresetFolder, AnArrowStepsAtOnceFromAPresetInForceThatDoesNotAnswer)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    const auto factoryPreset = Service::AppDataPaths::factoryPluginPresets().getChildFile ("Factory One.plvpreset");
    ASSERT_TRUE (factoryPreset.getParentDirectory().createDirectory().wasOk());
    preset_load_test::writeFile (factoryPreset, preset_load_test::PresetLoadFixture::savePreset (*processor));
    processor->pluginPresets->scanPresets();

    halvo_test::StalledFolder stalled (userFolder);
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    processor->setPresetInForce (stalled.getStuckFile().getFullPathName());

    halvo_test::HeadlessWindow window (*editor);
    auto& next = editor->getPresetPanel()->getNextButton();
    const auto spot = editor->getLocalPoint (&next, next.getLocalBounds().getCentre()).toFloat();
    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { window.click (spot, 60); }, [&] { stalled.release(); return true; }, std::chrono::seconds (5)))
        << "the press stood in the user's folder";

    for (int i = 0; i < 500 && processor->currentPresetPath != factoryPreset.getFullPathName(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (processor->currentPresetPath, factoryPreset.getFullPathName());
    EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";

    editor.reset();
    processor.reset();
}

/** A share whose stuck files never answer, and one whose stuck files answer each call late. */
struct Share
{
    const char* what;
    double answerAfterSeconds;
};
constexpr Share shares[] = { { "a share that never answers", -1.0 }, { "a share that answers after 4 s", 4.0 } };

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

/** Runs the message loop until `done` holds or `seconds` have passed. */
template <typename Done>
bool pumpUntil (Done done, int seconds = 10)
{
    for (int i = 0; i < seconds * 100 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Stops the whole share, once what the kernel keeps of its looks has run out. */
void stopAnswering (halvo_test::StalledFolder& share)
{
    share.stopAnswering();
    juce::Thread::sleep (1200);
}

// The preset in force is a file on the share: opening the editor and every refresh of the strip's
// label name it at once by its path (a look made off the message thread fills in what it finds).
TEST_F (UnansweredPresetFolder, TheEditorOpensAndTheStripNamesAtOnceAPresetInForceThatDoesNotAnswer)
{
    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        halvo_test::StalledFolder stalled (userFolder, share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };

        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        auto processor = std::make_unique<PluginAudioProcessor>();
        processor->setPresetInForce (stalled.getStuckFile().getFullPathName());

        std::unique_ptr<PluginProcessorEditor> editor;
        auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor())); },
                                                   rescue, std::chrono::seconds (8)))
            << "the editor's open stood in the share";
        EXPECT_LT (millisecondsSince (started), 3000.0) << "the editor's open waited for the share";
        ASSERT_NE (editor, nullptr);

        auto& menu = editor->getPresetPanel()->getPresetMenu();
        EXPECT_EQ (menu.getPresetButton().getText(), "Stuck");

        started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { menu.updatePresetLabel(); }, rescue, std::chrono::seconds (8)))
            << "a refresh of the label stood in the share";
        EXPECT_LT (millisecondsSince (started), 3000.0) << "a refresh of the label waited for the share";

        // A share that answers late says the file is gone: the strip marks it once it has.
        if (share.answerAfterSeconds >= 0)
        {
            const auto missing = juce::String ("Stuck") + Service::PresetInForce::missingMark;
            // Several calls about the file, each as late; a sanitized build on a loaded machine is slow.
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
            while (menu.getPresetButton().getText() != missing && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            EXPECT_EQ (menu.getPresetButton().getText(), missing);
        }
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
    }
}

// The whole share holding the user's preset folder stopped answering: a new instance, and its
// editor, come up at once, and the browser names the folder as not answering.
TEST_F (UnansweredPresetFolder, ANewInstanceComesUpAtOnceWhileTheUsersFolderDoesNotAnswer)
{
    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        halvo_test::StalledFolder stalled (userFolder, share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };
        stopAnswering (stalled);

        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        std::unique_ptr<PluginAudioProcessor> processor;
        std::unique_ptr<PluginProcessorEditor> editor;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&]
        {
            processor = std::make_unique<PluginAudioProcessor>();
            editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        }, rescue, std::chrono::seconds (8))) << "the new instance stood in the user's folder";
        EXPECT_LT (millisecondsSince (started), 3000.0) << "the new instance waited for the user's folder";
        ASSERT_NE (editor, nullptr);

        auto& browser = editor->getPresetServices()->getTopLevelController();
        browser.open();
        const auto notice = juce::String ("The folder ") + userFolder.getFileName() + " does not answer";
        for (int i = 0; i < 500 && browser.getFolderNotice() != notice; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (browser.getFolderNotice(), notice);
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
    }
}

// The whole share holding the user's preset folder stopped answering: Save opens the box at once
// (in the home folder, saying the user's folder does not answer), a save elsewhere lands, and a
// save into the share goes on off the message thread, said as waiting, and never said as saved.
TEST_F (UnansweredPresetFolder, SaveOpensItsBoxAtOnceAndASaveIntoTheShareWaitsOffTheMessageThread)
{
    ArtistSettings::setArtistName ("Ana");
    ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
    const auto elsewhere = place.getFile().getChildFile ("Elsewhere/Kept.plvpreset");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory().wasOk());

    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        auto processor = std::make_unique<PluginAudioProcessor>();
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        auto& panel = *editor->getPresetPanel();
        std::optional<juce::File> startFolder;
        std::function<void (std::optional<juce::File>)> answerBox;
        juce::StringArray failures;
        panel.saveDialogs.chooseFile = [&] (const juce::String&, const juce::File& folder, const juce::String&, auto answer)
        {
            startFolder = folder;
            answerBox = std::move (answer);
        };
        panel.saveDialogs.tellFailure = [&] (const juce::String& message) { failures.add (message); };

        halvo_test::StalledFolder stalled (userFolder, share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };
        stopAnswering (stalled);
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        const auto notice = juce::String ("The folder ") + userFolder.getFileName() + " does not answer";

        const auto save = [&] (const juce::File& chosen)
        {
            startFolder.reset();
            auto started = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { panel.saveClicked(); }, rescue, std::chrono::seconds (8)))
                << "the click on Save stood in the share";
            EXPECT_TRUE (pumpUntil ([&] { return startFolder.has_value(); }, 3)) << "the save box did not open";
            EXPECT_LT (millisecondsSince (started), 3500.0) << "the save box waited for the share";
            EXPECT_NE (startFolder.value_or (userFolder), userFolder) << "the box opened in the folder that does not answer";
            EXPECT_EQ (editor->getLoadNotice().text(), notice);
            if (! answerBox)
                return;
            started = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { answerBox (chosen); }, rescue, std::chrono::seconds (8)))
                << "the save stood in the share";
            EXPECT_LT (millisecondsSince (started), 3500.0) << "the save waited for the share";
        };

        // Elsewhere: the save lands, and the strip names what was saved.
        save (elsewhere);
        EXPECT_TRUE (pumpUntil ([&] { return processor->currentPresetPath == elsewhere.getFullPathName(); }));
        EXPECT_TRUE (elsewhere.existsAsFile());

        // Into the share: said as waiting, never as saved.
        save (userFolder.getChildFile ("Dead.plvpreset"));
        EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text() == notice; }, 3)) << editor->getLoadNotice().text();
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
        EXPECT_EQ (processor->currentPresetPath, elsewhere.getFullPathName()) << "a save that did not land was put in force";
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
        elsewhere.deleteFile();
    }
}

// A preset dropped on the editor: a file on the share that does not answer, and a good file whose
// copy goes into the user's folder on the share. The drop returns at once and says what waits; a
// share that answers late refuses the copy, which is told with its reason.
TEST_F (UnansweredPresetFolder, ADropWaitsOffTheMessageThreadAndSaysWhatItWaitsFor)
{
    const auto good = place.getFile().getChildFile ("Dropped/Lead.plvpreset");
    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        auto processor = std::make_unique<PluginAudioProcessor>();
        preset_load_test::writeFile (good, preset_load_test::PresetLoadFixture::savePreset (*processor));
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);

        halvo_test::StalledFolder stalled (userFolder, share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        const auto drop = [&] (const juce::File& file)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { editor->filesDropped ({ file.getFullPathName() }, 10, 10); }, rescue, std::chrono::seconds (8)))
                << "the drop stood in the share";
            EXPECT_LT (millisecondsSince (started), 3500.0) << "the drop waited for the share";
        };

        // A file of the share itself.
        drop (stalled.getStuckFile());
        const auto fileNotice = juce::String ("The file ") + stalled.getStuckFile().getFileName() + " does not answer";
        EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text() == fileNotice; }, 3)) << editor->getLoadNotice().text();

        // A good file, copied into the user's folder once the whole share stopped answering.
        stopAnswering (stalled);
        drop (good);
        const auto folderNotice = juce::String ("The folder ") + userFolder.getFileName() + " does not answer";
        EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text() == folderNotice; }, 3)) << editor->getLoadNotice().text();
        EXPECT_TRUE (processor->currentPresetPath.isEmpty()) << "a copy that was not made was loaded";
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
    }
}

// A curve file of the share loaded into a lane (a lane browser's row, a lane arrow): the load
// returns at once, names the file as not answering, and a share that answers late has it told as
// gone then.
TEST_F (UnansweredPresetFolder, ACurveOfAShareThatDoesNotAnswerLoadsIntoALaneOffTheMessageThread)
{
    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        auto processor = std::make_unique<PluginAudioProcessor>();
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        processor->controller->setSelectedLane (0);
        auto& lane = editor->getPresetServices()->getLaneController();
        ASSERT_TRUE (lane.onLoadTransferFunctionFile != nullptr);

        halvo_test::StalledFolder stalled (userFolder, share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        const auto curve = stalled.getFolder().getChildFile ("Stuck.tfunc");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { lane.onLoadTransferFunctionFile (curve); }, rescue, std::chrono::seconds (8)))
            << "the lane's load stood in the share";
        EXPECT_LT (millisecondsSince (started), 3500.0) << "the lane's load waited for the share";
        EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text() == "Couldn't load Stuck: the file does not answer"; }, 3))
            << editor->getLoadNotice().text();
        if (share.answerAfterSeconds >= 0)
            EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text() == "Couldn't load Stuck: the file is gone"; }, 15))
                << editor->getLoadNotice().text();
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
    }
}

// Add Folder... with a folder of a share that stopped answering: the choice returns at once, the
// browser says the folder does not answer, and a share that answers late has it added then.
TEST_F (UnansweredPresetFolder, AddFolderTakesAFolderOfAShareThatDoesNotAnswerOffTheMessageThread)
{
    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        auto processor = std::make_unique<PluginAudioProcessor>();
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        auto& overlays = *editor->getBrowserOverlays();
        std::function<void (const juce::File&)> answerChooser;
        overlays.systemActions.chooseFolder = [&] (const juce::String&, std::function<void (const juce::File&)> answer) { answerChooser = std::move (answer); };
        editor->getPresetServices()->getTopLevelController().open();
        auto* panel = overlays.getTopLevelBrowserPanel();
        ASSERT_NE (panel, nullptr);

        halvo_test::StalledFolder stalled (place.getFile().getChildFile ("Share"), share.answerAfterSeconds);
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
        const auto rescue = [&] { stalled.release(); return true; };
        stopAnswering (stalled);
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };

        panel->menuActions.addFolder (0);
        ASSERT_TRUE (answerChooser != nullptr);
        const auto inner = stalled.getFolder().getChildFile ("Inner");
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { answerChooser (inner); }, rescue, std::chrono::seconds (8)))
            << "Add Folder... stood in the share";
        EXPECT_LT (millisecondsSince (started), 3500.0) << "Add Folder... waited for the share";
        EXPECT_TRUE (pumpUntil ([&] { return panel->getStatusMessage() == "The folder Inner does not answer"; }, 3)) << panel->getStatusMessage();
        if (share.answerAfterSeconds >= 0)
            EXPECT_TRUE (pumpUntil ([&] { return processor->pluginPresets->extraFolders.contains (inner); }, 15));
        else
            EXPECT_TRUE (processor->pluginPresets->extraFolders.isEmpty());
        EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";

        editor.reset();
        processor.reset();
    }
}

// The user's folder on a share that answers at once and refuses every write (read-only): a dropped
// preset whose copy fails, and a save into it, are told with their reason; a dropped file of the
// share that is gone, as gone. Nothing of it is put in force.
TEST_F (UnansweredPresetFolder, ADropOrASaveTheUsersFolderRefusesIsToldWithItsReason)
{
    halvo_test::StalledFolder readOnly (userFolder, 0.0);
    if (! readOnly.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << readOnly.getWhyNot();
    auto processor = std::make_unique<PluginAudioProcessor>();
    const auto good = preset_load_test::writeFile (place.getFile().getChildFile ("Dropped/Lead.plvpreset"),
                                                   preset_load_test::PresetLoadFixture::savePreset (*processor));
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };

    const struct
    {
        juce::File dropped;
        const char* told;
    } drops[] = { { good, "Couldn't copy Lead: " }, { readOnly.getStuckFile(), "Couldn't load Stuck: the file is gone" } };
    for (const auto& drop : drops)
    {
        SCOPED_TRACE (drop.told);
        editor->getLoadNotice().clear();
        editor->filesDropped ({ drop.dropped.getFullPathName() }, 10, 10);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getLoadNotice().text().startsWith (drop.told); }, 5)) << editor->getLoadNotice().text();
    }

    auto& panel = *editor->getPresetPanel();
    juce::StringArray failures;
    panel.saveDialogs.chooseFile = [&] (const juce::String&, const juce::File&, const juce::String&, auto answer)
    {
        answer (userFolder.getChildFile ("Dead.plvpreset"));
    };
    panel.saveDialogs.tellFailure = [&] (const juce::String& message) { failures.add (message); };
    ArtistSettings::setArtistName ("Ana");
    ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
    panel.saveClicked();
    EXPECT_TRUE (pumpUntil ([&] { return ! failures.isEmpty(); }, 5)) << "the refused save was never told";
    EXPECT_TRUE (failures.joinIntoString ("\n").startsWith ("Couldn't save \"Dead.plvpreset\": ")) << failures.joinIntoString ("\n");
    EXPECT_TRUE (processor->currentPresetPath.isEmpty());
}

} // namespace unanswered_preset_folder_test_cases
