#pragma once

// What the latency tests of the raw host share: states restored with another oversampling factor,
// and the restarts that tell the host a new latency.

#include "HostStateSupport.h"
#include "RawVst3Host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The plug-in's block with the given factor index, Input Gain (dB) and hysteresis setting.
inline juce::MemoryBlock stateWith (raw_vst3::Host& host, int factor, double inputGainDb, bool hysteresis)
{
    auto trees = treesOf (pluginBlock (host.componentState()));
    for (auto& tree : trees)
    {
        if (tree.hasType ("PluginSettings"))
        {
            tree.setProperty ("oversampling", factor, nullptr);
            tree.setProperty ("hysteresis", hysteresis, nullptr);
        }
        if (tree.hasType ("PARAMETERS"))
            if (auto gain = tree.getChildWithProperty ("id", "inputGain"); gain.isValid())
                gain.setProperty ("value", inputGainDb, nullptr);
    }
    return blockOf (trees);
}

// A sine played through a host block by block, both channels: what went in and came out.
struct SineTake
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double frequency = 1000.0, amplitude = 0.5;
    std::vector<double> in, out;
};

inline void playSine (raw_vst3::Host& host, SineTake& take, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<float> left ((size_t) take.blockSize), right ((size_t) take.blockSize);
        for (int i = 0; i < take.blockSize; ++i)
        {
            const double t = (double) (take.in.size() + (size_t) i) / take.sampleRate;
            left[(size_t) i] = right[(size_t) i] = (float) (take.amplitude * std::sin (juce::MathConstants<double>::twoPi * take.frequency * t));
        }
        take.in.insert (take.in.end(), left.begin(), left.end());
        host.processAudio (left, right, {}, Steinberg::Vst::kRealtime);
        take.out.insert (take.out.end(), left.begin(), left.end());
    }
}

// The largest step from one output sample to the next in [from, to).
inline double largestStep (const std::vector<double>& x, int from, int to)
{
    double step = 0.0;
    for (int n = std::max (1, from); n < std::min (to, (int) x.size()); ++n)
        step = std::max (step, std::abs (x[(size_t) n] - x[(size_t) n - 1]));
    return step;
}

// How far the output stands from the input at the least over 1 ms windows in [from, to): where
// the shaper works hard, a stretch of the unprocessed input brings it near zero at any delay.
inline double leastShaping (const SineTake& take, int from, int to)
{
    const int ms = (int) (take.sampleRate / 1000.0);
    double lowest = 1.0e9;
    for (int start = from; start + ms <= std::min (to, (int) take.out.size()); start += ms / 2)
    {
        double sum = 0.0;
        for (int n = start; n < start + ms; ++n)
            sum += (take.out[(size_t) n] - take.in[(size_t) n]) * (take.out[(size_t) n] - take.in[(size_t) n]);
        lowest = std::min (lowest, std::sqrt (sum / ms));
    }
    return lowest;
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
