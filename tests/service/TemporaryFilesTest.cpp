#include "service/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace temporary_files_test
{

using namespace Service;

namespace
{
const juce::String randomPart ("0123456789abcdef");
const juce::String earlierRandomPart ("0123456789abcdef0123456789abcdef");
const juce::String goneToAll ("999999999"); // above any pid the kernel gives

// A name as forWriteOf gives it, for a writer of choice.
juce::String nameFor (const juce::String& target, const TemporaryFiles::Writer& w)
{
    return target + "." + juce::String (w.pid) + "-" + juce::String::toHexString ((juce::int64) w.startTime) + "-"
         + juce::String::toHexString ((juce::int64) w.pidNamespace) + "-" + w.machine + "." + randomPart + ".tmp";
}

TemporaryFiles::Writer me() { return TemporaryFiles::thisProcess(); }
} // namespace

// A name says which process of which machine and pid namespace wrote it; only names the app's
// writes give (and those of earlier versions, which carry a pid alone) are read as temporary files
// of a writer; a user's file that merely ends in ".tmp" never is.
TEST (TemporaryFiles, TellsTheWriterOnlyOfTheAppsOwnNames)
{
    const auto self = me();
    EXPECT_EQ (self.pid, (int) ::getpid());
    EXPECT_NE (self.startTime, 0u);
    EXPECT_NE (self.pidNamespace, 0u);
    EXPECT_EQ (self.machine.length(), 16) << self.machine;

    const auto folder = juce::File ("/somewhere/Downloads");
    const auto made = TemporaryFiles::forWriteOf (folder.getChildFile ("Sine Fold.tfunc"));
    EXPECT_EQ (made.getParentDirectory(), folder);
    EXPECT_TRUE (made.getFileName().startsWith ("Sine Fold.tfunc."));
    EXPECT_EQ (TemporaryFiles::writerOf (made), (int) ::getpid());
    EXPECT_TRUE (TemporaryFiles::identify (made) == self) << made.getFileName();
    EXPECT_NE (made, TemporaryFiles::forWriteOf (folder.getChildFile ("Sine Fold.tfunc"))) << "one per write";

    struct Case
    {
        juce::String name;
        int writer;
        bool identified;
    };
    for (const auto& c : { Case { nameFor ("Sine Fold.tfunc", self), self.pid, true },
                           Case { "A.b.c.tfunc.4242-1a-effffffc-0123456789abcdef." + randomPart + ".tmp", 4242, true },
                           Case { "A.tfunc.4242-1a-effffffc-0." + randomPart + ".tmp", 4242, true },
                           Case { "Sine Fold.tfunc.4242." + earlierRandomPart + ".tmp", 4242, false },
                           Case { "community-catalog.xml.17.fedcba9876543210fedcba9876543210.tmp", 17, false },
                           Case { "notes.tmp", 0, false },
                           Case { "Sine Fold.tfunc.tmp", 0, false },
                           Case { "Sine Fold.tfunc.4242.tmp", 0, false },
                           Case { "Sine Fold.tfunc.4242.0123.tmp", 0, false },
                           Case { "Sine Fold.tfunc.42x2." + earlierRandomPart + ".tmp", 0, false },
                           Case { "." + juce::String ("4242.") + earlierRandomPart + ".tmp", 0, false },
                           Case { "Sine Fold.tfunc.4242." + earlierRandomPart + ".tmp.bak", 0, false },
                           Case { "x.1234567890." + earlierRandomPart + ".tmp", 0, false },
                           Case { "A.tfunc.4242-1a-effffffc." + randomPart + ".tmp", 0, false },
                           Case { "A.tfunc.4242-1a-effffffc-0123." + randomPart + ".tmp", 0, false },
                           Case { "A.tfunc.4242-1g-effffffc-0123456789abcdef." + randomPart + ".tmp", 0, false },
                           Case { "A.tfunc.0-1a-effffffc-0123456789abcdef." + randomPart + ".tmp", 0, false } })
    {
        const auto file = folder.getChildFile (c.name);
        EXPECT_EQ (TemporaryFiles::writerOf (file), c.writer) << c.name;
        EXPECT_EQ (TemporaryFiles::identify (file).has_value(), c.identified) << c.name;
    }
}

// A start clears what gone writers of this machine and namespace left, in sub-folders when asked:
// a writer whose pid no process has, or whose pid now belongs to a process that started at another
// time. A running writer's file stays, and so does one of another pid namespace (a sandboxed host
// sharing the folder) or another machine, and one whose name records a pid alone (an earlier
// version's), until it is older than a write could take; the user's own files always stay.
TEST (TemporaryFiles, RemovesWhatGoneWritersLeftAndNothingElse)
{
    const auto root = juce::File::createTempFile ("halvo-temporary-files");
    ASSERT_TRUE (root.getChildFile ("Factory/Deep").createDirectory().wasOk());

    auto gone = me();
    gone.pid = goneToAll.getIntValue();
    auto pidUsedAgain = me();
    pidUsedAgain.startTime += 1;
    auto otherNamespace = gone;
    otherNamespace.pidNamespace += 1;
    auto otherMachine = gone;
    otherMachine.machine = otherMachine.machine.startsWith ("f") ? "0123456789abcdef" : "fedcba9876543210";
    auto unknownMachine = gone;
    unknownMachine.machine = "0";

    struct Case
    {
        juce::String path;
        bool old;
        bool keptFlat, keptDeep;
    };
    const std::vector<Case> cases {
        { nameFor ("A.tfunc", gone), false, false, false },
        { nameFor ("A.tfunc", me()), false, true, true },
        { nameFor ("B.tfunc", me()), true, false, false },
        { nameFor ("C.tfunc", pidUsedAgain), false, false, false },
        { nameFor ("D.tfunc", otherNamespace), false, true, true },
        { nameFor ("E.tfunc", otherNamespace), true, false, false },
        { nameFor ("F.tfunc", otherMachine), false, true, true },
        { nameFor ("G.tfunc", unknownMachine), false, true, true },
        { "H.tfunc." + goneToAll + "." + earlierRandomPart + ".tmp", false, true, true },
        { "I.tfunc." + goneToAll + "." + earlierRandomPart + ".tmp", true, false, false },
        { "notes.tmp", true, true, true },
        { "Factory/Deep/" + nameFor ("J.plvpreset", gone), false, true, false },
    };

    for (const bool withSubFolders : { false, true })
    {
        SCOPED_TRACE (withSubFolders ? "with sub-folders" : "flat");
        for (const auto& c : cases)
        {
            const auto file = root.getChildFile (c.path);
            ASSERT_TRUE (file.replaceWithText ("half"));
            if (c.old)
                file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
        }

        TemporaryFiles::removeLeftBehind (root, withSubFolders);

        for (const auto& c : cases)
            EXPECT_EQ (root.getChildFile (c.path).exists(), withSubFolders ? c.keptDeep : c.keptFlat) << c.path;
    }

    root.deleteRecursively();
}

// In a folder shared with other programs, only the temporary files of the one target go.
TEST (TemporaryFiles, ASweepOfOneTargetLeavesEveryOtherFile)
{
    const auto root = juce::File::createTempFile ("halvo-temporary-files-of");
    ASSERT_TRUE (root.createDirectory().wasOk());
    auto gone = me();
    gone.pid = goneToAll.getIntValue();

    const auto target = root.getChildFile ("Pellucite Vivuzedude.settings");
    const auto ours = root.getChildFile (nameFor (target.getFileName(), gone));
    const auto another = root.getChildFile (nameFor ("Another App.settings", gone));
    const auto longer = root.getChildFile (nameFor (target.getFileName() + ".old", gone));
    for (const auto& file : { ours, another, longer })
        ASSERT_TRUE (file.replaceWithText ("half"));

    TemporaryFiles::removeLeftBehindOf (target);

    EXPECT_FALSE (ours.exists());
    EXPECT_TRUE (another.exists());
    EXPECT_TRUE (longer.exists());
    root.deleteRecursively();
}

} // namespace temporary_files_test
