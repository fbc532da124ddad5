#include <gtest/gtest.h>

#include "dsp_core/EventDrivenRenderer.h"
#include "dsp_core/RealtimeAsyncDelivery.h"
#include "plugin/PlainValueParameters.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/RangeRoundTrip.h"
#include "tests/dsp_core/MessagePump.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

// The host's wrapper sets automated values at every control grid point without announcing them
// (their listeners hear them once, at the block's end): what plays must follow the set values
// all the same, exactly as if each had been announced.
namespace unannounced_values
{
using namespace processor_test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

using ProcessorSetup = std::function<void (PluginAudioProcessor&)>;

// Sets a value as the wrapper does inside a block: the parameter alone, no listener hears it.
void setUnannounced (PluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr);
    static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (parameter->convertTo0to1 (value));
}

// Hands a value to the processor as the host's wrapper does inside a block when the processor
// takes sampled values itself: the parameter is set only where the processor declines.
void handSampled (PluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr);
    const float normalised = parameter->convertTo0to1 (value);
    if (! processor.takeSampledValue (*parameter, normalised))
        static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (normalised);
}

// Two blocks of a loud sine; `change` runs between them, as a grid point's sets do.
juce::AudioBuffer<double> play (const ProcessorSetup& setup, const ProcessorSetup& change)
{
    PluginAudioProcessor processor;
    setup (processor);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<double> output (2, 2 * block);
    fillSine (output, 0, 441.0, rate, 0.8);
    juce::MidiBuffer midi;
    juce::AudioBuffer<double> first (output.getArrayOfWritePointers(), 2, 0, block);
    processor.processBlock (first, midi);
    change (processor);
    juce::AudioBuffer<double> second (output.getArrayOfWritePointers(), 2, block, block);
    processor.processBlock (second, midi);
    return output;
}

bool identical (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (double) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

struct Case
{
    const char* id;
    float value;
    ProcessorSetup setup;
};
} // namespace

TEST (UnannouncedValues, PlayExactlyAsAnnouncedOnes)
{
    const ProcessorSetup none = [] (PluginAudioProcessor&) {};
    const auto lfoOnOutput = [] (PluginAudioProcessor& p)
    {
        setRaw (p, "slot2_lfo_rate", 20.0f);
        setRaw (p, "modDepth_slot2_outputGain", 0.5f);
    };
    const std::vector<Case> cases {
        { "outputGain", -24.0f, none },
        { "inputGain", 18.0f, none },
        { "dry_wet_mix", 10.0f, none },
        { "slot2_lfo_shape", 1.0f, lfoOnOutput }, // a choice: the LFO starts moving the output gain
        { "slot2_lfo_rate", 0.5f, [] (PluginAudioProcessor& p)
          {
              setRaw (p, "slot2_lfo_shape", 1.0f);
              setRaw (p, "modDepth_slot2_outputGain", 0.5f);
          } }, // skewed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto unchanged = play (c.setup, [] (PluginAudioProcessor&) {});
        const auto announced = play (c.setup, [&c] (PluginAudioProcessor& p) { setRaw (p, c.id, c.value); });
        const auto unannounced = play (c.setup, [&c] (PluginAudioProcessor& p) { setUnannounced (p, c.id, c.value); });
        const auto sampled = play (c.setup, [&c] (PluginAudioProcessor& p) { handSampled (p, c.id, c.value); });
        EXPECT_FALSE (identical (announced, unchanged));
        EXPECT_TRUE (identical (unannounced, announced));
        EXPECT_TRUE (identical (sampled, announced));
    }
}

