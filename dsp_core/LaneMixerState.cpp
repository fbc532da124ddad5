// The "LaneMixer" state tree: writing, reading and re-rendering of morph-dependent lanes.

#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixerStateReading.h"

#include "dsp_core/EquationLane.h"
#include "dsp_core/EquationWork.h"
#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateKeys.h"
#include "dsp_core/LaneNames.h"
#include "dsp_core/ParallelWork.h"
#include "dsp_core/spline/SplineCurve.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <utility>

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace dsp_core
{

namespace keys = lane_mixer_keys;
namespace codec = lane_mixer_codec;

namespace
{

constexpr int currentFormatVersion = 9;
constexpr int legacyLaneCount = 41; // versions below 3 always held 41 lanes

// What a tree may hold at most. Our writer stays below every one of them; a tree beyond one is not
// ours, and the surplus is cut before anything is decoded or rendered. The most spline anchors any
// editing produces is 128 (fitting) doubled by a mirror; a morph gesture is resampled to 64
// samples; equation texts compile only up to the evaluator's limit per part.
constexpr int maxStoredAnchors = 256;
constexpr int maxStoredGestureSamples = 256;
constexpr int maxStoredEquationText = 2 * EquationEvaluator::maxTextLength + 1;

//==============================================================================
// Writing

bool isRegenerable (const LaneMixer::Lane& lane)
{
    switch (lane.contentType)
    {
        case LaneMixer::Harmonic: return lane.harmonicNumber != 0;
        case LaneMixer::Equation: return lane.equationText.isNotEmpty();
        case LaneMixer::Spline:   return ! lane.anchors.empty();
        default:                  return false;
    }
}

juce::ValueTree writeGestureTree (const std::vector<GestureSample>& gesture)
{
    juce::ValueTree tree (keys::gesture);
    tree.setProperty (keys::samples, codec::encodeGestureSamples (gesture), nullptr);
    tree.setProperty (keys::count, static_cast<int> (gesture.size()), nullptr);
    return tree;
}

juce::ValueTree writeAnchorTree (const AnchorPoint& anchor)
{
    juce::ValueTree tree (keys::anchor);
    tree.setProperty (keys::x, anchor.x, nullptr);
    tree.setProperty (keys::y, anchor.y, nullptr);

    if (anchor.hasCustomTangent)
        tree.setProperty (keys::tangent, anchor.tangent, nullptr);

    if (anchor.hasMorphGesture())
    {
        tree.setProperty (keys::homeX, anchor.homeX, nullptr);
        tree.setProperty (keys::homeY, anchor.homeY, nullptr);
        tree.appendChild (writeGestureTree (anchor.gesture), nullptr);
    }

    return tree;
}

juce::ValueTree writeSplineAnchorsTree (const std::vector<AnchorPoint>& anchors)
{
    juce::ValueTree tree (keys::splineAnchors);
    for (const auto& anchor : anchors)
        tree.appendChild (writeAnchorTree (anchor), nullptr);
    return tree;
}

// `name` is the lane's name as shown, so that a reader which knows only stored names shows it too.
void writeLaneTextProperties (juce::ValueTree& tree, const LaneMixer::Lane& lane, const juce::String& name)
{
    if (lane.equationText.isNotEmpty())
        tree.setProperty (keys::equationText, lane.equationText, nullptr);
    // Absent means normalised, as every equation was before the flag was stored.
    if (! lane.equationNormalized)
        tree.setProperty (keys::equationNormalize, false, nullptr);
    if (lane.presetSourcePath.isNotEmpty())
        tree.setProperty (keys::presetSourcePath, lane.presetSourcePath, nullptr);
    // A typed name is marked so: an unmarked name belongs to the curve and goes with it.
    const bool typed = lane.customName.isNotEmpty();
    const auto& stored = typed ? lane.customName : lane.contentName.isNotEmpty() ? lane.contentName : name;
    if (stored.isNotEmpty())
        tree.setProperty (keys::customName, stored, nullptr);
    if (typed)
        tree.setProperty (keys::userNamed, true, nullptr);
    if (lane.oddSymmetryEnabled)
        tree.setProperty (keys::oddSymmetryEnabled, true, nullptr);
}

juce::ValueTree writeLaneTree (const LaneMixer::Lane& lane, int index, const juce::String& name)
{
    juce::ValueTree tree (keys::lane);
    tree.setProperty (keys::index, index, nullptr);
    tree.setProperty (keys::laneId, lane.laneId, nullptr);
    tree.setProperty (keys::amplitude, lane.amplitude.load(), nullptr);
    tree.setProperty (keys::blendDepth, lane.blendDepth.load(), nullptr);
    tree.setProperty (keys::modulationDepthSlot1, lane.modulationDepth[0].load(), nullptr);
    tree.setProperty (keys::modulationDepthSlot2, lane.modulationDepth[1].load(), nullptr);
    tree.setProperty (keys::contentType, lane.contentType, nullptr);
    tree.setProperty (keys::harmonicNumber, lane.harmonicNumber, nullptr);
    tree.setProperty (keys::harmonicStrength, lane.harmonicStrength, nullptr);

    writeLaneTextProperties (tree, lane, name);

    if (! lane.anchors.empty())
        tree.appendChild (writeSplineAnchorsTree (lane.anchors), nullptr);

    if (! isRegenerable (lane) && ! lane.table.empty())
        tree.setProperty (keys::curveDataF32, codec::encodeCurveDataF32 (lane.table), nullptr);

    return tree;
}

juce::ValueTree writeMixerTreeWithoutLanes (const LaneMixer& mixer)
{
    juce::ValueTree tree (keys::laneMixer);
    tree.setProperty (keys::formatVersion, currentFormatVersion, nullptr);
    tree.setProperty (keys::numLanes, mixer.numLanes, nullptr);
    tree.setProperty (keys::nextLaneId, mixer.nextLaneId, nullptr);
    tree.setProperty (keys::tableSize, LaneMixer::tableSize, nullptr);
    tree.setProperty (keys::mixerMode, mixer.mixerMode.load(), nullptr);
    tree.setProperty (keys::blendAmount, mixer.blendAmount.load(), nullptr);
    return tree;
}

//==============================================================================
// Reading. Everything is read and rendered into staged lanes first; the mixer is only touched
// once the whole tree has been taken in, so a read never leaves it half-replaced.

std::vector<GestureSample> readGestureTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (keys::gesture))
        return {};

    const auto count = codec::readInt (tree, keys::count, 0);
    if (count > maxStoredGestureSamples)
        return {}; // no gesture of ours is that long: read as damaged
    return codec::decodeGestureSamples (tree.getProperty (keys::samples), count);
}

