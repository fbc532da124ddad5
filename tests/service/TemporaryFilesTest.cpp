#include "service/TemporaryFiles.h"

#include "service/AppDataPaths.h"
#include "service/StalledDisk.h"
#include "support/LoggedLines.h"
#include "support/RescuedWork.h"
#include "support/StandInsForAFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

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

/** The product's folders in a temporary place for one test, with the record of the folders
    written into among them, and folders of the user's beside them. */
struct RecordPlace
{
    juce::File root { juce::File::createTempFile ("halvo-temporary-record") };
    bool made = root.getChildFile ("user").createDirectory().wasOk();
    AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), {} };
    juce::File record = AppDataPaths::settingsFile ("temporary-folders.txt");

    ~RecordPlace()
    {
        TemporaryFiles::waitUntilRecorded (10000);
        root.deleteRecursively();
    }

    juce::File folder (const juce::String& path) const
    {
        const auto made = root.getChildFile (path);
        made.createDirectory();
        return made;
    }
};

/** Points the user's home elsewhere while it lives. */
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home) { ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1); }
    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
    juce::String previous { juce::SystemStats::getEnvironmentVariable ("HOME", {}) };
};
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

// The record of the folders written into is read as a preset file is: whatever else stands at its
// path (a pipe nobody writes, a link to an endless device, a folder, a file far larger than any
// record) is refused without blocking, said once on the log, and replaced as a folder is noted.
TEST (TemporaryFiles, ARecordThatIsNoFileOfOursIsRefusedOnceAndReplaced)
{
    for (const auto& c : halvo_test::standInsForAFile())
    {
        SCOPED_TRACE (c.what);
        RecordPlace place;
        ASSERT_TRUE (place.record.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (c.make (place.record));
        const auto scanned = place.folder ("Scanned");
        halvo_test::LoggedLines log;

        juce::Array<juce::File> before;
        const auto unaided = halvo_test::returnsUnrescued ([&]
        {
            before = TemporaryFiles::foldersWrittenInto();
            TemporaryFiles::noteWriteInto (scanned);
            EXPECT_TRUE (TemporaryFiles::waitUntilRecorded (20000));
        }, [&] { return halvo_test::endReadWaitingAtPipe (place.record); }, std::chrono::seconds (10));

        EXPECT_TRUE (unaided) << "the record was opened as a file";
        EXPECT_TRUE (before.isEmpty());
        EXPECT_EQ (log.naming (place.record), 1) << log.all();
        EXPECT_TRUE (place.record.existsAsFile() && ! place.record.isSymbolicLink()) << "not replaced";
        EXPECT_EQ (TemporaryFiles::foldersWrittenInto(), juce::Array<juce::File> { scanned });
    }
}

// A damaged record of forty thousand lines is read and rewritten in one pass each, keeping the
// latest thousand folders: noting a folder costs what the record's size does, never its square.
TEST (TemporaryFiles, ALongDamagedRecordIsReadInOnePassAndCutToTheLatestFolders)
{
    RecordPlace place;
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "/srv/shared/" + std::to_string (i) + "\n";
    ASSERT_TRUE (place.record.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (place.record.replaceWithData (text.data(), text.size()));
    const auto scanned = place.folder ("Scanned");

    const auto started = juce::Time::getMillisecondCounterHiRes();
    TemporaryFiles::noteWriteInto (scanned);
    ASSERT_TRUE (TemporaryFiles::waitUntilRecorded (120000));
    const auto folders = TemporaryFiles::foldersWrittenInto();
    // In one pass it takes milliseconds; in a pass per line, minutes.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);

    ASSERT_EQ (folders.size(), 1000);
    EXPECT_EQ (folders.getFirst(), juce::File ("/srv/shared/39001"));
    EXPECT_EQ (folders.getLast(), scanned);
}

// The record names a folder in the user's home from there, so a settings folder copied to another
// account sweeps that account's folders, never this one's; a line naming a folder in another
// user's home in full (as an earlier version wrote them all) is left out, and so is one that
// leaves its place through "..".
TEST (TemporaryFiles, ACopiedRecordNamesNoFolderOfAnotherUser)
{
    RecordPlace place;
    const auto alice = place.folder ("home/alice");
    const auto bob = place.folder ("home/bob");
    const auto shared = place.folder ("shared");
    const ScopedHome home (bob);

    ASSERT_TRUE (place.record.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (place.record.replaceWithText (alice.getChildFile (".config").getFullPathName() + "\n~/.config\n"
                                               + shared.getFullPathName() + "\n~alice/Presets\n~/../alice/Presets\n"
                                               + bob.getFullPathName() + "/../alice/Sounds\n"));

    EXPECT_EQ (TemporaryFiles::foldersWrittenInto(), (juce::Array<juce::File> { bob.getChildFile (".config"), shared }));

    TemporaryFiles::noteWriteInto (bob.getChildFile ("Presets"));
    ASSERT_TRUE (TemporaryFiles::waitUntilRecorded (10000));
    EXPECT_EQ (juce::StringArray::fromLines (place.record.loadFileAsString().trimEnd()),
               juce::StringArray ("~/.config", shared.getFullPathName(), "~/Presets"));
}

// Whatever a record names, a sweep looks into no folder of another user (nothing of ours can be
// there), and drops it from the record.
TEST (TemporaryFiles, ASweepNeverLooksIntoAnotherUsersFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";

    RecordPlace place;
    const auto theirs = place.folder ("theirs");
    auto gone = me();
    gone.pid = goneToAll.getIntValue();
    const auto left = theirs.getChildFile (nameFor ("A.tfunc", gone));
    ASSERT_TRUE (left.replaceWithText ("half"));
    ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_TRUE (place.record.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (place.record.replaceWithText (theirs.getFullPathName() + "\n"));

    {
        LeavableThread thread;
        TemporaryFiles::sweepInBackground (thread, {});
        for (int i = 0; i < 1000 && TemporaryFiles::sweepsUnderWay() > 0; ++i)
            juce::Thread::sleep (10);
        ASSERT_EQ (TemporaryFiles::sweepsUnderWay(), 0);
        thread.join();
    }
    ASSERT_TRUE (TemporaryFiles::waitUntilRecorded (10000));

    EXPECT_TRUE (left.exists()) << "another user's folder was swept";
    EXPECT_TRUE (TemporaryFiles::foldersWrittenInto().isEmpty());
}

// A write into a user's folder (a preset saved on the message thread) never waits for the record:
// with every write of the settings folder's disk held, the note returns at once, the folder is
// known meanwhile, and the record is written once the disk answers.
TEST (TemporaryFiles, ANoteNeverWaitsForTheRecordsWrite)
{
    RecordPlace place;
    const auto scanned = place.folder ("Scanned");
    stalled_disk::ScopedStalledDisk disk;

    EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { TemporaryFiles::noteWriteInto (scanned); },
                                               [&] { disk.letThrough(); return true; }, std::chrono::seconds (10)))
        << "the note waited for the record's write";
    EXPECT_EQ (TemporaryFiles::foldersWrittenInto(), juce::Array<juce::File> { scanned });

    disk.letThrough();
    ASSERT_TRUE (TemporaryFiles::waitUntilRecorded (10000));
    EXPECT_TRUE (place.record.loadFileAsString().contains (scanned.getFullPathName()));
}

} // namespace temporary_files_test
