#pragma once

#include <juce_core/juce_core.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace Service::UserFolderWork
{

/**
    Work in a folder of the user's (a walk, a look at its stamps, reading its presets' details),
    which may lie on a mount that does not answer, done on a thread of its own so that the message
    thread never waits for it.

    Each piece of work has a key; while one is under way, whoever asks for the same key shares it:
    it is never thrown away nor begun again, however long it takes, and a folder that never
    answers holds one thread however often it is asked about. What the last one under a key
    found is kept, with the round it was begun in: a caller asks for work no older than a round
    (newRound, taken when it wants the disk as it is now) and gets it as it stands. Nothing ever
    waits for the work beyond `patienceMs` (none but in tests): one still under way at the exit
    is left to end on its own.
*/

/** A fresh round: work begun from now on is at least as new as the disk was when it was taken. */
juce::uint64 newRound();

/** What is known of one key. */
struct Known
{
    /** What work begun in the round asked for, or later, found; nothing while it is under way. */
    std::optional<std::any> fresh;
    /** What the last work that ended found, however old; nothing before the first ended. */
    std::optional<std::any> last;
};

/** How many reads of single files (a preset's details, a look at what stands at a path) run at
    once in the whole process, as for picks: a file that never answers holds one of them, the
    others go on with the rest. */
constexpr int mostFileReadsAtOnce = 4;

/** Whether work runs on a thread of its own at once (a walk of a folder, one per folder), or
    takes its turn among at most mostFileReadsAtOnce reads of single files. */
enum class Turn
{
    atOnce,
    amongFileReads
};

/** Told on the thread doing the work which item of it (a file's path) it is at now. */
using Progress = std::function<void (const juce::String& item)>;
using Work = std::function<std::any (const Progress&)>;

/**
    What is known of the key, as fresh as `round` asks. When nothing fresh is known, the work is
    begun (unless work of the key is under way already, which is shared), waited for at most
    `patienceMs` from the moment it began, and `whenAnswered` runs on the message thread once it
    ends (through MessagePosts: not once nothing of ours is left to take it). `folder` names
    where the work stands, for isUnanswered and stuckOn. Work that returns nothing (an empty
    std::any: it handed its answer on itself) leaves nothing to keep.
*/
Known ask (const juce::String& key, const juce::File& folder, juce::uint64 round, Work work,
           std::function<void()> whenAnswered, Turn turn = Turn::atOnce);

/** How long a caller of `ask` waits for the work it shares, in milliseconds: none, unless a test
    of what the work finds, rather than of when it lands, asks for it (ScopedPatience). */
int patienceMs();

class ScopedPatience
{
public:
    explicit ScopedPatience (int milliseconds);
    ~ScopedPatience();

    ScopedPatience (const ScopedPatience&) = delete;
    ScopedPatience& operator= (const ScopedPatience&) = delete;

private:
    int previous;
};

/** Work under way in a folder for longer than this counts as not answering: a folder that
    answers is done long before, and one that does not is named soon enough. */
constexpr int answerTimeMs = 400;

/** True while work in the folder has been under way for longer than answerTimeMs. */
bool isUnanswered (const juce::File& folder);

/** The item (a file) that work in the folder under way for longer than answerTimeMs stands at;
    empty when there is none. */
juce::String stuckOn (const juce::File& folder);

/** The item work of the key stands at once it has been under way for longer than answerTimeMs;
    empty when there is none. */
juce::String stuckAt (const juce::String& key);

/** True while work of the key is under way. */
bool isUnderWay (const juce::String& key);

/** Work under way (tests). */
int underWay();

/** Held by whatever may ask for work (each preset manager, each library): once the last one goes,
    work still under way is left behind to end on its own and that which ended is joined, so a
    module with nothing left running can be unloaded. It also keeps the answers' posts going
    (MessagePosts::Holder). */
class User
{
public:
    User();
    ~User();

    User (const User&) = delete;
    User& operator= (const User&) = delete;

private:
    struct Posts;
    std::unique_ptr<Posts> posts;
};

/** Holds all work in one folder before it begins, as a mount that does not answer would, while
    it lives (the gallery shows a list that waits for such a folder). Not nested. */
class ScopedHeldFolder
{
public:
    explicit ScopedHeldFolder (const juce::File& folder);
    ~ScopedHeldFolder();

    ScopedHeldFolder (const ScopedHeldFolder&) = delete;
    ScopedHeldFolder& operator= (const ScopedHeldFolder&) = delete;
};

} // namespace Service::UserFolderWork
