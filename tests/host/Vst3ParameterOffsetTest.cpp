// Automation where the host draws it: parameter change points sent through the plug-in's own VST3
// process call with sample offsets inside the host's block, as a host's automation lanes send them.
// A queue is the sampling points of a linear curve (VST3's definition): a step is drawn as two
// points, the old value one sample before the new one.
#include "HostStateSupport.h"

#include "Vst3ParameterQueues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace parameter_offset_cases
{
namespace
{
using namespace Steinberg;
using vst3_queues::BlockChanges;
using vst3_queues::OutputChanges;
using vst3_queues::PointQueue;

constexpr double rate = 48000.0;
constexpr int totalSamples = 16384;
constexpr int gridSamples = 32;

// A step of one parameter at an absolute sample of the stream, in normalised units.
struct Step
{
    juce::String parameterName;
    int atSample;
    double value;
};

// One point of a parameter's curve at an absolute sample of the stream.
using Point = Step;

// The points that draw steps: a step at 0 is the value from the start; any later one is drawn as
// the value before it, one sample earlier, and its own.
std::vector<Point> drawSteps (const std::vector<Step>& steps)
{
    std::vector<Point> points;
    std::map<juce::String, double> held;
    for (const auto& step : steps)
    {
        if (step.atSample > 0 && held.count (step.parameterName) != 0)
            points.push_back ({ step.parameterName, step.atSample - 1, held[step.parameterName] });
        points.push_back (step);
        held[step.parameterName] = step.value;
    }
    return points;
}

struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = host_state::loadPlugin();
    Vst::IAudioProcessor* processor = nullptr;

    Hosted()
    {
        if (plugin == nullptr)
            return;
        plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        plugin->prepareToPlay (rate, 2048);
        processor = vst3_queues::audioProcessorOf (*plugin);
    }

    ~Hosted()
    {
        if (processor != nullptr)
            processor->release();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    Vst::ParamID idOf (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    return (Vst::ParamID) hosted->getParameterID().getLargeIntValue();
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    // The stream through the plug-in's own process call in blocks of `blockSize`, the steps drawn
    // as points (drawSteps).
    std::vector<float> render (int blockSize, bool offline, const std::vector<Step>& steps,
                               const std::function<void()>& betweenBlocks = {})
    {
        return renderPoints (blockSize, offline, drawSteps (steps), betweenBlocks);
    }

    // Each point sent at its offset inside the block that holds it, one queue per parameter and
    // block in the points' order; `extraQueues` adds queues of a block's own after them.
    std::vector<float> renderPoints (int blockSize, bool offline, const std::vector<Point>& points,
                                     const std::function<void()>& betweenBlocks = {},
                                     const std::function<void (int start, int n, BlockChanges&)>& extraQueues = {})
    {
        std::vector<float> input ((size_t) totalSamples), left ((size_t) totalSamples), right ((size_t) totalSamples);
        for (int i = 0; i < totalSamples; ++i)
            input[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const int n = std::min (blockSize, totalSamples - start);
            BlockChanges changes;
            std::vector<std::pair<juce::String, std::vector<std::pair<int32, double>>>> queues;
            for (const auto& point : points)
            {
                if (point.atSample < start || point.atSample >= start + n)
                    continue;
                auto queue = std::find_if (queues.begin(), queues.end(), [&] (const auto& q) { return q.first == point.parameterName; });
                if (queue == queues.end())
                    queue = queues.insert (queues.end(), { point.parameterName, {} });
                queue->second.emplace_back (point.atSample - start, point.value);
            }
            for (auto& [name, queuePoints] : queues)
                changes.queues.emplace_back (idOf (name), std::move (queuePoints));
            if (extraQueues)
                extraQueues (start, n, changes);

            std::vector<float> inLeft (input.begin() + start, input.begin() + start + n), inRight = inLeft;
            EXPECT_EQ (processBlock (start, n, offline, inLeft.data(), inRight.data(), left.data() + start, right.data() + start,
                                     changes),
                       kResultTrue);
            if (betweenBlocks)
                betweenBlocks();
        }
        return left;
    }

    // One block of the host's stream at `start` through the plug-in's own process call.
    tresult processBlock (int start, int n, bool offline, float* inLeft, float* inRight, float* outLeft, float* outRight,
                          Vst::IParameterChanges& changes, Vst::IParameterChanges* outputChanges = nullptr)
    {
        float* inputs[] = { inLeft, inRight };
        float* outputs[] = { outLeft, outRight };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = 2;
        in.channelBuffers32 = inputs;
        out.numChannels = 2;
        out.channelBuffers32 = outputs;

        // A playing host at 150 BPM, its position at the block's first sample.
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = rate;
        context.tempo = 150.0;
        context.projectTimeSamples = start;
        context.projectTimeMusic = start * context.tempo / (60.0 * rate);

        Vst::ProcessData data {};
        data.processContext = &context;
        data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = outputChanges;
        return processor->process (data);
    }

    // `n` samples of silence without parameter changes: what the host ran before.
    void runSilence (int n, bool offline)
    {
        std::vector<float> inLeft ((size_t) n), inRight ((size_t) n), outLeft ((size_t) n), outRight ((size_t) n);
        BlockChanges none;
        EXPECT_EQ (processBlock (0, n, offline, inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), none), kResultTrue);
    }

    // The plug-in's own VST3 component behind the hosted instance (owned by it), or null.
    Vst::IComponent* component() const
    {
        struct ComponentOf final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                found = static_cast<Vst::IComponent*> (client.getIComponentPtr());
            }
            Vst::IComponent* found = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        return visitor.found;
    }
};

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;
    return -1;
}

double nullDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
    return worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
}

// The parameters' values before the steps, sent at the stream's start.
std::vector<Step> withStartValues (std::vector<Step> steps, const std::vector<Step>& start)
{
    steps.insert (steps.begin(), start.begin(), start.end());
    return steps;
}
} // namespace

TEST (Vst3ParameterOffsets, AGainOrMixStepIsHeardWithinOneGridStepOfItsPointNeverBefore)
{
    // Steps between grid points, inside the host's block, at every buffer size and both modes.
    struct Case { const char* parameter; double from, to; };
    const Case cases[] = { { "Output Gain", 0.5, 0.25 }, { "Dry/Wet Mix", 1.0, 0.3 } };
    constexpr int stepAt = 5000 + 7;
    for (const auto& c : cases)
    {
        for (const bool offline : { true, false })
        {
            for (const int blockSize : { 64, 1024, 2048 })
            {
                SCOPED_TRACE (juce::String (c.parameter) + (offline ? " offline " : " real time ") + juce::String (blockSize));
                Hosted stepped, plain;
                ASSERT_TRUE (stepped.processor != nullptr && plain.processor != nullptr);
                const std::vector<Step> start { { c.parameter, 0, c.from } };
                const auto reference = plain.render (blockSize, offline, start);
                const auto heard = stepped.render (blockSize, offline, withStartValues ({ { c.parameter, stepAt, c.to } }, start));
                const int first = firstDifference (reference, heard);
                EXPECT_GE (first, stepAt);
                EXPECT_LE (first, stepAt + gridSamples);
            }
        }
    }
}

TEST (Vst3ParameterOffsets, OfflineLaneStepsAreHeardAtTheirPointAndBouncesNullAcrossBufferSizes)
{
    // Lane 01 (silent by default) comes in and goes out again; each step inside a block.
    const std::vector<Step> start { { "Lane 01 Amount", 0, 0.0 } };
    const auto steps = withStartValues ({ { "Lane 01 Amount", 3001, 1.0 }, { "Lane 01 Amount", 9100, 0.2 } }, start);

    std::vector<std::vector<float>> bounces;
    for (const int blockSize : { 64, 1024, 2048 })
    {
        SCOPED_TRACE (blockSize);
        Hosted stepped, plain;
        ASSERT_TRUE (stepped.processor != nullptr && plain.processor != nullptr);
        const auto reference = plain.render (blockSize, true, start);
        bounces.push_back (stepped.render (blockSize, true, steps));
        const int first = firstDifference (reference, bounces.back());
        EXPECT_GE (first, 3001);
        EXPECT_LE (first, 3001 + gridSamples);
    }

    EXPECT_LT (nullDb (bounces[0], bounces[1]), -100.0);
    EXPECT_LT (nullDb (bounces[0], bounces[2]), -100.0);
}

TEST (Vst3ParameterOffsets, RealTimeLaneStepIsNeverHeardBeforeItsPoint)
{
    // The table is rendered on the plug-in's message thread, which runs between the blocks here.
    constexpr int blockSize = 1024, stepAt = 6000 + 11;
    Hosted stepped, plain;
    ASSERT_TRUE (stepped.processor != nullptr && plain.processor != nullptr);
    const std::vector<Step> start { { "Lane 01 Amount", 0, 0.0 } };
    const auto pump = [] { host_state::pumpMessages (5); };
    const auto reference = plain.render (blockSize, false, start, pump);
    const auto heard = stepped.render (blockSize, false, withStartValues ({ { "Lane 01 Amount", stepAt, 1.0 } }, start), pump);
    const int first = firstDifference (reference, heard);
    EXPECT_GE (first, stepAt);
    EXPECT_NE (first, -1);
}

