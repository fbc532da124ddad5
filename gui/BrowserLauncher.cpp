/*
 * Decides whether an address may go to the desktop's opener and starts that opener as a child
 * process. openInBrowser checks the address and revealInFileManager builds a folder command; both
 * hand an argument vector to startReapedProcess. From there one shared ChildReaper owns the child,
 * and its message-thread timer drops it once it has ended.
 */
#include "gui/BrowserLauncher.h"

#include <juce_events/juce_events.h>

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
    // The path, query and fragment go first, so a colon or '@' in them cannot be taken for part of
    // the host: "host:8080/a?b=c" leaves "host:8080", and the last cut leaves "host".
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                                      .upToFirstOccurrenceOf ("?", false, false)
                                      .upToFirstOccurrenceOf ("#", false, false);
    // Text before an '@' can look like the host while the real one follows it. The empty result
    // makes isOpenableWebAddress refuse the address.
    if (authority.containsChar ('@'))
        return {};
    // A bracketed IPv6 host contains colons, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", the form isLoopbackHost compares with.
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
}

/** Holds every started child until it has ended: juce::ChildProcess never waits for its child
    when destroyed, so a child dropped at once would stay a zombie for the host's lifetime. */
class ChildReaper : private juce::Timer,
                    public juce::DeletedAtShutdown
{
public:
    static ChildReaper& get()
    {
        if (instance == nullptr)
            instance = new ChildReaper();
        return *instance;
    }

    ~ChildReaper() override
    {
        stopTimer();
        // JUCE deletes this object at shutdown; clearing the pointer keeps get() from returning a
        // deleted reaper.
        instance = nullptr;
    }

    bool start (const juce::StringArray& arguments)
    {
        auto child = std::make_unique<juce::ChildProcess>();

        // The flags are 0, so the child's output is not captured. A child that failed to start is
        // not kept.
        if (! child->start (arguments, 0))
            return false;

        children.push_back (std::move (child));
        startTimer (250);
        return true;
    }

    int reap()
    {
        // isRunning() waits for an ended child without blocking, which reaps it.
        std::erase_if (children, [] (const auto& child) { return ! child->isRunning(); });

        if (children.empty())
            stopTimer();

        return (int) children.size();
    }

private:
    ChildReaper() = default;
    void timerCallback() override { reap(); }

    static inline ChildReaper* instance = nullptr;
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};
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

    return startReapedProcess (juce::StringArray { "xdg-open", address });
}

juce::StringArray fileManagerCommandFor (const juce::File& target)
{
    const auto path = target.getFullPathName();

    if (! juce::File::isAbsolutePath (path) || ! target.exists())
        return {};

    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    return { "xdg-open", folder.getFullPathName() };
}

bool revealInFileManager (const juce::File& target)
{
    const auto command = fileManagerCommandFor (target);
    return ! command.isEmpty() && startReapedProcess (command);
}

bool startReapedProcess (const juce::StringArray& arguments)
{
    return ! arguments.isEmpty() && ChildReaper::get().start (arguments);
}

int reapFinishedProcesses()
{
    return ChildReaper::get().reap();
}

} // namespace Gui
