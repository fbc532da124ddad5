// A host that really closes the plug-in's module (JUCE's hosting releases it when its cached
// module handles go) while a thread of the plug-in is still stuck in a keyring call, and then
// goes on running: the call returning later must find its code still there.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/SelfSpawn.h"
#include "HostStateSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vst3_host_unload_test
{

constexpr const char* childVariable = "HALVO_UNLOAD_CHILD";
constexpr int stillMappedStatus = 3; // the child's exit status when only the module stayed mapped

/** A session bus that takes every connection and never says a word, until told to hang up: a
    keyring call through it waits in the middle of its handshake. */
class SilentSessionBus
{
public:
    SilentSessionBus()
    {
        folder = std::filesystem::temp_directory_path() / ("halvo-silent-bus-" + std::to_string (::getpid()));
        std::filesystem::create_directories (folder);
        const auto path = (folder / "bus").string();

        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
        listening = listener >= 0
                    && ::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                    && ::listen (listener, 8) == 0;
        busAddress = "unix:path=" + path;

        if (listening)
            acceptor = std::thread ([this]
            {
                for (;;)
                {
                    const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client < 0)
                        return; // the listener was shut down
                    const std::lock_guard<std::mutex> guard (lock);
                    clients.push_back (client);
                }
            });
    }

    ~SilentSessionBus()
    {
        hangUp();
        if (listener >= 0)
        {
            ::shutdown (listener, SHUT_RDWR);
            if (acceptor.joinable())
                acceptor.join();
            ::close (listener);
        }
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    bool isListening() const { return listening; }
    const std::string& address() const { return busAddress; }

    bool waitForAConnection (std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (! clients.empty())
                    return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    /** Every caller waiting on the bus gets its answer now: the connection is gone. */
    void hangUp()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const int client : clients)
        {
            ::shutdown (client, SHUT_RDWR);
            ::close (client);
        }
        clients.clear();
    }

private:
    std::filesystem::path folder;
    std::string busAddress;
    int listener = -1;
    bool listening = false;
    std::thread acceptor;
    std::mutex lock;
    std::vector<int> clients;
};

// This host offers the C++ library's unique objects to the plug-in (see CMakeLists.txt), but only
// those it defines itself: one the plug-in has and the host lacks stays the plug-in's, and keeps its
// module mapped for good. Each one the plug-in's code instantiates is instantiated here, since the
// rest of this file alone would not.
std::string instantiateTheUniqueObjectsThePluginHas (unsigned int a, unsigned long b, unsigned long long c)
{
    std::map<int, int> pairs;
    pairs.emplace (std::piecewise_construct, std::forward_as_tuple (1), std::forward_as_tuple (2));
    const auto shared = std::make_shared<int> (pairs.at (1));
    return std::to_string (a) + std::to_string (b) + std::to_string (c) + std::to_string (*shared);
}

bool moduleIsMapped()
{
    const auto library = juce::File (juce::String (HALVO_VST3_BUNDLE)).getFileNameWithoutExtension().toStdString() + ".so";
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find (library) != std::string::npos)
            return true;
    return false;
}

int threadCount()
{
    return (int) std::distance (std::filesystem::directory_iterator ("/proc/self/task"), std::filesystem::directory_iterator());
}

