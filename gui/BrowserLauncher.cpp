#include "gui/BrowserLauncher.h"

#include <algorithm>
#include <memory>
#include <vector>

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

    // Openers that have ended are collected here (isRunning waits for them without blocking), so
    // no finished opener lingers as a zombie; the browser it started outlives it anyway.
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   openers.end());

    auto opener = std::make_unique<juce::ChildProcess>();
    if (! opener->start (juce::StringArray { "xdg-open", address }, 0))
        return false;
    openers.push_back (std::move (opener));
    return true;
}

} // namespace Gui
