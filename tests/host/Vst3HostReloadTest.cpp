// A host that loads the plug-in's module, plays an instance (which reads the stored sign-in from
// the keyring), destroys it and really unloads the module (ModuleExit, dlclose), then loads it
// again, several times in one process. Every load must find its keyring code working: no GLib
// type registered twice, no keyring call left waiting, no thread or descriptor left per cycle.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include "../support/SelfSpawn.h"

#include <dlfcn.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vst3_host_reload_test
{
using namespace Steinberg;

constexpr const char* childVariable = "HALVO_RELOAD_CHILD";
constexpr int cycles = 4;
constexpr int blocksPerCycle = 200;

class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Reloading test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }
};

std::string moduleLibrary()
{
    const auto found = juce::File (juce::String (HALVO_VST3_BUNDLE)).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return found.isEmpty() ? std::string() : found.getFirst().getFullPathName().toStdString();
}

bool isMapped (const std::string& library)
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find (library) != std::string::npos)
            return true;
    return false;
}

int entriesIn (const char* folder)
{
    return (int) std::distance (std::filesystem::directory_iterator (folder), std::filesystem::directory_iterator());
}

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        names.push_back (name);
    }
    return names;
}

bool hasThreadNamed (const std::string& name)
{
    const auto names = threadNames();
    return std::find (names.begin(), names.end(), name) != names.end();
}

// Until the thread count has held still for half a second (at least 1.5 s, 20 s at most): the
// instance's workers (the keyring read among them) have done what they were started for.
void settle()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    int last = entriesIn ("/proc/self/task"), still = 0;
    for (int slice = 0; slice < 185 && still < 5; ++slice)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const int now = entriesIn ("/proc/self/task");
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

/** One cycle: load, play, let the instance read its account, destroy it, unload. Empty when every
    step worked, else what failed. */
std::string loadPlayAndUnload (const std::string& library)
{
    auto* module = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return std::string ("dlopen: ") + ::dlerror();

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using Factory = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
    const auto exit = reinterpret_cast<Exit> (::dlsym (module, "ModuleExit"));
    const auto getFactory = reinterpret_cast<Factory> (::dlsym (module, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module))
        return "the module has no entry points";

    std::string failure;
    auto* factory = getFactory();
    if (factory == nullptr)
        failure = "no factory";

    HostApplication application;
    Vst::IComponent* component = nullptr;
    if (failure.empty())
    {
        PClassInfo info {};
        for (int32 i = 0; i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                break;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
            failure = "no component";
    }

    if (failure.empty())
    {
        component->initialize (&application);
        Vst::IAudioProcessor* processor = nullptr;
        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
        if (processor == nullptr)
            failure = "no audio processor";
        else
        {
            // Prepared and played, as a host plays an instance: the first preparation reads the
            // stored sign-in from the keyring.
            constexpr int blockSize = 512;
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
            processor->setupProcessing (setup);
            component->setActive (true);
            processor->setProcessing (true);

            std::vector<float> left (blockSize, 0.1f), right (blockSize, -0.1f);
            float* channels[] = { left.data(), right.data() };
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = out.channelBuffers32 = channels;
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            for (int block = 0; block < blocksPerCycle; ++block)
                processor->process (data);

            settle();
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        component->terminate();
        component->release();
    }

    if (factory != nullptr)
        factory->release();
    exit();
    ::dlclose (module);
    return failure;
}

// Run in a child process only, its standard error read back: the loop above, several times.
TEST (Vst3HostReload, ChildReloadingTheModule)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs in the child of Vst3HostReload's other case";

    // The instance talks to the suite's own session bus and throwaway keyring when the run has
    // them (scripts/lib/run-suite.sh); otherwise to the bus that is not there, which the process
    // set-up named (the keyring's types are registered all the same, and the call fails at once).
    const char* suiteBus = std::getenv ("HALVO_TEST_DBUS_SESSION_BUS_ADDRESS");
    const bool realKeyring = suiteBus != nullptr && std::getenv ("HALVO_KEYRING_HOME") != nullptr;
    if (realKeyring)
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", suiteBus, 1);

    // "held": the host holds the keyring library itself, as one that uses it does, so the module's
    // unload never takes it away.
    if (std::string (std::getenv (childVariable)) == "held")
        ASSERT_NE (::dlopen ("libsecret-1.so.0", RTLD_NOW | RTLD_GLOBAL), nullptr);

    const auto library = moduleLibrary();
    ASSERT_FALSE (library.empty());
    const auto libraryName = std::filesystem::path (library).filename().string();

    std::vector<int> threads, descriptors;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle + 1));
        ASSERT_EQ (loadPlayAndUnload (library), "");
        settle();
        // Nothing of the module keeps running: it is gone from memory, and loads afresh next time.
        EXPECT_FALSE (isMapped (libraryName)) << "something of the instance is still running";
        threads.push_back (entriesIn ("/proc/self/task"));
        descriptors.push_back (entriesIn ("/proc/self/fd"));
        if (cycle == 0 && realKeyring)
            // The instance did ask the keyring: the keyring library's D-Bus thread runs for good.
            EXPECT_TRUE (hasThreadNamed ("gdbus")) << "the instance never asked the keyring";
    }

    // What the first cycle started for good (the session bus connection and its thread) is there
    // once; the cycles after it add nothing (a helper thread of the first may since have ended).
    for (int cycle = 1; cycle < cycles; ++cycle)
    {
        EXPECT_LE (threads[(size_t) cycle], threads[0]) << "threads after cycle " << cycle + 1;
        EXPECT_LE (descriptors[(size_t) cycle], descriptors[0]) << "descriptors after cycle " << cycle + 1;
    }

    // What the unloaded copies left unreachable is no leak of this host's to report.
    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

// Runs the child in the given scenario; its wait status (-1 when it hung) and all it printed.
std::pair<int, std::string> runChild (const char* scenario)
{
    const auto output = std::filesystem::temp_directory_path() / ("halvo-reload-output-" + std::to_string (::getpid()));
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();

    std::vector<std::string> arguments { self, "--gtest_filter=Vst3HostReload.ChildReloadingTheModule" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    ::setenv (childVariable, scenario, 1);
    pid_t child = 0;
    const auto spawned = ::posix_spawn (&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    ::unsetenv (childVariable);
    posix_spawn_file_actions_destroy (&actions);
    const int status = spawned == 0 ? test_support::waitForChild (child, std::chrono::seconds (180)) : -1;

    std::ifstream in (output);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove (output);
    return { status, text.str() };
}

// The module's own keyring library and one the host holds as well.
TEST (Vst3HostReload, TheModuleLoadsPlaysAndReadsTheAccountAgainAfterEveryUnload)
{
    for (const auto* scenario : { "alone", "held" })
    {
        SCOPED_TRACE (scenario);
        const auto [status, said] = runChild (scenario);
        ASSERT_NE (status, -1) << "the host hung\n" << said;
        EXPECT_FALSE (WIFSIGNALED (status)) << "the host died of signal " << WTERMSIG (status) << "\n" << said;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child's checks failed:\n" << said;
        for (const auto* complaint : { "cannot register existing type", "GLib-GObject", "g_once_init_leave" })
            EXPECT_EQ (said.find (complaint), std::string::npos) << complaint << " in:\n" << said;
    }
}

} // namespace vst3_host_reload_test
