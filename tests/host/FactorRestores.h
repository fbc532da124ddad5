#pragma once

// What the latency tests of the raw host share: states restored with another oversampling factor,
// and the restarts that tell the host a new latency.

#include "HostStateSupport.h"
#include "RawVst3Host.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace host_state
{

// The plug-in's block with the given oversampling factor index.
inline juce::MemoryBlock stateWithFactor (raw_vst3::Host& host, int factor)
{
    auto trees = treesOf (pluginBlock (host.componentState()));
    for (auto& tree : trees)
        if (tree.hasType ("PluginSettings"))
            tree.setProperty ("oversampling", factor, nullptr);
    return blockOf (trees);
}

// How many restarts telling a new latency the host had on the given thread.
inline int latencyRestartsOn (const std::vector<raw_vst3::RecordingHandler::Call>& calls, std::thread::id thread)
{
    int count = 0;
    for (const auto& call : calls)
        count += call.name == "restartComponent" && (call.restartFlags & Steinberg::Vst::kLatencyChanged) != 0 && call.thread == thread ? 1 : 0;
    return count;
}

// How many restarts telling a new latency the host had, on any thread.
inline int latencyRestartsIn (const std::vector<raw_vst3::RecordingHandler::Call>& calls)
{
    int count = 0;
    for (const auto& call : calls)
        count += call.name == "restartComponent" && (call.restartFlags & Steinberg::Vst::kLatencyChanged) != 0 ? 1 : 0;
    return count;
}

// How many restarts of any kind the host had.
inline int restartsIn (const std::vector<raw_vst3::RecordingHandler::Call>& calls)
{
    int count = 0;
    for (const auto& call : calls)
        count += call.name == "restartComponent" ? 1 : 0;
    return count;
}

// The restart flags of every restart the host had, or-ed.
inline Steinberg::int32 restartFlagsIn (const std::vector<raw_vst3::RecordingHandler::Call>& calls)
{
    Steinberg::int32 flags = 0;
    for (const auto& call : calls)
        if (call.name == "restartComponent")
            flags |= call.restartFlags;
    return flags;
}

// A host's set-up on a loader thread of its own, which has ended when the host is ready.
inline void setUpOnAThreadThatEnds (const std::function<void()>& setUp)
{
    std::thread setUpThread (setUp);
    setUpThread.join();
}

// The host's UI thread for a while, the editor closed: its own messages only (the plug-in's run
// on a thread of its own), so what a restore posted plays out.
inline void waitOnUiThread (int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        dispatchPending();
    }
}

} // namespace host_state
