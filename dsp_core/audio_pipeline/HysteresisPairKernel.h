#pragma once

#include "dsp_core/TransferTableSet.h"
#include "dsp_core/audio_pipeline/HysteresisModel.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"
#include "dsp_core/audio_pipeline/TransferCurveLookup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define HALVO_HYSTERESIS_PAIR_SIMD 1
#else
 #define HALVO_HYSTERESIS_PAIR_SIMD 0
#endif

namespace dsp_core::audio_pipeline
{

// Advances the stage's two channel models together with the active transfer table as their
// anhysteretic curve: channel 0 in the low and channel 1 in the high half of one register of two
// doubles.
//
// At high oversampling the model costs the latency of its chain of four dependent rate
// evaluations per sample, so the kernel shortens that chain rather than counting instructions:
// - the table segment each Runge-Kutta stage will read is read ahead (or carried over from the
//   stage before, or the last frame) at a position predicted from the rates already known, so a
//   stage only waits for its fraction t; on noisy input too almost every prediction holds;
// - the fraction t comes from the previous rate with one multiply-add;
// - the rare cases (guards, segment mispredicted, table edges, soft-clip knee, table crossfade,
//   non-finite input, a far field step) are branched to, not blended in.
// A channel whose field moves too far for one Runge-Kutta step, or across the curve's end, takes
// the scalar model's far step, the curve value that ends each piece read for both channels at
// once. Oversampled that is rare; at the host's rate, where the limit is tight, it is most frames
// of any sizeable signal: a step within the curve's ends costs about what the Runge-Kutta step
// does, one across the whole curve (loud noise) several times that, a piece per half unit of field.
// Such a step's pieces end on fixed nodes of the curve (HysteresisModel::FarPath), which the
// kernel reads once per block, and a read beyond a flat end of the table takes the end sample.
// The results equal HysteresisModel::processPair up to rounding in the last bits; processPair
// stays as the plain reference the tests and benchmarks compare with.
//
// Without SSE2 the kernel runs processPair.
class HysteresisPairKernel
{
public:
    using Gain = LinearSmoother;

    // For one block: the active table does not change within a block.
    explicit HysteresisPairKernel (const TransferTableSet& tables) noexcept;

    // One frame of channels 0 and 1, in place, whatever the table set is doing.
    void process (HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) const noexcept;

    // `length` frames of both channels in place, each frame's outputs times the next value of
    // `gain`, bounded to the model's output limit. Only while no table crossfade runs (the caller
    // checks): nothing here advances one.
    void processRun (HysteresisModel& a, HysteresisModel& b, double* x0, double* x1, int length, Gain& gain) const noexcept;

    // What a model's field history left in it (the part of its state the rate does not set), to
    // carry over a preparation at another rate, which clears it.
    struct Magnetisation
    {
        double m = 0.0, previousH = 0.0, direction = 1.0;
    };
    static Magnetisation magnetisationOf (const HysteresisModel& model) noexcept { return { model.M, model.previousH, model.direction }; }
    static void restoreMagnetisation (HysteresisModel& model, const Magnetisation& state) noexcept
    {
        model.M = state.m;
        model.previousH = state.previousH;
        model.direction = state.direction;
    }

private:
    const TransferTableSet& tables;
    const TransferTable& table;
    double directLow;      // grid positions where four samples are read directly: all inside
    double directHigh;     // the table and, with soft clip, below its knee
    double saturatedLow;   // at or below: the curve is the first sample, flat
    double saturatedHigh;  // at or above: the last sample, flat
    bool boundsOutput;
    // The active table at the far step's nodes (HysteresisModel::FarPath), read once per block.
    std::array<double, HysteresisModel::farStepNodes> nodeValues {}, nodeSlopes {};

#if HALVO_HYSTERESIS_PAIR_SIMD
    struct Pair;
    struct Segment;
    struct State;
    struct Reversibility;
    struct FrameConstants;
    struct Rate;

    // One frame of finite samples on the state (the models' fields in registers); returns the
    // outputs. `step` integrates it with Runge-Kutta, `farStep` where the field moves further.
    Pair advance (State& state, double xa, double xb, const Reversibility& reversibility, bool direct) const noexcept;
    Pair step (State& state, Pair x, const Reversibility& reversibility, bool direct) const noexcept;
    Pair farStep (State& state, Pair x, const Reversibility& reversibility, bool direct) const noexcept;
    Pair curveValue (const State& state, Pair field, Pair m, bool direct, Pair& slope) const noexcept;
    Pair nodeValue (int low, int high, Pair& slope) const noexcept;
    static int singleStepFrames (const State& state, const double* x0, const double* x1, int length) noexcept;
    static FrameConstants beginFrame (State& state, Pair h, const Reversibility& reversibility, bool direct, Pair& hDot) noexcept;
    void processNonFinite (State& state, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) const noexcept;
    void loadState (State& state, const HysteresisModel& a, const HysteresisModel& b) const noexcept;
    static void storeState (const State& state, HysteresisModel& a, HysteresisModel& b) noexcept;
    static Reversibility reversibilityOf (const State& state, Pair c) noexcept;
    static void restartFirstPosition (State& state) noexcept;
    static Pair positionPerM (const State& state) noexcept;
    static Pair madeUp (const State& state, Pair m, Pair gain) noexcept;
    static Pair isFar (const State& state, Pair h0, Pair h1) noexcept;
    static Pair fieldPosition (const State& state, Pair field) noexcept;

    // The rate at one stage, at grid position base + rateTerm; reads the stage's own segment into
    // `segment` when the position lies outside the one given.
    Rate rate (const FrameConstants& f, Pair m, Pair base, Pair rateTerm, Pair field, Segment& segment) const noexcept;
    Segment readSegment (Pair position) const noexcept;
    void flattenOutside (Segment& segment, Pair inside, Pair above) const noexcept;
    // At t = position - the segment's start; false when t lies outside the segment in either lane.
    bool evaluate (const Segment& segment, Pair t, Pair& value, Pair& slope) const noexcept;
    void lookupEach (const FrameConstants& f, Pair m, Pair field, Pair& value, Pair& slope) const noexcept;
    void applyOutputRules (Pair& value, Pair& slope) const noexcept;
#endif
};

} // namespace dsp_core::audio_pipeline