TEST (Vst3ParameterOffsets, OfflineBouncesWithATempoLockedLfoNullAcrossBufferSizes)
{
    // A saw on the output gain, locked to sixteenth notes of the host's position: after each
    // point the plug-in must see the position of the point's sample, not of the block's start.
    const std::vector<Step> steps {
        { "Slot 1 Type", 0, 1.0 },              // LFO
        { "Slot 1 LFO Shape", 0, 0.6 },         // Saw
        { "Slot 1 LFO Units", 0, 1.0 },         // BPM
        { "Slot 1 LFO Div", 0, 0.0 },           // 1/16
        { "Mod Depth S1 Output Gain", 0, 0.8 }, // +0.6
        { "Dry/Wet Mix", 0, 1.0 },
        { "Dry/Wet Mix", 2500, 0.9 },
        { "Dry/Wet Mix", 7777, 0.8 },
        { "Dry/Wet Mix", 12345, 0.7 },
    };

    std::vector<std::vector<float>> bounces;
    for (const int blockSize : { 64, 1024, 2048 })
    {
        Hosted hosted;
        ASSERT_TRUE (hosted.processor != nullptr);
        bounces.push_back (hosted.render (blockSize, true, steps));
    }
    EXPECT_LT (nullDb (bounces[0], bounces[1]), -100.0);
    EXPECT_LT (nullDb (bounces[0], bounces[2]), -100.0);
}

TEST (Vst3ParameterOffsets, ARampPlaysTheSameWhicheverPointsDrawItAndBouncesNullAcrossBufferSizes)
{
    // Output Gain falls linearly from 0.5 at sample 2047 to 0.25 at sample 10239 and then holds:
    // drawn by a point at every sample, one every 64 samples, or one at the end of each block
    // (a common host encoding), the plug-in plays the same ramp.
    constexpr int rampStart = 2047, rampEnd = 10239;
    const auto rampAt = [] (int sample) { return 0.5 - 0.25 * (double) (sample - rampStart) / (double) (rampEnd - rampStart); };
    struct Encoding { const char* name; int every; bool atBlockEnds; };
    const Encoding encodings[] = { { "every sample", 1, false }, { "every 64 samples", 64, false }, { "at each block's end", 0, true } };

    const auto pointsFor = [&] (const Encoding& encoding, int blockSize)
    {
        std::vector<Point> points { { "Output Gain", 0, 0.5 } };
        for (int sample = rampStart; sample <= rampEnd; ++sample)
        {
            const bool drawn = encoding.atBlockEnds ? (sample + 1) % blockSize == 0 : (sample - rampStart) % encoding.every == 0;
            if (drawn)
                points.push_back ({ "Output Gain", sample, rampAt (sample) });
        }
        return points;
    };

    Hosted first;
    ASSERT_TRUE (first.processor != nullptr);
    const auto reference = first.renderPoints (64, true, pointsFor (encodings[0], 64));
    Hosted flat;
    ASSERT_TRUE (flat.processor != nullptr);
    ASSERT_GT (nullDb (reference, flat.renderPoints (64, true, { { "Output Gain", 0, 0.5 } })), -20.0) << "the ramp is not heard";

    for (const auto& encoding : encodings)
    {
        for (const int blockSize : { 64, 1024, 2048 })
        {
            SCOPED_TRACE (juce::String (encoding.name) + ", blocks of " + juce::String (blockSize));
            Hosted hosted;
            ASSERT_TRUE (hosted.processor != nullptr);
            EXPECT_LT (nullDb (reference, hosted.renderPoints (blockSize, true, pointsFor (encoding, blockSize))), -100.0);
        }
    }
}

