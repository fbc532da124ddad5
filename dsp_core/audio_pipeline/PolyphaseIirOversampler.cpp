#include "dsp_core/audio_pipeline/PolyphaseIirOversampler.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace dsp_core::audio_pipeline
{

namespace
{
    using Structure = juce::dsp::FilterDesign<double>::IIRPolyphaseAllpassStructure;

    // The single IIR filter a polyphase structure amounts to: only its phase at a low frequency
    // matters, for the latency figure, so it is built with the same arithmetic as JUCE builds it.
    juce::dsp::IIR::Coefficients<double> equivalentFilter (const Structure& structure)
    {
        using Polynomial = juce::dsp::Polynomial<double>;
        constexpr double one = 1.0;

        const auto combine = [] (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<double>>& path, Polynomial& numerator,
                                 Polynomial& denominator) {
            for (auto* section : path)
            {
                const auto* c = section->getRawCoefficients();
                if (section->getFilterOrder() == 1)
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                    denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
                }
                else
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                    denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
                }
            }
        };

        Polynomial numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });
        combine (structure.directPath, numerator1, denominator1);
        combine (structure.delayedPath, numerator2, denominator2);

        auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
        auto denominator = denominator1.getProductWith (denominator2);

        juce::dsp::IIR::Coefficients<double> result;
        result.coefficients.clear();
        const auto inversion = one / denominator[0];
        for (int i = 0; i <= numerator.getOrder(); ++i)
            result.coefficients.add (numerator[i] * inversion);
        for (int i = 1; i <= denominator.getOrder(); ++i)
            result.coefficients.add (denominator[i] * inversion);
        return result;
    }

    double phaseDelayAtLowFrequency (const Structure& structure)
    {
        return static_cast<double> (-(equivalentFilter (structure).getPhaseForFrequency (0.0001, 1.0))
                                    / (0.0001 * juce::MathConstants<double>::twoPi));
    }

    // The allpass coefficients in processing order: the direct path's, then the delayed path's
    // after its pure one-sample delay.
    std::vector<double> allpassCoefficients (const Structure& structure)
    {
        std::vector<double> result;
        for (int i = 0; i < structure.directPath.size(); ++i)
            result.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            result.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
        return result;
    }

    // One first-order allpass section: y = a x + s; s = x - a y.
    template <typename Value>
    inline Value allpass (Value input, Value alpha, Value& state) noexcept
    {
        const Value output = alpha * input + state;
        state = input - alpha * output;
        return output;
    }

    // Most sections a chain with its count given at run time takes (JUCE's designs have 3 to 7).
    constexpr int maxSections = 32;

    // One channel. State is kept two channels interleaved (see `PairLanes`): this channel's
    // values sit `stateStride` apart.
    struct SingleLane
    {
        using Value = double;
        static constexpr int stateStride = 2;

        const double* input;
        double* output;

        static Value splat (double x) noexcept { return x; }
        static Value loadState (const double* state) noexcept { return *state; }
        static void storeState (double* state, Value v) noexcept { *state = v; }
        static Value half() noexcept { return 0.5; }

        Value load (int i) const noexcept { return input[i]; }
        void store (int i, Value v) const noexcept { output[i] = v; }
    };

#if defined(__SSE2__)
    // Two channels in the two lanes of one register; lane 0 is the first channel.
    struct PairLanes
    {
        using Value = __m128d;
        static constexpr int stateStride = 2;

        const double* input[2];
        double* output[2];

        static Value splat (double x) noexcept { return _mm_set1_pd (x); }
        static Value loadState (const double* state) noexcept { return _mm_loadu_pd (state); }
        static void storeState (double* state, Value v) noexcept { _mm_storeu_pd (state, v); }
        static Value half() noexcept { return _mm_set1_pd (0.5); }

        Value load (int i) const noexcept { return _mm_set_pd (input[1][i], input[0][i]); }
        void store (int i, Value v) const noexcept
        {
            _mm_storel_pd (output[0] + i, v);
            _mm_storeh_pd (output[1] + i, v);
        }
    };