TEST (UnannouncedValues, ASampledValueTakenByTheProcessorIsWhatASetMakesOfItAndLeavesTheParameter)
{
    // The wrapper hands the processor the values it samples inside a block instead of setting
    // each parameter at every grid point. What the audio thread reads is then what the set would
    // have made it, to the bit, for every range (skewed, stepped, choices) and values that do not
    // round-trip exactly; the parameter keeps its value until the block's end announces it. The
    // automation slots are set as parameters.
    PluginAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const bool inTree = ranged != nullptr && processor.parameters.getParameter (ranged->getParameterID()) == ranged;
        const float before = parameter->getValue();
        if (! inTree)
        {
            EXPECT_FALSE (processor.takeSampledValue (*parameter, 0.77f)) << parameter->getName (40);
            EXPECT_EQ (parameter->getValue(), before) << parameter->getName (40);
            continue;
        }

        // A ramp's values across the whole range (many do not survive the range's round trip
        // exactly), and values beyond it.
        std::vector<float> values { -0.25f, 0.999999f, 1.5f };
        for (int i = 0; i <= 1000; ++i)
            values.push_back ((float) i / 1000.0f + 0.000123f * (float) (i % 7));

        const auto& plain = plugin_core::plainValueOf (ranged)->get();
        int mismatches = 0, setsMade = 0;
        for (const float normalised : values)
        {
            if (! processor.takeSampledValue (*parameter, normalised))
            {
                ADD_FAILURE() << ranged->getParameterID() << " is not taken";
                break;
            }
            const float taken = plain.load();
            setsMade += parameter->getValue() != before ? 1 : 0;
            parameter->setValue (normalised);
            mismatches += taken != plain.load() ? 1 : 0;
            parameter->setValue (before);
        }
        EXPECT_EQ (mismatches, 0) << ranged->getParameterID() << ": a set makes another value of what was taken";
        EXPECT_EQ (setsMade, 0) << ranged->getParameterID() << ": taking a value set the parameter";
    }

    // A parameter of another processor, at the same index as one taken here, is not taken.
    PluginAudioProcessor other;
    auto* foreign = other.parameters.getParameter ("dry_wet_mix");
    const float mixBefore = processor.parameters.getRawParameterValue ("dry_wet_mix")->load();
    EXPECT_FALSE (processor.takeSampledValue (*foreign, 0.25f));
    EXPECT_EQ (plugin_core::plainValueOf (processor.parameters.getParameter ("dry_wet_mix"))->get().load(), mixBefore);
}

TEST (UnannouncedValues, TheGainLinkFollowsAnUnannouncedInputGain)
{
    PluginAudioProcessor processor;
    processor.setGainLinkEnabled (true);
    auto& output = *processor.parameters.getParameter ("outputGain");

    setUnannounced (processor, "inputGain", 12.0f);
    dsp_core::deliverRealtimeAsyncRequestsNow();

    EXPECT_NEAR (processor.playedOutputGain(), -12.0f, 1.0e-4f);
    EXPECT_EQ (output.getValue(), output.getDefaultValue()); // the link offsets, it writes nothing
}

TEST (UnannouncedValues, AnnouncedValuesMatchTheTreesRawValuesToTheBit)
{
    // What the audio thread reads is what the tree holds once it has heard the change, for every
    // range (skewed, stepped, choices) and for values that do not round-trip exactly.
    PluginAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || processor.parameters.getParameter (ranged->getParameterID()) != ranged)
            continue;
        auto* plain = plugin_core::plainValueOf (ranged);
        ASSERT_NE (plain, nullptr) << ranged->getParameterID();
        const auto* tree = processor.parameters.getRawParameterValue (ranged->getParameterID());
        EXPECT_EQ (plain->get().load(), tree->load()) << ranged->getParameterID() << " at its default";

        for (const float normalised : { 0.0f, 0.1234567f, 0.333333f, 0.5f, 0.77f, 0.999999f, 1.0f })
        {
            ranged->setValueNotifyingHost (normalised);
            EXPECT_EQ (plain->get().load(), tree->load()) << ranged->getParameterID() << " at " << normalised;
        }
    }
}
} // namespace unannounced_values

// In real time the table follows Morph through renders on the message thread. A value the host
// moves at every control grid point must not start a render (a wake of the renderer's thread, a
// table and a crossfade restarted from a frozen mix) at each point; a lone step must still be
// heard at once, and a movement must land where it ends.
namespace moving_morph_render_cases
{
namespace
{
constexpr double rate = 48000.0;
constexpr int gridStep = PluginAudioProcessor::controlGridSamples;
constexpr int tableStep = 16 * gridStep; // how often the modulators reach the table

using dsp_core_test::pumpUntil;

// A processor playing one grid step per call on a thread of its own (the host's audio thread:
// the test thread is the message thread), with "morph" set as the host's wrapper sets an
// automated value inside a block: unannounced.
class MovingMorph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (rate, tableStep);
        morph = processor.parameters.getParameter ("morph");
        ASSERT_NE (processor.transferFunction->getRenderer(), nullptr);
        // The first table and whatever the construction asked for are rendered by now.
        pumpUntil ([this] { return renderedAll(); }, 2000);
        ASSERT_TRUE (renderedAll());
    }

