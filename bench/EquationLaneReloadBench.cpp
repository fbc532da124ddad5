// Reading back a mix of a hundred equation lanes at Morph 0.6, and redrawing it for a new Morph
// value: every lane is drawn (the silent-lane count beside each time must read 0). A hundred
// copies of one equation (a duplicated lane) are drawn once and copied; a hundred different ones
// (the equation scaled by a factor of each lane's own) are all evaluated. Forty different lanes
// of the second mix are the most of it a read drew before, when the lanes past them stayed
// silent: the reference a read of the whole mix is held against.

#include "MachineLoad.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixerStateReading.h"
#include "transfer_function_editor/handlers/EquationOperationHandler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using dsp_core::LaneMixer;

namespace
{
const char* const mixes[] = {
    "tanh(3*x)*cos(m*pi*x/2) + 0.1*sin(5*pi*x)",
    "tanh(2*x) + 0.2*tanh(6*x*m)^2 - 0.1*sin(3*pi*x)*cos(pi*x*m)",
};

std::unique_ptr<LaneMixer> equationMix (const juce::String& text, int lanes, bool different)
{
    auto mixer = std::make_unique<LaneMixer>();
    while (mixer->numLanes < lanes)
        mixer->addLane();
    while (mixer->numLanes > lanes)
        mixer->removeLane (mixer->numLanes - 1);
    for (int i = 0; i < lanes; ++i)
    {
        auto& lane = mixer->lanes[(size_t) i];
        lane.contentType = LaneMixer::Equation;
        lane.equationText = different ? "(" + text + ")*" + juce::String (1.0 + i / 1000.0) : text;
    }
    return mixer;
}

int silentLanes (const LaneMixer& mixer)
{
    int silent = 0;
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        const auto& table = mixer.lanes[(size_t) i].table;
        silent += std::all_of (table.begin(), table.end(), [] (double v) { return v == 0.0; }) ? 1 : 0;
    }
    return silent;
}

// Arguments: the mix, how many of its lanes, and whether each lane has an equation of its own.
void BM_ReadEquationMixAtMorph (benchmark::State& state)
{
    const auto tree = equationMix (mixes[state.range (0)], (int) state.range (1), state.range (2) != 0)->toValueTree();
    LaneMixer mixer;
    for (auto _ : state)
    {
        dsp_core::emptyLaneSlots (mixer);
        benchmark::DoNotOptimize (dsp_core::readLaneMixerAtMorph (mixer, tree, 0.6));
    }
    halvo_bench::reportMachineLoad (state);
    state.counters["silent_lanes"] = silentLanes (mixer);
}
BENCHMARK (BM_ReadEquationMixAtMorph)
    ->Args ({ 0, 100, 0 })
    ->Args ({ 1, 100, 0 })
    ->Args ({ 0, 100, 1 })
    ->Args ({ 1, 100, 1 })
    ->Args ({ 1, 40, 1 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

void BM_RedrawEquationMixForMorph (benchmark::State& state)
{
    auto mixer = equationMix (mixes[state.range (0)], 100, state.range (1) != 0);
    transfer_function_editor::Handlers::EquationOperationHandler handler (*mixer, [] { return 0; }, [] { return 0.0; });
    handler.reevaluateEquationLanes (0.3); // compiles every lane once, as the first Morph change does
    double morph = 0.6;
    for (auto _ : state)
    {
        handler.reevaluateEquationLanes (morph);
        morph = morph == 0.6 ? 0.61 : 0.6;
    }
    halvo_bench::reportMachineLoad (state);
    state.counters["silent_lanes"] = silentLanes (*mixer);
}
BENCHMARK (BM_RedrawEquationMixForMorph)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 1, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
