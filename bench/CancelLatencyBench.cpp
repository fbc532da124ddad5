// How soon closing returns, and how soon what it left behind ends, while the other side never
// answers: the keyring worker closed with its keyring call stuck, and the update check closed
// while the update service keeps the request open without a word. The unit tests check what the
// code decides (it leaves the work behind rather than waiting; the cancel ends the request);
// these are the times, beside the machine's load. "close_ms" is how long the close took (the
// message thread's wait), "left_thread_ms" how long the thread left behind took to end after it.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "gui/UpdateChecker.h"
#include "service/LeftBehindThreads.h"
#include "service/auth/KeyringWorker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cancel_latency_bench
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// A loopback service that takes every connection and never answers.
class SilentService
{
public:
    SilentService()
    {
        listening = socket.createListener (0, "127.0.0.1");
        if (listening)
            acceptor = std::thread ([this] {
                while (! stopping)
                    if (auto* connection = socket.waitForNextConnection())
                        held.emplace_back (connection), ++accepted;
            });
    }

    ~SilentService()
    {
        stopping = true;
        socket.close();
        if (acceptor.joinable())
            acceptor.join();
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }
    int connections() const { return accepted.load(); }
    bool isListening() const { return listening; }

private:
    juce::StreamingSocket socket;
    bool listening = false;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;
    std::thread acceptor;
};

void pumpUntil (const std::function<bool()>& condition, double limitMs)
{
    const auto end = nowMs() + limitMs;
    while (! condition() && nowMs() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

void BM_UpdateCheckClosedWhileTheServiceIsSilent (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    SilentService service;
    if (! service.isListening())
    {
        state.SkipWithError ("no loopback listener");
        return;
    }

    double closeMs = 0.0, leftMs = 0.0;
    for (auto _ : state)
    {
        juce::Component host;
        UpdateChecker::Options options;
        options.serviceBaseUrl = service.baseUrl();
        options.openInBrowser = [] (const juce::String&) {};
        options.requestTimeoutMs = 60000; // only the cancel may end the request
        auto checker = std::make_unique<UpdateChecker> (host, options);
        const int before = service.connections();
        checker->checkForUpdates();
        pumpUntil ([&] { return service.connections() > before; }, 10000);
        juce::Thread::sleep (50); // the request waits for its answer now

        const auto start = nowMs();
        checker.reset();
        const auto closed = nowMs();
        Service::LeftBehindThreads::waitUntilNoneRun (20000);
        closeMs = std::max (closeMs, closed - start);
        leftMs = std::max (leftMs, nowMs() - closed);
    }
    state.counters["close_ms"] = closeMs;
    state.counters["left_thread_ms"] = leftMs;
    halvo_bench::reportMachineLoad (state);
}

void BM_KeyringWorkerClosedWhileItsCallIsStuck (benchmark::State& state)
{
    double closeMs = 0.0;
    for (auto _ : state)
    {
        auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto open = std::make_shared<bool> (false);
        auto worker = std::make_unique<Service::KeyringWorker>();
        worker->post ([gate, open] {
            std::unique_lock<std::mutex> lock (gate->first);
            gate->second.wait (lock, [&] { return *open; });
        });

        const auto start = nowMs();
        worker.reset();
        closeMs = std::max (closeMs, nowMs() - start);

        {
            const std::lock_guard<std::mutex> guard (gate->first);
            *open = true;
        }
        gate->second.notify_all();
        Service::LeftBehindThreads::waitUntilNoneRun (10000);
    }
    state.counters["close_ms"] = closeMs;
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_UpdateCheckClosedWhileTheServiceIsSilent)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KeyringWorkerClosedWhileItsCallIsStuck)->Iterations (5)->Unit (benchmark::kMillisecond);

} // namespace cancel_latency_bench
