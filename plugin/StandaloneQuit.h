#pragma once

#include "plugin/StandaloneSettings.h"

#include <functional>

/**
    The Standalone app's quit, in two steps.

    At the close request, save() puts into the settings everything the next start restores (the
    plug-in's state, the audio set-up, the window's place) and writes them once, through the
    checked write; when the disk refuses, it says why and the app stays as it was.

    Once the message loop has ended, finish() makes the audio thread stop calling the processor,
    deletes the editor and then the processor (each writes what it owns as it goes), saves what
    changed since the close request (usually nothing, so nothing is written), and ends the
    process. It neither closes the audio device nor runs the libraries' teardown: closing a device
    can take a sound server a good part of a second, and the kernel closes the device's
    connection with the process. Nothing is lost by that: the settings are on disk, a thread left
    behind with a write that must land (a keyring write) is waited for until keyringWaitLimitMs
    after the close request (Service::LeftBehindThreads), and any other thread left behind (a
    community job, a catalogue write, an update check) writes at most a temporary file that only
    an atomic rename would have put in place, and that the next start clears. A keyring that
    does not answer by then does not hold the quit up: the token stays where it was. Message
    thread only.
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

        /** Deletes the editor, then the processor. */
        virtual void deletePlugin() = 0;
    };

    StandaloneQuit (StandaloneSettings& settings, Session& session);

    /** At the close request: records the session and writes the settings; empty when they are
        on disk, else why not. */
    juce::String save();

    /** After the message loop: records the session again, lets the plug-in go, saves what
        changed since the close request, and calls endProcess with exitCode (which never returns
        in the app). */
    void finish (int exitCode);

    /** Ends the process at once, after flushing the standard streams. */
    static void endProcessNow (int exitCode);

    /** How finish() ends the process; endProcessNow unless replaced (tests). */
    std::function<void (int)> endProcess = endProcessNow;

    /** How long after the close request (or the end of the loop, without one) the quit still
        waits for a keyring write left behind: a keyring that answers lands a token in a few
        milliseconds, and the whole quit must end well within 300 ms. */
    int keyringWaitLimitMs = 150;

    /** Milliseconds on a steady clock; replaced by tests. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void record();

    double closeRequestedAt = -1.0;

    StandaloneSettings& settings;
    Session& session;

    JUCE_DECLARE_NON_COPYABLE (StandaloneQuit)
};
