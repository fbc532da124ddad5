/*
 * Checks how names and tags are turned into safe text, then how the community client downloads,
 * fetches, uploads and reads a profile against a scripted loopback server. The name and tag
 * functions are called directly, without a server. For the client, a test scripts the server,
 * builds a client with makeClient, sets a session where credentials matter, and then calls a
 * helper that turns the asynchronous callback into a returned result. Results are compared with
 * the files on disk and with the requests the server recorded. File work stays in a temporary root
 * made for the test, with the download folder below it.
 */
#include "CommunityTestSupport.h"

#include "service/community/CommunityErrors.h"
#include "service/community/PresetTransfers.h"
#include "support/StalledFolder.h"

using namespace community_test;
using namespace Service;

namespace
{

// A quoted value keeps its inner spaces, while an unquoted one ends at the next semicolon and is
// trimmed. The parameter name is matched by case, so FILENAME counts as absent and gives an empty
// string, which is also the answer when there is no parameter.
TEST (PresetTransfersNameTest, HeaderNameIsReadAsWritten)
{
    EXPECT_EQ (PresetTransfers::fileNameFromContentDisposition (R"(attachment; filename="Warm Tape.plvpreset")"), "Warm Tape.plvpreset");
    EXPECT_EQ (PresetTransfers::fileNameFromContentDisposition ("attachment; filename=warm.tfunc; size=12"), "warm.tfunc");
    EXPECT_EQ (PresetTransfers::fileNameFromContentDisposition ("attachment; filename= spaced.tfunc "), "spaced.tfunc");
    EXPECT_EQ (PresetTransfers::fileNameFromContentDisposition ("attachment"), "");
    EXPECT_EQ (PresetTransfers::fileNameFromContentDisposition ("attachment; FILENAME=x"), "");
}

// The header's name is tried first, then the slug, then the word "download". A candidate that has
// nothing left after cleaning makes way for the next one.
TEST (PresetTransfersNameTest, NamesFromTheNetworkBecomePlainLeafNames)
{
    struct Case
    {
        const char* header;
        const char* slug;
        // Written without a dot and added just to names from the slug or the fallback; a name
        // taken from the header keeps its own ending, as evil.dll does here.
        const char* extension;
        const char* expected;
    };

    // Both slash kinds separate folders and the last piece is kept, so "/etc/" leaves an empty
    // piece and falls back to "s" plus ".x". A colon is no separator but becomes an underscore.
    // Leading dots and trailing dots or spaces are dropped, turning "name. . " into "name". CON
    // gets a prefix because Windows reserves that device name even when an extension follows.
    const Case cases[] = {
        { R"(attachment; filename="Warm Tape.plvpreset")", "warm", "plvpreset", "Warm Tape.plvpreset" },
        { "", "warm-tape", "plvpreset", "warm-tape.plvpreset" },
        { "", "warm-tape", "", "warm-tape" },
        { R"(attachment; filename="../../evil.plvpreset")", "s", "plvpreset", "evil.plvpreset" },
        { R"(attachment; filename="..\..\Windows\evil.dll")", "s", "x", "evil.dll" },
        { R"(attachment; filename="C:evil.tfunc")", "s", "x", "C_evil.tfunc" },
        { R"(attachment; filename="/etc/")", "s", "x", "s.x" },
        { R"(attachment; filename="..")", "s", "x", "s.x" },
        { R"(attachment; filename=".")", "s", "x", "s.x" },
        { R"(attachment; filename="")", "s", "x", "s.x" },
        { R"(attachment; filename=".hidden")", "s", "x", "hidden" },
        { R"(attachment; filename="name. . ")", "s", "x", "name" },
        { R"(attachment; filename="a<b>c|d?e*f.tfunc")", "s", "x", "a_b_c_d_e_f.tfunc" },
        { R"(attachment; filename="CON.tfunc")", "s", "x", "_CON.tfunc" },
        { R"(attachment; filename="..")", "../../up", "x", "up.x" },
        { R"(attachment; filename="..")", "..", "", "download" },
        { R"(attachment; filename="..")", "..", "tfunc", "download.tfunc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        EXPECT_EQ (PresetTransfers::downloadFileName (c.header, c.slug, c.extension), c.expected);
    }

    // 300 letters plus the 10 characters of ".plvpreset" make 310. The cut to 200 has to come out
    // of the stem, leaving 190 letters, since cutting the end would lose the file type.
    const auto longName = juce::String::repeatedString ("n", 300) + ".plvpreset";
    const auto kept = PresetTransfers::safeLeafName (longName);
    EXPECT_EQ (kept.length(), 200);
    EXPECT_TRUE (kept.endsWith (".plvpreset"));

    // A control character is replaced rather than removed, so a and b stay apart.
    const auto withControl = PresetTransfers::safeLeafName (juce::String ("a") + juce::String::charToString (1) + "b");
    EXPECT_EQ (withControl, "a_b");
}

TEST (PresetTransfersTagsTest, TagsAreSplitTrimmedAndWrittenOnOneLine)
{
    // The five commas make six pieces, of which four are blank after trimming and are dropped.
    EXPECT_EQ (PresetTransfers::tagsJson (" warm , tape, ,  ,,"), R"(["warm", "tape"])");
    EXPECT_EQ (PresetTransfers::tagsJson (""), "[]");
    // A comma inside double quotes does not split, and the quotes stay part of the tag.
    EXPECT_EQ (PresetTransfers::splitTags (R"("lo, fi", dark)"), juce::StringArray ({ "\"lo, fi\"", "dark" }));
}

//==============================================================================
class PresetTransfersClientTest : public LoopbackTest
{
protected:
    // createTempFile only picks an unused name, so the directory has to be made here. The folder
    // below it is left missing on purpose: downloads are expected to create it. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        LoopbackTest::SetUp();
        root = juce::File::createTempFile ("community-transfers");
        ASSERT_TRUE (root.createDirectory());
        folder = root.getChildFile ("Downloads");
    }

    // The base is torn down first. Deleting root before that would take the folders away while the
    // client still exists and could be writing to them.
    void TearDown() override
    {
        LoopbackTest::TearDown();
        root.deleteRecursively();
    }

    // The entry is pasted in as raw JSON and the slug is not escaped, so callers must pass text
    // that is already valid there. Slug "s" with {"content": "X"} gives {"downloads": {"s":
    // {"content": "X"}}}.
    void serveDownload (const juce::String& slug, const juce::String& entryJson)
    {
        server->configure (R"({"downloads": {")" + slug + "\": " + entryJson + "}}");
    }