    void playGridStep (float morphValue)
    {
        morph->setValue (morphValue);
        std::thread audio ([this] {
            juce::AudioBuffer<double> piece (2, gridStep);
            piece.clear();
            juce::MidiBuffer midi;
            processor.processBlock (piece, midi);
        });
        audio.join();
    }

    int renders() const { return processor.transferFunction->getRenderer()->getRenderCount(); }
    bool renderedAll() const
    {
        return processor.transferFunction->getRenderer()->getLastVersion() == processor.transferFunction->laneMixer.version.load();
    }

    PluginAudioProcessor processor;
    juce::AudioProcessorParameter* morph = nullptr;
};

// A ramp over one table step: one render, not sixteen. Each point gives the message thread the
// time to render a request that reached it (the renderer's fallback poll may add one more). The
// next table step renders the value then in force.
TEST_F (MovingMorph, AMorphMovingAtEveryGridPointRendersOncePerTableStep)
{
    const int before = renders();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    for (int step = 0; step < tableStep / gridStep; ++step)
    {
        const int now = renders();
        playGridStep (0.2f + 0.04f * (float) step);
        pumpUntil ([&] { return renders() > now; }, 10);
    }
    // The fallback poll may add a render for every interval the movement took: on a loaded
    // machine that is more than one, and still far fewer than a render per grid point.
    const double tookMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    const int polls = 1 + (int) (tookMs / dsp_core::EventDrivenRenderer::fallbackIntervalMs);
    EXPECT_LE (renders() - before, 1 + polls) << "renders while Morph moved through one table step in " << tookMs << " ms";

    const double last = processor.transferFunction->laneMixer.blendAmount.load();
    playGridStep (morph->getValue()); // the next table step, Morph held
    EXPECT_TRUE (pumpUntil ([this] { return renderedAll(); }, 5000)) << "the movement's end was never rendered";
    EXPECT_EQ (processor.transferFunction->laneMixer.blendAmount.load(), last);

    // Still into the next table step, then a lone step there is rendered at once, not held
    // until the step after.
    for (int step = 0; step < 4; ++step)
        playGridStep (morph->getValue());
    const int beforeStep = renders();
    playGridStep (0.1f);
    EXPECT_TRUE (pumpUntil ([&] { return renders() > beforeStep && renderedAll(); }, 5000)) << "the lone step waited";
}

} // namespace
} // namespace moving_morph_render_cases

// A float parameter whose range gives back every value its set makes takes sampled and announced
// values without converting them back and forth (the tree's raw value is the set value itself).
// For a continuous range that is relied on for every float the host may send: checked here over
// all of them.
namespace range_round_trip
{
namespace
{
using Range = juce::NormalisableRange<float>;

// The normalised values, as bit patterns: every float from 0 to 1, both included.
constexpr std::uint32_t firstBits = 0u;
const std::uint32_t lastBits = std::bit_cast<std::uint32_t> (1.0f);

// A continuous range without skew or callables, as its set and the tree's round trip compute
// it: the float operations of juce::NormalisableRange's convertFrom0to1, convertTo0to1 and
// snapToLegalValue (interval 0, skew 1) in the same order, with its clamps written as minimum
// and maximum (the same for the values met here: no NaN, no negative zero) so that the check
// of every float vectorises. `differencesFromTheRange` holds it to the range's own functions.
struct PlainScaling
{
    float start, end, length;

