#include "gui/BrowserLauncher.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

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

    return startDetachedProgram ({ "xdg-open", address }) > 0;
}

int startDetachedProgram (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return 0;

    std::vector<std::string> storage;
    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || pid <= 0)
        return 0;

    // Nobody else waits for this child: a small thread collects its exit status.
    std::thread ([pid] {
        int status = 0;
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return (int) pid;
}

} // namespace Gui
