// Import of the "LayeredTransferFunction" tree of older states: a base curve, harmonic weights
// and an optional spline layer, rebuilt as lanes.

#include "dsp_core/LaneMixer.h"

#include "dsp_core/CurveOperations.h"
#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateKeys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace dsp_core
{

namespace keys = lane_mixer_keys;
namespace codec = lane_mixer_codec;

namespace
{

/** The spline layer of a legacy tree: its anchors, and Spline content when the layer exists. */
struct LegacySplineLayer
{
    std::vector<AnchorPoint> anchors;
    // Stays Harmonic when the tree holds no spline layer, so the base lane then imports as a
    // Harmonic lane with harmonic number 0.
    int contentType = LaneMixer::Harmonic;
};

// Maps table index k evenly onto [-1, 1]: index 0 gives -1 and index tableSize - 1 gives exactly
// 1.
double gridX (int k) noexcept
{
    return (2.0 * k) / (LaneMixer::tableSize - 1) - 1.0;
}

// Keeps the stored order, because the position in the list is the harmonic number and entry 0 is
// the base lane's weight. A missing or non-array property gives an empty list, which coefficient()
// then reads as all zeros.
std::vector<double> readLegacyCoefficients (const juce::ValueTree& tree)
{
    std::vector<double> coefficients;
    const auto* array = tree.getProperty (keys::coefficients).getArray();
    if (array == nullptr)
        return coefficients;

    for (const auto& element : *array)
    {
        const auto value = static_cast<double> (element);
        coefficients.push_back (curve_ops::finiteSample (value));
    }

    return coefficients;
}

// An index outside the list reads as 0, so a short list yields silent lanes instead of a failed
// import.
double coefficient (const std::vector<double>& coefficients, int n) noexcept
{
    return n >= 0 && n < static_cast<int> (coefficients.size()) ? coefficients[static_cast<size_t> (n)] : 0.0;
}

/** Raw little-endian float64 samples; empty when there is no usable base layer. */
std::vector<double> readLegacyBaseTable (const juce::ValueTree& tree)
{
    std::vector<double> table;
    const auto* block = tree.getChildWithName (keys::baseLayer).getProperty (keys::tableData).getBinaryData();
    if (block == nullptr)
        return table; // missing or not binary: the default curve is used

    // Filled with zeros first, so a block shorter than the table leaves its tail at 0. A block
    // that exists but is empty therefore gives a table of zeros, not the default curve.
    table.assign (static_cast<size_t> (LaneMixer::tableSize), 0.0);
    // Counts whole doubles only: leftover bytes at the end are ignored, and samples beyond
    // tableSize are dropped.
    const auto count = std::min (block->getSize() / sizeof (double), static_cast<size_t> (LaneMixer::tableSize));
    const auto* data = static_cast<const char*> (block->getData());

    for (size_t k = 0; k < count; ++k)
    {
        // Copied bytewise, since the block's memory need not be aligned for a double; the byte
        // swap acts on the integer before it is reinterpreted as a double.
        std::uint64_t bits;
        std::memcpy (&bits, data + k * sizeof (double), sizeof (bits));
        const auto value = std::bit_cast<double> (juce::ByteOrder::swapIfBigEndian (bits));
        table[k] = curve_ops::finiteSample (value);
    }

    return table;
}

AnchorPoint readLegacyAnchor (const juce::ValueTree& tree)
{
    AnchorPoint anchor;
    anchor.x = codec::readDouble (tree, keys::x, 0.0);
    anchor.y = codec::readDouble (tree, keys::y, 0.0);
    anchor.tangent = codec::readDouble (tree, keys::tangent, 0.0);
    anchor.hasCustomTangent = codec::readBool (tree, keys::hasCustomTangent, false);
    return anchor;
}

LegacySplineLayer readLegacySplineLayer (const juce::ValueTree& tree)
{
    LegacySplineLayer layer;
    const auto splineTree = tree.getChildWithName (keys::splineLayer);
    if (! splineTree.isValid())
        return layer;

    // The layer's presence alone decides the type: a spline layer without anchors still makes a
    // Spline lane, with an empty anchor list.
    layer.contentType = LaneMixer::Spline;
    for (const auto& child : splineTree.getChildWithName (keys::anchors))
        layer.anchors.push_back (readLegacyAnchor (child));

    return layer;
}

std::vector<double> renderLegacyHarmonic (int harmonicNumber)
{
    std::vector<double> table (static_cast<size_t> (LaneMixer::tableSize));
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        table[static_cast<size_t> (k)] = harmonicCurveValue (harmonicNumber, std::clamp (gridX (k), -1.0, 1.0));
    return table;
}

// Lane 0 takes the anchors and the base table together. The table is stored as read and is not
// redrawn from the anchors here, even for a Spline lane.
LaneMixer::Lane buildLegacyBaseLane (const std::vector<double>& coefficients, std::vector<double> baseTable,
                                     LegacySplineLayer splineLayer)
{
    LaneMixer::Lane lane;
    lane.contentType = splineLayer.contentType;
    lane.laneId = 0;
    lane.harmonicNumber = 0;
    lane.anchors = std::move (splineLayer.anchors);
    lane.amplitude.store (coefficient (coefficients, 0));

    if (! baseTable.empty())
    {
        lane.table = std::move (baseTable);
    }
    else
    {
        // Default curve tanh(2x), which reaches about 0.964 at the ends before the peak is
        // normalised.
        lane.table.resize (static_cast<size_t> (LaneMixer::tableSize));
        for (int k = 0; k < LaneMixer::tableSize; ++k)
            lane.table[static_cast<size_t> (k)] = std::tanh (2.0 * gridX (k));
        curve_ops::normalizePeak (lane.table);
    }

    return lane;
}

// laneIndex becomes the lane's id. The builders count from 1 after the base lane's 0, so each id
// equals the lane's position in the list.
LaneMixer::Lane makeHarmonicLane (int laneIndex, int harmonicNumber, double amplitude, bool oddSymmetry)
{
    LaneMixer::Lane lane;
    lane.laneId = laneIndex;
    lane.contentType = LaneMixer::Harmonic;
    lane.harmonicNumber = harmonicNumber;
    lane.amplitude.store (amplitude);
    lane.oddSymmetryEnabled = oddSymmetry;
    lane.table = renderLegacyHarmonic (harmonicNumber);
    return lane;
}

/** Outside the Harmonic editing mode: the ten odd default harmonics, silent, odd symmetry on. */
void buildLegacyDefaultLanes (std::vector<LaneMixer::Lane>& lanes)
{
    // Lanes 1 to 10 get harmonics 1, 3, 5 up to 19. The stored harmonic weights are not used on
    // this path; only entry 0 reaches the mixer, through the base lane.
    for (int i = 1; i <= 10; ++i)
        lanes.push_back (makeHarmonicLane (i, 2 * i - 1, 0.0, true));
}

/** In the Harmonic editing mode: the stored weights, on every harmonic or on the odd ones only. */
void buildLegacyHarmonicLanes (std::vector<LaneMixer::Lane>& lanes, const std::vector<double>& coefficients, bool oddSymmetry)
{
    // Twenty odd harmonics end at 39 and forty consecutive ones at 40, so both layouts span about
    // the same range.
    const auto count = oddSymmetry ? 20 : 40;

    for (int i = 1; i <= count; ++i)
    {
        const auto harmonic = oddSymmetry ? 2 * i - 1 : i;
        // The weight is looked up by harmonic, not by lane: with odd symmetry, lane 3 plays
        // harmonic 5 and takes coefficients[5]. The lanes' own symmetry flag stays off, as
        // oddSymmetry only picks the harmonics here.
        lanes.push_back (makeHarmonicLane (i, harmonic, coefficient (coefficients, harmonic), false));
    }
}

} // namespace

void LaneMixer::importLayeredTransferFunction (const juce::ValueTree& tree, bool harmonicMode, bool oddSymmetry)
{
    // Held until return, so replacing the lanes, updating the counts and notifying happen under
    // one lock. A tree of another type leaves the mixer untouched and sends no notification.
    const auto lock = lockContent();
    if (! tree.isValid() || ! tree.hasType (keys::layeredTransferFunction))
        return;

    const auto coefficients = readLegacyCoefficients (tree);

    // Built aside and moved in at the end, so the mixer is never seen half-imported.
    std::vector<Lane> built;
    // The largest import is the base lane plus 40 harmonics.
    built.reserve (41);
    built.push_back (buildLegacyBaseLane (coefficients, readLegacyBaseTable (tree), readLegacySplineLayer (tree)));

    if (harmonicMode)
        buildLegacyHarmonicLanes (built, coefficients, oddSymmetry);
    else
        buildLegacyDefaultLanes (built);

    // Every slot is written: those past the imported lanes are reset to a default Lane, so nothing
    // of the previous mix stays behind.
    for (int i = 0; i < maxLanes; ++i)
        lanes[static_cast<size_t> (i)] = i < static_cast<int> (built.size()) ? std::move (built[static_cast<size_t> (i)]) : Lane();

    numLanes = static_cast<int> (built.size());
    // Ids 0 to numLanes - 1 are now taken, so the next free one is numLanes, for example 11 after
    // the default layout.
    nextLaneId = numLanes;

    notifyContentChanged();
}

} // namespace dsp_core
