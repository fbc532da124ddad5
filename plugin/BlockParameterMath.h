#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The arithmetic of the processor's per-block parameter update, kept apart so the curves and
// tables can be checked without running audio.
namespace plugin_core
{

// Gain factor of a level in dB; -100 dB and below is silence.
inline double decibelsToGain (double decibels) noexcept
{
    return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
}

// decibelsToGain, with the gains of every whole dB in [lowest, highest] computed once: a setting
// stepped in whole dB, read at every grid point, takes the same bits from the table without the
// pow. Any other level is computed.
class WholeDecibelGains
{
public:
    WholeDecibelGains (int lowest, int highest) : lowestDecibels (lowest)
    {
        for (int decibels = lowest; decibels <= highest; ++decibels)
            gains.push_back (decibelsToGain (static_cast<double> (decibels)));
    }

    double operator() (double decibels) const noexcept
    {
        // Whole numbers this small are exact in a double, so is their difference.
        const double step = decibels - lowestDecibels;
        if (step >= 0.0 && step < static_cast<double> (gains.size()))
            if (const auto index = static_cast<size_t> (step); static_cast<double> (index) == step)
                return gains[index];
        return decibelsToGain (decibels);
    }

private:
    double lowestDecibels;
    std::vector<double> gains;
};

// decibelsToGain of a level read at every grid point, computed again only when the level moved:
// a gain held while other values move (or move the pieces) costs no pow per grid point.
class HeldDecibelsGain
{
public:
    double operator() (double decibels) noexcept
    {
        // Equal levels make the same gain (+0 and -0 both make 1); a NaN never equals itself.
        if (decibels != lastDecibels)
        {
            lastDecibels = decibels;
            lastGain = decibelsToGain (decibels);
        }
        return lastGain;
    }

private:
    double lastDecibels = 0.0, lastGain = 1.0;
};

// A parameter moved by the two modulator slots: each depth (-1..1) times its slot's output
// (0..1) shifts the value by up to the parameter's full range, and the result stays in range.
inline double modulatedValue (double base, double depth1, double modulator1, double depth2, double modulator2,
                              double minimum, double maximum) noexcept
{
    return std::clamp (base + (depth1 * modulator1 + depth2 * modulator2) * (maximum - minimum), minimum, maximum);
}

// The hysteresis models' reversibility target `c` for a loop width in [0, 1]: a wider loop is
// a less reversible magnet.
inline double hysteresisReversibility (double width) noexcept
{
    return 0.98 - 0.93 * std::clamp (width, 0.0, 1.0);
}

// Make-up gain that keeps the level steady as the hysteresis loop widens, measured at widths
// 0, 0.1, ..., 1 and interpolated linearly between.
inline constexpr std::array<double, 11> hysteresisMakeupTable {
    1.0, 1.039, 1.081, 1.126, 1.175, 1.229, 1.288, 1.352, 1.424, 1.504, 1.593
};

inline double hysteresisMakeupGain (bool hysteresisOn, double width) noexcept
{
    if (! hysteresisOn)
        return 1.0;

    const double x = std::clamp (width, 0.0, 1.0) / 0.1;
    const int i = std::min (static_cast<int> (x), 9);
    const auto& t = hysteresisMakeupTable;
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (x - i);
}

// The envelope follower's side high-pass runs from 20 Hz up; lower settings switch it off.
inline constexpr double envelopeHighPassMinHz = 20.0;
inline constexpr double envelopeHighPassMaxHz = 500.0;

inline bool envelopeHighPassEnabled (double hz) noexcept { return hz >= envelopeHighPassMinHz; }
inline double envelopeHighPassCutoff (double hz) noexcept
{
    return std::clamp (hz, envelopeHighPassMinHz, envelopeHighPassMaxHz);
}

// Choice parameters are read as their raw float value truncated toward zero.
inline int choiceIndex (float rawValue) noexcept { return static_cast<int> (rawValue); }

} // namespace plugin_core
