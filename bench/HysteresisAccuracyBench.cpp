// How far the hysteresis stage lies from its magnetic model integrated finely (256 Runge-Kutta
// steps per 48 kHz sample), through the same IIR oversamplers: "whole_dB" is the error's energy
// over the reference's, "below5k_dB" the same below 5 kHz. The test holds them to -30 and -40 dB;
// here they stand beside the cost figures of PipelineBench (BM_HysteresisLoudNoiseOverSine,
// BM_HysteresisPluginOverTanh16x). The time is the measurement's own, mostly the reference's.

#include "tests/support/HysteresisReference.h"

#include "MachineLoad.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace hysteresis_reference;

void BM_HysteresisAccuracy (benchmark::State& state)
{
    const Case c { static_cast<double> (state.range (0)), static_cast<double> (state.range (1)), static_cast<Curve> (state.range (2)),
                   static_cast<Signal> (state.range (3)), static_cast<int> (state.range (4)) };
    Accuracy accuracy {};
    for (auto _ : state)
        accuracy = measure (c);
    state.counters["whole_dB"] = accuracy.wholeBandDb;
    state.counters["below5k_dB"] = accuracy.below5kDb;
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_HysteresisAccuracy)
    ->ArgNames ({ "width", "gainDb", "tanhCurve", "signal", "factorIndex" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 12, 24 }, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2, 4 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace
