#pragma once

#include "dsp_core/AnchorPoint.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Binary forms used inside the "LaneMixer" tree, and defensive readers of its property values. */
namespace dsp_core::lane_mixer_codec
{

/** Lane samples as little-endian float32 in one zlib stream. A table encoded or decoded before
    (with the same samples) gives the same bytes again without compressing anew. */
juce::var encodeCurveDataF32 (const std::vector<double>& table);
/** The compression itself, every time. */
juce::var compressCurveF32 (const std::vector<double>& table);

/** Stored curves may hold from minStoredTableSize to maxStoredTableSize samples; other sizes
    are refused as corrupt. */
constexpr int minStoredTableSize = 2;
constexpr int maxStoredTableSize = 65536;

/**
    Decodes a "curveDataF32" value stored with tableSize samples into the lane's 16384 (linearly
    resampled when the stored size differs; values a short stream lacks are 0.0). False when
    the value is not binary, the size is refused (the table then untouched) or no value comes
    out (the table then holds nothing of use). A damaged or truncated stream keeps the values
    decoded before the damage.
*/
bool decodeCurveDataF32 (const juce::var& value, std::vector<double>& table, int tableSize);

/** The same for the float64 "curveData" of older writers; at the lane's own size only the
    decoded prefix of the table (resized to 16384) is overwritten. */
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
