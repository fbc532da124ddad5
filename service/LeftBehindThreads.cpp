#include "service/LeftBehindThreads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Service
{

struct LeftBehindThreads::State
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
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
    ~WaitAtUnload() { LeftBehindThreads::waitUntilNoneRun (LeftBehindThreads::unloadWaitMs); }
};

const WaitAtUnload waitAtUnload;
} // namespace

LeftBehindThreads::Ticket::~Ticket()
{
    if (state == nullptr)
        return; // moved from

    const std::lock_guard<std::mutex> guard (state->lock);
    --state->count;
    state->changed.notify_all();
}

LeftBehindThreads::Ticket LeftBehindThreads::enter()
{
    auto state = sharedState();
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        ++state->count;
    }
    return Ticket (std::move (state));
}

int LeftBehindThreads::running()
{
    auto state = sharedState();
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->count;
}

bool LeftBehindThreads::waitUntilNoneRun (int timeoutMs)
{
    auto state = sharedState();
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0),
                                    [&] { return state->count == 0; });
}

} // namespace Service
