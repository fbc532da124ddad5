// The message thread never waits for a folder or a file of the user's: a browser's open, a rescan,
// a change check and the arrows' steps use what is known at once, and the lists fill in as walks
// and reads land. Each case here runs as the product does (no waiting at all) with one folder or
// file that does not answer, or answers slowly.
#include "LibraryTestSupport.h"

#include "service/FolderListings.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "support/HeldFileOpen.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace unanswered_folders_test_cases
{
using namespace library_test;
using Service::PresetBrowserController;
using Service::UserFolderWork::ScopedPatience;

namespace
{
/** Runs the message loop until `done` holds or `seconds` pass; whether it held. */
template <typename Condition>
bool pumpUntil (Condition done, double seconds = 10.0)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds / 1000.0);
}

/** A library and its plug-in browser, wired as the editor wires them: as a walk or a read lands,
    the rows are built again and the open browser lists them. */
struct WiredBrowser
{
    LibraryFixture lib;
    PresetBrowserController browser { &lib.index, lib.plugins.get(), lib.curves.get(), PresetBrowserController::Kind::PluginPresets };

    WiredBrowser()
    {
        browser.onLoadPresetFile = [] (const juce::File&) { return true; };
        const auto relist = [this] { lib.index.refreshRows(); browser.refreshRows(); };
        lib.plugins->onFolderAnswered = relist;
        lib.curves->onFolderAnswered = relist;
        lib.index.onRowsChanged = [this] { browser.refreshRows(); };
    }

    const Service::BrowserItem* row (const juce::String& name) const
    {
        for (const auto& item : browser.getResults())
            if (item.name == name)
                return &item;
        return nullptr;
    }

    juce::File kitOne() const { return lib.sharedKits.getChildFile ("Kit One.plvpreset"); }

    /** The rows of files in the folder whose details were read (not listed by name alone). */
    int rowsReadIn (const juce::File& folder) const
    {
        int read = 0;
        for (const auto& item : browser.getResults())
            if (item.file.isAChildOf (folder) && ! item.detailsPending)
                ++read;
        return read;
    }
};

} // namespace

// A scan folder one of whose files does not answer its read (held until let go, as on a share
// that stopped answering, or that answers it only after a long while): the folder's other presets
// are listed and fill in while it has not answered, that one is named, and it fills in once it
// answers.
TEST (UnansweredFolders, OneFileThatDoesNotAnswerHidesOnlyItself)
{
    WiredBrowser wired;
    const ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope holding;
    // First in the folder's order, so the others would stand behind it.
    const auto held = wired.lib.sharedKits.getChildFile ("A Held.plvpreset");
    writePluginPreset (held, { "", "Held", "", "" }, 1, 0, "");
    for (int i = 1; i <= 10; ++i)
        writePluginPreset (wired.lib.sharedKits.getChildFile ("Tone " + juce::String (i).paddedLeft ('0', 2) + ".plvpreset"),
                           { "", "Answers", "", "" }, 1, 0, "");
    halvo_test::HeldFileOpen::hold (held);

    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { wired.browser.open(); }, [] { halvo_test::HeldFileOpen::letGo(); return true; },
                                               std::chrono::seconds (5)))
        << "the open read a file on the message thread";
    const auto answered = [&]
    {
        int read = 0;
        for (const auto& item : wired.browser.getResults())
            if (item.description == "Answers")
                ++read;
        return read;
    };
    EXPECT_TRUE (pumpUntil ([&] { return answered() == 10; })) << "the presets that answer waited behind the one that does not: " << answered();
    EXPECT_TRUE (pumpUntil ([&] { return wired.browser.getFolderNotice() == "The file A Held.plvpreset does not answer"; }))
        << wired.browser.getFolderNotice();
    const auto* waiting = wired.row ("A Held");
    ASSERT_NE (waiting, nullptr) << "the file that does not answer is listed by its name";
    EXPECT_TRUE (waiting->detailsPending);

    // It answers at last: its row fills in and nothing is said any more.
    halvo_test::HeldFileOpen::letGo();
    EXPECT_TRUE (pumpUntil ([&] { const auto* row = wired.row ("A Held"); return row != nullptr && row->description == "Held"; }));
    EXPECT_EQ (wired.browser.getFolderNotice(), "");
}

