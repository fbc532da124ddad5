/*
 * Checks how outside programs are started: the file manager command is built as a list of separate
 * arguments, and it is empty when the target does not exist. Started children are tracked through
 * one shared count, which reapFinishedProcesses both updates and returns.
 */
#include "gui/BrowserLauncher.h"

#include <gtest/gtest.h>

namespace
{

TEST (FileManagerCommand, OnlyExistingLocalPathsAndAlwaysAsOneArgument)
{
    juce::TemporaryFile tempRoot ("launcher");
    const auto root = tempRoot.getFile();
    // A space, a semicolon, a command substitution and quotes are all legal in a Linux file name,
    // and a shell would split or run them.
    const auto folder = root.getChildFile ("with space; $(touch x) 'quoted'");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("-preset.plvpreset");
    ASSERT_TRUE (file.replaceWithText ("x"));

    struct Case { const char* name; juce::File target; juce::StringArray expected; };
    const Case cases[] = {
        { "folder", folder, { "xdg-open", folder.getFullPathName() } },
        { "file shows its folder", file, { "xdg-open", folder.getFullPathName() } },
        { "missing", folder.getChildFile ("gone"), {} },
        { "no path", juce::File(), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Gui::fileManagerCommandFor (c.target), c.expected) << c.name;

    EXPECT_FALSE (Gui::revealInFileManager (juce::File()));
    root.deleteRecursively();
}

TEST (ReapedProcess, AFinishedChildIsReapedAndAnUnstartableOneRefused)
{
    EXPECT_FALSE (Gui::startReapedProcess ({}));

    // Other children may still be listed, so the end is judged against this count and not against
    // zero.
    const int before = Gui::reapFinishedProcesses();
    ASSERT_TRUE (Gui::startReapedProcess ({ "true" }));

    // Waits for the child to end on its own; reaping leaves no entry (and no zombie) behind.
    int left = before + 1;
    for (int i = 0; i < 500 && left > before; ++i)
    {
        juce::Thread::sleep (2);
        left = Gui::reapFinishedProcesses();
    }

    EXPECT_EQ (left, before);
}

TEST (ReapedProcess, ShellSyntaxInAnArgumentIsNeverRun)
{
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("launch", ".flag");
    const int before = Gui::reapFinishedProcesses();
    // The program ignores its arguments, so the marker can appear only if a shell splits the
    // second one at its semicolon.
    ASSERT_TRUE (Gui::startReapedProcess ({ "true", "x; touch " + marker.getFullPathName() }));

    int left = before + 1;
    // Gives up after 500 sleeps of 2 ms, about a second.
    for (int i = 0; i < 500 && left > before; ++i)
    {
        juce::Thread::sleep (2);
        left = Gui::reapFinishedProcesses();
    }

    EXPECT_EQ (left, before);
    EXPECT_FALSE (marker.exists());
}

} // namespace
