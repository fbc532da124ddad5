// Automation where the host draws it: parameter change points sent through the plug-in's own VST3
// process call with sample offsets inside the host's block, as a host's automation lanes send them.
#include "HostStateSupport.h"

// The VST3 interfaces, to call the plug-in's process with points of our own.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace parameter_offset_cases
{
namespace
{
using namespace Steinberg;

constexpr double rate = 48000.0;
constexpr int totalSamples = 16384;
constexpr int gridSamples = 32;

// One parameter's points for one block.
class PointQueue final : public Vst::IParamValueQueue
{
public:
    PointQueue (Vst::ParamID parameter, std::vector<std::pair<int32, double>> blockPoints)
        : id (parameter), points (std::move (blockPoints)) {}

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives with the test's block
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class BlockChanges final : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<PointQueue> queues;
};

// A step of one parameter at an absolute sample of the stream, in normalised units.
struct Step
{
    juce::String parameterName;
    int atSample;
    double value;
};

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

        struct ComponentOf final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
            }
            Vst::IComponent* component = nullptr;
        } found;
        plugin->getExtensions (found);
        if (found.component != nullptr)
            found.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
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

    // The stream through the plug-in's own process call in blocks of `blockSize`, each step
    // sent as a point at its offset inside the block that holds it.
    std::vector<float> render (int blockSize, bool offline, const std::vector<Step>& steps,
                               const std::function<void()>& betweenBlocks = {})
    {
        std::vector<float> input ((size_t) totalSamples), left ((size_t) totalSamples), right ((size_t) totalSamples);
        for (int i = 0; i < totalSamples; ++i)
            input[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const int n = std::min (blockSize, totalSamples - start);
            BlockChanges changes;
            for (const auto& step : steps)
                if (step.atSample >= start && step.atSample < start + n)
                    changes.queues.emplace_back (idOf (step.parameterName),
                                                 std::vector<std::pair<int32, double>> { { step.atSample - start, step.value } });

            std::vector<float> inLeft (input.begin() + start, input.begin() + start + n), inRight = inLeft;
            float* inputs[] = { inLeft.data(), inRight.data() };
            float* outputs[] = { left.data() + start, right.data() + start };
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
            EXPECT_EQ (processor->process (data), kResultTrue);
            if (betweenBlocks)
                betweenBlocks();
        }
        return left;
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

} // namespace parameter_offset_cases
