// The user's curve preset folder on a share that stops answering, or answers each call late:
// saving the lane's curve never waits for it, says what it waits for, and lands (or is told to
// have been refused) once the share answers.
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/CurvePresetSaver.h"
#include "plugin/editor/LaneToolPick.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/tools/PresetTool.h"

#include <gtest/gtest.h>

namespace curve_preset_saver_share_test
{

// Gives each test its own user and common roots under a temporary place, so the curve folder that
// gets covered by a share is never the real user's.
class CurvePresetSaverOnAShare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (place.getFile().createDirectory().wasOk());
        ASSERT_TRUE (curveFolder.createDirectory().wasOk());
    }

    // A share let go of is unmounted lazily, and a held write may land after its test: the root
    // goes once both have settled.
    void TearDown() override
    {
        Service::SettingsWriter::waitUntilIdle (20000);
        // Tries up to a hundred times with 100 ms between, about ten seconds of waiting, and stops
        // as soon as the root is gone.
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (100);
        }
    }

    // Runs the message loop for 10 ms, so that callbacks posted to the message thread get their
    // turn while a test waits.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

    // Asks the condition before each pump, so one that already holds returns at once, and asks it
    // again at the end, so one met during the last pump still counts.
    static bool pumpUntil (const std::function<bool()>& done, int seconds = 30)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            pump();
        return done();
    }

    // The order of these three members matters: the roots are built from the place, and the curve
    // folder is looked up only once the roots are in force. Destruction runs backwards, so the
    // roots are dropped before the place.
    const juce::TemporaryFile place;
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const juce::File curveFolder = Service::AppDataPaths::userTransferFunctionPresets();
};

TEST_F (CurvePresetSaverOnAShare, SavingNeverWaitsForTheShareSaysWhatItWaitsForAndLandsOrIsToldLater)
{
    // A negative answerAfterSeconds marks a share that stays silent until answerAgain is called; a
    // positive one is the delay of each call, and such a share is left to answer by itself.
    struct Case { const char* what; bool writable; double answerAfterSeconds; };
    const Case cases[] = { { "a share that stopped answering", true, -1.0 },
                           { "a share that answers each call after 1 s", true, 1.0 },
                           { "a read-only share that stopped answering", false, -1.0 } };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto notice = "The folder " + curveFolder.getFileName() + " does not answer";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The pointer difference gives the case's index, so c must stay a reference into the
        // array. A folder for each case keeps the Mine.tfunc saved by one from passing for the
        // next one's.
        const auto backing = place.getFile().getChildFile ("backing " + juce::String (&c - cases));
        ASSERT_TRUE (backing.createDirectory().wasOk());

        // As the product runs: nothing waits for a folder.
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        // The processor and editor are built while the curve folder is still a plain local one;
        // the share is put over it further down.
        auto processor = std::make_unique<PluginAudioProcessor>();
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_FALSE (processor->controller->getLaneMixer().lanes[0].table.empty());
        // The first lane and its Preset tool picked; its Save icon is what the hand presses.
        halvo_test::HeadlessWindow window (*editor);
        const auto click = [&] (juce::Component& c) { window.click (window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(), 60); };
        editor_test::pickLaneTool (*editor, window, 0, transfer_function_editor::EditingTool::Preset);
        ASSERT_EQ (processor->controller->getSelectedLane(), 0);
        auto* tool = editor->getTransferFunctionPanel()->getToolCoordinator()->getPresetTool();
        ASSERT_NE (tool, nullptr);
        ASSERT_TRUE (tool->getSaveButton().isShowing()) << "the Preset tool is not shown";

        using Share = halvo_test::StalledFolder;
        // The share is mounted over the curve folder and keeps its files in backing, so the test
        // can look there for what landed without asking the share itself.
        auto share = std::make_unique<Share> (curveFolder, backing, c.answerAfterSeconds, "", Share::Lookups::oneAtATime,
                                              c.writable ? Share::Writes::pass : Share::Writes::refuse);
        // Skipping returns from the whole test, so the remaining cases are not tried either.
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();

        auto& saver = editor->getCurvePresetSaver();
        juce::File startedIn;
        juce::StringArray waiting, failures;
        // The dialogs are answered at once from code, with no box on screen. The name is given
        // without an extension, yet the test looks for Mine.tfunc, so the saver has to add it.
        saver.dialogs.chooseFile = [&] (const juce::String&, const juce::File& start, const juce::String&, auto answer)
        {
            startedIn = start;
            answer (curveFolder.getChildFile ("Mine"));
        };
        saver.dialogs.confirmOverwrite = [&] (const juce::File&, auto answer) { answer (true); };
        saver.dialogs.tellFailure = [&] (const juce::String& message) { failures.add (message); };
        saver.onWaiting = [&] (const juce::String& message) { waiting.add (message); };
        share->stopAnswering();
        // The kernel keeps what the mount said of its folder (while it came up) for a second.
        juce::Thread::sleep (1200);

        // The click gets three seconds to come back while the share is silent. The second function
        // lets the share go, the way out for a save that is stuck in it.
        EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { click (tool->getSaveButton()); }, [&] { share->release(); return true; },
                                                   std::chrono::seconds (3)))
            << "the save stood in the share";
        EXPECT_TRUE (pumpUntil ([&] { return startedIn != juce::File(); }, 5)) << "the box never opened";
        // The box must not start in the curve folder, which cannot be listed now, so the home
        // folder is expected instead.
        EXPECT_EQ (startedIn, home) << "the box opens where the curve can go meanwhile";
        EXPECT_TRUE (pumpUntil ([&] { return waiting.contains (notice); }, 5)) << waiting.joinIntoString (" | ");

        const auto written = curveFolder.getChildFile ("Mine.tfunc");
        // Read afresh at each call, because the lane's source path is the sign that a save is
        // complete: empty before it, the written file's path after.
        const auto source = [&] { return processor->controller->getLaneMixer().lanes[0].presetSourcePath; };
        if (c.answerAfterSeconds < 0)
        {
            // About 300 ms of message loop gives a save that wrongly got through time to show. The
            // slow share skips this check, since its file may rightly have landed by then.
            for (int i = 0; i < 30; ++i)
                pump();
            EXPECT_FALSE (backing.getChildFile ("Mine.tfunc").exists()) << "nothing lands while the share holds it";
            EXPECT_TRUE (source().isEmpty());
            share->answerAgain();
        }

        if (c.writable)
        {
            // A save makes a score of calls, each a second late on the slow share.
            EXPECT_TRUE (pumpUntil ([&] { return source() == written.getFullPathName(); }, 120)) << "the lane never took the saved file";
            EXPECT_TRUE (backing.getChildFile ("Mine.tfunc").existsAsFile());
            EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString (" | ");
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return ! failures.isEmpty(); }, 120)) << "the refusal was never told";
            // Stops here unless there is exactly one message, which guards the index below and
            // also catches a refusal told twice.
            ASSERT_EQ (failures.size(), 1);
            // Only the start is compared, as the reason after the colon is not fixed by this test.
            EXPECT_TRUE (failures[0].startsWith ("Couldn't save \"Mine.tfunc\": ")) << failures[0];
            EXPECT_TRUE (source().isEmpty()) << "the lane keeps its old source";
        }

        // The editor goes before the processor that created it, and the share last, so that both
        // are taken down while the mount still stands. The next case then mounts its own share
        // over the same folder.
        editor.reset();
        processor.reset();
        share.reset();
    }
}

} // namespace curve_preset_saver_share_test
