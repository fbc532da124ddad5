/*
 * Exercises the write-to-a-temporary-then-replace scheme of AtomicFileWriter and the creation
 * times kept across such replacements. The writer tests check two things after a write: what the
 * target holds, and whether a temporary file was left beside it. Failures are provoked with bad
 * arguments, blocked paths and a simulated full disk, and the old content has to survive them. The
 * creation time tests then rewrite files through the same writer, because a replaced file would
 * otherwise show the birth time of its replacement.
 */
#include "service/AtomicFileWriter.h"
#include "service/FileCreationTime.h"
#include "service/TemporaryFiles.h"

#include "PresetTestSupport.h"
#include "service/FailingDisk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace presets_test;
namespace Writer = Service::AtomicFileWriter;
namespace Created = Service::FileCreationTime;

namespace
{
// Counts direct children of the folder only, and includes directories, so a leftover folder with a
// .tmp name would show up as well.
int temporariesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp");
}

// Finds out by trying: stamps a throwaway file and reports whether that succeeded. The probe is
// deleted again so it cannot disturb the test that follows.
bool extendedAttributesWork (const juce::File& folder)
{
    const auto probe = folder.getChildFile ("xattr-probe");
    probe.replaceWithText ("p");
    const bool works = Created::stamp (probe, 12345);
    probe.deleteFile();
    return works;
}
} // namespace

TEST (AtomicFileWriter, WritesAndReplacesThroughTheTemporaryFile)
{
    TempFolders temp;
    const auto target = temp.file ("Warm.tfunc");
    // One temporary file per write, beside the target, naming this process as its writer.
    const auto temporary = Writer::temporaryFileFor (target);
    EXPECT_EQ (temporary.getParentDirectory(), temp.root);
    EXPECT_TRUE (temporary.getFileName().startsWith ("Warm.tfunc."));
    EXPECT_EQ (Service::TemporaryFiles::writerOf (temporary), (int) ::getpid());
    // A second request for the same target yields another name, so two writes of one file do not
    // share a temporary.
    EXPECT_NE (temporary, Writer::temporaryFileFor (target));

    ASSERT_TRUE (Writer::write (target, "first version", 13));
    EXPECT_EQ (target.loadFileAsString(), "first version");

    // The replacement is a new file with a mode of its own, so the target's permissions survive
    // only if the writer carries them over. An unusual mode such as 0640 makes a loss visible.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (Writer::write (target, "second", 6));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (temporariesIn (temp.root), 0);

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permission bits.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

TEST (AtomicFileWriter, NeverDeletesOrTruncatesTheTargetOnFailure)
{
    TempFolders temp;
    const auto target = temp.write ("Warm.tfunc", "precious");

    // Empty or null content counts as a failed write, not as a request to empty the target.
    EXPECT_FALSE (Writer::write (target, "", 0));
    EXPECT_FALSE (Writer::write (target, nullptr, 5));
    EXPECT_FALSE (Writer::write (target, juce::MemoryBlock()));
    EXPECT_EQ (target.loadFileAsString(), "precious");

    // A temporary path that cannot be written (a folder sits there).
    const auto blocked = Writer::temporaryFileFor (target);
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    EXPECT_FALSE (Writer::writeVia (target, blocked, "new", 3));
    EXPECT_EQ (target.loadFileAsString(), "precious");

    // Missing folder, folder as target, empty path.
    EXPECT_FALSE (Writer::write (temp.file ("missing/x.tfunc"), "new", 3));
    // The writer must not create the missing parent folder as a side effect of failing.
    EXPECT_FALSE (temp.file ("missing").exists());
    EXPECT_FALSE (Writer::write (temp.root, "new", 3));
    EXPECT_FALSE (Writer::write (juce::File(), "new", 3));
}

TEST (AtomicFileWriter, ReplacesAStaleTemporaryFileInsteadOfAppendingToIt)
{
    TempFolders temp;
    const auto target = temp.file ("Warm.tfunc");
    const auto temporary = Writer::temporaryFileFor (target);
    // The leftover holds 3000 bytes against 5 new ones, so both appending and overwriting without
    // truncation would leave stale text in the result.
    ASSERT_TRUE (temporary.replaceWithText (juce::String::repeatedString ("stale ", 500)));

    ASSERT_TRUE (Writer::writeVia (target, temporary, "fresh", 5));
    EXPECT_EQ (target.loadFileAsString(), "fresh");
    EXPECT_EQ (temporariesIn (temp.root), 0);
}

TEST (AtomicFileWriter, AFullDiskCutsNothingShortAndNamesTheError)
{
    // Larger than both write buffers, so a cut can fall into any write(2) of either path.
    const auto content = juce::String::repeatedString ("0123456789abcdef", 200000);
    // Points into content, which therefore has to stay alive and unchanged while the two lambdas
    // are in use.
    const auto* bytes = content.toRawUTF8();
    const auto size = content.getNumBytesAsUTF8();

    const auto writeInMemory = [&] (const juce::File& target)
    {
        return Writer::writeVia (target, Writer::temporaryFileFor (target), bytes, size);
    };
    const auto writeStreamed = [&] (const juce::File& target)
    {
        return Writer::writeStreamVia (target, Writer::temporaryFileFor (target), [&] (juce::OutputStream& out)
        {
            // Feeds the 3,200,000 bytes in 3200 pieces of 1000, so piece ends do not line up with
            // a 16384-byte boundary. Returning false on a refused piece tells the writer to give
            // up.
            for (size_t i = 0; i < size; i += 1000)
                if (! out.write (bytes + i, std::min<size_t> (1000, size - i)))
                    return false;

            return true;
        });
    };

    struct Case
    {
        const char* name;
        // How many bytes the simulated disk still takes before writes fail with the error below.
        long long bytesFree;
        int error;
    };

    // The limits move the failure through the file, from the first byte to 3,199,999 of 3,200,000,
    // where only the last byte is missing. The last two cases show that the reported error is the
    // system's own and not a fixed ENOSPC.
    const Case cases[] = {
        { "nothing free",            0,           ENOSPC },
        { "cut inside the first",    100,         ENOSPC },
        { "cut at a buffer's end",   16384,       ENOSPC },
        { "cut past a megabyte",     (1 << 20) + 7, ENOSPC },
        { "one byte short",          (long long) size - 1, ENOSPC },
        { "quota",                   5000,        EDQUOT },
        { "device error",            5000,        EIO },
    };

    for (const auto& c : cases)
    {
        for (const bool streamed : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (streamed ? ", streamed" : ", in memory"));
            TempFolders temp;
            const auto target = temp.write ("community.xml", "the good old file");

            Writer::Outcome outcome;

            {
                // The old file is written before this scope and inspected after it, so only the
                // write under test meets the full disk.
                failing_disk::ScopedFullDisk disk (c.bytesFree, c.error);
                outcome = streamed ? writeStreamed (target) : writeInMemory (target);
            }

            EXPECT_FALSE (outcome.written);
            EXPECT_EQ (outcome.systemError, c.error);
            EXPECT_EQ (target.loadFileAsString(), "the good old file");
            EXPECT_EQ (temporariesIn (temp.root), 0);

            // With room again the same write goes through whole.
            ASSERT_TRUE (streamed ? writeStreamed (target) : writeInMemory (target));
            EXPECT_EQ (target.getSize(), (juce::int64) size);
        }
    }
}

