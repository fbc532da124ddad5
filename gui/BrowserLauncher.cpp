#include "gui/BrowserLauncher.h"

namespace Gui
{

namespace
{
bool isLoopbackHost (const juce::String& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The host part of "scheme://host[:port][/...]" (user info is not accepted at all).
juce::String hostOf (const juce::String& afterScheme)
{
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                                      .upToFirstOccurrenceOf ("?", false, false)
                                      .upToFirstOccurrenceOf ("#", false, false);
    if (authority.containsChar ('@'))
        return {};
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
}
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    for (auto c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;

    const auto lower = address.toLowerCase();
    if (lower.startsWith ("https://"))
        return hostOf (lower.substring (8)).isNotEmpty();
    if (lower.startsWith ("http://"))
        return isLoopbackHost (hostOf (lower.substring (7)));
    return false;
}

bool openInBrowser (const juce::String& address)
{
    if (! isOpenableWebAddress (address))
        return false;

    // The child is left to run on its own; the browser outlives this object.
    juce::ChildProcess opener;
    return opener.start (juce::StringArray { "xdg-open", address }, 0);
}

} // namespace Gui