#endif

    // A chain's coefficients and state as the kernels see them, in registers where the count of
    // sections is fixed at compile time (`FixedCount` > 0).
    template <typename Lanes, int FixedCount>
    struct Chain
    {
        using Value = typename Lanes::Value;
        static constexpr int capacity = FixedCount > 0 ? FixedCount : maxSections;

        Chain (const double* coefficients, double* stateMemory, int runtimeCount) noexcept
            : runtimeSections (juce::jlimit (0, maxSections, runtimeCount)), memory (stateMemory)
        {
            for (int k = 0; k < sections(); ++k)
            {
                alpha[k] = Lanes::splat (coefficients[k]);
                state[k] = Lanes::loadState (memory + k * Lanes::stateStride);
            }
        }

        // Compile-time constants when fixed, so every loop below unrolls.
        int sections() const noexcept
        {
            if constexpr (FixedCount > 0)
                return FixedCount;
            else
                return runtimeSections;
        }
        int directSections() const noexcept { return sections() - sections() / 2; }

        void store() noexcept
        {
            for (int k = 0; k < sections(); ++k)
                Lanes::storeState (memory + k * Lanes::stateStride, state[k]);
        }

        Value directPath (Value input) noexcept
        {
            for (int k = 0; k < directSections(); ++k)
                input = allpass (input, alpha[k], state[k]);
            return input;
        }

        Value delayedPath (Value input) noexcept
        {
            for (int k = directSections(); k < sections(); ++k)
                input = allpass (input, alpha[k], state[k]);
            return input;
        }

        const int runtimeSections;
        double* memory;
        Value alpha[capacity];
        Value state[capacity];
    };

    // One 2x step's coefficients and one channel's (or pair's) state, for the cascades below.
    struct StageView
    {
        const double* coefficients;
        int sections;
        double* state;
        double* delay; // downsampling only
    };

    // Every step of a factor in one pass: each input sample goes through all of them before the
    // next one enters. Each step's sections still see the same samples in the same order as in a
    // pass of their own, so nothing changes in the output; but the steps' recurrences, each
    // bound by its own sections' latency, now run side by side instead of one after the other.
    // `Counts`: each step's number of sections, from the host rate up.
    template <typename Lanes, int... Counts>
    struct UpCascade;

    // Past the last step: the samples at the full rate, one after the other.
    template <typename Lanes>
    struct UpCascade<Lanes>
    {
        UpCascade (const StageView*, const Lanes& io) noexcept : lanes (io) {}
        void push (typename Lanes::Value x) noexcept { lanes.store (position++, x); }
        void store() noexcept {}

        const Lanes lanes; // a copy: through a reference every store might change the pointers
        int position = 0;
    };

    // Its steps are always inlined into one loop: a call would pass each step's state through
    // memory, adding a store and a load to every sample's recurrence.
    template <typename Lanes, int Count, int... Rest>
    struct UpCascade<Lanes, Count, Rest...>
    {
        UpCascade (const StageView* views, const Lanes& io) noexcept : chain (views->coefficients, views->state, views->sections), next (views + 1, io) {}

        [[gnu::always_inline]] void push (typename Lanes::Value x) noexcept
        {
            const auto direct = chain.directPath (x);
            const auto delayed = chain.delayedPath (x);
            next.push (direct);
            next.push (delayed);
        }

        void store() noexcept
        {
            chain.store();
            next.store();
        }

        // The whole block through the cascade, its state taken from and given back to `views`.
        static void run (const Lanes& lanes, const StageView* views, int numSamples) noexcept
        {
            UpCascade cascade (views, lanes);
            for (int i = 0; i < numSamples; ++i)
                cascade.push (lanes.load (i));
            cascade.store();
        }

        Chain<Lanes, Count> chain;
        UpCascade<Lanes, Rest...> next;
    };

    template <typename Lanes, int... Counts>
    struct DownCascade;

    // Before the first step down: the samples at the full rate, one after the other.
    template <typename Lanes>
    struct DownCascade<Lanes>
    {
        DownCascade (const StageView*, const Lanes& io) noexcept : lanes (io) {}
        typename Lanes::Value pull() noexcept { return lanes.load (position++); }
        void store() noexcept {}

        const Lanes lanes;
        int position = 0;
    };

    template <typename Lanes, int Count, int... Rest>
    struct DownCascade<Lanes, Count, Rest...>
    {
        DownCascade (const StageView* views, const Lanes& io) noexcept
            : chain (views->coefficients, views->state, views->sections), delayMemory (views->delay), delay (Lanes::loadState (views->delay)),
              previous (views + 1, io)
        {
        }

        [[gnu::always_inline]] typename Lanes::Value pull() noexcept
        {
            const auto direct = previous.pull();
            const auto delayed = previous.pull();
            const auto output = (delay + chain.directPath (direct)) * Lanes::half();
            delay = chain.delayedPath (delayed);
            return output;
        }

        void store() noexcept
        {
            chain.store();
            Lanes::storeState (delayMemory, delay);
            previous.store();
        }

        static void run (const Lanes& lanes, const StageView* views, int numSamples) noexcept
        {
            DownCascade cascade (views, lanes);
            for (int i = 0; i < numSamples; ++i)
                lanes.store (i, cascade.pull());
            cascade.store();
        }

        Chain<Lanes, Count> chain;
        double* delayMemory;
        typename Lanes::Value delay;
        DownCascade<Lanes, Rest...> previous;
    };

    // The section counts JUCE's maximum-quality designs come to, per step from the host rate up.
    // A factor whose steps have them runs with every count fixed at compile time; any other
    // design (another JUCE) with the counts read at run time.
    constexpr std::array<int, 4> designedSectionsUp { 7, 5, 4, 4 };
    constexpr std::array<int, 4> designedSectionsDown { 6, 4, 3, 3 };

    // Runs `Cascade` over a block with the counts fixed as designed, else read at run time.
    template <template <typename, int...> class Cascade, const std::array<int, 4>& designed, typename Lanes>
    void runCascade (int numStages, bool asDesigned, const Lanes& lanes, const StageView* views, int numSamples) noexcept
    {
        switch (asDesigned ? numStages : -numStages)
        {
            case 1: Cascade<Lanes, designed[0]>::run (lanes, views, numSamples); break;
            case 2: Cascade<Lanes, designed[0], designed[1]>::run (lanes, views, numSamples); break;
            case 3: Cascade<Lanes, designed[0], designed[1], designed[2]>::run (lanes, views, numSamples); break;
            case 4: Cascade<Lanes, designed[0], designed[1], designed[2], designed[3]>::run (lanes, views, numSamples); break;
            case -1: Cascade<Lanes, 0>::run (lanes, views, numSamples); break;
            case -2: Cascade<Lanes, 0, 0>::run (lanes, views, numSamples); break;
            case -3: Cascade<Lanes, 0, 0, 0>::run (lanes, views, numSamples); break;
            case -4: Cascade<Lanes, 0, 0, 0, 0>::run (lanes, views, numSamples); break;
            default: break;
        }
    }
} // namespace