AnchorPoint readAnchorTree (const juce::ValueTree& tree)
{
    AnchorPoint anchor;
    anchor.x = codec::readDouble (tree, keys::x, 0.0);
    anchor.y = codec::readDouble (tree, keys::y, 0.0);
    anchor.hasCustomTangent = tree.hasProperty (keys::tangent);
    anchor.tangent = codec::readDouble (tree, keys::tangent, 0.0);

    const auto gestureTree = tree.getChildWithName (keys::gesture);
    if (gestureTree.isValid())
    {
        anchor.gesture = readGestureTree (gestureTree);
        anchor.homeX = codec::readDouble (tree, keys::homeX, anchor.x);
        anchor.homeY = codec::readDouble (tree, keys::homeY, anchor.y);
    }

    return anchor;
}

std::vector<AnchorPoint> readSplineAnchorsTree (const juce::ValueTree& tree)
{
    std::vector<AnchorPoint> anchors;
    anchors.reserve ((size_t) std::min (tree.getNumChildren(), maxStoredAnchors));
    for (const auto& child : tree)
    {
        if ((int) anchors.size() == maxStoredAnchors)
            break; // more than any editor makes: the rest is cut
        anchors.push_back (readAnchorTree (child));
    }
    return anchors;
}

void readLaneProperties (LaneMixer::Lane& lane, const juce::ValueTree& tree, int formatVersion, int index)
{
    if (formatVersion >= 3)
        lane.laneId = codec::readInt (tree, keys::laneId, index);

    lane.amplitude.store (codec::readDouble (tree, keys::amplitude, 0.0));
    lane.blendDepth.store (codec::readDouble (tree, keys::blendDepth, 0.0));

    if (formatVersion < 7)
    {
        lane.setModulationDepth (0, codec::readDouble (tree, keys::modulationDepth, 0.0));
        lane.setModulationDepth (1, 0.0);
    }
    else
    {
        lane.setModulationDepth (0, codec::readDouble (tree, keys::modulationDepthSlot1, 0.0));
        lane.setModulationDepth (1, codec::readDouble (tree, keys::modulationDepthSlot2, 0.0));
    }

    lane.contentType = codec::readInt (tree, keys::contentType, LaneMixer::Harmonic);
    lane.harmonicNumber = codec::readInt (tree, keys::harmonicNumber, 0);
    lane.harmonicStrength = std::clamp (codec::readDouble (tree, keys::harmonicStrength, 1.0), -1.0, 1.0);
    // A text longer than any that compiles is no equation of ours; it is not kept either.
    if (auto text = tree.getProperty (keys::equationText).toString(); text.length() <= maxStoredEquationText)
        lane.equationText = std::move (text);
    lane.equationNormalized = codec::readBool (tree, keys::equationNormalize, true);
    lane.presetSourcePath = tree.getProperty (keys::presetSourcePath).toString();
    lane.oddSymmetryEnabled = codec::readBool (tree, keys::oddSymmetryEnabled, false);
    // A name marked as typed is the user's. An unmarked one was the name the curve came with (a
    // preset author's, or one written before names were marked), unless it only described the
    // curve: either way the lane goes on being named after what it plays.
    const auto stored = tree.getProperty (keys::customName).toString();
    lane.customName = {};
    lane.contentName = {};
    if (codec::readBool (tree, keys::userNamed, false))
        lane.customName = stored;
    else if (! lane_names::onlyDescribes (lane, stored))
        lane.contentName = stored;
    lane.anchors = readSplineAnchorsTree (tree.getChildWithName (keys::splineAnchors));
}

