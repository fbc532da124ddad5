#include "dsp_core/audio_pipeline/PolyphaseIirOversampler.h"

#include <algorithm>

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

    // Most sections a chain takes with a count fixed at compile time (so its state stays in
    // registers); a longer chain runs with the count at run time.
    constexpr int maxFixedSections = 8;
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

        Value loadUp (int i) const noexcept { return input[i]; }
        void storeUp (int i, Value direct, Value delayed) const noexcept
        {
            output[i << 1] = direct;
            output[(i << 1) + 1] = delayed;
        }
        void loadDown (int i, Value& direct, Value& delayed) const noexcept
        {
            direct = input[i << 1];
            delayed = input[(i << 1) + 1];
        }
        void storeDown (int i, Value v) const noexcept { output[i] = v; }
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

        Value loadUp (int i) const noexcept { return _mm_set_pd (input[1][i], input[0][i]); }
        void storeUp (int i, Value direct, Value delayed) const noexcept
        {
            _mm_storeu_pd (output[0] + (i << 1), _mm_unpacklo_pd (direct, delayed));
            _mm_storeu_pd (output[1] + (i << 1), _mm_unpackhi_pd (direct, delayed));
        }
        void loadDown (int i, Value& direct, Value& delayed) const noexcept
        {
            const Value first = _mm_loadu_pd (input[0] + (i << 1));
            const Value second = _mm_loadu_pd (input[1] + (i << 1));
            direct = _mm_unpacklo_pd (first, second);
            delayed = _mm_unpackhi_pd (first, second);
        }
        void storeDown (int i, Value v) const noexcept
        {
            _mm_storel_pd (output[0] + i, v);
            _mm_storeh_pd (output[1] + i, v);
        }
    };
#endif

    // A chain's coefficients and state as the kernels see them.
    template <typename Lanes, int FixedCount>
    struct Chain
    {
        using Value = typename Lanes::Value;
        static constexpr int capacity = FixedCount > 0 ? FixedCount : maxSections;

        Chain (const double* coefficients, double* stateMemory, int runtimeCount) noexcept
            : count (FixedCount > 0 ? FixedCount : juce::jmin (runtimeCount, maxSections)), direct (count - count / 2), memory (stateMemory)
        {
            for (int k = 0; k < count; ++k)
            {
                alpha[k] = Lanes::splat (coefficients[k]);
                state[k] = Lanes::loadState (memory + k * Lanes::stateStride);
            }
        }

        void store() noexcept
        {
            for (int k = 0; k < count; ++k)
                Lanes::storeState (memory + k * Lanes::stateStride, state[k]);
        }

        Value directPath (Value input) noexcept
        {
            for (int k = 0; k < direct; ++k)
                input = allpass (input, alpha[k], state[k]);
            return input;
        }

        Value delayedPath (Value input) noexcept
        {
            for (int k = direct; k < count; ++k)
                input = allpass (input, alpha[k], state[k]);
            return input;
        }

        const int count, direct;
        double* memory;
        Value alpha[capacity];
        Value state[capacity];
    };

    template <typename Lanes, int FixedCount>
    void upsample (const Lanes& lanes, const double* coefficients, double* state, int count, int numSamples) noexcept
    {
        Chain<Lanes, FixedCount> chain (coefficients, state, count);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto input = lanes.loadUp (i);
            const auto direct = chain.directPath (input);
            const auto delayed = chain.delayedPath (input);
            lanes.storeUp (i, direct, delayed);
        }
        chain.store();
    }

    template <typename Lanes, int FixedCount>
    void downsample (const Lanes& lanes, const double* coefficients, double* state, double* delayMemory, int count, int numSamples) noexcept
    {
        Chain<Lanes, FixedCount> chain (coefficients, state, count);
        auto delay = Lanes::loadState (delayMemory);
        const auto half = Lanes::half();
        for (int i = 0; i < numSamples; ++i)
        {
            typename Lanes::Value direct, delayed;
            lanes.loadDown (i, direct, delayed);
            const auto directOut = chain.directPath (direct);
            const auto delayedOut = chain.delayedPath (delayed);
            lanes.storeDown (i, (delay + directOut) * half);
            delay = delayedOut;
        }
        Lanes::storeState (delayMemory, delay);
        chain.store();
    }

    // Runs `kernel` with the section count fixed at compile time where it can be.
    template <template <int> class Kernel, typename... Args>
    void withSectionCount (int count, Args&&... args) noexcept
    {
        switch (count)
        {
            case 1: Kernel<1>::run (args...); break;
            case 2: Kernel<2>::run (args...); break;
            case 3: Kernel<3>::run (args...); break;
            case 4: Kernel<4>::run (args...); break;
            case 5: Kernel<5>::run (args...); break;
            case 6: Kernel<6>::run (args...); break;
            case 7: Kernel<7>::run (args...); break;
            case 8: Kernel<8>::run (args...); break;
            default: Kernel<0>::run (args...); break;
        }
        static_assert (maxFixedSections == 8);
    }

    template <typename Lanes>
    struct Up
    {
        template <int FixedCount>
        struct With
        {
            static void run (const Lanes& lanes, const double* coefficients, double* state, int count, int numSamples) noexcept
            {
                upsample<Lanes, FixedCount> (lanes, coefficients, state, count, numSamples);
            }
        };
    };

    template <typename Lanes>
    struct Down
    {
        template <int FixedCount>
        struct With
        {
            static void run (const Lanes& lanes, const double* coefficients, double* state, double* delay, int count, int numSamples) noexcept
            {
                downsample<Lanes, FixedCount> (lanes, coefficients, state, delay, count, numSamples);
            }
        };
    };
} // namespace