// Gives the new instance's short-lived workers (the keyring's first read, which fails at once
// without a bus) time to finish, however loaded the machine: at least 1.5 s, then until the
// process's thread count has held still for half a second, 20 s at most.
void waitUntilThePluginsThreadsSettle()
{
    auto& messages = *juce::MessageManager::getInstance();
    messages.runDispatchLoopUntil (1500);
    int last = threadCount(), still = 0;
    for (int slice = 0; slice < 185 && still < 5; ++slice)
    {
        messages.runDispatchLoopUntil (100);
        const int now = threadCount();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

// Run in a child process only: a host opens the plug-in and its editor, closes both and the module,
// and goes on running. With "stuck", the keyring never answers the instance's first call until the
// module is closed; then the call returns into the plug-in's code.
TEST (Vst3HostUnload, ChildClosingTheModule)
{
    const char* scenario = std::getenv (childVariable);
    if (scenario == nullptr)
        GTEST_SKIP() << "runs in the children of Vst3HostUnload's other cases";
    const bool stuck = std::string (scenario) == "stuck";

    std::optional<SilentSessionBus> bus;
    if (stuck)
    {
        bus.emplace();
        ASSERT_TRUE (bus->isListening());
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    }
    else
    {
        // A bus that is not there, so the keyring read fails at once rather than waiting on
        // whatever session bus the test run has (a service started on demand can take seconds).
        // Named rather than unset: with no address and a display, the keyring's library spawns a
        // bus launcher first, which can outlast the moment the host gives the instance.
        const auto noBus = std::filesystem::temp_directory_path() / ("halvo-no-bus-" + std::to_string (::getpid()));
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + noBus.string()).c_str(), 1);
    }

    {
        auto plugin = host_state::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        // Prepared, as a host prepares an instance it plays: the instance reads its account.
        plugin->prepareToPlay (48000.0, 512);
        // The prepared instance reads its stored sign-in from the keyring (the instance the host
        // only scanned read nothing): that call now waits. Without a bus it fails at once, in a
        // moment the host gives it (a worker still busy when its instance closes is left behind).
        if (stuck)
            ASSERT_TRUE (bus->waitForAConnection (std::chrono::seconds (20)));
        else
            waitUntilThePluginsThreadsSettle();

        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            // The editor may start workers of its own (reading the stored sign-in, say).
            if (stuck)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            else
                waitUntilThePluginsThreadsSettle();
        }
        plugin.reset();
    }
    ASSERT_TRUE (moduleIsMapped());

    // The host closes the module, as one that drops a plug-in it no longer uses.
    juce::DeletedAtShutdown::deleteAll();

    if (stuck)
    {
        // Still mapped while the thread left in the keyring may run its code.
        EXPECT_TRUE (moduleIsMapped());
        bus->hangUp();
        std::this_thread::sleep_for (std::chrono::seconds (10));
    }
    else
    {
        // Nothing left running: the module really goes, so the case above shows more than an
        // accident of linking.
        // A worker still busy when its instance closed (a moment too short on a loaded machine)
        // pins the module as it should: that alone is told apart, so the parent may try again.
        if (moduleIsMapped() && ! ::testing::Test::HasFailure())
        {
            std::fprintf (stderr, "the module is still mapped\n");
            std::fflush (nullptr);
            std::_Exit (stillMappedStatus);
        }
    }

    bus.reset(); // its folder goes too: _Exit runs no destructors
    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

// Runs the child and waits for it; its status, or -1 when it could not start or hung (killed).
int runChild (const char* scenario)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto child = test_support::spawnSelf (self, "--gtest_filter=Vst3HostUnload.ChildClosingTheModule", childVariable, scenario);
    if (child <= 0)
        return -1;
    return test_support::waitForChild (child, std::chrono::seconds (60));
}

// `attempts` > 1 only where a module left mapped may be the machine's slowness: a fault that keeps
// it mapped keeps it mapped every time.
void expectTheChildEndsWell (const char* scenario, int attempts = 1)
{
    int status = runChild (scenario);
    for (int attempt = 1; attempt < attempts && WIFEXITED (status) && WEXITSTATUS (status) == stillMappedStatus; ++attempt)
        status = runChild (scenario);

    ASSERT_NE (status, -1) << "the host did not start or hung";
    EXPECT_FALSE (WIFSIGNALED (status)) << "the host died of signal " << WTERMSIG (status);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child's checks failed (see its output)";
}

TEST (Vst3HostUnload, AThreadStuckInTheKeyringOutlivesTheClosedModuleWithoutHarm)
{
    expectTheChildEndsWell ("stuck");
}

TEST (Vst3HostUnload, AModuleWithNothingLeftRunningIsUnmappedWhenClosed)
{
    expectTheChildEndsWell ("idle", 3);
}

} // namespace vst3_host_unload_test