/**
    Gives a staged table room for a lane's samples, with its memory made ready in one step. In a
    fresh process every table of a read is memory never used before, and faulting it in page by
    page costs more than decoding or drawing the curve (several times more on a loaded machine).
*/
void prepareTable (std::vector<double>& table)
{
    table.reserve (static_cast<size_t> (LaneMixer::tableSize));
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto page = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t> (table.data()) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (table.data() + table.capacity()) & ~(page - 1);
    if (end > begin)
        ::madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE); // only a hint: failure is harmless
#endif
}

void makeZeros (std::vector<double>& table)
{
    table.assign (static_cast<size_t> (LaneMixer::tableSize), 0.0);
}

bool allFinite (const std::vector<double>& table)
{
    return std::all_of (table.begin(), table.end(), [] (double v) { return std::isfinite (v); });
}

// Equation and spline lanes drawn from their text or anchors, by reads and morph re-renders.
std::atomic<std::uint64_t> morphDependentDraws { 0 };

/** A spline lane's curve for the Morph value: false when it cannot be drawn or is not finite. */
bool drawSplineLane (const std::vector<AnchorPoint>& anchors, double morph, std::vector<AnchorPoint>& movedAnchors,
                     std::vector<double>& table)
{
    morphDependentDraws.fetch_add (1, std::memory_order_relaxed);
    return spline::renderSplineLane (anchors, morph, movedAnchors, table) && allFinite (table);
}