//==============================================================================
// One 2x step: an up and a down half-band filter, each a direct and a delayed allpass chain,
// with the state of every channel; the upsampled signal lives in `buffer`.
class PolyphaseIirOversampler::HalfBandStage
{
public:
    HalfBandStage (int channels, double transitionWidthUp, double stopbandDbUp, double transitionWidthDown, double stopbandDbDown)
        : numChannels (channels)
    {
        const auto structureUp = juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidthUp, stopbandDbUp);
        const auto structureDown = juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidthDown, stopbandDbDown);
        latency = phaseDelayAtLowFrequency (structureUp);
        latency += phaseDelayAtLowFrequency (structureDown);
        coefficientsUp = allpassCoefficients (structureUp);
        coefficientsDown = allpassCoefficients (structureDown);

        // Channels in pairs, each pair's values interleaved section by section.
        const auto pairs = static_cast<size_t> ((numChannels + 1) / 2);
        stateUp.assign (pairs * 2 * coefficientsUp.size(), 0.0);
        stateDown.assign (pairs * 2 * coefficientsDown.size(), 0.0);
        delayDown.assign (pairs * 2, 0.0);
    }

    double getLatency() const noexcept { return latency; }

    void initProcessing (int maximumInputSamples)
    {
        buffer.setSize (numChannels, maximumInputSamples * 2, false, false, true);
        reset();
    }

    void reset() noexcept
    {
        buffer.clear();
        std::fill (stateUp.begin(), stateUp.end(), 0.0);
        std::fill (stateDown.begin(), stateDown.end(), 0.0);
        std::fill (delayDown.begin(), delayDown.end(), 0.0);
    }

    // `input`: `channels` pointers to `numSamples` samples each; the result in `buffer`.
    void processUp (const double* const* input, int channels, int numSamples) noexcept
    {
        channels = juce::jmin (channels, numChannels);
        const int count = static_cast<int> (coefficientsUp.size());
        int c = 0;
#if defined(__SSE2__)
        for (; c + 1 < channels; c += 2)
        {
            const PairLanes lanes { { input[c], input[c + 1] }, { buffer.getWritePointer (c), buffer.getWritePointer (c + 1) } };
            withSectionCount<Up<PairLanes>::template With> (count, lanes, coefficientsUp.data(), upStateOf (c), count, numSamples);
        }
#endif
        for (; c < channels; ++c)
        {
            const SingleLane lane { input[c], buffer.getWritePointer (c) };
            withSectionCount<Up<SingleLane>::template With> (count, lane, coefficientsUp.data(), upStateOf (c), count, numSamples);
        }
        snapToZero (stateUp);
    }

    // From `buffer` into `output`: `channels` pointers to `numSamples` samples each.
    void processDown (double* const* output, int channels, int numSamples) noexcept
    {
        channels = juce::jmin (channels, numChannels);
        const int count = static_cast<int> (coefficientsDown.size());
        int c = 0;
#if defined(__SSE2__)
        for (; c + 1 < channels; c += 2)
        {
            const PairLanes lanes { { buffer.getReadPointer (c), buffer.getReadPointer (c + 1) }, { output[c], output[c + 1] } };
            withSectionCount<Down<PairLanes>::template With> (count, lanes, coefficientsDown.data(), downStateOf (c),
                                                              delayDown.data() + c, count, numSamples);
        }
#endif
        for (; c < channels; ++c)
        {
            const SingleLane lane { buffer.getReadPointer (c), output[c] };
            withSectionCount<Down<SingleLane>::template With> (count, lane, coefficientsDown.data(), downStateOf (c),
                                                               delayDown.data() + c, count, numSamples);
        }
        snapToZero (stateDown);
    }

    double* const* channelsOfBuffer() noexcept { return buffer.getArrayOfWritePointers(); }

