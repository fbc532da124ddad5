#include "plugin/PresetCreditReader.h"

#include "service/LeavableThread.h"
#include "service/ProcessWideInstance.h"
#include "service/PluginPresetSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace plugin_core
{

namespace
{
using Answer = PresetCreditReader::Answer;
using Deliver = std::function<void (const Answer&)>;
using Look = PresetCreditReader::Look;

Answer lookAtFile (const juce::File& file, Look look)
{
    if (look == Look::kind)
        return { Service::lookAtFile (file), {} };

    juce::MemoryBlock bytes;
    const auto read = Service::readPresetFile (file, bytes);
    if (! read)
        return { read.outcome, {} };

    Answer answer { read.outcome, {} };
    if (file.hasFileExtension ("tfunc"))
    {
        const auto meta = Service::TransferFunctionPresetSerializer::readMetadata (bytes.getData(), (int) bytes.getSize());
        answer.credit = { meta.artist, meta.description };
    }
    else
    {
        const auto meta = Service::PluginPresetSerializer::readMetadata (bytes.getData(), (int) bytes.getSize());
        answer.credit = { meta.artist, meta.description };
    }
    answer.bytes = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    return answer;
}

Answer lookAt (const juce::File& file, Look look)
{
    auto answer = lookAtFile (file, look);
    // A file that is there but refused is named with its reason, as a load refused from the
    // browser is; the reason is taken without opening anything but a regular file for reading.
    if (answer.outcome != Service::FileReadOutcome::read && answer.outcome != Service::FileReadOutcome::missing)
        answer.refusal = Service::whyPresetFileFailed (file);
    return answer;
}

/** One path being looked at, or waiting its turn. What its thread touches is here alone, shared
    with the thread: a thread left behind may end after everything else of this module went. */
struct PathLook
{
    PathLook (juce::File f, Look l) : file (std::move (f)), look (l) {}

    const juce::File file;
    Look look;
    std::mutex lock;
    std::vector<Deliver> waiting; // under the lock
    bool answered = false;        // under the lock
    std::optional<Answer> answer; // under the lock, once answered
    std::condition_variable answeredSignal;
};

/** The looks of the whole process. A look outlives the readers that asked for it: one held by a
    path that does not answer still counts against the bound and is shared by whoever asks about
    that path next, so instances that come and go never add a thread for it. */
class Looks
{
public:
    /** The look that will answer. */
    std::shared_ptr<PathLook> ask (const juce::File& file, Look look, Deliver deliver)
    {
        const std::lock_guard<std::mutex> guard (lock);
        reapAnswered();

        // Someone asks about this path already: the same answer serves. A look at the kind alone
        // cannot serve one that wants the credit: that one waits its turn after it.
        for (auto& entry : entries)
        {
            if (entry.look->file != file || (look == Look::credit && entry.look->look == Look::kind && entry.started))
                continue;
            const std::lock_guard<std::mutex> entryGuard (entry.look->lock);
            if (entry.look->answered)
                continue;
            if (look == Look::credit && ! entry.started)
                entry.look->look = Look::credit; // not started yet: it reads for everyone
            entry.look->waiting.push_back (std::move (deliver));
            return entry.look;
        }

        entries.push_back ({ std::make_shared<PathLook> (file, look) });
        auto asked = entries.back().look;
        asked->waiting.push_back (std::move (deliver));
        startWaiting();
        return asked;
    }

    /** Joins the threads that answered and starts the looks waiting for a turn. */
    void pump()
    {
        const std::lock_guard<std::mutex> guard (lock);
        reapAnswered();
        startWaiting();
    }

    void addReader()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++readers;
    }

    /** The last reader gone, nobody is left to take an answer: the looks not started never start,
        and every look still waiting is left behind, none waited for. They stay counted and
        shared until they answer. */
    void removeReader()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (--readers > 0)
            return;
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.started; }), entries.end());
        for (auto& entry : entries)
        {
            if (entry.thread != nullptr)
                entry.thread->leaveBehind (Service::LeftBehindThreads::AtExit::abandon);
            entry.thread.reset();
            const std::lock_guard<std::mutex> entryGuard (entry.look->lock);
            entry.look->waiting.clear();
        }
    }

    int notAnswered()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! isAnswered (e); });
    }

    int inFlight()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return running();
    }

