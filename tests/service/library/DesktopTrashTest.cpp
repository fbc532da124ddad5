/*
 * Moves presets to the desktop's trash through the controller's default actions and checks the
 * files that appear on disk. The suite points the home and data folders at a private place before
 * the first controller is made. Each test then starts without a data folder, so the trash has to
 * be created on demand.
 */
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace desktop_trash_test_cases {

namespace
{
using Service::PresetBrowserController;

/** A home and a data folder of the suite's own, set before anything asks the desktop where they
    are (the answer is kept for the process): a new account, whose data folder is not there yet. */
class DesktopTrashTest : public ::testing::Test
{
protected:
    // The process id keeps runs side by side apart, for example /tmp/desktop-trash-test-42. TMPDIR
    // is used only when it is an absolute path, as juce::File expects one.
    static juce::File root()
    {
        const char* temp = std::getenv ("TMPDIR");
        return juce::File (temp != nullptr && juce::File::isAbsolutePath (temp) ? temp : "/tmp").getChildFile ("desktop-trash-test-" + juce::String ((int) ::getpid()));
    }
    static juce::File dataHome() { return root().getChildFile ("data home"); }
    static juce::File trash() { return dataHome().getChildFile ("Trash"); }

    // Runs before the first test object is made, and so before its controller member exists.
    // Remains of an earlier process with the same id are cleared first.
    static void SetUpTestSuite()
    {
        root().deleteRecursively();
        root().getChildFile ("home").createDirectory();
        ::setenv ("HOME", root().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
    }

    static void TearDownTestSuite() { root().deleteRecursively(); }

    // An earlier test's trash would otherwise add to the files counted here.
    void SetUp() override { dataHome().deleteRecursively(); }

    juce::File presetNamed (const juce::String& name, const juce::String& content)
    {
        auto file = root().getChildFile ("presets").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // What the browser asks and does by default.
    PresetBrowserController browser { nullptr, nullptr, nullptr, PresetBrowserController::Kind::PluginPresets };
};

TEST_F (DesktopTrashTest, ADeletedPresetLandsInTheTrashWithTheRecordThatPutsItBack)
{
    ASSERT_FALSE (dataHome().exists());
    const auto file = presetNamed ("Warm Drive #2.plvpreset", "the preset");
    // Taken before the move, to compare with the recorded date.
    const auto before = juce::Time::getCurrentTime();

    EXPECT_TRUE (browser.canMoveToTrash (file)) << "a new account's trash is made when needed";
    ASSERT_TRUE (browser.moveToTrash (file));
    EXPECT_FALSE (file.exists());

    // The trash keeps the content under "files" and a record of the same name plus ".trashinfo"
    // under "info".
    const auto kept = trash().getChildFile ("files").getChildFile (file.getFileName());
    EXPECT_EQ (kept.loadFileAsString(), "the preset");

    juce::StringArray lines;
    trash().getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo").readLines (lines);
    // An empty line at the end of the file must not count as a fourth line.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The full path, escaped as a URL path is.
    EXPECT_EQ (lines[1], "Path=" + file.getFullPathName().replace (" ", "%20").replace ("#", "%23"));
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    // Local time, to the second, without a zone.
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // The form is 2024-05-01T10:00:00, which is 19 characters, so each part can be cut out at a
    // fixed position.
    ASSERT_EQ (date.length(), 19) << date;
    // juce::Time counts months from 0, so "05" becomes 4. The last argument says that the parts
    // are local time.
    const auto deleted = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                     date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                     date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    // The record has no fractions of a second, so it can lie slightly before the time taken above;
    // hence the absolute difference.
    EXPECT_LT (std::abs ((deleted - before).inSeconds()), 120.0) << date;

    // A second preset of the same name keeps the first in the trash.
    const auto again = presetNamed ("Warm Drive #2.plvpreset", "the next one");
    ASSERT_TRUE (browser.moveToTrash (again));
    EXPECT_EQ (kept.loadFileAsString(), "the preset");
    // Both are kept, so the second must have been given another name.
    EXPECT_EQ (trash().getChildFile ("files").findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (DesktopTrashTest, NoTrashTakesWhatCannotLeaveItsFolderOrIsNotThere)
{
    EXPECT_FALSE (browser.canMoveToTrash (root().getChildFile ("presets/none.plvpreset")));
    EXPECT_FALSE (browser.moveToTrash (root().getChildFile ("presets/none.plvpreset")));

    // The superuser may write to a read-only folder, so the refusal below would not happen. The
    // checks for a file that does not exist have already run.
    if (::geteuid() == 0)
        GTEST_SKIP() << "a folder's permissions do not hold the superuser";

    const auto file = presetNamed ("Locked.plvpreset", "kept");
    const auto folder = file.getParentDirectory();
    // Moving a file away changes the folder it is in, so a read-only folder holds the file fast.
    ASSERT_TRUE (folder.setReadOnly (true));
    EXPECT_FALSE (browser.canMoveToTrash (file));
    EXPECT_FALSE (browser.moveToTrash (file));
    // Made writable again so that the suite's cleanup can delete the folder.
    folder.setReadOnly (false);
    EXPECT_EQ (file.loadFileAsString(), "kept");
}
} // namespace

} // namespace desktop_trash_test_cases
