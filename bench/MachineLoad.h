#pragma once

#include <benchmark/benchmark.h>

#include <fstream>

namespace halvo_bench
{

// Puts the machine's load averages (/proc/loadavg) beside a benchmark's figures: a time taken
// while other work ran is read against how busy the machine was.
inline void reportMachineLoad (benchmark::State& state)
{
    double oneMinute = -1.0;
    double fiveMinutes = -1.0;
    std::ifstream file ("/proc/loadavg");
    file >> oneMinute >> fiveMinutes;
    state.counters["load_1min"] = oneMinute;
    state.counters["load_5min"] = fiveMinutes;
}

} // namespace halvo_bench
