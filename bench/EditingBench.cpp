// Cost of the interactive editing paths that must fit in one 16 ms editor frame: one brush
// application of a paint stroke (including the per-stroke noise or smoothing pass, which the first
// application of a stroke pays) and one equation lane render of 16384 samples.

#include "dsp_core/EquationLane.h"
#include "dsp_core/HarmonicBasis.h"
#include "dsp_core/LaneMixer.h"
#include "transfer_function_editor/handlers/EquationOperationHandler.h"
#include "transfer_function_editor/handlers/PaintOperationHandler.h"
#include "transfer_function_editor/services/BrushSettings.h"

#include "MachineLoad.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace transfer_function_editor;

dsp_core::LaneMixer& sharedMixer()
{
    static dsp_core::LaneMixer mixer;
    return mixer;
}

struct PaintRig
{
    explicit PaintRig (Services::BrushType type)
    {
        brush.brushType = type;
        brush.createStrategy();
        brush.applySizePreset (Services::BrushSize::Large);

        std::vector<double> curve (16384);
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = std::tanh (2.0 * (2.0 * static_cast<double> (i) / 16383.0 - 1.0));
        sharedMixer().setLaneCurve (1, curve);
    }

    Services::BrushSettings brush;
    TableConfig config;
    Handlers::PaintOperationHandler handler { sharedMixer(), &brush, &config, [] { return true; }, [] { return 1; } };
};

// A press: the stroke starts and the brush is applied once, mirrored for an odd-symmetric lane.
void BM_PaintStrokeFirstApplication (benchmark::State& state)
{
    PaintRig rig (static_cast<Services::BrushType> (state.range (0)));

    for (auto _ : state)
    {
        rig.handler.lastIndex = -1;
        rig.brush.strategy->beginStroke();
        rig.handler.paintAt (0.3, 0.7, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PaintStrokeFirstApplication)
    ->ArgName ("brush")
    ->DenseRange (0, 4)
    ->Unit (benchmark::kMicrosecond);

// A drag to a new position within a running stroke (the Standard brush draws a straight line).
void BM_PaintStrokeDragApplication (benchmark::State& state)
{
    PaintRig rig (static_cast<Services::BrushType> (state.range (0)));
    rig.brush.strategy->beginStroke();
    rig.handler.paintAt (0.3, 0.7, false);

    bool forward = true;
    for (auto _ : state)
    {
        rig.handler.paintAt (forward ? 0.32 : 0.3, 0.6, true);
        forward = ! forward;
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PaintStrokeDragApplication)
    ->ArgName ("brush")
    ->DenseRange (0, 4)
    ->Unit (benchmark::kMicrosecond);

// One render of a compiled lane equation into 16384 samples: f(x) form and f(n) form.
void BM_EquationRender (benchmark::State& state)
{
    static dsp_core::HarmonicBasis basis = []
    {
        dsp_core::HarmonicBasis b (40);
        b.build (-1.0, 1.0);
        return b;
    }();

    dsp_core::EquationSlot slot;
    const bool harmonic = state.range (0) == 1;
    if (! dsp_core::compileEquation (harmonic ? "1/n" : "x + m*x^3", true, slot))
    {
        state.SkipWithError ("equation did not compile");
        return;
    }

    std::vector<double> curve;
    double m = 0.0;
    for (auto _ : state)
    {
        m = m > 0.9 ? 0.0 : m + 0.01;
        benchmark::DoNotOptimize (dsp_core::renderEquationLane (slot, m, basis, curve));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EquationRender)->ArgName ("harmonicForm")->DenseRange (0, 1)->Unit (benchmark::kMicrosecond);

// A Morph change re-rendering one equation lane from its cached compiled slot.
void BM_EquationLaneMorphReevaluation (benchmark::State& state)
{
    auto& mixer = sharedMixer();
    mixer.initializeDefaultLanes();
    Handlers::EquationOperationHandler handler (mixer, [] { return 2; }, [] { return 0.0; });

    Handlers::UnifiedExpressionResult result;
    handler.applyExpression (result, "x + m*x^3", true);
    if (! result.success)
    {
        state.SkipWithError (result.message.toRawUTF8());
        return;
    }

    double m = 0.0;
    for (auto _ : state)
    {
        m = m > 0.9 ? 0.0 : m + 0.01;
        handler.reevaluateEquationLanes (m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EquationLaneMorphReevaluation)->Unit (benchmark::kMicrosecond);

// A Morph change with a hostile state loaded: a hundred lanes of an equation of m heavy enough that
// only a few fit in the work one restore may cost. The message thread pays this per redraw.
void BM_HostileEquationLanesMorphReevaluation (benchmark::State& state)
{
    auto& mixer = sharedMixer();
    const auto heavy = juce::String::repeatedString ("sin(x+m)+", 30) + "x";
    mixer.numLanes = dsp_core::LaneMixer::maxLanes;
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        mixer.lanes[static_cast<size_t> (i)].contentType = dsp_core::LaneMixer::Equation;
        mixer.lanes[static_cast<size_t> (i)].equationText = heavy;
    }
    Handlers::EquationOperationHandler handler (mixer, [] { return -1; }, [] { return 0.0; });
    handler.reevaluateEquationLanes (0.0); // compiles every lane once

    double m = 0.0;
    for (auto _ : state)
    {
        m = m > 0.9 ? 0.0 : m + 0.01;
        handler.reevaluateEquationLanes (m);
        benchmark::ClobberMemory();
    }
    halvo_bench::reportMachineLoad (state);
    mixer.initializeDefaultLanes();
}
BENCHMARK (BM_HostileEquationLanesMorphReevaluation)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
