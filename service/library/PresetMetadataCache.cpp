#include "service/library/PresetMetadataCache.h"

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Service
{

#if ! JUCE_WINDOWS
namespace
{
// One call gives all three, with nanoseconds: a rewrite within the same millisecond still shows.
PresetMetadataCache::Stamp stampFrom (const struct stat& info)
{
    if (! S_ISREG (info.st_mode))
        return {};

    constexpr juce::int64 nanosPerSecond = 1000000000;
   #if JUCE_MAC || JUCE_IOS
    return { static_cast<juce::int64> (info.st_size),
             static_cast<juce::int64> (info.st_mtimespec.tv_sec) * nanosPerSecond + info.st_mtimespec.tv_nsec,
             static_cast<juce::int64> (info.st_ctimespec.tv_sec) * nanosPerSecond + info.st_ctimespec.tv_nsec };
   #else
    return { static_cast<juce::int64> (info.st_size),
             static_cast<juce::int64> (info.st_mtim.tv_sec) * nanosPerSecond + info.st_mtim.tv_nsec,
             static_cast<juce::int64> (info.st_ctim.tv_sec) * nanosPerSecond + info.st_ctim.tv_nsec };
   #endif
}
} // namespace
#endif

PresetMetadataCache::Stamp PresetMetadataCache::stampOf (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

   #if JUCE_WINDOWS
    if (! file.existsAsFile())
        return {};

    return { file.getSize(), file.getLastModificationTime().toMilliseconds() * 1000000, 0 };
   #else
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 ? stampFrom (info) : Stamp {};
   #endif
}

PresetMetadataCache::FolderStamper::~FolderStamper()
{
   #if ! JUCE_WINDOWS
    if (folderHandle >= 0)
        ::close (folderHandle);
   #endif
}

PresetMetadataCache::Stamp PresetMetadataCache::FolderStamper::stampOf (const juce::File& file)
{
   #if JUCE_WINDOWS
    return PresetMetadataCache::stampOf (file);
   #else
    const auto path = file.getFullPathName();
    const auto slash = path.lastIndexOfChar ('/');

    if (slash <= 0)
        return PresetMetadataCache::stampOf (file);

    if (const auto folder = path.substring (0, slash); folder != folderPath)
    {
        if (folderHandle >= 0)
            ::close (folderHandle);

        folderPath = folder;
        folderHandle = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    if (folderHandle < 0)
        return PresetMetadataCache::stampOf (file);

    struct stat info {};
    return ::fstatat (folderHandle, path.toRawUTF8() + (path.substring (0, slash + 1).getNumBytesAsUTF8()), &info, 0) == 0
               ? stampFrom (info)
               : Stamp {};
   #endif
}

void PresetMetadataCache::finishScan()
{
    std::erase_if (entries, [this] (const auto& item) { return item.second.lastScan != scanNumber; });
}

PresetMetadataCache::Entry& PresetMetadataCache::store (const juce::File& file, const Stamp& stamp, const Reader& read)
{
    auto& entry = entries[file.getFullPathName()];
    entry.stamp = stamp;
    entry.metadata = read ? read (file) : BrowserMetadata();
    entry.hasCreationTime = false;
    entry.hasFactoryKey = false;
    entry.lastScan = scanNumber;
    ++readCount;
    return entry;
}

const BrowserMetadata& PresetMetadataCache::metadata (const juce::File& file, const Stamp& stamp, const Reader& read)
{
    // An unreadable stamp never matches: such a file is read (and gets defaults) every time.
    if (stamp.size >= 0)
    {
        if (const auto found = entries.find (file.getFullPathName()); found != entries.end() && found->second.stamp == stamp)
        {
            found->second.lastScan = scanNumber;
            return found->second.metadata;
        }
    }

    return store (file, stamp, read).metadata;
}

juce::int64 PresetMetadataCache::creationTime (const juce::File& file, const CreationTimeReader& readCreationTime)
{
    const auto found = entries.find (file.getFullPathName());

    if (found == entries.end())
        return readCreationTime (file);

    auto& entry = found->second;

    if (! entry.hasCreationTime)
    {
        entry.creationTime = readCreationTime (file);
        entry.hasCreationTime = entry.stamp.size >= 0;
    }

    return entry.creationTime;
}

juce::String PresetMetadataCache::factoryKey (const juce::File& file, const juce::File& factoryFolder,
                                              const std::function<juce::String()>& makeKey)
{
    const auto found = entries.find (file.getFullPathName());

    if (found == entries.end())
        return makeKey();

    auto& entry = found->second;

    if (! entry.hasFactoryKey || entry.factoryFolder != factoryFolder.getFullPathName())
    {
        entry.factoryKey = makeKey();
        entry.factoryFolder = factoryFolder.getFullPathName();
        entry.hasFactoryKey = true;
    }

    return entry.factoryKey;
}

const BrowserMetadata& PresetMetadataCache::refresh (const juce::File& file, const Reader& read)
{
    return store (file, stampOf (file), read).metadata;
}

} // namespace Service