//==============================================================================
// One 2x step: an up and a down half-band filter, each a direct and a delayed allpass chain,
// with the state of every channel.
class PolyphaseIirOversampler::HalfBandStage
{
public:
    HalfBandStage (int channels, double transitionWidthUp, double stopbandDbUp, double transitionWidthDown, double stopbandDbDown)
    {
        const auto structureUp = juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidthUp, stopbandDbUp);
        const auto structureDown = juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidthDown, stopbandDbDown);
        latency = phaseDelayAtLowFrequency (structureUp);
        latency += phaseDelayAtLowFrequency (structureDown);
        coefficientsUp = allpassCoefficients (structureUp);
        coefficientsDown = allpassCoefficients (structureDown);

        // Channels in pairs, each pair's values interleaved section by section.
        const auto pairs = static_cast<size_t> ((channels + 1) / 2);
        stateUp.assign (pairs * 2 * coefficientsUp.size(), 0.0);
        stateDown.assign (pairs * 2 * coefficientsDown.size(), 0.0);
        delayDown.assign (pairs * 2, 0.0);
    }

    double getLatency() const noexcept { return latency; }
    int sectionsUp() const noexcept { return static_cast<int> (coefficientsUp.size()); }
    int sectionsDown() const noexcept { return static_cast<int> (coefficientsDown.size()); }

    void reset() noexcept
    {
        std::fill (stateUp.begin(), stateUp.end(), 0.0);
        std::fill (stateDown.begin(), stateDown.end(), 0.0);
        std::fill (delayDown.begin(), delayDown.end(), 0.0);
    }

    // Channel c's first value sits in its pair's block, at its lane.
    StageView upView (int c) noexcept
    {
        return { coefficientsUp.data(), sectionsUp(), stateUp.data() + (c / 2) * 2 * coefficientsUp.size() + (c % 2), nullptr };
    }
    StageView downView (int c) noexcept
    {
        return { coefficientsDown.data(), sectionsDown(), stateDown.data() + (c / 2) * 2 * coefficientsDown.size() + (c % 2), delayDown.data() + c };
    }

    // At the end of each call, as JUCE keeps denormals out of its filters (the delay excepted).
    void snapUp() noexcept { snapToZero (stateUp); }
    void snapDown() noexcept { snapToZero (stateDown); }

private:
    static void snapToZero (std::vector<double>& values) noexcept
    {
        for (auto& value : values)
            juce::dsp::util::snapToZero (value);
    }

    double latency = 0.0;
    std::vector<double> coefficientsUp, coefficientsDown;
    std::vector<double> stateUp, stateDown, delayDown;
};

