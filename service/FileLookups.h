#pragma once

#include <juce_core/juce_core.h>

#include <any>
#include <functional>
#include <optional>

namespace Service::FileLookups
{

/** What a look at a path (following links) found. */
enum class Kind
{
    gone,    // nothing there, or nothing reachable
    folder,
    file,    // anything else that is there: a regular file, a pipe, a device...
    loop     // a loop of symbolic links: there, but nothing to read
};

/**
    What is known of a path of the user's, which may lie on a mount that does not answer: the
    look is made on a thread of its own (UserFolderWork, one at a time per path, named by the path
    itself, so that a look that hangs is not taken for its folder's walk), so the message thread never stands in the folder. Each call begins a new look
    unless one is under way, and gives what the newest look that ended found (nothing before the
    first); `whenChanged` runs on the message thread once the look ends with another answer than
    this call gave (a caller that keeps nothing alive checks in it that it still exists).
*/
std::optional<Kind> look (const juce::File& file, std::function<void()> whenChanged);

/** Begins a look at the path (as `look` does) and hands what it finds to `answer` on the message
    thread once it ends: before this returns when it ended within UserFolderWork::patienceMs (none
    but in tests). `answer` checks that what it serves still exists. */
void lookThen (const juce::File& file, std::function<void (Kind)> answer);

/**
    The same for any reading of a path's file (its preset's name, say): `read` runs on a thread
    of its own under `key` (which names what is read, the path included), what the newest read
    that ended gave is returned, and `whenChanged` runs once a read ends with another answer,
    compared by `same`.
*/
std::optional<std::any> read (const juce::String& key, const juce::File& file, std::function<std::any()> readFile,
                              std::function<bool (const std::any&, const std::any&)> same, std::function<void()> whenChanged);

} // namespace Service::FileLookups
