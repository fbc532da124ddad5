#include "service/LeftBehindThreads.h"

#include "service/ProgramImage.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>

namespace Service
{

struct LeftBehindThreads::State
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    int awaited = 0; // of count, those with AtExit::waitForIt
};

namespace
{
// Shared with every ticket: a thread that ends after the module's statics have gone still finds
// its counter.
std::shared_ptr<LeftBehindThreads::State>& sharedState()
{
    static auto state = std::make_shared<LeftBehindThreads::State>();
    return state;
}

// Constructed after the state (it asks for it first), so destroyed before it, as the module unloads.
struct WaitAtUnload
{
    WaitAtUnload() { sharedState(); }
    ~WaitAtUnload() { LeftBehindThreads::waitUntilNoneAwaited (LeftBehindThreads::unloadWaitMs); }
};

const WaitAtUnload waitAtUnload;

// A thread left behind runs this module's code to its last instruction, after its ticket is
// released and possibly after the host has closed the module: from the first one on, the module
// (and the libraries it loaded) stays mapped for the rest of the process. The host's dlclose then
// leaves it in place and runs no static destructor of it. Taken here, not when the threads start,
// so that a module whose threads were all joined still unloads. A program (the Standalone, a test)
// is never unloaded: nothing to keep.
bool keepThisModuleMapped()
{
    static const bool kept = []
    {
        const auto* self = reinterpret_cast<const void*> (&keepThisModuleMapped);
        if (ProgramImage::contains (self))
            return true;
        Dl_info info {};
        if (::dladdr (self, &info) == 0 || info.dli_fname == nullptr)
            return false;
        // NOLOAD: the copy already loaded, never a new one. The reference is never given back.
        return ::dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    return kept;
}

std::atomic<LeftBehindThreads::ModuleKeeper> moduleKeeper { &keepThisModuleMapped };

// A thread that may run this module's code after an unload that could not be prevented is waited
// for as the module goes (at most unloadWaitMs), like one that owes a write, and said so once.
LeftBehindThreads::AtExit whatToDoAtExit (LeftBehindThreads::AtExit asked)
{
    if (moduleKeeper.load()())
        return asked;

    if (asked == LeftBehindThreads::AtExit::abandon)
    {
        static std::atomic<bool> told { false };
        if (! told.exchange (true))
            juce::Logger::writeToLog ("This module could not be kept loaded for a thread left behind: it is waited "
                                      "for as the module goes, as long as "
                                      + juce::String (LeftBehindThreads::unloadWaitMs) + " ms.");
    }
    return LeftBehindThreads::AtExit::waitForIt;
}
} // namespace

LeftBehindThreads::Ticket::~Ticket()
{
    if (state == nullptr)
        return; // moved from

    const std::lock_guard<std::mutex> guard (state->lock);
    --state->count;
    if (atExit == AtExit::waitForIt)
        --state->awaited;
    state->changed.notify_all();
}

LeftBehindThreads::Ticket LeftBehindThreads::enter (AtExit asked)
{
    // Also for a thread abandoned at the exit: it may still run this module's code after a host
    // closed the module.
    const auto atExit = whatToDoAtExit (asked);
    auto state = sharedState();
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        ++state->count;
        if (atExit == AtExit::waitForIt)
            ++state->awaited;
    }
    return Ticket (std::move (state), atExit);
}

LeftBehindThreads::ModuleKeeper LeftBehindThreads::replaceModuleKeeper (ModuleKeeper keeper)
{
    return moduleKeeper.exchange (keeper != nullptr ? keeper : &keepThisModuleMapped);
}

int LeftBehindThreads::running()
{
    auto state = sharedState();
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->count;
}

int LeftBehindThreads::awaitedAtExit()
{
    auto state = sharedState();
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->awaited;
}

bool LeftBehindThreads::waitUntilNoneRun (int timeoutMs)
{
    auto state = sharedState();
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0),
                                    [&] { return state->count == 0; });
}

bool LeftBehindThreads::waitUntilNoneAwaited (int timeoutMs)
{
    auto state = sharedState();
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0),
                                    [&] { return state->awaited == 0; });
}

} // namespace Service
