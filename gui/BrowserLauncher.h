#pragma once

#include <juce_core/juce_core.h>

namespace Gui
{

/** True for an address the plug-in may hand to the desktop's browser although it came from the
    network: an https address with a host, or plain http to this computer only (a local test
    service). Anything with white space or control characters is refused, so the address can
    never read as an option or a second argument of the opener. */
bool isOpenableWebAddress (const juce::String& address);

/** Opens an openable address in the user's browser by starting `xdg-open` with the address as
    its one argument (no shell reads it). False when the address is refused or the opener could
    not be started. */
bool openInBrowser (const juce::String& address);

/** The argument vector that shows a local file or folder in the desktop's file manager:
    `xdg-open` with the folder (a file's own folder, since the opener cannot select a file).
    Empty for a path that is not absolute or does not exist. */
juce::StringArray fileManagerCommandFor (const juce::File& target);

/** Shows a local file or folder in the file manager; false when there is none or the opener
    could not be started. */
bool revealInFileManager (const juce::File& target);

/** Starts a program from an argument vector (never through a shell) and keeps it until it has
    ended, so the finished child is reaped and leaves no zombie. Message thread. */
bool startReapedProcess (const juce::StringArray& arguments);

/** Reaps the children started above that have ended; the number still running. The message
    thread calls it by itself every quarter second while any are left. */
int reapFinishedProcesses();

} // namespace Gui
