#pragma once

#include "service/MessagePosts.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace plugin_core
{

/**
    Looks, off the message thread, at the preset file a restored state names: the path may lie on
    a file system that does not answer, and the message thread, the host's UI thread, must never
    wait for it. A look either reads the file's credit (artist and description), for a state
    that does not hold it, or only finds out what stands at the path, without opening it for
    reading.

    The looks of every reader of this module are shared: a path already being looked at is not
    looked at again, the asker just gets the same answer (a file system that does not answer
    holds one thread, however often it is named); at most maxLooksInFlight paths are looked at
    at once in the whole process, the rest wait their turn. Nothing here ever waits for a look:
    one that has not answered when the last reader goes is left behind to end on its own, and
    until it does it still counts against that bound and still serves a reader of a later
    instance that asks about its path.
*/
class PresetCreditReader
{
public:
    struct Credit
    {
        juce::String artist, description;
    };

    /** What a look found. */
    struct Answer
    {
        Service::FileReadOutcome outcome = Service::FileReadOutcome::missing;
        Credit credit; // empty unless the credit was asked for and the file read
        // The file's bytes, when the credit was asked for and the file read (a load applies them).
        std::shared_ptr<const juce::MemoryBlock> bytes;
        // Why the file was refused, in a user's terms; none for a file read, or not there.
        std::optional<Service::PresetLoadFailure> refusal;
    };

    enum class Look
    {
        credit, ///< read the file for its credit
        kind    ///< only find out what stands at the path
    };

    static constexpr int maxLooksInFlight = 4;

    PresetCreditReader();
    /** Never waits: the last reader to go leaves the looks still waiting behind. */
    ~PresetCreditReader();

    /** Looks at `file` and hands the answer to `deliver` on the message thread. `deliver` must
        hold only what is safe to copy and destroy on any thread, and must itself check that what
        it serves still exists. */
    void read (const juce::File& file, Look look, std::function<void (const Answer&)> deliver);

    /** As read, but waits up to `patienceMs` for the answer (none but in tests of what a read
        finds, UserFolderWork::ScopedPatience): the answer when it came in time, `deliver` then
        never called; else nothing, and `deliver` takes the answer once it lands. */
    std::optional<Answer> readWithin (const juce::File& file, Look look, int patienceMs, std::function<void (const Answer&)> deliver);

    /** True while any look of this module has not answered yet. */
    bool isReading() const { return looksNotAnswered() > 0; }

    /** Looks asked for and not answered yet, queued ones included. */
    static int looksNotAnswered();
    /** Threads looking right now, left-behind ones included (at most maxLooksInFlight). */
    static int looksInFlight();

    PresetCreditReader (const PresetCreditReader&) = delete;
    PresetCreditReader& operator= (const PresetCreditReader&) = delete;

private:
    /** A look answering once the last reader has gone posts nothing: the message manager may be
        going with it. */
    Service::MessagePosts::Holder answersPosted;
};

} // namespace plugin_core