// A folder that keeps changing, and a browser opened again and again, while one file of it never
// answers its read: that file is waited on by one read only, the folder's other files (old and
// new) fill in, and the threads left waiting stay within the few reads of single files.
TEST (UnansweredFolders, ReadsOfAChangingFolderWithAFileThatNeverAnswersDoNotPileUp)
{
    WiredBrowser wired;
    const ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope holding;
    wired.browser.open();
    ASSERT_TRUE (pumpUntil ([&] { return wired.rowsReadIn (wired.lib.sharedKits) > 0 && Service::UserFolderWork::underWay() == 0; }));
    const int threadsBefore = halvo_test::processThreadCount();

    // A new file that does not answer, then the folder changes under the open browser.
    const auto held = wired.lib.sharedKits.getChildFile ("Held.plvpreset");
    writePluginPreset (held, { "", "Held", "", "" }, 1, 0, "");
    halvo_test::HeldFileOpen::hold (held);
    constexpr int changes = 12;
    for (int change = 0; change < changes; ++change)
    {
        writePluginPreset (wired.lib.sharedKits.getChildFile ("New " + juce::String (change) + ".plvpreset"), { "", "Fresh", "", "" }, 1, 0, "");
        if (change % 2 == 0)
            wired.browser.open();
        else
            wired.browser.followDisk();
        pumpFor (120);
    }

    const auto freshRows = [&]
    {
        int fresh = 0;
        for (const auto& item : wired.browser.getResults())
            if (item.description == "Fresh")
                ++fresh;
        return fresh;
    };
    EXPECT_TRUE (pumpUntil ([&] { return freshRows() == changes; })) << "the new files were not all read: " << freshRows();
    EXPECT_EQ (halvo_test::HeldFileOpen::instance().opening.load(), 1) << "the file that does not answer was read again and again";
    EXPECT_LE (halvo_test::processThreadCount() - threadsBefore, Service::UserFolderWork::mostFileReadsAtOnce)
        << "threads piled up on the file that does not answer";
    const auto* waiting = wired.row ("Held");
    ASSERT_NE (waiting, nullptr);
    EXPECT_TRUE (waiting->detailsPending);

    halvo_test::HeldFileOpen::letGo();
    EXPECT_TRUE (pumpUntil ([&] { const auto* row = wired.row ("Held"); return row != nullptr && ! row->detailsPending; }));
}

// A scan folder whose listing answered but one of whose files never answers its read (a share
// whose server dropped with the listing cached): the browser opens at once, the other files'
// rows fill in as their reads land, the file that does not answer is listed by its name and
// named as not answering, and its row fills in once it answers.
TEST (UnansweredFolders, ABrowserOpensAtOnceWhileAFilesReadDoesNotAnswerAndItsRowFillsInLater)
{
    WiredBrowser wired;
    const ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope holding;
    halvo_test::HeldFileOpen::hold (wired.kitOne());

    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { wired.browser.open(); }, [] { halvo_test::HeldFileOpen::letGo(); return true; },
                                               std::chrono::seconds (5)))
        << "the open read the file on the message thread";

    // "Warm Drive" takes its name from the file; its description comes with its read.
    ASSERT_TRUE (pumpUntil ([&] { const auto* row = wired.row ("Warm Drive"); return row != nullptr && row->description == "Smooth tube warmth"; }))
        << "the rows of the files that answer were not filled in";
    ASSERT_TRUE (pumpUntil ([&] { return wired.browser.getFolderNotice() == "The file Kit One.plvpreset does not answer"; }))
        << wired.browser.getFolderNotice();
    const auto* waiting = wired.row ("Kit One");
    ASSERT_NE (waiting, nullptr) << "the file that does not answer is listed by its name";
    EXPECT_TRUE (waiting->detailsPending);

    halvo_test::HeldFileOpen::letGo();
    EXPECT_TRUE (pumpUntil ([&] { const auto* row = wired.row ("Kit One"); return row != nullptr && ! row->detailsPending; }));
    EXPECT_EQ (wired.browser.getFolderNotice(), "");
}

