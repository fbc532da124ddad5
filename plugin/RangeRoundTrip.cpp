#include "plugin/RangeRoundTrip.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace plugin_core
{
namespace
{
// More legal values than this are not checked at construction: such a range takes the round trip.
constexpr double maxCheckedSteps = 200000.0;

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool checkRoundTrip (const juce::NormalisableRange<float>& range)
{
    if (range.symmetricSkew || ! (range.end > range.start))
        return false;

    if (range.interval > 0.0f)
    {
        // A set's snap makes start + interval * k for a whole k, clamped to the range as the snap
        // clamps: every value a set can make is among these.
        const double steps = std::ceil ((double) (range.end - range.start) / (double) range.interval);
        if (! (steps <= maxCheckedSteps))
            return false;
        for (int k = -1; k <= (int) steps + 1; ++k)
        {
            const float unclamped = range.start + range.interval * (float) k;
            const float legal = unclamped <= range.start ? range.start : (unclamped >= range.end ? range.end : unclamped);
            if (! sameBits (rangeRoundTrip (range, legal), legal))
                return false;
        }
        return true;
    }

    return range.skew == 1.0f;
}

// A range as far as a check can tell ranges apart: its figures, and what its conversions (its
// own functions, if it has any) make of a few probes.
struct RangeFingerprint
{
    static constexpr std::array<float, 5> probes { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f };

    explicit RangeFingerprint (const juce::NormalisableRange<float>& range)
        : figures { range.start, range.end, range.interval, range.skew, range.symmetricSkew ? 1.0f : 0.0f }
    {
        for (size_t i = 0; i < probes.size(); ++i)
        {
            const float value = range.convertFrom0to1 (probes[i]);
            conversions[i * 3] = value;
            conversions[i * 3 + 1] = range.convertTo0to1 (value);
            conversions[i * 3 + 2] = range.snapToLegalValue (value);
        }
    }

    bool operator== (const RangeFingerprint& other) const noexcept
    {
        return std::memcmp (figures.data(), other.figures.data(), sizeof (figures)) == 0
               && std::memcmp (conversions.data(), other.conversions.data(), sizeof (conversions)) == 0;
    }

    std::array<float, 5> figures;
    std::array<float, probes.size() * 3> conversions {};
};

// Every instance of the plug-in has the same ranges, and a check runs through thousands of values,
// so each answer is kept, per kind of question, for the life of the module.
template <typename Answer, typename Check>
Answer keptAnswer (const juce::NormalisableRange<float>& range, Check&& check)
{
    static std::mutex lock;
    static std::vector<std::pair<RangeFingerprint, Answer>> answers;

    const RangeFingerprint fingerprint (range);
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [known, answer] : answers)
            if (known == fingerprint)
                return answer;
    }

    const Answer answer = check (range);
    const std::lock_guard<std::mutex> guard (lock);
    answers.emplace_back (fingerprint, answer);
    return answer;
}

std::optional<UnskewedRange> checkUnskewed (const juce::NormalisableRange<float>& range)
{
    if (range.symmetricSkew || range.skew != 1.0f)
        return std::nullopt;

    const UnskewedRange figures { range.start, range.end, range.interval };
    const auto agrees = [&] (float normalised)
    {
        return sameBits (figures.setValue (normalised), rangeSetValue (range, normalised));
    };
    // Even steps (and beyond the ends), and as many points between them: a range over as many
    // units as the sweep has steps lands on whole numbers at every even step, where a snap of its
    // own to whole numbers changes nothing.
    constexpr int sweep = 4096;
    for (int i = -8; i <= sweep + 8; ++i)
        if (! agrees ((float) i / (float) sweep) || ! agrees (((float) i + 0.382f) / (float) sweep))
            return std::nullopt;
    return figures;
}
} // namespace

std::optional<UnskewedRange> UnskewedRange::of (const juce::NormalisableRange<float>& range)
{
    // Not kept by fingerprint: two ranges of the same figures may differ only where the
    // fingerprint does not look (a snap of their own to 0.01), and this sweep is short.
    return checkUnskewed (range);
}

bool rangeRoundTripKeepsSetValues (const juce::NormalisableRange<float>& range)
{
    return keptAnswer<bool> (range, checkRoundTrip);
}

} // namespace plugin_core