//==============================================================================
PolyphaseIirOversampler::PolyphaseIirOversampler (int channels, int factorIndex)
    : numChannels (juce::jmax (1, channels)),
      inputChannels (static_cast<size_t> (numChannels), nullptr),
      outputChannels (static_cast<size_t> (numChannels), nullptr)
{
    const int numStages = juce::jlimit (0, maxFactorIndex, factorIndex);
    // JUCE's maximum-quality figures, in single precision as it computes them: the first step
    // steeper, each later one with 10 dB less stopband rejection.
    size_t order = 1;
    for (int n = 0; n < numStages; ++n)
    {
        const float widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float stopbandUp = -90.0f + 10.0f * static_cast<float> (n);
        const float stopbandDown = -75.0f + 10.0f * static_cast<float> (n);
        stages.push_back (std::make_unique<HalfBandStage> (numChannels, static_cast<double> (widthUp), static_cast<double> (stopbandUp),
                                                           static_cast<double> (widthDown), static_cast<double> (stopbandDown)));
        order *= 2;
        latency += stages.back()->getLatency() / static_cast<double> (order);
    }

    for (size_t k = 0; k < stages.size(); ++k)
        designedSections = designedSections && stages[k]->sectionsUp() == designedSectionsUp[k]
                           && stages[k]->sectionsDown() == designedSectionsDown[k];
}

PolyphaseIirOversampler::~PolyphaseIirOversampler() = default;

void PolyphaseIirOversampler::initProcessing (int maximumBlockSize)
{
    if (! stages.empty())
        upsampled.setSize (numChannels, juce::jmax (1, maximumBlockSize) * getFactor(), false, false, true);
    reset();
}

void PolyphaseIirOversampler::reset() noexcept
{
    upsampled.clear();
    for (auto& stage : stages)
        stage->reset();
}

template <typename Run>
void PolyphaseIirOversampler::runCascades (bool up, int channels, const double* const* source, double* const* target, Run&& run) noexcept
{
    const int numStages = static_cast<int> (stages.size());
    std::array<StageView, maxFactorIndex> views {};
    const auto viewsOf = [&] (int c) {
        for (int k = 0; k < numStages; ++k)
        {
            auto& stage = *stages[static_cast<size_t> (k)];
            views[static_cast<size_t> (k)] = up ? stage.upView (c) : stage.downView (c);
        }
        return views.data();
    };

    int c = 0;
#if defined(__SSE2__)
    for (; c + 1 < channels; c += 2)
        run (PairLanes { { source[c], source[c + 1] }, { target[c], target[c + 1] } }, viewsOf (c));
#endif
    for (; c < channels; ++c)
        run (SingleLane { source[c], target[c] }, viewsOf (c));

    for (auto& stage : stages)
        up ? stage->snapUp() : stage->snapDown();
}

juce::dsp::AudioBlock<double> PolyphaseIirOversampler::processSamplesUp (const juce::dsp::AudioBlock<double>& input) noexcept
{
    const int channels = juce::jmin (numChannels, static_cast<int> (input.getNumChannels()));
    const int numSamples = juce::jmin (static_cast<int> (input.getNumSamples()), upsampled.getNumSamples() / getFactor());
    if (stages.empty())
        return input.getSubsetChannelBlock (0, static_cast<size_t> (channels));

    for (int c = 0; c < channels; ++c)
        inputChannels[static_cast<size_t> (c)] = input.getChannelPointer (static_cast<size_t> (c));

    auto* const* target = upsampled.getArrayOfWritePointers();
    const int numStages = static_cast<int> (stages.size());
    runCascades (true, channels, inputChannels.data(), target, [&] (const auto& lanes, const StageView* views) {
        runCascade<UpCascade, designedSectionsUp> (numStages, designedSections, lanes, views, numSamples);
    });
    return juce::dsp::AudioBlock<double> (target, static_cast<size_t> (channels), static_cast<size_t> (numSamples * getFactor()));
}

void PolyphaseIirOversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    if (stages.empty())
        return;

    const int channels = juce::jmin (numChannels, static_cast<int> (output.getNumChannels()));
    const int numSamples = juce::jmin (static_cast<int> (output.getNumSamples()), upsampled.getNumSamples() / getFactor());
    for (int c = 0; c < channels; ++c)
        outputChannels[static_cast<size_t> (c)] = output.getChannelPointer (static_cast<size_t> (c));

    const int numStages = static_cast<int> (stages.size());
    runCascades (false, channels, upsampled.getArrayOfReadPointers(), outputChannels.data(), [&] (const auto& lanes, const StageView* views) {
        runCascade<DownCascade, designedSectionsDown> (numStages, designedSections, lanes, views, numSamples);
    });
}

} // namespace dsp_core::audio_pipeline