// The user's own preset folder, or a scan folder, on a mount whose lookups never answer (its
// listing answers, asking about a preset in it never does): the scan, the change check, the
// arrows' step and a browser's open all return at once, with what the other folders hold, and the
// folder is named as not answering.
TEST (UnansweredFolders, AFolderWhoseLookupsHangHoldsUpNoScanCheckStepOrOpen)
{
    for (const bool isUserFolder : { true, false })
    {
        SCOPED_TRACE (isUserFolder ? "the user's own folder" : "a scan folder");
        WiredBrowser wired;
        halvo_test::StalledFolder stalled (wired.lib.temp.file ("Network Share"));
        if (! stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

        const ScopedPatience noWaiting { 0 };
        Service::PresetManager onShare (nullptr, [] (const void*, int, const juce::File&) { return true; }, nullptr, nullptr, "plvpreset",
                                        wired.lib.factoryPlugins, isUserFolder ? stalled.getFolder() : wired.lib.userPlugins);
        if (! isUserFolder)
            onShare.extraFolders.add (stalled.getFolder());
        wired.lib.plugins->extraFolders.add (stalled.getFolder());

        const auto rescue = [&] { stalled.release(); return true; };
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&]
        {
            onShare.scanPresets();
            onShare.rescanIfFoldersChanged();
            onShare.loadNextPreset();
            wired.browser.open();
        }, rescue, std::chrono::seconds (5))) << "the message thread stood in the folder";
        // One folder of one kind cost half a second each before; nothing waits now. (Generous: the
        // machine may be loaded.)
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 900.0);

        // The share's listing answers, then the stuck file's lookup holds the folder (one lookup at
        // a time): whether the folder or an entry of it is named depends on whether a walk began
        // before that lookup took the folder.
        const auto namedAsNotAnswering = [&]
        {
            return onShare.getUnansweredFolders().contains (stalled.getFolder())
                || Service::UserFolderWork::stuckOn (stalled.getFolder()).isNotEmpty();
        };
        // Any entry of the share may be a folder: the stuck curve preset's lookup may come first.
        const auto stuckEntryWasAsked = [&]
        {
            return stalled.stuckFileWasAsked() || stalled.requests().contains ("getattr /Stuck.tfunc");
        };
        ASSERT_TRUE (pumpUntil ([&] { return stuckEntryWasAsked() && namedAsNotAnswering(); }))
            << stalled.requests().joinIntoString (", ");
        EXPECT_TRUE (pumpUntil ([&] { return onShare.getPresetList().size() > 0 && wired.row ("Classic Amp") != nullptr; }))
            << "what the other folders hold is listed meanwhile";
        const auto notice = wired.browser.getFolderNotice();
        EXPECT_TRUE (notice == "The folder Network Share does not answer"
                     || (notice.startsWith ("The file ") && notice.endsWith (" does not answer")))
            << notice;
        EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";
    }
}

/** Rows of the share read in full (with what the files say), not listed by name alone. */
int rowsOfTheShareFilledIn (const WiredBrowser& wired, const halvo_test::StalledFolder& stalled,
                            const juce::String& description)
{
    int filled = 0;
    for (const auto& item : wired.browser.getResults())
        if (item.file.isAChildOf (stalled.getFolder()) && item.description == description)
            ++filled;
    return filled;
}

/** How often the share was asked about "Stuck.plvpreset" itself. */
int lookupsOfStuckPreset (const halvo_test::StalledFolder& stalled)
{
    int asked = 0;
    for (const auto& request : stalled.requests())
        if (request == "getattr /Stuck.plvpreset")
            ++asked;
    return asked;
}

/** A scan folder on a share whose lookups in one folder run side by side (as on NFS, SMB or most
    FUSE shares), holding eleven presets: "Stuck", whose own lookup never answers or answers only
    after a while, and ten "Tone" presets that answer. */
struct ShareWithAStuckFile
{
    WiredBrowser wired;
    const juce::File backing = wired.lib.temp.file ("Share Backing");
    halvo_test::StalledFolder stalled;

