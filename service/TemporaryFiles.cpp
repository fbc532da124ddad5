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

void removeLeftBehind (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs)
{
    if (! folder.isDirectory())
        return;

    const auto now = juce::Time::getCurrentTime().toMilliseconds();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, withSubFolders, juce::String ("*") + suffix,
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto writer = writerOf (file);

        if (writer == 0 || file.isSymbolicLink())
            continue;

        if (processIsGone (writer) || now - entry.getModificationTime().toMilliseconds() >= minimumAgeMs)
            file.deleteFile();
    }
}

} // namespace Service::TemporaryFiles
