#include "plugin/StandaloneQuit.h"

#include "service/LeftBehindThreads.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
/** Calls a function with a value once a time has passed, from a thread of its own, unless it
    goes first. */
class CallUnlessDoneWithin
{
public:
    CallUnlessDoneWithin (std::function<void (int)> call, int value, int ms)
    {
        if (call == nullptr)
            return;

        watcher = std::thread ([this, call = std::move (call), value, ms]
        {
            std::unique_lock lock (mutex);
            if (wake.wait_for (lock, std::chrono::milliseconds (ms), [this] { return done; }))
                return;
            lock.unlock();
            call (value);
        });
    }

    ~CallUnlessDoneWithin()
    {
        {
            const std::scoped_lock lock (mutex);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
};
} // namespace

StandaloneQuit::StandaloneQuit (StandaloneSettings& s, Session& ses) : settings (s), session (ses)
{
}

juce::String StandaloneQuit::save()
{
    // Everything the window and the holder would set while going is set now, so the one checked
    // write holds it all and the end has nothing left to write.
    closeRequestedAt = clock();
    record();
    closeSave = settings.queueSave();
    closeFailureHeard = false;

    // A disk that holds the write up longer holds the close up no longer: it lands before the end.
    if (! closeSave->waitFor (closeAnswerWaitMs) || closeSave->isOnDisk())
        return {};

    closeFailureHeard = true;
    return closeSave->problem();
}

juce::String StandaloneQuit::waitForSave()
{
    if (closeSave == nullptr)
        return {};

    closeSave->waitFor (-1);
    return closeSave->isOnDisk() ? juce::String() : closeSave->problem();
}

void StandaloneQuit::finish (int exitCode)
{
    const auto requestedAt = closeRequestedAt >= 0.0 ? closeRequestedAt : clock();

    // Sets the same values again (no write follows) unless something changed since the close
    // request, or the loop ended without one; the window and the device are read while they are.
    if (released)
        session.recordPluginState();
    else
        record();

    // What others see goes before anything that may wait: the processor goes only once no audio
    // callback can reach it, and the editor may wait for threads of its own.
    releaseNow();

    // Only waits are left from here on; the launcher hears of the end once they outlast a moment.
    const CallUnlessDoneWithin onlyWaitsLeftNow (onlyWaitsLeft, exitCode, onlyWaitsLeftAfterMs);
    session.deletePlugin();

    // The close's write lands before the end, however long the disk holds it; a failure nobody
    // heard of (the write the close met, a write held past the close, one at the end) is told
    // now, each once.
    settings.onSaveFailed = nullptr;
    juce::StringArray told;
    const auto tell = [&] (const juce::String& problem)
    {
        if (problem.isNotEmpty() && ! told.contains (problem) && tellUnheardFailure)
            tellUnheardFailure (problem);
        told.add (problem);
    };

    if (closeSave != nullptr)
    {
        closeSave->waitFor (-1);
        if (closeFailureHeard)
            told.add (closeSave->problem());
        else
            tell (closeSave->problem());
    }

    tell (settings.saveNow());

    // A thread left behind with a write that must land (a token for the keyring) gets what is
    // left of the quit's time for it; the statics, which would wait longer, are skipped.
    const auto left = (double) keyringWaitLimitMs - (clock() - requestedAt);
    if (left > 0.0)
        Service::LeftBehindThreads::waitUntilNoneAwaited ((int) std::ceil (left));

    endProcess (exitCode);
}

void StandaloneQuit::releaseNow()
{
    if (std::exchange (released, true))
        return;

    session.stopAudio();
    session.releaseWindowAndDevice();
}

void StandaloneQuit::record()
{
    session.recordPluginState();
    session.recordWindowAndDevice();
}

void StandaloneQuit::printToStandardError (const juce::String& line)
{
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
}

void StandaloneQuit::endProcessNow (int exitCode)
{
    std::fflush (nullptr);
    std::_Exit (exitCode);
}