    explicit ShareWithAStuckFile (double answerAfterSeconds)
        : stalled (wired.lib.temp.file ("Network Share"), writeBacking (backing), answerAfterSeconds, "Stuck.plvpreset",
                   halvo_test::StalledFolder::Lookups::inParallel)
    {
        if (stalled.isMounted())
            wired.lib.plugins->extraFolders.add (stalled.getFolder());
    }

    static const juce::File& writeBacking (const juce::File& folder)
    {
        writePluginPreset (folder.getChildFile ("Stuck.plvpreset"), { "", "Held", "", "" }, 1, 0, "");
        for (int i = 1; i <= 10; ++i)
            writePluginPreset (folder.getChildFile ("Tone " + juce::String (i).paddedLeft ('0', 2) + ".plvpreset"),
                               { "", "Answers", "", "" }, 1, 0, "");
        return folder;
    }

    /** Rows of the share read in full (with what the files say), not listed by name alone. */
    int rowsFilledIn (const juce::String& description) const
    {
        return rowsOfTheShareFilledIn (wired, stalled, description);
    }

    int lookupsOfTheStuckFile() const
    {
        return lookupsOfStuckPreset (stalled);
    }
};

// One file of a scan folder whose very lookup does not answer (never, or after 0.6 s), on a share
// whose other lookups answer: the browser opens at once, the folder's ten other presets are
// listed and fill in, the one that does not answer is listed by its name and named, and it fills
// in once it answers.
TEST (UnansweredFolders, OneFileWhoseLookupDoesNotAnswerHidesOnlyItself)
{
    for (const double answerAfter : { -1.0, 0.6 })
    {
        ShareWithAStuckFile share (answerAfter);
        if (! share.stalled.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share.stalled.getWhyNot();
        SCOPED_TRACE (share.stalled.kind());
        auto& wired = share.wired;
        const ScopedPatience noWaiting { 0 };

        const auto rescue = [&] { share.stalled.release(); return true; };
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { wired.browser.open(); }, rescue, std::chrono::seconds (5)))
            << "the open stood in the share";
        EXPECT_TRUE (pumpUntil ([&] { return share.rowsFilledIn ("Answers") == 10; }))
            << "the presets that answer waited behind the one whose lookup does not: " << share.rowsFilledIn ("Answers");
        EXPECT_TRUE (pumpUntil ([&] { return wired.browser.getFolderNotice() == "The file Stuck.plvpreset does not answer"; }, 2.5))
            << wired.browser.getFolderNotice();
        const auto* waiting = wired.row ("Stuck");
        ASSERT_NE (waiting, nullptr) << "the file whose lookup does not answer is listed by its name";
        EXPECT_TRUE (waiting->detailsPending);

        if (answerAfter > 0)
        {
            // Each call about that file (its lookup, its attributes, its opening, a dozen in all) waits
            // as long.
            EXPECT_TRUE (pumpUntil ([&] { return share.rowsFilledIn ("Held") == 1; }, 40.0)) << "its row never filled in once it answered";
            EXPECT_EQ (wired.browser.getFolderNotice(), "");
        }
        EXPECT_TRUE (share.stalled.isMounted()) << "the share had to be let go";
    }
}

/** A scan folder on a share whose lookups run side by side, holding ten "Tone" presets that answer,
    "Stuck.plvpreset", a symbolic link whose own lookup never answers (or answers only after a
    while) to a preset of the user's disk, "Linked Kit", a link to a folder there holding two
    presets, and the sub-folder "Sub" holding one. Listed with each entry's kind, or (untyped)
    with none for "Stuck.plvpreset" and "Sub", which then answer as late: the walk cannot tell
    that sub-folder from a file. */
struct ShareWithAStuckLink
{
    WiredBrowser wired;
    const juce::File linkedKit = wired.lib.temp.file ("Linked Kit");
    const juce::File backing = wired.lib.temp.file ("Share Backing");
    halvo_test::StalledFolder stalled;

    ShareWithAStuckLink (double answerAfterSeconds, halvo_test::StalledFolder::Lookups listings)
        : stalled (wired.lib.temp.file ("Network Share"), writeBacking (backing, linkedKit), answerAfterSeconds,
                   listings == halvo_test::StalledFolder::Lookups::inParallelUntyped ? "Stuck.plvpreset,Sub" : "Stuck.plvpreset",
                   listings)
    {
        if (stalled.isMounted())
            wired.lib.plugins->extraFolders.add (stalled.getFolder());
    }

