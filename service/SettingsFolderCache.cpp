#include "service/SettingsFolderCache.h"

#include "service/LeavableThread.h"
#include "service/MessagePosts.h"
#include "service/ProcessWideInstance.h"
#include "service/SettingsFolderRead.h"
#include "service/UserFolderWork.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Service::SettingsFolderCache
{

namespace
{
/** No settings file comes near this; a larger one is not read into memory. */
constexpr juce::int64 mostBytesRead = 16 * 1024 * 1024;

class SettingsTexts
{
public:
    static SettingsTexts& instance() { return processWideInstance<SettingsTexts>(); }

    std::optional<juce::String> known (const juce::File& file, std::function<void()> whenRead, const void* teller)
    {
        std::unique_lock<std::mutex> guard (lock);
        auto& entry = entries[file.getFullPathName()];
        if (! entry.reading && ! entry.text.has_value())
            begin (file, entry);
        if (entry.reading)
            waitAWhile (guard, entry);
        if (entry.reading && whenRead)
            tellLater (entry, std::move (whenRead), teller);
        return entry.text;
    }

    void refresh (const juce::File& file, std::function<void()> whenRead, const void* teller)
    {
        std::unique_lock<std::mutex> guard (lock);
        auto& entry = entries[file.getFullPathName()];
        if (entry.reading)
            entry.readAgain = true; // it may have read the file before what the caller wants known
        else
            begin (file, entry);
        waitAWhile (guard, entry);
        if (entry.reading && whenRead)
            tellLater (entry, std::move (whenRead), teller);
    }

    void noteWritten (const juce::File& file, const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& entry = entries[file.getFullPathName()];
        entry.text = text;
        ++entry.writes;
    }

    bool isReading (const juce::File& file)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto entry = entries.find (file.getFullPathName());
        return entry != entries.end() && entry->second.reading;
    }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [path, entry] : entries)
            if (entry.reading)
                return false;
        return true;
    }

    // As the module goes: a read the disk holds up is of no use to anyone left.
    void letThreadsGo()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& thread : threads)
            thread->leaveBehind (LeftBehindThreads::AtExit::abandon);
        threads.clear();
    }

private:
    struct Entry
    {
        std::optional<juce::String> text;
        bool reading = false;
        bool readAgain = false;                   // a refresh was asked while the read was under way
        std::uint64_t writes = 0;                 // counts noteWritten
        juce::uint32 startedMs = 0;
        std::vector<std::pair<const void*, std::function<void()>>> told; // when the read under way ends
    };

    static void tellLater (Entry& entry, std::function<void()> whenRead, const void* teller)
    {
        if (teller != nullptr)
            for (auto& [who, call] : entry.told)
                if (who == teller)
                {
                    call = std::move (whenRead);
                    return;
                }
        entry.told.emplace_back (teller, std::move (whenRead));
    }

    // Under the lock.
    void begin (const juce::File& file, Entry& entry) { begin (file, entry, entry.writes); }

    // Under the lock. What the read finds replaces no write of ours made since `writesBefore`.
    void begin (const juce::File& file, Entry& entry, std::uint64_t writesBefore)
    {
        entry.reading = true;
        entry.startedMs = juce::Time::getMillisecondCounter();

        LeavableThread::joinEnded (threads);

        threads.push_back (std::make_unique<LeavableThread>());
        threads.back()->start ([this, file, writesBefore]
        {
            juce::MemoryBlock bytes;
            const auto read = readSettingsFolderFile (file, mostBytesRead, bytes);
            const auto text = read ? bytes.toString() : juce::String();
            landed (file, writesBefore, text);
        });
    }

    void landed (const juce::File& file, std::uint64_t writesBefore, const juce::String& text)
    {
        std::vector<std::pair<const void*, std::function<void()>>> toTell;
        {
            const std::lock_guard<std::mutex> guard (lock);
            auto& entry = entries[file.getFullPathName()];
            entry.reading = false;
            // A write of ours since the read began is newer than what it found.
            if (entry.writes == writesBefore || ! entry.text.has_value())
                entry.text = text;
            if (entry.readAgain)
            {
                // Those waiting are told once the read that follows ends: they asked for what
                // the file held when they asked, which this one may not have seen.
                entry.readAgain = false;
                begin (file, entry, writesBefore);
                changed.notify_all();
                return;
            }
            toTell.swap (entry.told);
            // Under the lock: once it is let go, this may be idle and deleted at the exit.
            changed.notify_all();
        }

        if (! toTell.empty())
            MessagePosts::post ([toTell = std::move (toTell)]
            {
                for (const auto& [teller, tell] : toTell)
                    tell();
            });
    }

    /** Only tests wait, as for other work in the user's folders (UserFolderWork::patienceMs). */
    void waitAWhile (std::unique_lock<std::mutex>& guard, Entry& entry)
    {
        const auto waited = (int) (juce::Time::getMillisecondCounter() - entry.startedMs);
        const auto left = juce::jmax (0, UserFolderWork::patienceMs() - waited);
        if (left > 0)
            changed.wait_for (guard, std::chrono::milliseconds (left), [&entry] { return ! entry.reading; });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::String, Entry> entries;                // by path, under the lock
    std::vector<std::unique_ptr<LeavableThread>> threads; // under the lock
};
} // namespace

std::optional<juce::String> known (const juce::File& file, std::function<void()> whenRead, const void* teller)
{
    return SettingsTexts::instance().known (file, std::move (whenRead), teller);
}

void refresh (const juce::File& file, std::function<void()> whenRead, const void* teller)
{
    SettingsTexts::instance().refresh (file, std::move (whenRead), teller);
}

void noteWritten (const juce::File& file, const juce::String& text)
{
    SettingsTexts::instance().noteWritten (file, text);
}

bool isReading (const juce::File& file)
{
    return SettingsTexts::instance().isReading (file);
}

} // namespace Service::SettingsFolderCache