/** An equation lane's curve for the Morph value, counted as one of the morph-dependent draws. */
bool drawEquationLane (EquationSlot& slot, double morph, const HarmonicBasis& basis, std::vector<double>& table)
{
    morphDependentDraws.fetch_add (1, std::memory_order_relaxed);
    return renderEquationLane (slot, morph, basis, table);
}

bool renderEquationInto (const LaneMixer::Lane& lane, double morph, const HarmonicBasis& basis, std::vector<double>& table)
{
    EquationSlot slot;
    return compileEquation (lane.equationText, lane.equationNormalized, slot) && drawEquationLane (slot, morph, basis, table);
}

/** Draws a live equation or spline lane again for the Morph value; other lanes are left alone.
    True when the lane changed. */
bool redrawForMorph (LaneMixer::Lane& lane, double morph, const HarmonicBasis& basis)
{
    if (lane.contentType == LaneMixer::Equation && lane.equationText.isNotEmpty())
    {
        // Rendered aside: a render that fails part-way must not leave a half-drawn curve.
        std::vector<double> table;
        if (! renderEquationInto (lane, morph, basis, table))
            return false;
        lane.table = std::move (table);
        return true;
    }

    if (lane.contentType == LaneMixer::Spline && ! lane.anchors.empty())
    {
        std::vector<AnchorPoint> movedAnchors;
        std::vector<double> table;
        if (! drawSplineLane (lane.anchors, morph, movedAnchors, table))
            return false;
        lane.anchors = std::move (movedAnchors);
        lane.table = std::move (table);
        return true;
    }

    return false;
}

/** What is left to do for a staged lane once its own part of the read is done. */
enum class Regeneration
{
    None,
    Harmonic,     // by the mixer's renderer, once the lane sits in the mixer
    DefaultCurve, // likewise
    Equation,     // drawn from the compiled equation once the work is granted
    KeptSamples,  // its stored samples could not be taken: the lane keeps the curve it had
    KeptLane      // the tree does not name the slot: it keeps the lane it holds
};

/**
    Gives a staged lane its curve: stored samples when present, else regeneration from its own
    fields, else 16384 zeros. Harmonic curves are left to the mixer's own renderer, and equations
    to drawing once their work is granted (both returned as the regeneration still to do); their
    table is sized here so that those steps allocate nothing. `previousTable` is the curve the
    slot holds before the read: samples that cannot be read at all leave it in place, and older
    double samples overwrite only as much of it as they hold.

    With a Morph value, spline lanes are drawn for it at once, as a read followed by
    rerenderMorphDependentLanes draws them (the lane then holds its anchors moved along their
    gestures); should that fail, they are drawn as a plain read draws them.
*/
Regeneration restoreLaneCurve (LaneMixer::Lane& lane, const juce::ValueTree& tree, int tableSize, std::optional<double> morph,
                               EquationSlot& equation, const std::vector<double>& previousTable)
{
    if (tree.hasProperty (keys::curveDataF32) || tree.hasProperty (keys::curveData))
    {
        const bool holdsCurve = previousTable.size() == static_cast<size_t> (LaneMixer::tableSize);
        const bool floats = tree.hasProperty (keys::curveDataF32);
        if (! floats && holdsCurve)
            lane.table.assign (previousTable.begin(), previousTable.end());

        // Any stored size the codec accepts is resampled to the lane's; others are corrupt.
        const bool decoded = floats ? codec::decodeCurveDataF32 (tree.getProperty (keys::curveDataF32), lane.table, tableSize)
                                    : codec::decodeLegacyCurveData (tree.getProperty (keys::curveData), lane.table, tableSize);

        if (! decoded && holdsCurve)
            return Regeneration::KeptSamples;
        if (! decoded || ! allFinite (lane.table))
            makeZeros (lane.table);

        return Regeneration::None;
    }

    if (lane.contentType == LaneMixer::Harmonic)
    {
        lane.table.resize (static_cast<size_t> (LaneMixer::tableSize));
        return lane.harmonicNumber != 0 ? Regeneration::Harmonic : Regeneration::DefaultCurve;
    }

    if (lane.contentType == LaneMixer::Equation && lane.equationText.isNotEmpty())
    {
        if (compileEquation (lane.equationText, lane.equationNormalized, equation))
        {
            lane.table.resize (static_cast<size_t> (LaneMixer::tableSize));
            return Regeneration::Equation;
        }
    }
    else if (lane.contentType == LaneMixer::Spline && ! lane.anchors.empty())
    {
        if (morph.has_value())
        {
            std::vector<AnchorPoint> movedAnchors;
            if (drawSplineLane (lane.anchors, *morph, movedAnchors, lane.table))
            {
                lane.anchors = std::move (movedAnchors);
                return Regeneration::None;
            }
        }

        std::vector<AnchorPoint> movedAnchors; // the lane keeps its anchors as stored
        if (drawSplineLane (lane.anchors, 0.0, movedAnchors, lane.table))
            return Regeneration::None;
    }

    makeZeros (lane.table);
    return Regeneration::None;
}