    static const juce::File& writeBacking (const juce::File& folder, const juce::File& kit)
    {
        for (int i = 1; i <= 10; ++i)
            writePluginPreset (folder.getChildFile ("Tone " + juce::String (i).paddedLeft ('0', 2) + ".plvpreset"),
                               { "", "Answers", "", "" }, 1, 0, "");
        writePluginPreset (folder.getChildFile ("Sub/Deep.plvpreset"), { "", "Deep", "", "" }, 1, 0, "");
        writePluginPreset (kit.getChildFile ("Linked 01.plvpreset"), { "", "Linked", "", "" }, 1, 0, "");
        writePluginPreset (kit.getChildFile ("Linked 02.plvpreset"), { "", "Linked", "", "" }, 1, 0, "");
        const auto held = kit.getSiblingFile ("Held Target.plvpreset");
        writePluginPreset (held, { "", "Held", "", "" }, 1, 0, "");
        held.createSymbolicLink (folder.getChildFile ("Stuck.plvpreset"), true);
        kit.createSymbolicLink (folder.getChildFile ("Linked Kit"), true);
        return folder;
    }

    int rowsFilledIn (const juce::String& description) const
    {
        return rowsOfTheShareFilledIn (wired, stalled, description);
    }

    int lookupsOfTheStuckLink() const
    {
        return lookupsOfStuckPreset (stalled);
    }
};

// A symbolic link, or an entry of a share whose listing tells no kinds, whose lookup does not
// answer (never, or after 0.6 s): the walk lists the folder without waiting for it, so the
// folder's other presets are listed and fill in, a link to a folder (and, untyped, a sub-folder)
// is walked once its lookup answers, and the link is waited on by one lookup however often the
// browser opens. Once it answers, the preset it leads to is listed and filled in.
TEST (UnansweredFolders, AnEntryOfUnknownKindWhoseLookupDoesNotAnswerHidesOnlyItself)
{
    using Lookups = halvo_test::StalledFolder::Lookups;
    for (const auto listings : { Lookups::inParallel, Lookups::inParallelUntyped })
    {
        for (const double answerAfter : { -1.0, 0.6 })
        {
            ShareWithAStuckLink share (answerAfter, listings);
            if (! share.stalled.isMounted())
                GTEST_SKIP() << "no FUSE mount here: " << share.stalled.getWhyNot();
            const bool untyped = listings == Lookups::inParallelUntyped;
            SCOPED_TRACE (share.stalled.kind() + (untyped ? ", listed without kinds" : ", listed with kinds"));
            auto& wired = share.wired;
            const ScopedPatience noWaiting { 0 };

            const auto rescue = [&] { share.stalled.release(); return true; };
            ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { wired.browser.open(); }, rescue, std::chrono::seconds (5)))
                << "the open stood in the share";
            // The sub-folder the listing gives no kind for is walked once its lookup answers.
            const int deep = untyped && answerAfter < 0 ? 0 : 1;
            EXPECT_TRUE (pumpUntil ([&] {
                return share.rowsFilledIn ("Answers") == 10 && share.rowsFilledIn ("Linked") == 2 && share.rowsFilledIn ("Deep") == deep;
            }, 20.0)) << "the folder waited behind the entry whose lookup does not answer: " << share.rowsFilledIn ("Answers") << ", "
                      << share.rowsFilledIn ("Linked") << " linked, " << share.rowsFilledIn ("Deep") << " below; "
                      << wired.browser.getFolderNotice();

            if (answerAfter < 0)
            {
                EXPECT_TRUE (pumpUntil ([&] {
                    return wired.browser.getFolderNotice() == "The file Stuck.plvpreset does not answer"
                        || (untyped && wired.browser.getFolderNotice() == "The file Sub does not answer");
                }, 2.5)) << wired.browser.getFolderNotice();
                const auto* waiting = wired.row ("Stuck");
                ASSERT_NE (waiting, nullptr) << "the link named like a preset is listed by its name meanwhile";
                EXPECT_TRUE (waiting->detailsPending);

                for (int open = 0; open < 10; ++open)
                {
                    wired.browser.open();
                    pumpFor (30);
                }
                // Untyped, the lookup of "Sub" may hold it in the kernel before it reaches the share.
                EXPECT_EQ (share.lookupsOfTheStuckLink(), untyped ? juce::jmin (1, share.lookupsOfTheStuckLink()) : 1)
                    << "the link that does not answer was looked up again and again";
                EXPECT_EQ (share.rowsFilledIn ("Answers"), 10);
            }
            else
            {
                EXPECT_TRUE (pumpUntil ([&] { return share.rowsFilledIn ("Held") == 1 && share.rowsFilledIn ("Deep") == 1; }, 40.0))
                    << "the preset the link leads to never filled in once it answered";
                EXPECT_EQ (wired.browser.getFolderNotice(), "");
            }
            EXPECT_TRUE (share.stalled.isMounted()) << "the share had to be let go";
        }
    }
}