    // Needs a client from makeClient first. The slot is a local that the callback fills, so the
    // helper has to wait for the delivery before it returns. Tests that overlap several requests
    // or pass a check hold their own slots instead.
    CommunityDownloadResult download (const juce::String& slug, const juce::String& extension = "plvpreset")
    {
        ResultSlot<CommunityDownloadResult> slot;
        client->downloadPreset (slug, folder, extension, slot.callback());
        return await (slot);
    }

    // Same pattern as download(), but the bytes come back in the result and no folder is given.
    CommunityFetchResult fetch (const juce::String& slug)
    {
        ResultSlot<CommunityFetchResult> slot;
        client->fetchPresetBytes (slug, slot.callback());
        return await (slot);
    }

    // Title, description and type are fixed; the multipart test compares the form fields with
    // these same texts, so change both together.
    CommunityUploadResult upload (const juce::File& file, const juce::String& tags = "warm, tape")
    {
        ResultSlot<CommunityUploadResult> slot;
        client->uploadPreset (file, "Warm Tape", "Tape saturation", tags, "preset", slot.callback());
        return await (slot);
    }

    ProfileResult profile()
    {
        ResultSlot<ProfileResult> slot;
        client->fetchProfile (slot.callback());
        return await (slot);
    }

    // Writes into root and not into folder, so upload sources do not disturb the entry counts
    // taken in the download folder.
    juce::File presetFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = root.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // 37 is odd, so 256 consecutive indexes give 256 different values; index 7 gives 259 % 256 =
    // 3. Longer blocks therefore hold zeros, line breaks and bytes that are not valid UTF-8, which
    // would be damaged if handled as text.
    static juce::MemoryBlock binaryBytes (size_t n)
    {
        juce::MemoryBlock bytes (n);

        for (size_t i = 0; i < n; ++i)
            bytes[i] = (char) (i * 37 % 256);

        return bytes;
    }

    // Tests may point folder somewhere else below root; whatever lies under root is removed in
    // TearDown.
    juce::File root, folder;
};

