#pragma once

#include "gui/AlertLook.h"
#include "plugin/StandaloneQuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    What the Standalone app does when asked to close, by whatever route: its window's close
    button, the window manager's close (Alt+F4), or a signal that asks the process to end.

    Each route writes the settings first (StandaloneQuit::save). When they are on disk, or their
    write is held up by the disk past a short wait (it lands before the process ends, and a
    failure then goes to the standard error), the window goes off the screen and the audio device
    is closed at once (StandaloneQuit::releaseNow), then open dialogs and choosers are dismissed
    and the app quits; the settings are written once per close, however long the boxes take to
    go. When the disk refuses:
    - a close by the user shows one dialog, in front of the main window, naming the cause, with
      "Quit Anyway" and "Cancel". Cancel keeps the session as it was, so the user can make room
      and close again; the next close tries the write again. A notice of an earlier refused save
      gives way to it, and none opens while it is shown.
    - a signal ends the app anyway, with the old file whole on disk: a process asked to end by
      its session has nobody left to answer (a logout has taken the screen away), and the session
      would kill it soon after. The cause goes to the standard error.

    Message thread only.
*/
class StandaloneClose final
{
public:
    enum class Route
    {
        user,
        signal
    };

    static constexpr const char* dialogTitle = "Not Saved";
    static constexpr const char* quitAnywayButton = "Quit Anyway";
    static constexpr const char* cancelButton = "Cancel";
    static constexpr const char* whatIsLost = "Quitting now loses the audio settings and the sound of this session.";

    /** `mainWindow` is the window dialogs are shown over; it outlives this object. */
    StandaloneClose (StandaloneQuit& quitSequence, juce::Component& mainWindow);
    ~StandaloneClose();

    /** The close request. */
    void request (Route route);

    /** Tells that a save after a change failed (an alert with OK), unless the close dialog already
        says it. */
    void tellRefusedSave (const juce::String& problem);

    /** Ends the message loop; JUCEApplication::quit in the app. */
    std::function<void()> quitApp;

    /** What the close dialog shows for the refused save's `problem`, over `mainWindow`. */
    static juce::MessageBoxOptions closeDialogOptions (const juce::String& problem, juce::Component* mainWindow);

    /** What the notice of a refused save after a change shows for its `problem`, over `mainWindow`. */
    static juce::MessageBoxOptions noticeOptions (const juce::String& problem, juce::Component* mainWindow);

    /** The close dialog while it is shown, else null. */
    juce::AlertWindow* getCloseDialog() const noexcept { return closeDialog.getComponent(); }

private:
    /** Shows an alert of the app, in its look, centred on the main window. */
    juce::AlertWindow* showOverMainWindow (const juce::MessageBoxOptions& options, std::function<void (int)> answer);
    void askWhetherToQuit (const juce::String& problem);
    void dismissNotice();
    void quitOnceNothingIsModal();

    StandaloneQuit& quitSequence;
    juce::Component& mainWindow;
    Gui::AlertLook alertLook; // before the alerts, which go first
    juce::Component::SafePointer<juce::AlertWindow> closeDialog;
    juce::Component::SafePointer<juce::AlertWindow> notice;
    bool quitAnyway = false;
    bool goingThrough = false; // the close's write was handed over and the window let go
    bool quitting = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneClose)
    JUCE_DECLARE_NON_COPYABLE (StandaloneClose)
};