// Two files of a share that never answer, each holding a lookup from the first listing on; then a
// link to a folder appears beside them: it is walked, and the two presets it leads to are looked
// up and fill in, rather than being left to the lookups those two files still hold.
TEST (UnansweredFolders, ALinkAddedBesideFilesThatNeverAnswerIsWalkedAndFillsIn)
{
    WiredBrowser wired;
    const auto backing = wired.lib.temp.file ("Share Backing");
    const auto kit = wired.lib.temp.file ("Linked Kit");
    writePluginPreset (backing.getChildFile ("Stuck.plvpreset"), { "", "Held", "", "" }, 1, 0, "");
    writePluginPreset (backing.getChildFile ("Stuck 2.plvpreset"), { "", "Held", "", "" }, 1, 0, "");
    for (const auto* name : { "Linked 01.plvpreset", "Linked 02.plvpreset" })
        writePluginPreset (kit.getChildFile (name), { "", "Linked", "", "" }, 1, 0, "");
    halvo_test::StalledFolder stalled (wired.lib.temp.file ("Network Share"), backing, -1.0, "Stuck.plvpreset,Stuck 2.plvpreset",
                                       halvo_test::StalledFolder::Lookups::inParallel);
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();
    wired.lib.plugins->extraFolders.add (stalled.getFolder());
    const ScopedPatience noWaiting { 0 };

    wired.browser.open();
    ASSERT_TRUE (pumpUntil ([&] {
        return stalled.requests().contains ("getattr /Stuck.plvpreset") && stalled.requests().contains ("getattr /Stuck 2.plvpreset")
            && Service::UserFolderWork::underWay() == 2;
    })) << "the two files were not both left waiting: " << Service::UserFolderWork::underWay();

    ASSERT_TRUE (kit.createSymbolicLink (backing.getChildFile ("Linked Kit"), true));
    wired.browser.open();
    EXPECT_TRUE (pumpUntil ([&] { return rowsOfTheShareFilledIn (wired, stalled, "Linked") == 2; }, 20.0))
        << "the link's presets waited behind the files that never answer: " << rowsOfTheShareFilledIn (wired, stalled, "Linked")
        << " filled in; " << wired.browser.getFolderNotice();
    EXPECT_TRUE (stalled.isMounted()) << "the share had to be let go";
}

