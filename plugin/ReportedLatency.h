#pragma once

#include <atomic>

namespace plugin_core
{

// The latency a plug-in reports, as its wrapper hands it to the host. A host reads the latency on
// any of its threads while a restore on another thread may change it; JUCE keeps it in a plain
// field, so the wrapper reads it here instead, where each change is stored before it is told.
class ReportedLatency
{
public:
    virtual ~ReportedLatency() = default;

    int getReportedLatencySamples() const noexcept { return reportedLatencySamples.load (std::memory_order_relaxed); }

protected:
    void storeReportedLatency (int samples) noexcept { reportedLatencySamples.store (samples, std::memory_order_relaxed); }

private:
    std::atomic<int> reportedLatencySamples { 0 };
};

} // namespace plugin_core
