/*
 * Maps a stage id to its registry name through a fixed table indexed by the id's integer value.
 */
#include "dsp_core/audio_pipeline/StageId.h"

#include <array>

namespace dsp_core::audio_pipeline
{

std::string stageIdToName (StageId id)
{
    // The order must follow the enum's values: hysteresis = 8 reads the ninth entry.
    static constexpr std::array<const char*, 15> names {
        "inputGain", "audioInputWriter", "softClip", "waveshaper", "oversampling",
        "dcBlock", "outputGain", "dryWetMix", "hysteresis", "surge",
        "autoSquash", "autoRestore", "envelopeFollower", "modulator1", "modulator2"
    };

    const auto index = static_cast<int> (id);
    if (index < 0 || index >= static_cast<int> (names.size()))
        return "unknown";
    return names[static_cast<size_t> (index)];
}

} // namespace dsp_core::audio_pipeline
