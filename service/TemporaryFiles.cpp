#include "service/TemporaryFiles.h"

#include "service/AppDataPaths.h"
#include "service/AtomicFileWriter.h"
#include "service/ProcessWideInstance.h"
#include "service/SettingsFolderRead.h"
#include "service/library/StringHash.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service::TemporaryFiles
{

namespace
{
    constexpr const char* suffix = ".tmp";
    constexpr int randomPartLength = 16;
    constexpr int machineLength = 16;
    // What an unreadable fact is written as: a writer it stands in is never judged gone.
    constexpr const char* unknownMachine = "0";
    // Names of earlier versions: "<target>.<pid>.<32 hex digits>.tmp".
    constexpr int earlierRandomPartLength = 32;

    const char* const hexDigits = "0123456789abcdef";

    bool isHex (const juce::String& text, int minimumLength, int maximumLength)
    {
        return text.length() >= minimumLength && text.length() <= maximumLength && text.containsOnly (hexDigits);
    }

    bool isPid (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 9 && text.containsOnly ("0123456789") && text.getIntValue() > 0;
    }

    std::uint64_t hexValue (const juce::String& text)
    {
        return (std::uint64_t) text.getHexValue64();
    }

    /** The start time of a process, from field 22 of /proc/<pid>/stat; nothing when it cannot be
        read (no such process, no /proc). The command's name, in parentheses, may hold spaces and
        parentheses of its own: the fields are counted from the last ')'. */
    std::optional<std::uint64_t> startTimeOf (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false);
        if (afterName.isEmpty())
            return std::nullopt;

        // Field 3 (the state) comes first after the name: field 22 is the twentieth.
        const auto fields = juce::StringArray::fromTokens (afterName.trim(), " ", "");
        if (fields.size() < 20 || ! fields[19].containsOnly ("0123456789"))
            return std::nullopt;

        return (std::uint64_t) fields[19].getLargeIntValue();
    }

    std::uint64_t ownPidNamespace()
    {
        // "pid:[4026531836]"
        const auto link = juce::File ("/proc/self/ns/pid").getLinkedTarget().getFileName();
        const auto number = link.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        return number.containsOnly ("0123456789") ? (std::uint64_t) number.getLargeIntValue() : 0;
    }

    juce::String ownMachine()
    {
        const auto bootId = juce::File ("/proc/sys/kernel/random/boot_id").loadFileAsString().trim().removeCharacters ("-").toLowerCase();
        return isHex (bootId, machineLength, 64) ? bootId.substring (0, machineLength) : juce::String (unknownMachine);
    }

    Writer describeThisProcess()
    {
        const auto pid = (int) ::getpid();
        return { pid, startTimeOf (pid).value_or (0), ownPidNamespace(), ownMachine() };
    }

    juce::String nameOf (const Writer& writer)
    {
        return juce::String (writer.pid) + "-" + juce::String::toHexString ((juce::int64) writer.startTime) + "-"
             + juce::String::toHexString ((juce::int64) writer.pidNamespace) + "-" + writer.machine;
    }

    /** A name of ours, read from the end (the target's name may hold dots of its own). */
    struct Parsed
    {
        juce::String target;
        int pid = 0;
        std::optional<Writer> writer; // names of earlier versions record the pid alone
    };

    std::optional<Parsed> parse (const juce::File& temporary)
    {
        const auto name = temporary.getFileName();
        if (! name.endsWith (suffix))
            return std::nullopt;

        const auto stem = name.dropLastCharacters ((int) std::char_traits<char>::length (suffix));
        const auto randomPart = stem.fromLastOccurrenceOf (".", false, false);
        const auto withWriter = stem.upToLastOccurrenceOf (".", false, false);
        const auto writerPart = withWriter.fromLastOccurrenceOf (".", false, false);
        const auto target = withWriter.upToLastOccurrenceOf (".", false, false);

        if (target.isEmpty() || ! withWriter.contains ("."))
            return std::nullopt;

        if (randomPart.length() == earlierRandomPartLength && randomPart.containsOnly ("0123456789abcdefABCDEF"))
            return isPid (writerPart) ? std::optional<Parsed> (Parsed { target, writerPart.getIntValue(), std::nullopt }) : std::nullopt;

        const auto fields = juce::StringArray::fromTokens (writerPart, "-", "");
        if (! isHex (randomPart, randomPartLength, randomPartLength) || fields.size() != 4 || ! isPid (fields[0])
            || ! isHex (fields[1], 1, 16) || ! isHex (fields[2], 1, 16)
            || ! (fields[3] == unknownMachine || isHex (fields[3], machineLength, machineLength)))
            return std::nullopt;

        const Writer writer { fields[0].getIntValue(), hexValue (fields[1]), hexValue (fields[2]), fields[3] };
        return Parsed { target, writer.pid, writer };
    }

    bool isLeftBehind (const juce::File& file, juce::int64 modifiedMs, juce::int64 now, juce::int64 minimumAgeMs)
    {
        return parse (file).has_value() && (writerIsGone (file) || now - modifiedMs >= minimumAgeMs);
    }
}

