#pragma once

#include "service/AtomicFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace Service
{

/**
    Writes the small settings files a click changes (the colours, the artist name) on a thread of
    its own, so the message thread never waits for a disk that holds the write up. Latest wins:
    a document handed over for a file while an older one still waits replaces it, and is written
    once the write under way has ended; a write never waits behind another file's. The thread is
    the process's, not an editor's or an instance's: closing either never waits for a held write,
    and the newest copy still reaches the disk (at the exit the statics wait for it a short while,
    LeftBehindThreads).
*/
class SettingsWriter
{
public:
    /** Told on the writer's thread with the outcome of the write that carried the document or a
        newer one of the same file. */
    using Written = std::function<void (const AtomicFileWriter::Outcome&)>;

    /** Hands the document over for writing in the file's place (SettingsFile::writeDocumentTo).
        Never waits. */
    static void handOver (const juce::File& file, const juce::String& document, Written written);

    /** Made on the writer's thread when its turn comes (reading what the file holds first, say);
        nothing means the file holds it already, which is told as written. */
    using MakeDocument = std::function<std::optional<juce::String>()>;

    /** As handOver, the document being made just before it is written. Never waits. */
    static void handOverMade (const juce::File& file, MakeDocument make, Written written);

    /** True while a document for the file waits or is being written: what is on disk may not
        be what was handed over last. */
    static bool isWriting (const juce::File& file);

    /** True once nothing waits to be written or is being written; waits at most timeoutMs. */
    static bool waitUntilIdle (int timeoutMs);
};

} // namespace Service
