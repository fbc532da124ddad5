#include "service/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace temporary_files_test
{

using namespace Service;

// Only names the app's own writes give are read as temporary files of a writer; a user's file
// that merely ends in ".tmp" never is.
TEST (TemporaryFiles, TellsTheWriterOnlyOfTheAppsOwnNames)
{
    const auto folder = juce::File ("/somewhere/Downloads");
    const auto made = TemporaryFiles::forWriteOf (folder.getChildFile ("Sine Fold.tfunc"));
    EXPECT_EQ (made.getParentDirectory(), folder);
    EXPECT_TRUE (made.getFileName().startsWith ("Sine Fold.tfunc."));
    EXPECT_EQ (TemporaryFiles::writerOf (made), (int) ::getpid());
    EXPECT_NE (made, TemporaryFiles::forWriteOf (folder.getChildFile ("Sine Fold.tfunc"))) << "one per write";

    struct Case
    {
        const char* name;
        int writer;
    };
    for (const auto c : { Case { "Sine Fold.tfunc.4242.0123456789abcdef0123456789abcdef.tmp", 4242 },
                          Case { "community-catalog.xml.17.fedcba9876543210fedcba9876543210.tmp", 17 },
                          Case { "notes.tmp", 0 },
                          Case { "Sine Fold.tfunc.tmp", 0 },
                          Case { "Sine Fold.tfunc.4242.tmp", 0 },
                          Case { "Sine Fold.tfunc.4242.0123.tmp", 0 },
                          Case { "Sine Fold.tfunc.42x2.0123456789abcdef0123456789abcdef.tmp", 0 },
                          Case { ".4242.0123456789abcdef0123456789abcdef.tmp", 0 },
                          Case { "Sine Fold.tfunc.4242.0123456789abcdef0123456789abcdef.tmp.bak", 0 },
                          Case { "x.1234567890.0123456789abcdef0123456789abcdef.tmp", 0 } })
        EXPECT_EQ (TemporaryFiles::writerOf (folder.getChildFile (c.name)), c.writer) << c.name;
}

// A start clears what gone writers left, in sub-folders when asked, and what is older than a
// writer could take whatever its id; a running writer's file and the user's own stay.
TEST (TemporaryFiles, RemovesWhatGoneWritersLeftAndNothingElse)
{
    const auto root = juce::File::createTempFile ("halvo-temporary-files");
    ASSERT_TRUE (root.getChildFile ("Factory/Deep").createDirectory().wasOk());
    const juce::String randomPart ("0123456789abcdef0123456789abcdef");
    const auto live = juce::String ((int) ::getpid());
    const juce::String gone ("999999999");

    struct Case
    {
        juce::String path;
        bool old;
        bool keptFlat, keptDeep;
    };
    const std::vector<Case> cases {
        { "A.tfunc." + gone + "." + randomPart + ".tmp", false, false, false },
        { "A.tfunc." + live + "." + randomPart + ".tmp", false, true, true },
        { "B.tfunc." + live + "." + randomPart + ".tmp", true, false, false },
        { "notes.tmp", true, true, true },
        { "Factory/Deep/C.plvpreset." + gone + "." + randomPart + ".tmp", false, true, false },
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

} // namespace temporary_files_test
