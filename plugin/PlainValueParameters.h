#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/RangeRoundTrip.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace plugin_core
{

// A parameter's value in its own units (a choice's index as a float), kept up to date by every
// set, whether the set is announced to listeners or not. The host's wrapper sets automated values
// at every control grid point but announces them once per block; the audio thread reads these
// values, so it follows every grid point. Computed exactly as the parameter tree computes its raw
// value, so both agree to the bit once the tree has heard the change.
class PlainValue
{
public:
    const std::atomic<float>& get() const noexcept { return value; }

    // Called on the setting thread, before the parameter's listeners, when the value changed, with
    // the value this set stored: another thread may set the parameter meanwhile, so a reader of
    // the parameter would not always see it. Set before the parameter is used from more than one
    // thread.
    std::function<void (float newValue)> onChange;

    void initialise (float initial) noexcept { value.store (initial, std::memory_order_relaxed); }

    // For a value without a callback (the caller knows it has none): the store alone, skipped when
    // the value stays.
    void store (float newValue) noexcept
    {
        if (value.load (std::memory_order_relaxed) != newValue)
            value.store (newValue, std::memory_order_relaxed);
    }

    void update (float newValue)
    {
        // Most sets at the grid points leave the value as it was (a choice's index, the block's
        // closing announcement): those skip the exchange, a locked instruction, and so does a
        // value without a callback, which only has to be stored.
        if (value.load (std::memory_order_relaxed) == newValue)
            return;
        if (! onChange)
            value.store (newValue, std::memory_order_relaxed);
        else if (value.exchange (newValue, std::memory_order_relaxed) != newValue)
            onChange (newValue);
    }

private:
    std::atomic<float> value { 0.0f };
};

// A float or choice parameter that keeps its PlainValue.
template <typename Base>
class PlainValueParameter final : public Base
{
public:
    template <typename... Args>
    explicit PlainValueParameter (Args&&... args) : Base (std::forward<Args> (args)...)
    {
        // As the tree takes its first raw value: the default, not snapped.
        plain.initialise (this->getNormalisableRange().convertFrom0to1 (asParameter().getDefaultValue()));
    }

    PlainValue plain;

    // Takes a value the host's wrapper sampled inside a block, without the parameter's set (the
    // audio thread, at every grid point): the PlainValue becomes what that set would have made
    // it, to the bit; the parameter keeps its value until the block's end announces it. Only for
    // a PlainValue without a callback, which reads its value from the parameter instead.
    void takeSampledValue (float normalisedValue) noexcept
    {
        // What the base's setValue announces: the value through the range, a choice's rounded
        // to its index. An unskewed range taken as raw (most of them) computes it from its figures.
        if constexpr (isChoice)
            plain.store (static_cast<float> (indexFor (normalisedValue)));
        else if (unskewed.has_value())
            plain.store (unskewed->setValue (normalisedValue));
        else
            plain.store (rawValueFor (rangeSetValue (this->range, normalisedValue)));
    }

    // The range's figures when a set's value is computed from them (see takeSampledValue).
    const std::optional<UnskewedRange>& unskewedRange() const noexcept { return unskewed; }

    // True when the tree's raw value of every value a set makes is that value itself, so no
    // value is converted back and forth through the range (always true for a choice).
    bool takesSetValuesAsRaw() const noexcept { return setValuesAreRaw; }

    // A choice, and a float whose steps the host can keep to, declare their steps: the host then
    // sends and shows only values the parameter holds (a VST3 host's step count).
    bool isDiscrete() const override { return isChoice || stepsForHost > 0; }
    int getNumSteps() const override
    {
        if constexpr (isChoice)
            return this->choices.size();
        else
            return stepsForHost > 0 ? stepsForHost : juce::AudioProcessor::getDefaultNumParameterSteps();
    }

    // The steps a float's range declares: a whole number of intervals without skew, where a host's
    // even steps in [0, 1] are the range's legal values. Else none: a skewed range's legal values
    // lie unevenly, so the host's even steps would miss them (the host's wrapper reports the value
    // such a parameter snaps to instead).
    static int stepsDeclaredBy (const juce::NormalisableRange<float>& range) noexcept
    {
        if (! (range.interval > 0.0f) || range.skew != 1.0f || range.symmetricSkew || ! (range.end > range.start))
            return 0;
        const double intervals = ((double) range.end - (double) range.start) / (double) range.interval;
        const double whole = std::round (intervals);
        return whole >= 1.0 && whole < 1.0e6 && std::abs (intervals - whole) < 1.0e-6 * whole ? (int) whole + 1 : 0;
    }

private:
    // A choice announces its index, a float its value; both are read back as the tree reads them.
    // A choice's raw value is its index exactly (its range snaps every value to a whole number), so
    // the index is taken as announced: the host's wrapper sets automated values at every grid
    // point, and the round trip through the range's callables would run each time.
    static constexpr bool isChoice = std::is_base_of_v<juce::AudioParameterChoice, Base>;
    using Announced = std::conditional_t<isChoice, int, float>;
    void valueChanged (Announced announced) override
    {
        if constexpr (isChoice)
            plain.update (static_cast<float> (announced));
        else
            plain.update (rawValueFor (announced));
    }

    // The tree's raw value for a value the float's set made (the range is the one its
    // getNormalisableRange returns): the value itself where the round trip provably keeps every
    // such value, else the round trip spelled out, without the three virtual calls.
    float rawValueFor (float setValue) const noexcept
    {
        return setValuesAreRaw ? setValue : rangeRoundTrip (this->range, setValue);
    }

    // A choice's index for a normalised value as its set computes it (the range's own callables:
    // v * end clamped to [0, end], then rounded, its snap rounding a whole number again), without
    // the virtual range lookup and the callables' indirect calls.
    int indexFor (float normalisedValue) const noexcept
    {
        const float proportion = juce::jlimit (0.0f, 1.0f, normalisedValue);
        return juce::roundToInt (juce::jlimit (0.0f, lastIndex, proportion * lastIndex));
    }

    // A choice's last index (its range's end); unused by a float.
    const float lastIndex = this->getNormalisableRange().end;
    const bool setValuesAreRaw = isChoice || rangeRoundTripKeepsSetValues (this->getNormalisableRange());
    const int stepsForHost = isChoice ? 0 : stepsDeclaredBy (this->getNormalisableRange());
    // A float's range figures when they make every set value and it is taken as raw, else none.
    const std::optional<UnskewedRange> unskewed = ! isChoice && setValuesAreRaw
                                                      ? UnskewedRange::of (this->getNormalisableRange())
                                                      : std::nullopt;

    // The bases keep their value getters private; the interface's are public.
    const juce::AudioProcessorParameter& asParameter() const noexcept { return *this; }
};

using PlainValueFloat = PlainValueParameter<juce::AudioParameterFloat>;
using PlainValueChoice = PlainValueParameter<juce::AudioParameterChoice>;

// The PlainValue of a parameter made by the layout, or null for any other parameter.
inline PlainValue* plainValueOf (juce::RangedAudioParameter* parameter) noexcept
{
    if (auto* f = dynamic_cast<PlainValueFloat*> (parameter))
        return &f->plain;
    if (auto* c = dynamic_cast<PlainValueChoice*> (parameter))
        return &c->plain;
    return nullptr;
}

} // namespace plugin_core