private:
    // Channel c's first value: its pair's block, then its lane.
    double* upStateOf (int c) noexcept { return stateUp.data() + (c / 2) * 2 * coefficientsUp.size() + (c % 2); }
    double* downStateOf (int c) noexcept { return stateDown.data() + (c / 2) * 2 * coefficientsDown.size() + (c % 2); }

    // At the end of each call, as JUCE keeps denormals out of its filters.
    static void snapToZero (std::vector<double>& values) noexcept
    {
        for (auto& value : values)
            juce::dsp::util::snapToZero (value);
    }

    int numChannels;
    double latency = 0.0;
    std::vector<double> coefficientsUp, coefficientsDown;
    std::vector<double> stateUp, stateDown, delayDown;
    juce::AudioBuffer<double> buffer;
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
}

PolyphaseIirOversampler::~PolyphaseIirOversampler() = default;

void PolyphaseIirOversampler::initProcessing (int maximumBlockSize)
{
    int samples = juce::jmax (1, maximumBlockSize);
    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= 2;
    }
}

void PolyphaseIirOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
}

juce::dsp::AudioBlock<double> PolyphaseIirOversampler::processSamplesUp (const juce::dsp::AudioBlock<double>& input) noexcept
{
    const int channels = juce::jmin (numChannels, static_cast<int> (input.getNumChannels()));
    int numSamples = static_cast<int> (input.getNumSamples());
    if (stages.empty())
        return input.getSubsetChannelBlock (0, static_cast<size_t> (channels));

    for (int c = 0; c < channels; ++c)
        inputChannels[static_cast<size_t> (c)] = input.getChannelPointer (static_cast<size_t> (c));

    const double* const* source = inputChannels.data();
    for (auto& stage : stages)
    {
        stage->processUp (source, channels, numSamples);
        source = stage->channelsOfBuffer();
        numSamples *= 2;
    }
    return juce::dsp::AudioBlock<double> (stages.back()->channelsOfBuffer(), static_cast<size_t> (channels), static_cast<size_t> (numSamples));
}

void PolyphaseIirOversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    if (stages.empty())
        return;

    const int channels = juce::jmin (numChannels, static_cast<int> (output.getNumChannels()));
    for (int c = 0; c < channels; ++c)
        outputChannels[static_cast<size_t> (c)] = output.getChannelPointer (static_cast<size_t> (c));

    const int numSamples = static_cast<int> (output.getNumSamples());
    for (auto n = stages.size() - 1; n > 0; --n)
        stages[n]->processDown (stages[n - 1]->channelsOfBuffer(), channels, numSamples << static_cast<int> (n));
    stages.front()->processDown (outputChannels.data(), channels, numSamples);
}

} // namespace dsp_core::audio_pipeline