TEST_F (PresetTransfersClientTest, DownloadSavesTheBytesUnderASafeNameInsideTheFolder)
{
    struct Case
    {
        const char* name;
        const char* entry;
        const char* expectedFile;
    };

    // The entries are raw strings holding JSON, so \" is a quote inside the JSON text. In the
    // Windows row four backslashes become two after JSON decoding, and the leaf name must still
    // come out clean.
    const Case cases[] = {
        { "quoted name", R"({"content": "DATA", "disposition": "attachment; filename=\"Warm Tape.plvpreset\""})", "Warm Tape.plvpreset" },
        { "unquoted with parameter", R"({"content": "DATA", "disposition": "attachment; filename=warm.plvpreset; size=4"})", "warm.plvpreset" },
        { "no header", R"({"content": "DATA", "disposition": null})", "slug-1.plvpreset" },
        { "lower-case header", R"({"content": "DATA", "disposition": "attachment; filename=lower.plvpreset", "dispositionHeaderName": "content-disposition"})", "lower.plvpreset" },
        { "parent references", R"({"content": "DATA", "disposition": "attachment; filename=\"../../../evil.plvpreset\""})", "evil.plvpreset" },
        { "windows path", R"({"content": "DATA", "disposition": "attachment; filename=\"..\\\\..\\\\evil.plvpreset\""})", "evil.plvpreset" },
        { "only dots", R"({"content": "DATA", "disposition": "attachment; filename=\"..\""})", "slug-1.plvpreset" },
    };

    // A session is set on purpose, so that the missing Authorization header checked at the end
    // means the download leaves the token out, not that there was none.
    makeClient().setSession ("a0", "r0", 3600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        serveDownload ("slug-1", c.entry);
        // Each case starts without the folder, so the download has to create it and the counts
        // below begin at zero.
        folder.deleteRecursively();

        const auto result = download ("slug-1");

        EXPECT_TRUE (result.error.isEmpty()) << result.error;
        EXPECT_EQ (result.errorKind, 0);
        EXPECT_EQ (result.httpStatus, 200);
        EXPECT_EQ (result.file, folder.getChildFile (c.expectedFile));
        EXPECT_EQ (result.file.loadFileAsString(), "DATA");
        // One entry in the folder rules out leftover temporary files, and one entry in root, the
        // folder itself, rules out a file written beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // The reset in the loop clears the record, so this single request belongs to the last case.
    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0]["method"].toString(), "GET");
    EXPECT_EQ (recorded[0]["target"].toString(), "/api/download/slug-1");
    EXPECT_FALSE (hasHeader (recorded[0], "Authorization"));
}

// A raw space would end the target in the HTTP request line, so it has to travel as %20.
TEST_F (PresetTransfersClientTest, SlugIsEscapedInThePath)
{
    serveDownload ("my preset", R"({"content": "X"})");
    makeClient();

    EXPECT_TRUE (download ("my preset").error.isEmpty());
    EXPECT_EQ (server->requests()[0]["target"].toString(), "/api/download/my%20preset");
}

TEST_F (PresetTransfersClientTest, MissingFolderIsCreatedWithItsParents)
{
    serveDownload ("s", R"({"content": "X"})");
    // None of the three levels exists yet, so creating just the last one would fail.
    folder = root.getChildFile ("a/b/c");
    makeClient();

    const auto result = download ("s");

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_TRUE (folder.getChildFile ("s.plvpreset").existsAsFile());
}

TEST_F (PresetTransfersClientTest, FolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    serveDownload ("s", R"({"content": "X"})");
    // A plain file occupies the path, so no directory can be made there. The download must report
    // that and leave the file's text as it was.
    folder = root.getChildFile ("plain-file");
    folder.replaceWithText ("not a folder");
    makeClient();

    const auto result = download ("s");

    EXPECT_TRUE (result.error.startsWith ("Could not create target directory: ")) << result.error;
    EXPECT_EQ (result.errorKind, 4);
    EXPECT_EQ (result.file, juce::File());
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
}