private:
    struct Entry
    {
        std::shared_ptr<PathLook> look;
        std::unique_ptr<Service::LeavableThread> thread {}; // none until its turn comes, or once left behind
        bool started = false;
    };

    static bool isAnswered (const Entry& entry)
    {
        const std::lock_guard<std::mutex> guard (entry.look->lock);
        return entry.look->answered;
    }

    static bool isRunning (const Entry& entry)
    {
        return entry.started && ! isAnswered (entry);
    }

    int running() const
    {
        return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return isRunning (e); });
    }

    void reapAnswered()
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (Entry& e) {
                           if (! e.started || ! isAnswered (e))
                               return false;
                           if (e.thread == nullptr)
                               return true; // left behind: it ends on its own
                           if (! e.thread->hasEnded())
                               return false; // its last instructions run: reaped next time
                           e.thread->join();
                           return true;
                       }),
                       entries.end());
    }

    void startWaiting()
    {
        for (auto& entry : entries)
        {
            if (running() >= PresetCreditReader::maxLooksInFlight)
                return;
            if (entry.started)
                continue;
            // One look at a time per path.
            const bool pathBusy = std::any_of (entries.begin(), entries.end(), [&] (const Entry& other) {
                return isRunning (other) && other.look->file == entry.look->file;
            });
            if (pathBusy)
                continue;

            entry.started = true;
            entry.thread = std::make_unique<Service::LeavableThread>();
            entry.thread->start ([look = entry.look]
            {
                const auto answer = lookAt (look->file, look->look);
                std::vector<Deliver> delivers;
                {
                    const std::lock_guard<std::mutex> guard (look->lock);
                    look->answered = true;
                    look->answer = answer;
                    delivers.swap (look->waiting);
                }
                look->answeredSignal.notify_all();
                Service::MessagePosts::post ([delivers = std::move (delivers), answer]
                {
                    for (const auto& deliver : delivers)
                        deliver (answer);
                    instance().pump();
                });
            });
        }
    }

public:
    // Outlives every look left behind at the exit.
    static Looks& instance() { return Service::processWideInstance<Looks>(); }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::all_of (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.started || isAnswered (e); });
    }

private:
    std::mutex lock;
    std::vector<Entry> entries;
    int readers = 0;
};
} // namespace

PresetCreditReader::PresetCreditReader()
{
    Looks::instance().addReader();
}

PresetCreditReader::~PresetCreditReader()
{
    Looks::instance().removeReader();
}

void PresetCreditReader::read (const juce::File& file, Look look, std::function<void (const Answer&)> deliver)
{
    Looks::instance().ask (file, look, std::move (deliver));
}

std::optional<PresetCreditReader::Answer> PresetCreditReader::readWithin (const juce::File& file, Look look, int patienceMs,
                                                                          std::function<void (const Answer&)> deliver)
{
    // Whichever comes first takes the answer: the wait here, or the post to the message thread.
    auto taken = std::make_shared<std::atomic<bool>> (false);
    const auto asked = Looks::instance().ask (file, look, [taken, deliver = std::move (deliver)] (const Answer& answer)
    {
        if (! taken->exchange (true))
            deliver (answer);
    });
    if (patienceMs <= 0)
        return std::nullopt;

    std::unique_lock<std::mutex> guard (asked->lock);
    if (! asked->answeredSignal.wait_for (guard, std::chrono::milliseconds (patienceMs), [&] { return asked->answer.has_value(); }))
        return std::nullopt;
    if (taken->exchange (true))
        return std::nullopt;
    return asked->answer;
}

int PresetCreditReader::looksNotAnswered()
{
    return Looks::instance().notAnswered();
}

int PresetCreditReader::looksInFlight()
{
    return Looks::instance().inFlight();
}

} // namespace plugin_core