    static float unit (float v) noexcept { return std::max (0.0f, std::min (1.0f, v)); }
    float clampedToRange (float v) const noexcept { return std::max (start, std::min (end, v)); }
    float set (float normalised) const noexcept { return clampedToRange (start + length * unit (normalised)); }
    float roundTrip (float value) const noexcept
    {
        return clampedToRange (start + length * unit ((clampedToRange (value) - start) / length));
    }
};

// How many of the normalised values with bit patterns in [from, to) the round trip changes.
std::uint64_t changedValues (const PlainScaling& range, std::uint32_t from, std::uint32_t to)
{
    const PlainScaling r = range; // a local copy: no aliasing stops the loop from vectorising
    std::uint64_t changed = 0;
    for (std::uint32_t chunk = from; chunk < to;)
    {
        const std::uint32_t n = std::min<std::uint32_t> (4096, to - chunk);
        std::uint32_t changedInChunk = 0;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float set = r.set (std::bit_cast<float> (chunk + i));
            changedInChunk += std::bit_cast<std::uint32_t> (r.roundTrip (set)) != std::bit_cast<std::uint32_t> (set) ? 1u : 0u;
        }
        changed += changedInChunk;
        chunk += n;
    }
    return changed;
}

// Every float in [0, 1], on a few threads.
std::uint64_t changedValuesOfEveryFloat (const PlainScaling& range)
{
    constexpr std::uint32_t threads = 3;
    const std::uint32_t end = lastBits + 1;
    const std::uint32_t share = (end - firstBits + threads - 1) / threads;
    std::atomic<std::uint64_t> changed { 0 };
    std::vector<std::thread> workers;
    for (std::uint32_t t = 0; t < threads; ++t)
    {
        const std::uint32_t from = firstBits + t * share, to = std::min (end, from + share);
        workers.emplace_back ([&range, &changed, from, to] { changed += changedValues (range, from, to); });
    }
    for (auto& worker : workers)
        worker.join();
    return changed.load();
}

// The plain scaling is the range's own computation: compared with it to the bit at a spread of
// floats over [0, 1] (every 4099th, and the first and last thousand) and beyond.
std::uint64_t differencesFromTheRange (const PlainScaling& scaling, const Range& range)
{
    std::uint64_t differences = 0;
    const auto compare = [&] (float normalised)
    {
        const float set = plugin_core::rangeSetValue (range, normalised);
        differences += std::bit_cast<std::uint32_t> (set) != std::bit_cast<std::uint32_t> (scaling.set (normalised)) ? 1u : 0u;
        differences += std::bit_cast<std::uint32_t> (plugin_core::rangeRoundTrip (range, set))
                               != std::bit_cast<std::uint32_t> (scaling.roundTrip (set)) ? 1u : 0u;
    };
    for (std::uint32_t bits = firstBits; bits <= lastBits; bits += 4099)
        compare (std::bit_cast<float> (bits));
    for (std::uint32_t k = 0; k < 1000; ++k)
    {
        compare (std::bit_cast<float> (firstBits + k));
        compare (std::bit_cast<float> (lastBits - k));
    }
    for (const float outside : { -1.0f, -0.0f, 1.5f, 1.0e30f })
        compare (outside);
    return differences;
}

bool sameRange (const Range& a, const Range& b)
{
    return a.start == b.start && a.end == b.end && a.interval == b.interval && a.skew == b.skew;
}
} // namespace

TEST (RangeRoundTrip, ContinuousRangesTakenAsRawKeepEveryFloatASetMakes)
{
    // Each distinct continuous range of the layout once. Without skew a range is a plain scaling
    // and must be taken as raw; with one (the LFO rates), the round trip must be taken, and a
    // value it changes shows why.
    PluginAudioProcessor processor;
    std::vector<const Range*> checked;
    for (auto* parameter : processor.getParameters())
    {
        auto* f = dynamic_cast<plugin_core::PlainValueFloat*> (parameter);
        if (f == nullptr || f->range.interval > 0.0f)
            continue;
        if (std::any_of (checked.begin(), checked.end(), [f] (const Range* r) { return sameRange (*r, f->range); }))
            continue;
        checked.push_back (&f->range);
        SCOPED_TRACE (f->getParameterID());

        if (f->range.skew == 1.0f)
        {
            const PlainScaling scaling { f->range.start, f->range.end, f->range.end - f->range.start };
            EXPECT_TRUE (f->takesSetValuesAsRaw());
            EXPECT_EQ (differencesFromTheRange (scaling, f->range), 0u);
            EXPECT_EQ (changedValuesOfEveryFloat (scaling), 0u);
        }
        else
        {
            // Some value a set makes comes back changed, so the round trip must run.
            EXPECT_FALSE (f->takesSetValuesAsRaw());
            int changed = 0;
            for (int i = 0; i <= 100000; ++i)
            {
                const float set = plugin_core::rangeSetValue (f->range, (float) i / 100000.0f);
                changed += plugin_core::rangeRoundTrip (f->range, set) != set ? 1 : 0;
            }
            EXPECT_GT (changed, 0);
        }
    }
    EXPECT_FALSE (checked.empty());
}