TEST_F (PresetTransfersClientTest, FailedDownloadLeavesAnExistingFileAlone)
{
    struct Case
    {
        const char* name;
        const char* setup;
        const char* rule;
        int status;
        const char* error;
        // In these rows 2 goes with a 404, 3 with a 500, 4 with a 200 reply that cannot be used,
        // and 6 with a connection cut short.
        int kind;
    };

    // An empty setup leaves the slug unknown to the server, which then answers 404. An empty body
    // counts as a failure in spite of its 200. The two oversized rows differ in whether the length
    // is declared, so the cap is tested both from the header and while reading.
    const Case cases[] = {
        { "not found", "", "", 404, "HTTP 404", 2 },
        { "server error", R"({"content": "NEW"})", R"({"path": "/api/download/keep", "status": 500, "json": {"error": "x"}})", 500, "HTTP 500", 3 },
        { "empty body", R"({"content": ""})", "", 200, "Empty download", 4 },
        { "connection closed early", R"({"content": "NEW"})", R"({"path": "/api/download/keep", "closeEarly": true})", 0, "Damaged reply", 6 },
        { "connection closed in the headers", R"({"content": "NEW"})", R"({"path": "/api/download/keep", "cutHeaders": true})", 0, "Damaged reply", 6 },
        { "larger than the cap", R"({"content": "NEW"})", R"({"path": "/api/download/keep", "oversizeBytes": 5000})", 200, "Response too large", 4 },
        { "larger than the cap, undeclared", R"({"content": "NEW"})", R"({"path": "/api/download/keep", "oversizeBytes": 5000, "declareLength": false})", 200, "Response too large", 4 },
    };

    auto o = options();
    // Small enough for the 5000-byte replies below to exceed it.
    o.maxReplyBytes = 4096;
    makeClient (o);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();

        if (juce::String (c.setup).isNotEmpty())
            serveDownload ("keep", c.setup);

        if (juce::String (c.rule).isNotEmpty())
            server->addFaults (c.rule);

        folder.createDirectory();
        const auto existing = folder.getChildFile ("keep.plvpreset");
        // Written anew for each case under the very name the download would use, so a write that
        // started before the failure was known would show.
        existing.replaceWithText ("OLD");

        const auto result = download ("keep");

        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.errorKind, c.kind);
        EXPECT_EQ (result.file, juce::File());
        EXPECT_EQ (existing.loadFileAsString(), "OLD");
        // A count of one also rules out a partial or temporary file next to the old one.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// Numbering starts at 2 and goes before the extension. The plain name is taken by a file and 2 by
// a folder, so the first download gets 3; that file then pushes the second download on to 4.
TEST_F (PresetTransfersClientTest, ATakenNameGetsTheNextFreeNumberAndNothingIsReplaced)
{
    serveDownload ("warm", R"({"content": "NEW", "disposition": "attachment; filename=\"Warm Tape.plvpreset\""})");
    makeClient();
    folder.createDirectory();
    folder.getChildFile ("Warm Tape.plvpreset").replaceWithText ("MINE");
    folder.getChildFile ("Warm Tape 2.plvpreset").createDirectory();  // a folder takes the name as well

    const auto first = download ("warm");
    EXPECT_TRUE (first.error.isEmpty()) << first.error;
    EXPECT_EQ (first.file, folder.getChildFile ("Warm Tape 3.plvpreset"));
    EXPECT_EQ (first.file.loadFileAsString(), "NEW");

    EXPECT_EQ (download ("warm").file, folder.getChildFile ("Warm Tape 4.plvpreset"));
    EXPECT_EQ (folder.getChildFile ("Warm Tape.plvpreset").loadFileAsString(), "MINE");
    EXPECT_TRUE (folder.getChildFile ("Warm Tape 2.plvpreset").isDirectory());
}

TEST_F (PresetTransfersClientTest, BytesTheCheckRefusesAreNeverWritten)
{
    serveDownload ("warm", R"({"content": "NOT A PRESET", "disposition": "attachment; filename=\"Warm Tape.plvpreset\""})");
    makeClient();

    juce::StringArray checked;
    ResultSlot<CommunityDownloadResult> slot;
    // The check sees the downloaded bytes before they are written, and the text it returns becomes
    // the result's error. It holds checked by reference, so the list has to outlive the request
    // and is read only after the await.
    client->downloadPreset ("warm", folder, "plvpreset", slot.callback(), [&checked] (const juce::MemoryBlock& bytes)
    {
        checked.add (bytes.toString());
        return juce::String ("Not a valid preset");
    });
    const auto result = await (slot);

    // One entry with the full body shows that the check ran once, on the complete download.
    EXPECT_EQ (checked, juce::StringArray ("NOT A PRESET"));
    EXPECT_EQ (result.error, "Not a valid preset");
    EXPECT_EQ (result.errorKind, communityErrorOther);
    EXPECT_EQ (result.file, juce::File());
    // The count is also 0 when the folder was not created, so this speaks about files, not about
    // the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// The requested extension must be one of the two known kinds, otherwise the download is refused. A