/**
    Draws the compiled equations of the staged lanes, as far as the work allows. With a Morph
    value an equation is drawn for it, as a read followed by rerenderMorphDependentLanes draws
    it; should that fail, it is drawn for 0 as a plain read draws it, with work of its own. A lane
    left undrawn holds zeros; one left so for want of work is marked in `notGranted`. A failed part
    fails the whole drawing.
*/
ParallelWorkOutcome drawEquations (std::vector<LaneMixer::Lane>& staged, std::vector<Regeneration>& regeneration,
                                   std::vector<EquationSlot>& equations, std::optional<double> morph, const HarmonicBasis& basis,
                                   std::vector<char>& notGranted)
{
    notGranted.assign (staged.size(), 0);
    const auto firstMorph = morph.has_value() && *morph != 0.0 ? *morph : 0.0;
    EquationWork work;

    std::vector<int> granted;
    std::vector<std::pair<size_t, size_t>> copies; // a lane, and the earlier lane of the same equation
    for (size_t i = 0; i < staged.size(); ++i)
    {
        if (regeneration[i] != Regeneration::Equation)
            continue;
        regeneration[i] = Regeneration::None;
        if (work.grant (equations[i], static_cast<int> (i)))
        {
            if (const auto same = work.sameCurveAs (equations[i]); same >= 0)
                copies.emplace_back (i, static_cast<size_t> (same));
            else
                granted.push_back (static_cast<int> (i));
        }
        else
        {
            makeZeros (staged[i].table);
            notGranted[i] = 1;
        }
    }

    std::vector<char> drawn (granted.size(), 0);
    auto outcome = runInParallel (static_cast<int> (granted.size()), [&] (int g)
    {
        const auto i = static_cast<size_t> (granted[static_cast<size_t> (g)]);
        drawn[static_cast<size_t> (g)] = drawEquationLane (equations[i], firstMorph, basis, staged[i].table) ? 1 : 0;
    });
    if (! outcome)
        return outcome;

    for (size_t g = 0; g < granted.size(); ++g)
    {
        if (drawn[g] != 0)
            continue;
        const auto i = static_cast<size_t> (granted[g]);
        if (firstMorph == 0.0)
        {
            makeZeros (staged[i].table);
        }
        else if (! work.grant (equations[i], static_cast<int> (i)))
        {
            makeZeros (staged[i].table);
            notGranted[i] = 1;
        }
        else if (! drawEquationLane (equations[i], 0.0, basis, staged[i].table))
        {
            makeZeros (staged[i].table);
        }
    }

    // A duplicated lane takes the curve its equation gave the first lane, whatever became of it.
    for (const auto& [lane, source] : copies)
    {
        staged[lane].table.assign (staged[source].table.begin(), staged[source].table.end());
        notGranted[lane] = notGranted[source];
    }
    return outcome;
}

