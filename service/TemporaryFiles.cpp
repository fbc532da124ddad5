#include "service/TemporaryFiles.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace Service::TemporaryFiles
{

namespace
{
    constexpr const char* suffix = ".tmp";
    constexpr int randomPartLength = 32; // juce::Uuid::toString()

    bool isRandomPart (const juce::String& part)
    {
        return part.length() == randomPartLength && part.containsOnly ("0123456789abcdefABCDEF");
    }
}

juce::File forWriteOf (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + "." + juce::String ((juce::int64) ::getpid())
                                  + "." + juce::Uuid().toString() + suffix);
}

int writerOf (const juce::File& temporary)
{
    const auto name = temporary.getFileName();

    if (! name.endsWith (suffix))
        return 0;

    // "<target>.<pid>.<random>": read from the end, the target's name may hold dots of its own.
    const auto stem = name.dropLastCharacters ((int) std::char_traits<char>::length (suffix));
    const auto randomPart = stem.fromLastOccurrenceOf (".", false, false);
    const auto withPid = stem.upToLastOccurrenceOf (".", false, false);
    const auto pid = withPid.fromLastOccurrenceOf (".", false, false);
    const auto target = withPid.upToLastOccurrenceOf (".", false, false);

    if (! isRandomPart (randomPart) || target.isEmpty() || pid.isEmpty() || pid.length() > 9
        || ! pid.containsOnly ("0123456789"))
        return 0;

    return pid.getIntValue();
}

bool processIsGone (int pid)
{
    return pid > 0 && ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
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

                const auto writer = writerOf (file);

                if (writer != 0 && (processIsGone (writer) || now - entry.getModificationTime().toMilliseconds() >= minimumAgeMs))
                    file.deleteFile();
            }
        }
    };
}

void removeLeftBehind (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs)
{
    if (! folder.isDirectory())
        return;

    Sweep { juce::Time::getCurrentTime().toMilliseconds(), minimumAgeMs, withSubFolders }.through (folder, 0);
}

} // namespace Service::TemporaryFiles