// known extension on the service's name is replaced, ignoring letter case, while a foreign one
// stays and the right one is appended, so run.sh becomes run.sh.plvpreset.
TEST_F (PresetTransfersClientTest, TheRowsKindNamesTheFileAndOnlyFilesTheProductReadsAreWritten)
{
    struct Case
    {
        const char* name;
        const char* disposition;   // nullptr: no header, the name comes from slug and extension
        const char* extension;
        const char* writtenFile;   // nullptr: refused
    };

    // After C++ unescaping the quotes still carry a backslash, because the text is placed inside a
    // JSON string below. In the bare extension row the leading dot is stripped first, leaving
    // "tfunc" as a stem that gets its extension like any other.
    const Case cases[] = {
        { "preset", "attachment; filename=\\\"a.plvpreset\\\"", "plvpreset", "a.plvpreset" },
        // Whatever extension the service's name carries, the row's kind decides the file's.
        { "curve name for a preset row", "attachment; filename=\\\"a.tfunc\\\"", "plvpreset", "a.plvpreset" },
        { "preset name for a curve row", "attachment; filename=\\\"x.plvpreset\\\"", "tfunc", "x.tfunc" },
        { "letter case", "attachment; filename=\\\"x.PLVPRESET\\\"", "tfunc", "x.tfunc" },
        { "from the slug", nullptr, "tfunc", "s.tfunc" },
        { "shell script", "attachment; filename=\\\"run.sh\\\"", "plvpreset", "run.sh.plvpreset" },
        { "library", "attachment; filename=\\\"evil.so\\\"", "plvpreset", "evil.so.plvpreset" },
        { "double extension", "attachment; filename=\\\"a.plvpreset.desktop\\\"", "plvpreset", "a.plvpreset.desktop.plvpreset" },
        { "bare extension", "attachment; filename=\\\".tfunc\\\"", "tfunc", "tfunc.tfunc" },
        { "no extension from the slug", nullptr, "", nullptr },
        { "unknown extension from the caller", nullptr, "exe", nullptr },
    };

    makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        // Without quotes, null is the JSON null that makes the server leave the header out; in
        // quotes it would be a header with that text.
        const juce::String disposition = c.disposition != nullptr ? "\"" + juce::String (c.disposition) + "\"" : juce::String ("null");
        serveDownload ("s", R"({"content": "DATA", "disposition": )" + disposition + "}");
        folder.deleteRecursively();

        const auto result = download ("s", c.extension);

        if (c.writtenFile != nullptr)
        {
            EXPECT_TRUE (result.error.isEmpty()) << result.error;
            EXPECT_EQ (result.file, folder.getChildFile (c.writtenFile));
            EXPECT_EQ (result.file.loadFileAsString(), "DATA");
        }
        else
        {
            EXPECT_EQ (result.error, CommunityErrorText::notAPresetFile);
            EXPECT_EQ (result.errorKind, communityErrorOther);
            EXPECT_EQ (result.file, juce::File());
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
        }
    }
}

TEST_F (PresetTransfersClientTest, FetchBytesReturnsTheBodyAndWritesNothing)
{
    const auto bytes = binaryBytes (3000);
    // Sent as base64 because a JSON string cannot carry arbitrary bytes, zeros among them.
    serveDownload ("s", R"({"contentBase64": ")" + juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) + "\"}");
    makeClient();

    const auto result = fetch ("s");

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_EQ (result.data, bytes);
    // The folder was not created by SetUp, so its absence shows that the fetch did not touch the
    // disk there.
    EXPECT_FALSE (folder.exists());

    // A failed fetch gives empty data, so an error page cannot be mistaken for preset bytes.
    const auto missing = fetch ("missing");
    EXPECT_EQ (missing.error, "HTTP 404");
    EXPECT_EQ (missing.errorKind, 2);
    EXPECT_TRUE (missing.data.isEmpty());
}