const Writer& thisProcess()
{
    // Worked out once per process (a fork's child, which writes nothing of ours, aside).
    static const Writer self = describeThisProcess();
    return self;
}

juce::File forWriteOf (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + "." + nameOf (thisProcess()) + "."
                                  + juce::Uuid().toString().substring (0, randomPartLength) + suffix);
}

std::optional<Writer> identify (const juce::File& temporary)
{
    const auto parsed = parse (temporary);
    return parsed.has_value() ? parsed->writer : std::nullopt;
}

int writerOf (const juce::File& temporary)
{
    const auto parsed = parse (temporary);
    return parsed.has_value() ? parsed->pid : 0;
}

bool writerIsGone (const juce::File& temporary)
{
    const auto writer = identify (temporary);
    const auto& self = thisProcess();

    // Another machine's (or this one's in an earlier boot), another namespace's pids, or facts
    // that could not be read: nothing here says whether that writer still runs.
    if (! writer.has_value() || writer->machine == unknownMachine || writer->machine != self.machine
        || writer->pidNamespace == 0 || writer->pidNamespace != self.pidNamespace || writer->startTime == 0)
        return false;

    if (::kill ((pid_t) writer->pid, 0) != 0 && errno == ESRCH)
        return true;

    // The pid runs (or cannot be signalled: another user's): it is the writer only if it started
    // when the writer did.
    const auto started = startTimeOf (writer->pid);
    return started.has_value() && *started != writer->startTime;
}

namespace
{
    /** How far a sweep goes, so a start never spends long in a deep or huge folder tree a user
        pointed the presets at: sub-folders this deep and this many entries, whichever is first. */
    constexpr int maximumDepth = 8;
    constexpr int maximumEntries = 100000;

    struct Sweep
    {
        juce::int64 now, minimumAgeMs;
        bool withSubFolders;
        int entriesLeft = maximumEntries;
        int oursKept = 0; // temporary files of ours that stay (their writer may still write them)

        void through (const juce::File& folder, int depth)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                    juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                                    juce::File::FollowSymlinks::no))
            {
                if (--entriesLeft < 0)
                    return;

                const auto file = entry.getFile();

                if (file.isSymbolicLink())
                    continue;

                if (entry.isDirectory())
                {
                    if (withSubFolders && depth < maximumDepth)
                        through (file, depth + 1);

                    continue;
                }

                if (! parse (file).has_value())
                    continue;

                if (! isLeftBehind (file, entry.getModificationTime().toMilliseconds(), now, minimumAgeMs) || ! file.deleteFile())
                    ++oursKept;
            }
        }
    };

    /** The temporary files of ours a sweep of the folder left in place; -1 when it is no folder. */
    int sweep (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs)
    {
        if (! folder.isDirectory())
            return -1;

        Sweep s { juce::Time::getCurrentTime().toMilliseconds(), minimumAgeMs, withSubFolders };
        s.through (folder, 0);
        return s.entriesLeft < 0 ? 1 : s.oursKept; // a folder not looked through whole is not clean
    }
}

void removeLeftBehind (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs)
{
    sweep (folder, withSubFolders, minimumAgeMs);
}

