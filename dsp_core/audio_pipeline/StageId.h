#pragma once

#include <string>

namespace dsp_core::audio_pipeline
{

// Fixed ids of the stages the processor looks up. Their registry names (stageIdToName) are what
// the pipeline and the builder index stages by; several ids are reserved and never registered.
enum class StageId : int
{
    inputGain = 0,
    audioInputWriter = 1,
    softClip = 2,
    waveshaper = 3,
    oversampling = 4,
    dcBlock = 5,
    outputGain = 6,
    dryWetMix = 7,
    hysteresis = 8,
    surge = 9,
    autoSquash = 10,
    autoRestore = 11,
    envelopeFollower = 12,
    modulator1 = 13,
    modulator2 = 14
};

// The registry name of an id; "unknown" for any value outside the table.
std::string stageIdToName (StageId id);

} // namespace dsp_core::audio_pipeline