TEST_F (PresetTransfersClientTest, ADribblingDownloadEndsAtItsDeadlineAndFreesTheWorker)
{
    // One byte every 100 ms never trips a stall limit; 600 bytes would take a minute.
    server->addFaults (R"({"path": "/api/download/slow", "dribbleBytes": 600, "intervalMs": 100})");
    server->configure (R"({"presets": [{"slug": "next"}]})");

    auto o = options();
    // Far below the minute the reply would need, but well above the 100 ms between two bytes.
    o.downloadTimeoutMs = 700;
    makeClient (o);

    ResultSlot<CommunityDownloadResult> slowDownload;
    ResultSlot<CommunityListResult> queuedListing;
    client->downloadPreset ("slow", folder, "plvpreset", slowDownload.callback());
    // Queued behind the slow download. Its answer shows that the worker was released at the
    // deadline and not merely that an error was reported.
    client->listPresets ({}, queuedListing.callback());

    ASSERT_TRUE (slowDownload.wait (20000));
    EXPECT_EQ (slowDownload.get().error, CommunityErrorText::timedOut);
    EXPECT_EQ (slowDownload.get().errorKind, communityErrorTimedOut);
    EXPECT_FALSE (folder.getChildFile ("slow.plvpreset").exists());

    ASSERT_TRUE (queuedListing.wait (10000));
    EXPECT_TRUE (queuedListing.get().error.isEmpty());
    ASSERT_EQ (queuedListing.get().presets.size(), 1u);
    server->releaseHangs();
}

TEST_F (PresetTransfersClientTest, ADownloadIntoAShareThatDoesNotAnswerHoldsBackNoOtherRequestAndLandsOnceItAnswers)
{
    struct Case
    {
        const char* name;
        double delaySeconds;   // 0: the share answers nothing until it is told to again
    };

    // The first case blocks until told otherwise; the second is slow but does answer, which a test
    // for complete silence alone would miss.
    for (const auto& c : { Case { "a share that never answers", 0.0 }, Case { "a share that answers each call after 3 s", 3.0 } })
    {
        SCOPED_TRACE (c.name);
        const auto backing = root.getChildFile ("backing");
        backing.deleteRecursively();
        ASSERT_TRUE (backing.createDirectory());
        // The share is a mount in front of backing, so the test can later read the written file
        // from backing without passing through the share.
        halvo_test::StalledFolder share (root.getChildFile ("share"), backing, c.delaySeconds, "",
                                         halvo_test::StalledFolder::Lookups::oneAtATime, halvo_test::StalledFolder::Writes::pass);
        // Where the mount cannot be made, the skip leaves the whole test, including the remaining
        // case.
        if (! share.isMounted())
            GTEST_SKIP() << share.getWhyNot();

        server->reset();
        server->configure (R"({"presets": [{"slug": "next"}], "downloads": {"warm": {"content": "WARM"}, "cold": {"content": "COLD"}}})");
        makeClient();
        // Stopped before the download is queued, so its first access to the folder already meets
        // silence.
        share.stopAnswering();

        ResultSlot<CommunityDownloadResult> intoShare;
        client->downloadPreset ("warm", share.getFolder().getChildFile ("Downloads"), "plvpreset", intoShare.callback());

        // Asked after it, each answers at once: the worker does not stand in the user's folder.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Waits for a slot and checks the time since the shared start, so the three requests
        // together have to fit the limit. At a scale of 1 that is 3000 ms, as long as a single
        // call in the slow case takes, so a worker held up by the share would be noticed.
        const auto answersAtOnce = [&started] (auto& slot, const char* what)
        {
            EXPECT_TRUE (slot.wait (3000 * hangGuardScale)) << what << " waited for the share";
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0 * hangGuardScale) << what;
        };
        ResultSlot<CommunityListResult> page;
        client->listPresets ({}, page.callback());
        answersAtOnce (page, "a catalogue page");
        ResultSlot<CommunityFetchResult> preview;
        client->fetchPresetBytes ("cold", preview.callback());
        answersAtOnce (preview, "a preview");
        ResultSlot<CommunityDownloadResult> elsewhere;
        client->downloadPreset ("cold", folder, "plvpreset", elsewhere.callback());
        answersAtOnce (elsewhere, "a download into a folder that answers");
        // The checks in the lambda do not stop the test on failure, so the result is read only if
        // one was delivered.
        if (elsewhere.deliveries() > 0)
            EXPECT_EQ (elsewhere.get().file.loadFileAsString(), "COLD");

        // The callback must wait for the file to be in place. Reporting success once the bytes had
        // arrived would name a file that does not exist yet.
        EXPECT_EQ (intoShare.deliveries(), 0) << "told before its write landed";
        share.answerAgain();
        // Longer than the other limits, because in the second case the separate calls needed to
        // create the folder and write the file may take 3 s each.
        ASSERT_TRUE (intoShare.wait (40000)) << "the download never landed once the share answered";
        const auto landed = intoShare.get();
        EXPECT_TRUE (landed.error.isEmpty()) << landed.error;
        EXPECT_EQ (landed.httpStatus, 200);
        EXPECT_EQ (landed.file, share.getFolder().getChildFile ("Downloads/warm.plvpreset"));
        EXPECT_EQ (backing.getChildFile ("Downloads/warm.plvpreset").loadFileAsString(), "WARM");
        // Ends the client while the share is still mounted; the share goes away at the end of the
        // iteration and must not be removed under a running client.
        client.reset();
    }
}