/** Lane ids (of the live lanes, in lane order) must stay unique and below nextLaneId; a damaged
    tree, or lanes kept beside those it names, may break either. */
int repairLaneIds (std::vector<int>& ids, int storedNextLaneId)
{
    constexpr auto idLimit = std::numeric_limits<int>::max() - LaneMixer::maxLanes;

    if (std::any_of (ids.begin(), ids.end(), [] (int id) { return id >= idLimit; }))
    {
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<int> (i);
        return static_cast<int> (ids.size());
    }

    std::set<int> seen;
    std::vector<size_t> needFreshId;
    int highest = -1;

    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] < 0 || ! seen.insert (ids[i]).second)
        {
            needFreshId.push_back (i);
            continue;
        }
        highest = std::max (highest, ids[i]);
    }

    auto next = std::max (storedNextLaneId, highest + 1);
    for (const auto i : needFreshId)
        ids[i] = next++;

    return next;
}

} // namespace

//==============================================================================
juce::ValueTree LaneMixer::toValueTree() const
{
    auto tree = writeMixerTreeWithoutLanes (*this);
    const auto names = lane_names::shown (*this);
    for (int i = 0; i < std::min (numLanes, maxLanes); ++i)
        tree.appendChild (writeLaneTree (lanes[static_cast<size_t> (i)], i, names[i]), nullptr);

    return tree;
}

namespace
{
// The lane children of a "LaneMixer" tree as a read takes them: the last child of each index.
std::array<juce::ValueTree, LaneMixer::maxLanes> laneChildrenByIndex (const juce::ValueTree& tree, int numLanes)
{
    std::array<juce::ValueTree, LaneMixer::maxLanes> described;
    for (const auto& child : tree)
    {
        if (! child.hasType (keys::lane))
            continue;

        const auto index = codec::readInt (child, keys::index, -1);
        if (index >= 0 && index < numLanes)
            described[static_cast<size_t> (index)] = child;
    }
    return described;
}

bool writesTheSameBytes (const juce::ValueTree& a, const juce::ValueTree& b, juce::MemoryOutputStream& scratchA,
                         juce::MemoryOutputStream& scratchB)
{
    scratchA.reset();
    scratchB.reset();
    a.writeToStream (scratchA);
    b.writeToStream (scratchB);
    return scratchA.getDataSize() == scratchB.getDataSize()
        && std::memcmp (scratchA.getData(), scratchB.getData(), scratchA.getDataSize()) == 0;
}
} // namespace

juce::ValueTree writeLaneMixerTreeTakingUnchangedLanes (const LaneMixer& mixer, juce::ValueTree& source)
{
    auto tree = writeMixerTreeWithoutLanes (mixer);
    const auto numLanes = std::min (mixer.numLanes, LaneMixer::maxLanes);
    auto described = source.hasType (keys::laneMixer) ? laneChildrenByIndex (source, numLanes)
                                                        : std::array<juce::ValueTree, LaneMixer::maxLanes> {};

    // Each written lane is compared and let go before the next: only the lanes kept take memory.
    juce::MemoryOutputStream scratchA, scratchB;
    const auto names = lane_names::shown (mixer);
    for (int i = 0; i < numLanes; ++i)
    {
        auto written = writeLaneTree (mixer.lanes[static_cast<size_t> (i)], i, names[i]);
        auto& read = described[static_cast<size_t> (i)];
        if (read.isValid() && writesTheSameBytes (written, read, scratchA, scratchB))
        {
            source.removeChild (read, nullptr);
            written = read;
        }
        tree.appendChild (written, nullptr);
    }

    return tree;
}