TEST (RangeRoundTrip, SteppedRangesOfTheLayoutAreTakenAsRaw)
{
    // Their steps are far wider than the skew's rounding, so every legal value survives the round
    // trip (checked at construction); a ramp's values over the whole range agree.
    PluginAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* f = dynamic_cast<plugin_core::PlainValueFloat*> (parameter);
        if (f == nullptr || f->range.interval <= 0.0f)
            continue;
        EXPECT_TRUE (f->takesSetValuesAsRaw()) << f->getParameterID();
        int changed = 0;
        for (int i = 0; i <= 100000; ++i)
        {
            const float set = plugin_core::rangeSetValue (f->range, (float) i / 100000.0f);
            changed += std::bit_cast<std::uint32_t> (plugin_core::rangeRoundTrip (f->range, set)) != std::bit_cast<std::uint32_t> (set) ? 1 : 0;
        }
        EXPECT_EQ (changed, 0) << f->getParameterID();
    }
}

TEST (RangeRoundTrip, ARangeWithItsOwnConversionsIsNotTakenForAPlainOneOfTheSameFigures)
{
    // The answers are kept per range for the module's life: a range whose own conversions lose
    // values must not be answered with what a plain range of the same figures was found to keep.
    const juce::NormalisableRange<float> plain (0.0f, 100.0f, 1.0f);
    juce::NormalisableRange<float> lossy (
        0.0f, 100.0f,
        [] (float start, float end, float proportion) { return start + (end - start) * proportion; },
        [] (float start, float end, float value) { return (value - start) / (end - start); },
        [] (float start, float end, float value) { return juce::jlimit (start, end, std::floor (value) + 0.25f); });
    lossy.interval = 1.0f;
    EXPECT_TRUE (plugin_core::rangeRoundTripKeepsSetValues (plain));
    EXPECT_FALSE (plugin_core::rangeRoundTripKeepsSetValues (lossy));
    EXPECT_TRUE (plugin_core::rangeRoundTripKeepsSetValues (plain));
}
TEST (RangeRoundTrip, ARangeWithASnapOfItsOwnHasNoUnskewedFigures)
{
    // Plain figures, but a snap of its own: its sets differ from the figures' between the even
    // steps of a sweep (a range over as many units as the sweep has steps lands on whole numbers at
    // each), or only where a few probes do not look (a plain range of the same figures asked first).
    const auto snappingTo = [] (float start, float end, float step)
    {
        return juce::NormalisableRange<float> (
            start, end,
            [] (float s, float e, float proportion) { return s + (e - s) * proportion; },
            [] (float s, float e, float value) { return (value - s) / (e - s); },
            [step] (float s, float e, float value) { return juce::jlimit (s, e, std::round (value / step) * step); });
    };
    const juce::NormalisableRange<float> plainUnit (0.0f, 1.0f), plainWide (0.0f, 4096.0f);
    ASSERT_TRUE (plugin_core::UnskewedRange::of (plainUnit).has_value());
    ASSERT_TRUE (plugin_core::UnskewedRange::of (plainWide).has_value());
    EXPECT_FALSE (plugin_core::UnskewedRange::of (snappingTo (0.0f, 1.0f, 0.01f)).has_value());
    EXPECT_FALSE (plugin_core::UnskewedRange::of (snappingTo (0.0f, 4096.0f, 1.0f)).has_value());
    EXPECT_TRUE (plugin_core::UnskewedRange::of (plainUnit).has_value());
}

TEST (RangeRoundTrip, ASampledValueOnARangeWithItsOwnConversionsIsWhatItsSetMakes)
{
    // Whole steps, no skew in its figures, but a square law in its own conversions: its sets keep
    // their values through the round trip, yet a set is not the figures' plain scaling.
    juce::NormalisableRange<float> squared (
        0.0f, 100.0f,
        [] (float start, float end, float proportion) { return start + (end - start) * proportion * proportion; },
        [] (float start, float end, float value) { return std::sqrt ((value - start) / (end - start)); },
        [] (float start, float end, float value) { return juce::jlimit (start, end, std::round (value)); });
    squared.interval = 1.0f;
    plugin_core::PlainValueFloat parameter (juce::ParameterID { "squared", 1 }, "Squared", squared, 0.0f);
    ASSERT_TRUE (parameter.takesSetValuesAsRaw());

    int mismatches = 0;
    for (int i = 0; i <= 200; ++i)
    {
        const float normalised = (float) i / 200.0f;
        parameter.takeSampledValue (normalised);
        const float taken = parameter.plain.get().load();
        static_cast<juce::AudioProcessorParameter&> (parameter).setValue (normalised);
        mismatches += taken != parameter.plain.get().load() ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}
} // namespace range_round_trip
