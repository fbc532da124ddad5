#pragma once

#include "plugin/StandaloneSettings.h"

#include <functional>
#include <memory>

/**
    The Standalone app's quit, in two steps.

    At the close request, save() puts into the settings everything the next start restores (the
    plug-in's state, the audio set-up, the window's place) and hands them to the settings' writer,
    behind any write under way (the newer copy wins). It waits for the answer only a short while
    (closeAnswerWaitMs): when the disk refuses by then, it says why and the app stays as it was;
    a disk that holds the write up longer holds no quit up, the write lands before the process
    ends all the same.

    Once the message loop has ended, finish() lets go of what others see first: the audio thread
    stops calling the processor, the window goes off the screen and the audio device is closed,
    before anything that may wait (a thread stuck on a folder or a disk that does not answer, a
    write held up). Then the editor and the processor go (each writes what it owns as it goes),
    the close's write is waited for without a limit, what changed since the close request is
    saved (usually nothing, so nothing is written), and the process ends. A write that failed and
    that nobody was told of goes to the standard error. The libraries' teardown is skipped: a
    thread left behind with a write that must land (a keyring write) is waited for until
    keyringWaitLimitMs after the close request (Service::LeftBehindThreads), and any other thread
    left behind (a community job, a catalogue write, an update check, a read of a folder that does
    not answer) writes at most a temporary file that only an atomic rename would have put in
    place, and that the next start clears. A thread stuck in the kernel can delay only the
    process's own exit: the window and the device are gone by then, and once only waits are left
    and they outlast onlyWaitsLeftAfterMs, onlyWaitsLeft lets whoever started the app see it end
    (the rest goes on in the background until the writes land). Message thread only.
*/
class StandaloneQuit
{
public:
    /** The app's window with its plug-in holder, as the quit acts on them. */
    class Session
    {
    public:
        virtual ~Session() = default;

        /** Sets the plug-in's state into the settings. */
        virtual void recordPluginState() = 0;

        /** Sets what the window and the holder set while they go: the window's place and the
            audio set-up. */
        virtual void recordWindowAndDevice() = 0;

        /** Returns once the audio thread calls the processor no more. */
        virtual void stopAudio() = 0;

        /** Takes the window off the screen and closes the audio device; neither may wait for
            anything but the display and the sound server. */
        virtual void releaseWindowAndDevice() = 0;

        /** Deletes the editor, then the processor. */
        virtual void deletePlugin() = 0;
    };

    StandaloneQuit (StandaloneSettings& settings, Session& session);

    /** At the close request: records the session and hands the settings to the writer; empty when
        they are on disk or their write is still held up after closeAnswerWaitMs, else why not. */
    juce::String save();

    /** Waits, without a limit, until the close request's write has ended; empty when it is on
        disk (or there was none), else why not. */
    juce::String waitForSave();

    /** Once the close goes through: the audio thread stops calling the processor, the window goes
        off the screen and the audio device is closed, at once, whatever is still open or waiting
        (a box the close is about to cancel, a write held up). Once only. */
    void releaseNow();

    /** After the message loop: records the session again, releases the window and the device
        (unless releaseNow did), lets the plug-in go, waits for the close's write, saves what
        changed since the close request, and calls endProcess with exitCode (which never returns
        in the app). */
    void finish (int exitCode);

    /** Ends the process at once, after flushing the standard streams. */
    static void endProcessNow (int exitCode);

    /** Writes a line to the standard error. */
    static void printToStandardError (const juce::String& line);

    /** How finish() ends the process; endProcessNow unless replaced (tests). */
    std::function<void (int)> endProcess = endProcessNow;

    /** Where finish() tells a failed write nobody heard of; the standard error unless replaced. */
    std::function<void (const juce::String&)> tellUnheardFailure = printToStandardError;

    /** How long the close request waits for its write: a disk that answers writes the settings in
        a few milliseconds, and the window must be gone within half a second of the close, of which
        the end of the message loop and the window's own going take up to a tenth or so. */
    static constexpr int defaultCloseAnswerWaitMs = 150;
    int closeAnswerWaitMs = defaultCloseAnswerWaitMs;

    /** How long after the close request (or the end of the loop, without one) the quit still
        waits for a keyring write left behind: a keyring that answers lands a token in a few
        milliseconds, and the whole quit must end well within 300 ms. */
    int keyringWaitLimitMs = 150;

    /** Called with the exit code when the waits of finish() (the plug-in's going, the writes, the
        threads left behind) have not all ended onlyWaitsLeftAfterMs after the window and the
        device went; from a thread of its own, once at most, never once finish() has ended the
        process. A failure told on the standard error before then reaches it; one known only
        later (a write a share held that it then refused) may go where the call sent the standard
        streams. */
    std::function<void (int)> onlyWaitsLeft;

    /** Long enough for a quit whose disk answers to end first (the failure it tells goes to the
        standard error the app started with), short enough for the process to end within half a
        second of the close. */
    int onlyWaitsLeftAfterMs = 100;

    /** Milliseconds on a steady clock; replaced by tests. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void record();

    double closeRequestedAt = -1.0;
    bool released = false; // the window and the device are gone
    std::shared_ptr<const StandaloneSettings::QueuedSave> closeSave;
    bool closeFailureHeard = false; // save() returned the close's failure to its caller

    StandaloneSettings& settings;
    Session& session;

    JUCE_DECLARE_NON_COPYABLE (StandaloneQuit)
};
