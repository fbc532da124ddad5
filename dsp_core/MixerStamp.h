#pragma once

#include "dsp_core/LaneMixer.h"

#include <array>
#include <cstdint>

namespace dsp_core
{

// The lane mixer's change counters and modulation values at one moment: which state a mix was
// made from, and what kind of change lies between two such moments.
struct MixerStamp
{
    std::uint64_t version = 0;
    std::uint64_t contentVersion = 0;
    std::uint64_t parameterVersion = 0;
    std::uint64_t modulationVersion = 0;
    std::array<double, 2> modulation { 0.0, 0.0 };

    // Loads in the order the mixer's announcements store in reverse (see LaneMixer), so a change
    // modulation alone made never reads as one a user or the host made.
    static MixerStamp read (const LaneMixer& mixer) noexcept
    {
        MixerStamp stamp;
        stamp.version = mixer.version.load();
        stamp.contentVersion = mixer.contentVersion.load();
        stamp.parameterVersion = mixer.parameterVersion.load();
        stamp.modulationVersion = mixer.modulationVersion.load();
        stamp.modulation = { mixer.modulationValues[0].load(), mixer.modulationValues[1].load() };
        return stamp;
    }

    bool contentChangedSince (const MixerStamp& earlier) const noexcept { return contentVersion != earlier.contentVersion; }

    // Something changed since `earlier`, and only the modulation values' own announcements did.
    // The counters are not read as one: a stamp read while an announcement is half done may take
    // one kind of change for the other, which at worst renders at once what could have waited, or
    // makes a user's change wait for the next modulation render (never more than a few frames).
    bool onlyModulationChangedSince (const MixerStamp& earlier) const noexcept
    {
        return version != earlier.version && ! contentChangedSince (earlier)
               && parameterVersion - earlier.parameterVersion <= modulationVersion - earlier.modulationVersion;
    }
};

} // namespace dsp_core