TEST (Vst3ParameterOffsets, AStepBehindEveryOtherParameterBusyAtEverySampleIsNeverHeardEarly)
{
    // In the block of the step every other parameter gets a point at every sample (holding its
    // value), queued before the step's parameter: far more points than any storage of points.
    // Queued once each, the step is heard on time; queued twice over (more queues than the
    // plug-in has parameters), it may be late, never early.
    constexpr int blockSize = 1024, stepAt = 5007;
    constexpr int stepBlockStart = stepAt / blockSize * blockSize;
    struct Case { const char* name; int busyRepeats; int latestFirstDifference; };
    const Case cases[] = { { "busy queues first", 1, stepAt + gridSamples },
                           { "busy queues twice over", 2, stepBlockStart + blockSize + gridSamples } };
    const std::vector<Step> start { { "Output Gain", 0, 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto render = [&] (const std::vector<Step>& steps)
        {
            Hosted hosted;
            EXPECT_TRUE (hosted.processor != nullptr);
            if (hosted.processor == nullptr)
                return std::vector<float>();
            std::vector<std::pair<Vst::ParamID, double>> busy;
            for (auto* parameter : hosted.plugin->getParameters())
                if (auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    if (parameter->getName (100) != "Output Gain")
                        busy.emplace_back ((Vst::ParamID) hostedParameter->getParameterID().getLargeIntValue(), parameter->getValue());
            EXPECT_GT (busy.size(), 441u);

            // The busy queues go first: the block's own points are moved behind them.
            return hosted.renderPoints (blockSize, true, drawSteps (steps), {}, [&] (int blockStart, int n, BlockChanges& changes)
            {
                if (blockStart != stepBlockStart)
                    return;
                std::vector<PointQueue> own (std::move (changes.queues));
                changes.queues.clear();
                for (int repeat = 0; repeat < c.busyRepeats; ++repeat)
                    for (const auto& [id, value] : busy)
                    {
                        std::vector<std::pair<int32, double>> points;
                        for (int32 i = 0; i < n; ++i)
                            points.emplace_back (i, value);
                        changes.queues.emplace_back (id, std::move (points));
                    }
                for (auto& queue : own)
                    changes.queues.push_back (std::move (queue));
            });
        };

        const auto reference = render (start);
        const auto heard = render (withStartValues ({ { "Output Gain", stepAt, 0.25 } }, start));
        const int first = firstDifference (reference, heard);
        EXPECT_GE (first, stepAt);
        EXPECT_LE (first, c.latestFirstDifference);
        EXPECT_NE (first, -1);
    }
}

TEST (Vst3ParameterOffsets, ADiscreteParameterSentOnePointTakesItsValueAtThePointNeverBefore)
{
    // A choice or a switch has no values between two points: a host's single point is its step,
    // not the end of a ramp from the block's start.
    constexpr int blockSize = 1024, stepAt = 5007;
    struct Case { const char* name; std::vector<Point> start; Point step; int latestFirstDifference; };
    const Case cases[] = {
        // The modulator slot turns from an idle envelope follower into an LFO on the output gain,
        // which the gain follows from the next grid step.
        { "choice",
          { { "Slot 1 Type", 0, 0.0 }, { "Slot 1 LFO Shape", 0, 0.6 }, { "Slot 1 LFO Units", 0, 1.0 },
            { "Slot 1 LFO Div", 0, 0.0 }, { "Mod Depth S1 Output Gain", 0, 0.8 } },
          { "Slot 1 Type", stepAt, 1.0 }, stepAt + 3 * gridSamples },
        { "switch", { { "Bypass", 0, 0.0 } }, { "Bypass", stepAt, 1.0 }, stepAt + gridSamples },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Hosted stepped, plain;
        ASSERT_TRUE (stepped.processor != nullptr && plain.processor != nullptr);
        const auto reference = plain.renderPoints (blockSize, true, c.start);
        auto points = c.start;
        points.push_back (c.step);
        const int first = firstDifference (reference, stepped.renderPoints (blockSize, true, points));
        EXPECT_GE (first, stepAt);
        EXPECT_LE (first, c.latestFirstDifference);
    }
}

} // namespace parameter_offset_cases

namespace parameter_offset_cases
{
TEST (Vst3ParameterOffsets, AStepIsHeardWithinOneGridStepOfItsPointAfterTheHostStopsAndStarts)
{
    // Whatever the host ran before (a total off the grid) and however it stops and starts the
    // plug-in, the plug-in's grid starts again with the next block, and the points are set on that
    // grid: a step drawn as a pair is heard at the first grid point at or after its point. Each
    // step lies just past where a grid counted on through the restart would put a point.
    struct Action { const char* name; std::function<void (Hosted&)> run; };
    const Action actions[] = {
        { "processing off and on", [] (Hosted& h) { h.processor->setProcessing (false); h.processor->setProcessing (true); } },
        { "deactivated and activated", [] (Hosted& h) { h.component()->setActive (false); h.component()->setActive (true); } },
        { "reset by the host", [] (Hosted& h) { h.plugin->reset(); } },
    };
    constexpr int blockSize = 256;
    const std::vector<Step> start { { "Output Gain", 0, 0.5 } };
    for (const int history : { 1, 17, 31, 45 })
    {
        const int stepAt = 4992 + (33 - history % gridSamples) % gridSamples;
        for (const auto& action : actions)
        {
            SCOPED_TRACE (juce::String (action.name) + " after " + juce::String (history) + " samples, step at "
                          + juce::String (stepAt));
            const auto renderAfterHistory = [&] (const std::vector<Step>& steps)
            {
                Hosted hosted;
                EXPECT_TRUE (hosted.processor != nullptr && hosted.component() != nullptr);
                if (hosted.processor == nullptr || hosted.component() == nullptr)
                    return std::vector<float>();
                hosted.runSilence (history, true);
                action.run (hosted);
                return hosted.render (blockSize, true, steps);
            };
            const auto reference = renderAfterHistory (start);
            const int first = firstDifference (reference, renderAfterHistory (withStartValues ({ { "Output Gain", stepAt, 0.25 } }, start)));
            EXPECT_GE (first, stepAt);
            EXPECT_LT (first, stepAt + gridSamples);
        }
    }
}

TEST (Vst3ParameterOffsets, OfPointsAtOneOffsetTheLastIsTheValueFromThere)
{
    // A jump drawn as two points at one offset: the curve reaches the first and leaves from the
    // last, so from that offset on the last plays, as if it were the only point there: inside a
    // run of a point at every sample, at the block's start, or apart from others.
    constexpr int blockSize = 1024, blockStart = 4096;
    const double held = 0.5, plus6 = 42.0 / 72.0, minus24 = 12.0 / 72.0;
    struct Case { const char* name; int at; bool everySample; };
    const Case cases[] = { { "inside a point at every sample", 64, true },
                           { "at the block's start, a point at every sample", 0, true },
                           { "at the block's start", 0, false },
                           { "apart from others", 64, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pointsFor = [&] (bool withFirst)
        {
            std::vector<Point> points { { "Output Gain", 0, held } };
            for (int i = 0; i < blockSize; ++i)
            {
                const int sample = blockStart + i;
                if (i == c.at)
                {
                    if (withFirst)
                        points.push_back ({ "Output Gain", sample, plus6 });
                    points.push_back ({ "Output Gain", sample, minus24 });
                }
                else if (c.everySample || i == c.at - 1)
                {
                    points.push_back ({ "Output Gain", sample, i < c.at ? held : minus24 });
                }
            }
            return points;
        };
        Hosted jump, single;
        ASSERT_TRUE (jump.processor != nullptr && single.processor != nullptr);
        const auto expected = single.renderPoints (blockSize, true, pointsFor (false));
        EXPECT_EQ (firstDifference (expected, jump.renderPoints (blockSize, true, pointsFor (true))), -1);
    }
}

TEST (Vst3ParameterOffsets, AValueThePlugInSnapsIsReportedToTheHost)
{
    // The envelope times and side filter snap to whole units on a skewed range, whose steps a host
    // cannot keep to; Env Gain declares its steps, but a host may still send a value between them.
    // Either way the host learns the value that plays; a continuous value is not sent back.
    using Range = juce::NormalisableRange<float>;
    struct Case { const char* name; double sent; Range range; bool snaps; };
    const Case cases[] = {
        { "Slot 1 Env Attack", 0.5, Range (0.0f, 10000.0f, 1.0f, 0.2f), true },
        { "Slot 2 Env Release", 0.61, Range (0.0f, 10000.0f, 1.0f, 0.2f), true },
        { "Slot 1 Env HPF Hz", 0.33, Range (0.0f, 500.0f, 1.0f, 0.3f), true },
        { "Slot 1 Env Gain", 0.71, Range (-36.0f, 36.0f, 1.0f, 1.0f), true },
        { "Output Gain", 0.71, Range (-36.0f, 36.0f), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Hosted hosted;
        ASSERT_TRUE (hosted.processor != nullptr);
        BlockChanges in;
        in.queues.emplace_back (hosted.idOf (c.name), std::vector<std::pair<int32, double>> { { 0, c.sent } });
        OutputChanges out;
        constexpr int n = 256;
        std::vector<float> inLeft (n), inRight (n), outLeft (n), outRight (n);
        ASSERT_EQ (hosted.processBlock (0, n, true, inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), in, &out), kResultTrue);

        const auto reported = out.lastValueOf (hosted.idOf (c.name));
        if (! c.snaps)
        {
            EXPECT_FALSE (reported.has_value());
            continue;
        }
        const double plays = c.range.convertTo0to1 (c.range.snapToLegalValue (c.range.convertFrom0to1 ((float) c.sent)));
        ASSERT_GT (std::abs (plays - c.sent), 1.0e-5);
        ASSERT_TRUE (reported.has_value());
        EXPECT_NEAR (*reported, plays, 1.0e-6);
    }
}

} // namespace parameter_offset_cases