void removeLeftBehindOf (const juce::File& target, juce::int64 minimumAgeMs)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return;

    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    int entriesLeft = maximumEntries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        if (--entriesLeft < 0)
            return;

        const auto file = entry.getFile();
        const auto parsed = parse (file);

        if (parsed.has_value() && parsed->target == target.getFileName() && ! file.isSymbolicLink()
            && isLeftBehind (file, entry.getModificationTime().toMilliseconds(), now, minimumAgeMs))
            file.deleteFile();
    }
}

//==============================================================================
namespace
{
    constexpr const char* recordFileName = "temporary-folders.txt";
    // The record names at most this many folders (the latest noted) and is never larger than
    // this: a longer one is not ours, and is replaced by the next note.
    constexpr size_t maximumRecordedFolders = 1000;
    constexpr juce::int64 maximumRecordBytes = 1024 * 1024;
    // How the record names a folder in the user's home: by its path from there.
    constexpr const char* inHome = "~/";

    juce::File recordFile()
    {
        return AppDataPaths::settingsFile (recordFileName);
    }

    bool isOwnFolder (const juce::File& folder)
    {
        const auto own = AppDataPaths::userFolder();
        return folder == own || folder.isAChildOf (own);
    }

    /** The user's home, when it is a folder below the root. */
    std::optional<juce::File> userHome()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto& path = home.getFullPathName();
        return path.startsWithChar ('/') && path.length() > 1 ? std::optional<juce::File> (home) : std::nullopt;
    }

    /** A path with no "." or ".." part, so that where it lies is what it says. */
    bool isPlainPath (const juce::String& path)
    {
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
            if (part == "." || part == "..")
                return false;
        return true;
    }

    /** A folder in the user's home is named from there ("~/.config"): a settings folder copied to
        another account then names that account's folder, never this one's. */
    juce::String recordedName (const juce::File& folder, const std::optional<juce::File>& home)
    {
        if (home.has_value() && folder.isAChildOf (*home))
            return inHome + folder.getRelativePathFrom (*home);
        return folder.getFullPathName();
    }

    /** The folder a line of the record names; none for a line that names nothing this user's
        sweep may look in: not a plain path, or a full path into another user's home (a line of a
        record written on another account). */
    std::optional<juce::File> folderNamedBy (const juce::String& line, const std::optional<juce::File>& home)
    {
        if (! isPlainPath (line))
            return std::nullopt;

        if (line.startsWith (inHome))
        {
            const auto relative = line.substring (2);
            if (! home.has_value() || relative.isEmpty() || relative.startsWithChar ('/'))
                return std::nullopt;
            return home->getChildFile (relative);
        }

        if (! line.startsWithChar ('/'))
            return std::nullopt;

        const juce::File folder (line);
        if (home.has_value())
        {
            // The folder the homes of all users lie in ("/home"), unless that is the root itself.
            const auto homes = home->getParentDirectory();
            if (homes.getFullPathName() != "/" && folder.isAChildOf (homes) && ! (folder == *home || folder.isAChildOf (*home)))
                return std::nullopt;
        }
        return folder;
    }

    using PathSet = std::unordered_set<juce::String, StringBytesHash, StringBytesEqual>;

    /** The folders the record names, each once, the latest noted last. A file that is no record
        of ours (a pipe, a device, a folder, a huge file) is refused, said once, and read as none. */
    std::vector<juce::File> readRecord (const juce::File& record)
    {
        juce::MemoryBlock bytes;
        if (! readSettingsFolderFile (record, maximumRecordBytes, bytes))
            return {};

        std::vector<juce::String> lines;
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();
        for (size_t start = 0; start < size;)
        {
            auto end = start;
            while (end < size && text[end] != '\n')
                ++end;
            auto length = end - start;
            if (length > 0 && text[start + length - 1] == '\r')
                --length;
            if (length > 0)
                lines.push_back (juce::String::fromUTF8 (text + start, (int) length));
            start = end + 1;
        }

        // From the end: the latest note of a folder counts, and the latest folders are kept.
        const auto home = userHome();
        std::vector<juce::File> folders;
        PathSet seen;
        for (auto line = lines.rbegin(); line != lines.rend() && folders.size() < maximumRecordedFolders; ++line)
            if (const auto folder = folderNamedBy (*line, home); folder.has_value() && seen.insert (folder->getFullPathName()).second)
                folders.push_back (*folder);

        std::reverse (folders.begin(), folders.end());
        return folders;
    }

    bool writeRecord (const juce::File& record, const std::vector<juce::File>& folders)
    {
        // An empty folder in the record's place goes (a full one stays, and the write fails).
        if (record.isDirectory())
            ::rmdir (record.getFullPathName().toRawUTF8());

        if (folders.empty())
            return ! record.exists() || record.deleteFile();

        const auto home = userHome();
        juce::String text;
        for (const auto& folder : folders)
            text << recordedName (folder, home) << "\n";

        // The settings folder is made inside the user's settings root, never the root itself: a
        // root that has gone (a folder set for a while, then removed) is not made again.
        ::mkdir (record.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
        const auto bytes = text.toStdString();
        return AtomicFileWriter::writeVia (record, forWriteOf (record), bytes.data(), bytes.size()).written;
    }

    /** True when the folder belongs to the user this process runs as: a sweep never looks into
        another user's folder, whatever a record says. */
    bool ownedByThisUser (const juce::File& folder)
    {
        struct stat info {};
        return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid == ::geteuid();
    }

    /** What this process noted, by record file and folder, with the time it did, and the changes
        of the records still to be written. The lock is held for the hand-over alone: the record
        is read and written on a thread of its own, so a write into a user's folder (a preset saved
        on the message thread) never waits for the record, a sweep, or the settings folder's disk. */
    struct Notes
    {
        std::mutex lock;
        std::condition_variable recordWritten;
        std::map<juce::String, juce::int64> noted; // under the lock
        std::set<juce::String> beingSwept;          // under the lock
        // By record file, by folder: true to add it, false to drop it. Under the lock.
        std::map<juce::String, std::map<juce::String, bool>> toRecord;
        bool recordWriterRuns = false;              // under the lock
        LeavableThread recordWriter;                // started under the lock
        std::atomic<int> sweepsUnderWay { 0 };

        // Outlives every sweep left running at the exit.
        static Notes& instance() { return processWideInstance<Notes>(); }

        bool isIdle()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return sweepsUnderWay.load() == 0 && beingSwept.empty() && ! recordWriterRuns;
        }

        /** As the module goes: a record write held up by its disk finishes alone, and keeps the
            module mapped until then; a lost note costs no more than a folder left unswept. */
        void letThreadsGo()
        {
            const std::lock_guard<std::mutex> guard (lock);
            recordWriter.leaveBehind (LeftBehindThreads::AtExit::abandon);
        }

        static juce::String key (const juce::File& record, const juce::File& folder)
        {
            return record.getFullPathName() + "\n" + folder.getFullPathName();
        }

        bool claim (const juce::File& folder)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return beingSwept.insert (folder.getFullPathName()).second;
        }

        void release (const juce::File& folder)
        {
            const std::lock_guard<std::mutex> guard (lock);
            beingSwept.erase (folder.getFullPathName());
        }

        /** Call with the lock held. */
        void change (const juce::File& record, const juce::File& folder, bool add)
        {
            toRecord[record.getFullPathName()][folder.getFullPathName()] = add;

            if (! std::exchange (recordWriterRuns, true))
                recordWriter.start ([this] { writeRecords(); });
        }

        /** The record's folders with the changes not yet written. */
        std::vector<juce::File> folders (const juce::File& record)
        {
            auto folders = readRecord (record);
            std::map<juce::String, bool> changes;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (const auto found = toRecord.find (record.getFullPathName()); found != toRecord.end())
                    changes = found->second;
            }
            return withChanges (std::move (folders), changes);
        }

        static std::vector<juce::File> withChanges (std::vector<juce::File> folders, const std::map<juce::String, bool>& changes)
        {
            if (changes.empty())
                return folders;

            PathSet present;
            std::vector<juce::File> kept;
            for (auto& folder : folders)
            {
                const auto found = changes.find (folder.getFullPathName());
                if ((found == changes.end() || found->second) && present.insert (folder.getFullPathName()).second)
                    kept.push_back (std::move (folder));
            }

            for (const auto& [path, add] : changes)
                if (add && present.insert (path).second)
                    kept.emplace_back (path);

            if (kept.size() > maximumRecordedFolders)
                kept.erase (kept.begin(), kept.end() - (std::ptrdiff_t) maximumRecordedFolders);
            return kept;
        }

        /** The record writer's thread: writes the changes handed over until none is left. */
        void writeRecords()
        {
            for (;;)
            {
                std::map<juce::String, std::map<juce::String, bool>> batch;
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    if (toRecord.empty())
                    {
                        recordWriterRuns = false;
                        recordWritten.notify_all();
                        return;
                    }
                    batch = toRecord;
                }

                for (const auto& [path, changes] : batch)
                {
                    const juce::File record (path);
                    const auto before = readRecord (record);
                    const auto after = withChanges (before, changes);
                    const auto written = after == before || writeRecord (record, after);

                    const std::lock_guard<std::mutex> guard (lock);
                    auto& waiting = toRecord[path];
                    for (const auto& [folder, add] : changes)
                    {
                        if (const auto found = waiting.find (folder); found == waiting.end() || found->second != add)
                            continue; // changed again meanwhile: written next time round

                        waiting.erase (folder);
                        // Not in the record: the next write into the folder notes it again.
                        if (add && ! written)
                            noted.erase (key (record, juce::File (folder)));
                    }
                    if (waiting.empty())
                        toRecord.erase (path);
                }
            }
        }

        bool waitUntilWritten (int timeoutMs)
        {
            std::unique_lock<std::mutex> held (lock);
            return recordWritten.wait_for (held, std::chrono::milliseconds (timeoutMs),
                                           [this] { return toRecord.empty() && ! recordWriterRuns; });
        }
    };

    /** Drops from the record the folders found clean, unless this process noted a write into one
        since the sweep began. */
    void forgetClean (const juce::File& record, const std::vector<juce::File>& clean, juce::int64 sweepStartMs)
    {
        auto& notes = Notes::instance();
        const std::lock_guard<std::mutex> guard (notes.lock);

        for (const auto& folder : clean)
        {
            const auto key = Notes::key (record, folder);
            if (const auto found = notes.noted.find (key); found != notes.noted.end())
            {
                if (found->second >= sweepStartMs)
                    continue;
                notes.noted.erase (found);
            }
            notes.change (record, folder, false);
        }
    }

    void sweepAll (const std::vector<SweepPlace>& places, const juce::File& record, juce::int64 startMs)
    {
        auto& notes = Notes::instance();

        for (const auto& place : places)
        {
            if (! notes.claim (place.folder))
                continue;
            sweep (place.folder, place.withSubFolders, staleAgeMs);
            notes.release (place.folder);
        }

        std::vector<juce::File> clean;
        for (const auto& folder : notes.folders (record))
        {
            if (! notes.claim (folder))
                continue;
            // Another user's folder is never looked into, and stays out of the record.
            if (! ownedByThisUser (folder) || sweep (folder, false, staleAgeMs) <= 0)
                clean.push_back (folder);
            notes.release (folder);
        }

        if (! clean.empty())
            forgetClean (record, clean, startMs);
    }
}

