#include "service/WriteProblem.h"

#include <cerrno>
#include <cstring>

namespace Service::WriteProblem
{

juce::String describe (const juce::File& target, int systemError)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return "a folder named \"" + target.getFileName() + "\" is in the way";

    if (folder.existsAsFile())
        return "a file named \"" + folder.getFileName() + "\" is in the way";

    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " could not be created";

    // What the system said, not what the folder's mode suggests: the superuser may write into a
    // folder without write permission, yet not onto a disk mounted read-only.
    switch (systemError)
    {
        case ENOSPC:  return "the disk is full";
        case EDQUOT:  return "the disk quota is used up";
        case EROFS:   return "the folder " + folder.getFullPathName() + " is on a read-only disk";
        case EACCES:
        case EPERM:   return "the folder " + folder.getFullPathName() + " is read-only";
        case 0:       break;
        default:      return "the disk refused the write (" + juce::String (std::strerror (systemError)) + ")";
    }

    if (! folder.hasWriteAccess())
        return "the folder " + folder.getFullPathName() + " is read-only";

    return "what reached the disk differed from what was written";
}

juce::String sentence (const juce::String& what, const juce::File& target, int systemError)
{
    return what + ": " + describe (target, systemError);
}

} // namespace Service::WriteProblem