namespace
{
bool readValueTree (LaneMixer& mixer, const juce::ValueTree& tree, std::optional<double> morph)
{
    using Lane = LaneMixer::Lane;
    constexpr auto maxLanes = LaneMixer::maxLanes;
    constexpr auto tableSize = LaneMixer::tableSize;

    if (! tree.isValid() || ! tree.hasType (keys::laneMixer))
        return false;

    const auto formatVersion = codec::readInt (tree, keys::formatVersion, 2);
    const auto storedTableSize = codec::readInt (tree, keys::tableSize, tableSize);
    const auto newMixerMode = codec::readInt (tree, keys::mixerMode, LaneMixer::Blend);
    const auto newBlendAmount = codec::readDouble (tree, keys::blendAmount, 0.0);

    int newNumLanes = legacyLaneCount;
    int storedNextLaneId = legacyLaneCount;

    if (formatVersion >= 3)
    {
        newNumLanes = std::clamp (codec::readInt (tree, keys::numLanes, LaneMixer::defaultLaneCount), 1, maxLanes);
        storedNextLaneId = codec::readInt (tree, keys::nextLaneId, newNumLanes);
    }

    // A later child with the same index replaces an earlier one completely: only the last child
    // of each live index is read, however many the tree holds.
    const auto described = laneChildrenByIndex (tree, newNumLanes);

    std::vector<Lane> staged;
    std::vector<Regeneration> regeneration;
    std::vector<EquationSlot> equations;
    std::vector<int> laneIds;
    std::vector<char> equationNotGranted;
    std::vector<int> notDrawn;
    int newNextLaneId = 0;

    try
    {
        // Only the slots the tree names are staged: every other slot, live or past the tree's
        // count, keeps the lane it holds. A live slot that holds no curve yet (it was past the
        // mixer's count) is staged as a lane of the default curve with its index as id.
        staged.resize (static_cast<size_t> (newNumLanes));
        regeneration.assign (staged.size(), Regeneration::KeptLane);
        equations.resize (staged.size());
        laneIds.resize (staged.size());

        // Each lane is read and drawn on its own, the lanes spread over a few threads: decoding
        // and drawing a hundred curves, and the memory they take first, cost most of a restore.
        // A part that cannot get its memory fails the whole read.
        const auto lanesRead = runInParallel (newNumLanes, [&] (int index)
        {
            const auto i = static_cast<size_t> (index);
            const auto& child = described[i];
            const auto& previous = mixer.lanes[i].table;
            if (! child.isValid() && previous.size() == static_cast<size_t> (tableSize))
                return;

            auto& lane = staged[i];
            lane.laneId = index;
            prepareTable (lane.table);

            if (! child.isValid())
            {
                lane.table.resize (static_cast<size_t> (tableSize));
                regeneration[i] = Regeneration::DefaultCurve;
                return;
            }

            readLaneProperties (lane, child, formatVersion, index);
            regeneration[i] = restoreLaneCurve (lane, child, storedTableSize, morph, equations[i], previous);
        });
        if (! lanesRead || ! drawEquations (staged, regeneration, equations, morph, *mixer.harmonicBasis, equationNotGranted))
            return false; // the mixer has not been touched yet

        // Versions below 3 number every lane by its index, kept lanes too.
        for (size_t i = 0; i < staged.size(); ++i)
            laneIds[i] = regeneration[i] != Regeneration::KeptLane ? staged[i].laneId
                         : formatVersion < 3                       ? static_cast<int> (i)
                                                                   : mixer.lanes[i].laneId;
        newNextLaneId = repairLaneIds (laneIds, storedNextLaneId);

        // Lanes the read kept keep what was said of them; the read's own lanes are said afresh.
        for (size_t i = 0; i < staged.size(); ++i)
        {
            const auto& before = mixer.equationLanesNotDrawn;
            const bool kept = regeneration[i] == Regeneration::KeptLane;
            if (kept ? std::find (before.begin(), before.end(), laneIds[i]) != before.end() : equationNotGranted[i] != 0)
                notDrawn.push_back (laneIds[i]);
        }
    }
    catch (const std::bad_alloc&)
    {
        return false; // the mixer has not been touched yet
    }

    // Commit: moves and in-place harmonic renders (and Morph redraws of kept equation and spline
    // lanes, as the caller's re-render would do them), announced as one change.
    const ScopedBatchUpdate batch (mixer);

    for (size_t i = 0; i < staged.size(); ++i)
    {
        auto& lane = mixer.lanes[i];
        if (regeneration[i] == Regeneration::KeptSamples)
            staged[i].table.swap (lane.table);
        if (regeneration[i] != Regeneration::KeptLane)
            lane = std::move (staged[i]);
        lane.laneId = laneIds[i];
    }

    mixer.numLanes = newNumLanes;
    mixer.nextLaneId = newNextLaneId;
    mixer.equationLanesNotDrawn = std::move (notDrawn);
    mixer.mixerMode = newMixerMode;
    mixer.blendAmount.store (newBlendAmount);

    int firstDefault = -1;
    for (int i = 0; i < newNumLanes; ++i)
    {
        auto& lane = mixer.lanes[static_cast<size_t> (i)];

        if (regeneration[static_cast<size_t> (i)] == Regeneration::Harmonic)
        {
            mixer.setLaneHarmonic (i, lane.harmonicNumber, lane.harmonicStrength);
        }
        else if (regeneration[static_cast<size_t> (i)] == Regeneration::DefaultCurve)
        {
            // Every default curve is the same: drawn once, copied into the other sized tables.
            if (firstDefault < 0)
            {
                mixer.setLaneDefaultCurve (i);
                firstDefault = i;
            }
            else
            {
                const auto& drawn = mixer.lanes[static_cast<size_t> (firstDefault)].table;
                lane.table.assign (drawn.begin(), drawn.end());
            }
        }
        else if (regeneration[static_cast<size_t> (i)] == Regeneration::KeptLane && morph.has_value())
        {
            try
            {
                redrawForMorph (lane, *morph, *mixer.harmonicBasis);
            }
            catch (const std::bad_alloc&)
            {
                // Without the memory for a new curve the kept lane keeps the one it shows.
            }
        }
    }

    mixer.notifyContentChanged();
    return true;
}
} // namespace