TEST (FileCreationTime, ComesFromTheFileSystemNotTheStatusChangeTime)
{
    TempFolders temp;
    // Taken before the file is made, giving a lower bound for its birth time; the check below
    // allows two seconds of slack either way for coarse or differing clocks.
    const auto before = juce::Time::currentTimeMillis();
    const auto file = temp.write ("a.tfunc", "x");

    // Move the modification time far back: a birth time stays at the creation moment.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    const auto created = Created::millisecondsSinceEpoch (file);
    const auto modified = file.getLastModificationTime().toMilliseconds();

    EXPECT_TRUE ((created >= before - 2000 && created <= juce::Time::currentTimeMillis() + 2000) // birth time
                 || created == modified);                                                       // no birth time here

    // Zero stands for an unknown time, both for a missing file and for an empty path.
    EXPECT_EQ (Created::millisecondsSinceEpoch (temp.file ("missing")), 0);
    EXPECT_EQ (Created::millisecondsSinceEpoch (juce::File()), 0);
}

TEST (FileCreationTime, StaysTheSameWhenTheFileIsRewrittenInPlace)
{
    TempFolders temp;

    // The stamp is stored as an extended attribute, so without them the expectations below could
    // not hold and the test is skipped.
    if (! extendedAttributesWork (temp.root))
        GTEST_SKIP() << "this file system keeps no extended attributes";

    const auto target = temp.file ("Warm.tfunc");
    ASSERT_TRUE (Writer::write (target, "one", 3));
    const auto original = Created::millisecondsSinceEpoch (target);
    ASSERT_GT (original, 0);

    // Pretend the file is old, as after years of use, then rewrite it twice.
    ASSERT_TRUE (Created::stamp (target, 978307200000));
    // Two rewrites are needed: the first shows the stamp is passed on, the second that the
    // passed-on stamp is itself good enough to be passed on again.
    ASSERT_TRUE (Writer::write (target, "two", 3));
    ASSERT_TRUE (Writer::write (target, "three", 5));
    EXPECT_EQ (Created::millisecondsSinceEpoch (target), 978307200000);
    EXPECT_EQ (target.loadFileAsString(), "three");

    // A file without a stamp hands its own birth (or modification) time on.
    const auto plain = temp.write ("plain.tfunc", "p");
    // Read before the rewrite, because afterwards the path leads to a new file with a later birth
    // time.
    const auto plainCreated = Created::fileSystemMilliseconds (plain);
    ASSERT_TRUE (Writer::write (plain, "q", 1));
    EXPECT_EQ (Created::millisecondsSinceEpoch (plain), plainCreated);
}
