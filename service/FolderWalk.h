#pragma once

#include "service/FileStamp.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Service::FolderWalk
{

/** Decides from a file's name alone whether the walk reports it. */
using NameFilter = std::function<bool (const juce::String& fileName)>;
using Visitor = std::function<void (const juce::File& file, const FileStamp& stamp)>;

/**
    Visits every file below the folder whose name the filter accepts, with the file's stamp, in
    directory order. It lists what a recursive juce::File::findChildFiles (findFiles, "*",
    FollowSymlinks::noCycles) lists: hidden files included, names of dots only skipped, a folder
    reached through a symbolic link entered unless the link's target was already entered, and
    anything that does not stat as a folder (a dangling link, say) reported as a file.

    What it saves is system calls, which dominate a rescan of a large library: the folder is read
    once, each accepted file is stat'ed once relative to its open folder (no whole-path lookup),
    and an entry the folder already names as a sub-folder or as a file the filter turns down costs
    nothing more. findChildFiles makes two calls per entry, and stamping each file afterwards a
    third.
*/
void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit);

using FolderVisitor = std::function<void (const juce::File& folder)>;

/** Whether the walk looks each file up for its stamp, or leaves a file its folder lists as a
    regular one to the caller (FileStamp::notLookedUp): the walk then reads only the folders'
    listings, so a file whose lookup does not answer (on a share) holds up no other. An entry the
    listing gives no kind for (a link, or a file system that tells none) is looked up by the walk,
    which must know whether to enter it, unless the caller takes such entries too (Unknown). */
enum class Stamps
{
    lookedUp,
    leftToCaller
};

/** The same, also telling each folder the walk enters (the given one first) before its files. */
void forEachFile (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered,
                  Stamps stamps = Stamps::lookedUp);

/** Told of an entry whose kind its folder's listing does not give (a symbolic link, or any entry
    of a file system that tells none), whatever its name: the caller looks it up, and walks it
    if it is a folder. */
using UnknownVisitor = std::function<void (const juce::File& entry)>;

/** The walk that reads the folders' listings and nothing else: a regular file's lookup
    (FileStamp::notLookedUp) and an entry of unknown kind are left to the caller, so no entry
    whose lookup does not answer holds up the walk. A folder is entered only when its listing
    names it as one. */
void forEachListedEntry (const juce::File& folder, const NameFilter& wanted, const Visitor& visit, const FolderVisitor& entered,
                         const UnknownVisitor& unknown);

} // namespace Service::FolderWalk
