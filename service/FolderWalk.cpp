#include "service/FolderWalk.h"

#include <set>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Service::FolderWalk
{

#if JUCE_WINDOWS
void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered, Stamps)
{
    // The iterator has each file's stamp with its name: nothing is left to look up.
    if (entered)
    {
        entered (folder);
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::noCycles))
            entered (entry.getFile());
    }

    forEachFile (folder, wanted, visit);
}

void forEachListedEntry (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered,
                         const UnknownVisitor&)
{
    // The iterator tells every entry's kind: none is left unknown.
    forEachFile (folder, wanted, visit, entered);
}

void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit)
{
    // The iterator has already fetched each file's size and time with its name.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto& file = entry.getFile();

        if (wanted (file.getFileName()))
            visit (file, { entry.getFileSize(), entry.getModificationTime().toMilliseconds() * 1000000, 0 });
    }
}
#else
namespace
{
class Walker
{
public:
    Walker (const NameFilter& filter, const Visitor& visitor, const FolderVisitor& enteredFolder, Stamps stampsWanted,
            const UnknownVisitor& unknownEntry)
        : wanted (filter), visit (visitor), entered (enteredFolder), unknown (unknownEntry), stamps (stampsWanted) {}

    /** Walks the folder opened as `handle` (closed here). */
    void walk (const juce::File& folder, int handle)
    {
        // Recorded as entered the way the iterator records it: by the path it was reached through,
        // whether or not it opens.
        knownPaths.insert (folder);

        if (handle < 0)
            return;

        if (entered)
            entered (folder);

        auto* const listing = ::fdopendir (handle);

        if (listing == nullptr)
        {
            ::close (handle);
            return;
        }

        const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());

        while (const auto* entry = ::readdir (listing))
        {
            if (isOnlyDots (entry->d_name))
                continue;

            const auto name = juce::String::fromUTF8 (entry->d_name);
            const bool knownFolder = entry->d_type == DT_DIR;

            if (entry->d_type == DT_REG && ! wanted (name))
                continue;

            bool isFolder = knownFolder;
            FileStamp stamp;

            if (! knownFolder && entry->d_type != DT_REG && unknown)
            {
                // Its lookup may not answer: the caller makes it, off this walk.
                unknown (juce::File::createFileWithoutCheckingPath (prefix + name));
                continue;
            }

            if (entry->d_type == DT_REG && stamps == Stamps::leftToCaller)
            {
                stamp = FileStamp::notLookedUp();
            }
            else if (! knownFolder)
            {
                // Follows links, as the file's own stat would. The folder test is the mode's folder
                // bit alone, as the iterator's is.
                struct stat info {};
                const bool found = ::fstatat (::dirfd (listing), entry->d_name, &info, 0) == 0;
                isFolder = found && (info.st_mode & S_IFDIR) != 0;
                stamp = found ? FileStamp::fromStat (info) : FileStamp {};
            }

            const auto file = juce::File::createFileWithoutCheckingPath (prefix + name);

            if (isFolder)
            {
                // Only an entry that is not plainly a folder can be a link; its target is checked.
                if (knownFolder || ! file.isSymbolicLink() || knownPaths.find (file.getLinkedTarget()) == knownPaths.end())
                    walk (file, ::openat (::dirfd (listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            }
            else if (entry->d_type == DT_REG || wanted (name))
            {
                visit (file, stamp);
            }
        }

        ::closedir (listing);
    }

private:
    const NameFilter& wanted;
    const Visitor& visit;
    const FolderVisitor& entered;
    const UnknownVisitor& unknown;
    const Stamps stamps;
    std::set<juce::File> knownPaths;

    static bool isOnlyDots (const char* name)
    {
        for (; *name != 0; ++name)
            if (*name != '.')
                return false;

        return true;
    }
};
} // namespace

void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered, Stamps stamps)
{
    const auto& path = folder.getFullPathName();

    if (path.isEmpty())
        return;

    Walker (wanted, visit, entered, stamps, UnknownVisitor()).walk (folder, ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void forEachListedEntry (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered,
                         const UnknownVisitor& unknown)
{
    const auto& path = folder.getFullPathName();

    if (path.isEmpty())
        return;

    Walker (wanted, visit, entered, Stamps::leftToCaller, unknown)
        .walk (folder, ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit)
{
    forEachFile (folder, wanted, visit, FolderVisitor());
}
#endif

} // namespace Service::FolderWalk