TEST_F (PresetTransfersClientTest, UploadSendsTheMultipartFormWithTheToken)
{
    server->configure (R"({"validAccessTokens": ["a0"]})");
    makeClient().setSession ("a0", "r0", 3600);
    const auto bytes = binaryBytes (5000);
    const auto file = presetFile ("My Preset.plvpreset", bytes);

    // The untidy tag text checks that the upload itself cleans the tags: the form below has to
    // carry two of them as a JSON array.
    const auto result = upload (file, " warm , tape, ,  ,,");

    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_EQ (result.errorKind, 0);
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_EQ (result.slug, "uploaded-preset");

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 1);
    const auto& request = recorded[0];
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/api/upload");
    EXPECT_EQ (headerOf (request, "Authorization"), "Bearer a0");

    const auto contentType = headerOf (request, "Content-Type");
    EXPECT_TRUE (contentType.startsWith ("multipart/form-data; boundary=")) << contentType;
    // The boundary is generated text, so its alphabet is checked and not its value.
    EXPECT_TRUE (contentType.fromFirstOccurrenceOf ("boundary=", false, false).containsOnly ("0123456789abcdef"));

    const auto* parts = request["multipart"]["parts"].getArray();
    ASSERT_NE (parts, nullptr);
    ASSERT_EQ (parts->size(), 5);

    // The order of the parts is part of the check. There are five names but four values, because
    // the file part is binary and is compared as base64 further down.
    const char* names[] = { "title", "description", "tags", "type", "file" };
    const char* values[] = { "Warm Tape", "Tape saturation", R"(["warm", "tape"])", "preset" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((*parts)[i]["name"].toString(), names[i]);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((*parts)[i]["value"].toString(), values[i]);

    const auto& filePart = (*parts)[4];
    EXPECT_EQ (filePart["filename"].toString(), "My Preset.plvpreset");
    EXPECT_EQ (filePart["headers"]["content-type"].toString(), "application/octet-stream");
    EXPECT_EQ (filePart["headers"]["content-transfer-encoding"].toString(), "binary");
    // 5000 bytes of the pattern include line breaks and zeros, so text conversion or a cut at a
    // zero would show up here.
    EXPECT_EQ (filePart["valueBase64"].toString(), juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
}

// The session, the presence of the file and its size are checked locally, so these failures carry
// status 0 and kind 4.
TEST_F (PresetTransfersClientTest, UploadThatCannotStartMakesNoRequest)
{
    struct Case
    {
        const char* name;
        bool signedIn;
        int fileSize;       // -1: no file, -2: a folder
        const char* error;
    };

    const Case cases[] = {
        { "not signed in", false, 10, "Not signed in" },
        { "missing file", true, -1, "File not found" },
        { "folder instead of file", true, -2, "File not found" },
        { "file above the cap", true, 5000, "File too large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto o = options();
        // The same option that caps replies also bounds the file to upload: 5000 bytes are refused
        // with a cap of 4096.
        o.maxReplyBytes = 4096;
        auto& client = makeClient (o);

        if (c.signedIn)
            client.setSession ("a0", "r0", 3600);

        // This path is not created and stays in use for -1; the branches below replace it for the
        // other cases.
        auto file = root.getChildFile ("missing.plvpreset");

        if (c.fileSize >= 0)
            file = presetFile ("p.plvpreset", binaryBytes ((size_t) c.fileSize));
        else if (c.fileSize == -2)
            file = root;

        const auto result = upload (file);

        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.errorKind, 4);
        EXPECT_EQ (result.httpStatus, 0);
    }

    // The server is not reset inside the loop, so the count covers all four cases.
    EXPECT_EQ (server->requests().size(), 0);
}

TEST_F (PresetTransfersClientTest, UploadFailuresCarryTheirTextAndKind)
{
    struct Case
    {
        const char* name;
        const char* rules;
        int status;
        const char* error;
        int kind;
    };

    // A JSON error text wins over the plain status text. After a 401 the client refreshes the
    // session and tries once more: if the refresh is rate-limited, the result keeps the upload's
    // 401 but takes the refresh's text, and if the second try is also a 401 the session counts as
    // expired. "times": 2 is what makes that second try fail.
    const Case cases[] = {
        { "server error with text", R"({"path": "/api/upload", "status": 500, "json": {"error": "disk full"}})", 500, "disk full", 3 },
        { "too large for the service", R"({"path": "/api/upload", "status": 413, "body": "no"})", 413, "HTTP 413", 2 },
        { "refresh rate-limited after 401", R"([{"path": "/api/upload", "status": 401},
                                                {"path": "/api/auth/refresh", "status": 429, "times": -1}])", 401, "rate_limited", 2 },
        { "401 twice", R"({"path": "/api/upload", "status": 401, "times": 2})", 401, "session_expired", 2 },
        { "connection closed", R"({"path": "/api/upload", "closeEarly": true})", 0, "Damaged reply", 6 },
        { "no answer in time", R"({"path": "/api/upload", "hang": true})", 0, "Timed out", 5 },
    };

    const auto file = presetFile ("p.plvpreset", binaryBytes (100));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restores both tokens for each case; without a valid r0 the "401 twice" row would fail at
        // the refresh and not reach its second upload.
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        server->addFaults (c.rules);
        auto quick = options();
        quick.uploadTimeoutMs = 1000; // the silent service is given up on after a second
        makeClient (quick).setSession ("a0", "r0", 3600);

        const auto result = upload (file);
        // Called once the result is in, so the hanging reply does not carry over into the next
        // case's reset.
        server->releaseHangs();

        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.errorKind, c.kind);
        EXPECT_TRUE (result.slug.isEmpty());
    }
}

