#include "plugin/RangeRoundTrip.h"

#include <cmath>
#include <cstring>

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
} // namespace

bool rangeRoundTripKeepsSetValues (const juce::NormalisableRange<float>& range)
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

} // namespace plugin_core
