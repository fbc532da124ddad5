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

/** Starts `arguments[0]` (looked up in PATH) with the rest as its arguments, no shell, and
    reaps it when it ends, so no finished child lingers as a zombie. Returns its process id, or
    0 when it could not be started. */
int startDetachedProgram (const juce::StringArray& arguments);

} // namespace Gui