bool LaneMixer::fromValueTree (const juce::ValueTree& tree)
{
    const auto lock = lockContent();
    return readValueTree (*this, tree, std::nullopt);
}

bool readLaneMixerAtMorph (LaneMixer& mixer, const juce::ValueTree& tree, double morph)
{
    const auto lock = mixer.lockContent();
    return readValueTree (mixer, tree, morph);
}

std::uint64_t morphDependentLaneDraws() noexcept
{
    return morphDependentDraws.load (std::memory_order_relaxed);
}

void emptyLaneSlots (LaneMixer& mixer)
{
    const auto lock = mixer.lockContent();
    for (auto& lane : mixer.lanes)
        lane = LaneMixer::Lane();
    mixer.numLanes = 0;
    mixer.nextLaneId = 0;
}

void adoptLaneMixerContent (LaneMixer& destination, LaneMixer& source)
{
    const auto lock = destination.lockContent();
    const ScopedBatchUpdate batch (destination);

    for (size_t i = 0; i < destination.lanes.size(); ++i)
        destination.lanes[i] = std::move (source.lanes[i]);

    destination.numLanes = source.numLanes;
    destination.nextLaneId = source.nextLaneId;
    destination.equationLanesNotDrawn = std::move (source.equationLanesNotDrawn);
    source.equationLanesNotDrawn.clear();
    destination.mixerMode = source.mixerMode.load();
    destination.blendAmount.store (source.blendAmount.load());
    destination.scanPosition.store (source.scanPosition.load());

    source.numLanes = 0;
    destination.notifyContentChanged();
}

void LaneMixer::rerenderMorphDependentLanes (double morph)
{
    const auto lock = lockContent();
    bool changed = false;

    for (int i = 0; i < std::min (numLanes, maxLanes); ++i)
        changed = redrawForMorph (lanes[static_cast<size_t> (i)], morph, *harmonicBasis) || changed;

    if (changed)
        notifyContentChanged();
}

} // namespace dsp_core