// The browser opened again and again, and the folder changing under it, while one file's lookup
// never answers: that file is asked about by one lookup, the threads left waiting stay within the
// few reads of single files, and the folder's other files (old and new) are listed and fill in.
TEST (UnansweredFolders, AFileWhoseLookupNeverAnswersIsWaitedOnOnceHoweverOftenItsFolderIsListed)
{
    ShareWithAStuckFile share (-1.0);
    if (! share.stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << share.stalled.getWhyNot();
    auto& wired = share.wired;
    const ScopedPatience noWaiting { 0 };
    // Counted once the first open has settled, with the lookup left waiting on that file.
    wired.browser.open();
    ASSERT_TRUE (pumpUntil ([&] { return share.rowsFilledIn ("Answers") == 10 && Service::UserFolderWork::underWay() == 1; }))
        << "the presets that answer waited behind the one whose lookup does not: " << share.rowsFilledIn ("Answers");
    const int threadsBefore = halvo_test::processThreadCount();

    constexpr int changes = 12;
    for (int change = 0; change < changes; ++change)
    {
        writePluginPreset (share.backing.getChildFile ("New " + juce::String (change) + ".plvpreset"), { "", "Fresh", "", "" }, 1, 0, "");
        if (change % 2 == 0)
            wired.browser.open();
        else
            wired.browser.followDisk();
        pumpFor (120);
    }
    for (int open = 0; open < 30; ++open)
    {
        wired.browser.open();
        pumpFor (10);
    }

    EXPECT_TRUE (pumpUntil ([&] { return share.rowsFilledIn ("Answers") == 10 && share.rowsFilledIn ("Fresh") == changes; }))
        << "the files that answer were not all read: " << share.rowsFilledIn ("Answers") << " and " << share.rowsFilledIn ("Fresh");
    EXPECT_EQ (share.lookupsOfTheStuckFile(), 1) << "the file that does not answer was looked up again and again";
    // The lookup already waiting on the file is one of the four reads of single files; a walk or a
    // look still ending may stand beside them, but not one thread per change.
    EXPECT_LE (halvo_test::processThreadCount() - threadsBefore, Service::UserFolderWork::mostFileReadsAtOnce + 2)
        << "threads piled up on the file that does not answer";
    const auto* waiting = wired.row ("Stuck");
    ASSERT_NE (waiting, nullptr);
    EXPECT_TRUE (waiting->detailsPending);
}

// A folder whose walk takes longer than anyone would wait (a large share) is listed as soon as
// its walk ends, and that walk is used: it is never thrown away and begun again in a loop while
// it is under way, nor afterwards as the answer comes in.
TEST (UnansweredFolders, ASlowFolderIsListedWhenItsWalkEndsAndWalkedAFewTimesNotDozens)
{
    WiredBrowser wired;
    const ScopedPatience noWaiting { 0 };
    std::atomic<int> slowWalks { 0 };
    const Service::FolderListings::ScopedWalkReplacement slowShare ([&, share = wired.lib.sharedKits] (const juce::File& folder, const juce::String& extension)
    {
        if (folder == share)
        {
            ++slowWalks;
            std::this_thread::sleep_for (std::chrono::milliseconds (900));
        }
        return Service::FolderListings::ScopedWalkReplacement::walk (folder, extension);
    });

    // Folders written long ago: a look at them finds them unchanged, so nothing but the open walks.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& entry : juce::RangedDirectoryIterator (wired.lib.temp.root, true, "*", juce::File::findDirectories))
        entry.getFile().setLastModificationTime (longAgo);

    wired.browser.open();
    EXPECT_TRUE (pumpUntil ([&] { return wired.row ("Kit One") != nullptr; })) << "the slow folder was never listed";

    // Steps and looks at the disk meanwhile, as a user browsing does.
    for (int i = 0; i < 10; ++i)
    {
        wired.browser.followDisk();
        wired.lib.plugins->loadNextPreset();
        pumpFor (200);
    }
    EXPECT_NE (wired.row ("Kit One"), nullptr);
    EXPECT_LE (slowWalks.load(), 2) << "the slow folder was walked again and again";
}

// A walk that answers once the last thing that could take its answer has gone (the last instance,
// before the host deletes the message manager) posts nothing.
TEST (UnansweredFolders, AWalkAnsweringAfterTheLastUserHasGonePostsNothing)
{
    presets_test::TempFolders temp;
    const auto folder = temp.file ("Share");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const ScopedPatience noWaiting { 0 };
    ASSERT_TRUE (pumpUntil ([] { return Service::FolderListings::walksUnderWay() == 0; }));
    int told = 0;
    {
        const Service::FolderListings::ScopedHeldFolder held (folder);
        const Service::FolderListings::User user;
        Service::FolderListings::list (folder, "tfunc", Service::UserFolderWork::newRound(), [&] { ++told; });
        ASSERT_EQ (Service::FolderListings::walksUnderWay(), 1);
    }
    ASSERT_TRUE (pumpUntil ([] { return Service::FolderListings::walksUnderWay() == 0; }));
    pumpFor (200);
    EXPECT_EQ (told, 0);
}

} // namespace unanswered_folders_test_cases