TEST_F (PresetTransfersClientTest, ProfileReadsHandleAndErrorTexts)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int status;
        const char* handle;
        const char* error;
    };

    // The text is chosen in order: a non-empty errorCode, then error, then the status as "HTTP
    // 500". A 2xx reply that is not an object leaves both handle and error empty, so an empty
    // error alone does not prove that a handle was read.
    const Case cases[] = {
        { "signed in", "", 200, "tester", "" },
        { "error code wins", R"({"path": "/api/me", "status": 403, "json": {"errorCode": "account_locked", "error": "Locked"}})", 403, "", "account_locked" },
        { "error text", R"({"path": "/api/me", "status": 403, "json": {"errorCode": "", "error": "Locked"}})", 403, "", "Locked" },
        { "no text", R"({"path": "/api/me", "status": 500, "body": "<html>"})", 500, "", "HTTP 500" },
        { "2xx without object", R"({"path": "/api/me", "status": 200, "body": "[]"})", 200, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (R"({"validAccessTokens": ["a0"]})");

        if (juce::String (c.rule).isNotEmpty())
            server->addFaults (c.rule);

        makeClient().setSession ("a0", "r0", 3600);
        const auto result = profile();

        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.handle, c.handle);
        EXPECT_EQ (result.error, c.error);

        const auto me = server->requestsTo ("/api/me");
        // A single request per case also shows that the 403 and 500 replies are not retried.
        ASSERT_EQ (me.size(), 1);
        EXPECT_EQ (me[0]["method"].toString(), "GET");
        EXPECT_EQ (headerOf (me[0], "Authorization"), "Bearer a0");
        EXPECT_FALSE (hasHeader (me[0], "Content-Type"));
    }
}

TEST_F (PresetTransfersClientTest, CredentialsAreNeverSentToAnInsecureAddress)
{
    auto o = options();
    o.baseUrl = unacceptedLoopbackBaseUrl();
    // The last argument is 0 here, where the other tests pass 3600.
    makeClient (o).setSession ("a0", "r0", 0);

    const auto uploaded = upload (presetFile ("p.plvpreset", binaryBytes (10)));
    EXPECT_EQ (uploaded.error, CommunityErrorText::insecureAddress);
    EXPECT_EQ (uploaded.errorKind, 4);

    EXPECT_EQ (profile().error, CommunityErrorText::insecureAddress);
    // The count covers every path on the server, so it would also reveal a refresh request
    // carrying r0 and not just the upload or the profile call.
    EXPECT_EQ (server->requests().size(), 0);
}

} // namespace
