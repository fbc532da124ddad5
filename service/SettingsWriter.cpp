/*
 * Writes settings documents on one shared thread, keeping at most one waiting copy per path. A
 * hand-over fills or replaces the copy in `waiting` and starts the thread if none runs. The thread
 * takes out one copy at a time, makes its document if asked, writes it with the lock released and
 * then tells the callbacks.
 */
#include "service/SettingsWriter.h"

#include "service/LeavableThread.h"
#include "service/ProcessWideInstance.h"
#include "service/SettingsFile.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace Service
{

namespace
{
class Writes
{
public:
    static Writes& instance() { return processWideInstance<Writes>(); }

    void handOver (const juce::File& file, const juce::String& document, SettingsWriter::MakeDocument make,
                   SettingsWriter::Written written)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A copy still waiting for this path is reused: its document is replaced but its callbacks
        // stay, so two hand-overs before a write give one write and two calls.
        auto& copy = waiting[file.getFullPathName()];
        copy.document = document;
        // Assigned even when empty, or an older hand-over's maker would win over this document.
        copy.make = std::move (make);
        if (written)
            copy.told.push_back (std::move (written));

        // Only a hand-over that finds the flag false starts the thread; a running one looks at
        // `waiting` again before it ends.
        if (! std::exchange (writerRuns, true))
            writer.start ([this] { writeWaiting(); });
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return idle.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return ! writerRuns; });
    }

    bool isWriting (const juce::File& file)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return waiting.count (file.getFullPathName()) > 0 || underWay == file.getFullPathName();
    }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ! writerRuns;
    }

    // As the module goes: a write the disk holds up finishes alone; the statics wait a while for
    // it, since it carries what the user chose.
    void letThreadsGo()
    {
        const std::lock_guard<std::mutex> guard (lock);
        writer.leaveBehind (LeftBehindThreads::AtExit::waitForIt);
    }

private:
    struct Copy
    {
        juce::String document;
        SettingsWriter::MakeDocument make;   // when set, makes the document in place of `document`
        std::vector<SettingsWriter::Written> told;
    };

    void writeWaiting()
    {
        for (;;)
        {
            juce::String path;
            Copy copy;
            {
                const std::lock_guard<std::mutex> guard (lock);
                // Cleared after the callbacks have run, so isWriting() stays true for the file
                // until then.
                underWay.clear();
                if (waiting.empty())
                {
                    // Cleared under the same lock that saw `waiting` empty: a hand-over lands
                    // either before, and is written, or after, and starts the thread anew.
                    writerRuns = false;
                    idle.notify_all();
                    return;
                }

                path = waiting.begin()->first;
                copy = std::move (waiting.begin()->second);
                waiting.erase (waiting.begin());
                underWay = path;
            }

            // When the maker returns nothing, the write is skipped and reported as a success.
            const auto document = copy.make ? copy.make() : std::optional<juce::String> (copy.document);
            const auto written = document.has_value() ? SettingsFile::writeDocumentTo (juce::File (path), *document)
                                                      : AtomicFileWriter::Outcome { true, 0 };

            // Told without the lock, so a callback may hand over another document without
            // deadlock.
            for (const auto& told : copy.told)
                told (written);
        }
    }

    std::mutex lock;
    std::condition_variable idle;
    std::map<juce::String, Copy> waiting; // by file, under the lock
    bool writerRuns = false;              // under the lock
    juce::String underWay;                // the file being written, under the lock
    LeavableThread writer;                // started under the lock
};
} // namespace

void SettingsWriter::handOver (const juce::File& file, const juce::String& document, Written written)
{
    Writes::instance().handOver (file, document, {}, std::move (written));
}

void SettingsWriter::handOverMade (const juce::File& file, MakeDocument make, Written written)
{
    Writes::instance().handOver (file, {}, std::move (make), std::move (written));
}

bool SettingsWriter::isWriting (const juce::File& file)
{
    return Writes::instance().isWriting (file);
}

bool SettingsWriter::waitUntilIdle (int timeoutMs)
{
    return Writes::instance().waitUntilIdle (timeoutMs);
}

} // namespace Service