void noteWriteInto (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || isOwnFolder (folder))
        return;

    const auto record = recordFile();
    auto& notes = Notes::instance();
    const std::lock_guard<std::mutex> guard (notes.lock);
    const auto key = Notes::key (record, folder);
    const auto known = notes.noted.count (key) > 0;
    notes.noted[key] = juce::Time::currentTimeMillis();

    // Written by the record's own thread: the caller never waits for the settings folder.
    if (! known)
        notes.change (record, folder, true);
}

juce::Array<juce::File> foldersWrittenInto()
{
    juce::Array<juce::File> folders;
    for (const auto& folder : Notes::instance().folders (recordFile()))
        folders.add (folder);
    return folders;
}

bool waitUntilRecorded (int timeoutMs)
{
    return Notes::instance().waitUntilWritten (timeoutMs);
}

void sweepInBackground (LeavableThread& thread, std::vector<SweepPlace> places)
{
    ++Notes::instance().sweepsUnderWay;
    thread.start ([places = std::move (places), record = recordFile(), startMs = juce::Time::currentTimeMillis()]
    {
        sweepAll (places, record, startMs);
        --Notes::instance().sweepsUnderWay;
    });
}

int sweepsUnderWay()
{
    return Notes::instance().sweepsUnderWay.load();
}

} // namespace Service::TemporaryFiles
