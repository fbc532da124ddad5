#pragma once

#include "dsp_core/AnchorPoint.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Binary forms used inside the "LaneMixer" tree, and defensive readers of its property values. */
namespace dsp_core::lane_mixer_codec
{

/** Lane samples as little-endian float32 in one zlib stream. */
juce::var encodeCurveDataF32 (const std::vector<double>& table);

/**
    Decodes a "curveDataF32" value into 16384 samples (missing ones 0.0), reading at most
    tableSize values. False, with the table untouched, when the value is not binary, yields no
    bytes, or is a damaged or truncated stream (its checksum does not match what came out).
*/
bool decodeCurveDataF32 (const juce::var& value, std::vector<double>& table, int tableSize);

/** The same for the float64 "curveData" of older writers; only the decoded prefix of the table
    (resized to 16384) is overwritten. */
bool decodeLegacyCurveData (const juce::var& value, std::vector<double>& table, int tableSize);

/** Gesture samples as count x (x, y) little-endian float64 pairs. */
juce::MemoryBlock encodeGestureSamples (const std::vector<GestureSample>& gesture);

/** Empty unless the block holds at least count samples, all of them finite. */
std::vector<GestureSample> decodeGestureSamples (const juce::var& value, int count);

// Property readers: a missing, non-numeric or non-finite value gives the default, and numbers
// beyond the int range are clamped rather than converted with undefined behaviour.
int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int defaultValue);
double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double defaultValue);
bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool defaultValue);

} // namespace dsp_core::lane_mixer_codec
