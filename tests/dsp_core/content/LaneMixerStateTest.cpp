/*
 * Checks how a LaneMixer is written to a juce::ValueTree and read back, including trees from older
 * format versions, damaged ones and ones beyond the limits. Lanes that can be redrawn (harmonics,
 * equations, splines) are stored as their description and drawn again on reading; the others carry
 * compressed 32-bit samples. The helpers build trees by hand, so a test can leave out or damage a
 * single property, and EveryLaneType supplies a mixer with each kind of lane. A read draws
 * morph-dependent lanes at Morph 0, and rerenderMorphDependentLanes then moves them on. Several
 * tests also count change notifications and versions, since a read must announce itself once or,
 * when refused, not at all.
 */
#include "dsp_core/EquationEvaluator.h"
#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateReading.h"
#include "dsp_core/spline/Spline.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_mixer_state_test_cases {

using namespace dsp_core;

namespace
{

constexpr int tableSize = LaneMixer::tableSize;

// Sample index to x, from -1 at index 0 to 1 at index 16383. Index 12000, used in several checks
// below, lies at about 0.465.
double gridX (int k) { return (2.0 * k) / 16383.0 - 1.0; }

// Takes a plain function pointer, so a lambda passed here must not capture anything.
std::vector<double> curve (double (*f) (double))
{
    std::vector<double> samples (tableSize);
    for (int k = 0; k < tableSize; ++k)
        samples[(size_t) k] = f (gridX (k));
    return samples;
}

// Stored samples pass through 32-bit floats, so a value such as 0.1 does not come back as the same
// double. Rounding the expected side the same way allows an exact comparison.
std::vector<double> roundedToFloat (std::vector<double> samples)
{
    for (auto& s : samples)
        s = (double) (float) s;
    return samples;
}

// Leaves the remaining fields at their defaults: no tangent of its own and no gesture.
AnchorPoint anchor (double x, double y)
{
    AnchorPoint a;
    a.x = x;
    a.y = y;
    return a;
}

// The reference table for an equation lane, normalised. It uses EXPECT because ASSERT can only be
// used in functions returning void; after a failure the table is returned as it is.
std::vector<double> renderedEquation (const juce::String& text, double m, const HarmonicBasis& basis)
{
    EquationSlot slot;
    std::vector<double> table;
    EXPECT_TRUE (compileEquation (text, true, slot));
    EXPECT_TRUE (renderEquationLane (slot, m, basis, table));
    return table;
}

// Uses the codec's own encoding, so a test can vary the count, the home or the type while the
// bytes themselves stay valid.
juce::MemoryBlock gestureBlob (const std::vector<GestureSample>& gesture)
{
    return lane_mixer_codec::encodeGestureSamples (gesture);
}

// Packs raw bytes the way a tree stores samples: a compressed stream held as a binary value.
juce::var compressedBytes (const void* data, size_t size)
{
    juce::MemoryOutputStream out;
    {
        // The compressor lives in an inner scope so that it has finished before the block is read;
        // otherwise the end of the stream could be missing.
        juce::GZIPCompressorOutputStream deflater (out);
        deflater.write (data, size);
        deflater.flush();
    }
    return juce::var (out.getMemoryBlock());
}

// Writes only the index and what the caller names, so every other property reaches the reader as
// absent.
juce::ValueTree laneTree (int index, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    juce::ValueTree lane ("Lane");
    lane.setProperty ("index", index, nullptr);
    for (const auto& [key, value] : properties)
        lane.setProperty (juce::Identifier (key), value, nullptr);
    return lane;
}

// Header only, without a nextLaneId, a table size or any lane; a test adds what it needs.
juce::ValueTree mixerTree (int formatVersion, int numLanes)
{
    juce::ValueTree tree ("LaneMixer");
    tree.setProperty ("formatVersion", formatVersion, nullptr);
    tree.setProperty ("numLanes", numLanes, nullptr);
    return tree;
}

/** A mixer holding every kind of lane the tree knows. */
struct EveryLaneType
{
    // Starts from the ten default lanes, appends one lane of each other kind and removes lane 1
    // last. The recorded indices are valid only after the correction at the end.
    EveryLaneType()
    {
        mixer.setMixerMode (LaneMixer::Series);
        mixer.setBlendAmount (0.3);

        // Lanes 0..9 are the default harmonic lanes; lane 2 is renamed and gets depths.
        mixer.lanes[2].customName = "Bright";
        // The three depths of this lane all differ, so a mix-up of two of them on the way through
        // the tree would show.
        mixer.setLaneBlendDepth (2, -0.75);
        mixer.setLaneModulationDepth (2, 0, 0.25);
        mixer.setLaneModulationDepth (2, 1, -0.5);
        // An even harmonic with negative strength, so that the sign has to survive as well.
        mixer.setLaneHarmonic (3, 4, -0.5);

        painted = mixer.addLane();
        mixer.setLaneCurve (painted, curve ([] (double x) { return std::sin (3 * x) * 0.7; }));
        // The content type is set after the curve, as this is what decides whether the tree stores
        // samples or a recipe.
        mixer.lanes[(size_t) painted].contentType = LaneMixer::Painted;
        mixer.setLaneAmplitude (painted, 0.4);

        preset = mixer.addLane();
        mixer.setLaneCurve (preset, curve ([] (double x) { return x * x * x; }));
        mixer.lanes[(size_t) preset].contentType = LaneMixer::Preset;
        mixer.lanes[(size_t) preset].presetSourcePath = "/presets/Cubic.tfunc";

        defaultCurve = mixer.addLane();
        // Harmonic number 0 is a kind of its own: unlike the numbered harmonics, this lane is
        // written with its samples.
        mixer.setLaneHarmonic (defaultCurve, 0, 1.0);

        equation = mixer.addLane();
        auto& eq = mixer.lanes[(size_t) equation];
        eq.contentType = LaneMixer::Equation;
        eq.equationText = "x*(1-m) + m*x^3";
        // Drawn at Morph 0, the value a read uses, so that this table and the one read back can be
        // equal.
        eq.table = renderedEquation (eq.equationText, 0.0, *mixer.harmonicBasis);

        spline = mixer.addLane();
        auto& sp = mixer.lanes[(size_t) spline];
        sp.contentType = LaneMixer::Spline;
        sp.oddSymmetryEnabled = true;
        sp.anchors = { anchor (-1, -1), anchor (-0.2, -0.4), anchor (0.2, 0.4), anchor (1, 1) };
        sp.anchors[1].hasCustomTangent = true;
        sp.anchors[1].tangent = 1.25;
        // The resampled gesture makes this anchor move with Morph, and its home is the position
        // the anchor already has.
        sp.anchors[2].gesture = spline::resampleGesture ({ { 0, 0 }, { 0.1, 0.2 }, { 0.3, 0.1 } });
        sp.anchors[2].homeX = 0.2;
        sp.anchors[2].homeY = 0.4;
        std::vector<AnchorPoint> moved;
        // Drawn at Morph 0 into a separate anchor list, so the lane keeps its anchors as they were
        // set.
        spline::renderSplineLane (sp.anchors, 0.0, moved, sp.table);

        mixer.removeLane (1); // leaves a gap in the lane ids
        // Each recorded index was above the removed lane, so each moves down by one: the painted
        // lane goes from 10 to 9. The lane ids do not move with them, so index and id differ from
        // here on.
        painted -= 1;
        preset -= 1;
        defaultCurve -= 1;
        equation -= 1;
        spline -= 1;
    }

    LaneMixer mixer;
    int painted = -1, preset = -1, defaultCurve = -1, equation = -1, spline = -1;
};

// Compares with what a round trip should leave, not with the raw source: an anchor whose gesture
// cannot morph is expected back with no gesture and a home of 0. A failed ASSERT here ends only
// this helper, not the calling test.
void expectSameAnchors (const std::vector<AnchorPoint>& actual, const std::vector<AnchorPoint>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (actual[i].x, expected[i].x);
        EXPECT_EQ (actual[i].y, expected[i].y);
        EXPECT_EQ (actual[i].hasCustomTangent, expected[i].hasCustomTangent);
        // Without the flag the tangent is not compared, since storing a tangent is what sets the
        // flag on reading.
        if (expected[i].hasCustomTangent)
            EXPECT_EQ (actual[i].tangent, expected[i].tangent);
        // A gesture of one sample, for instance, is not written, so the expected size is then 0
        // and not 1.
        ASSERT_EQ (actual[i].gesture.size(), expected[i].hasMorphGesture() ? expected[i].gesture.size() : 0u);
        for (size_t g = 0; g < actual[i].gesture.size(); ++g)
        {
            EXPECT_EQ (actual[i].gesture[g].x, expected[i].gesture[g].x);
            EXPECT_EQ (actual[i].gesture[g].y, expected[i].gesture[g].y);
        }
        EXPECT_EQ (actual[i].homeX, expected[i].hasMorphGesture() ? expected[i].homeX : 0.0);
        EXPECT_EQ (actual[i].homeY, expected[i].hasMorphGesture() ? expected[i].homeY : 0.0);
    }
}

} // namespace

// Sends one lane of each kind through the binary form and compares the fields in turn. Lanes drawn
// again must match to the last bit, stored ones after rounding to float.
TEST (LaneMixerState, EveryLaneTypeRoundTripsIntoAFreshMixer)
{
    EveryLaneType source;
    const auto tree = source.mixer.toValueTree();

    // Only lanes that cannot be regenerated carry samples.
    for (const auto& child : tree)
    {
        const auto index = (int) child.getProperty ("index");
        const bool carriesSamples = index == source.painted || index == source.preset || index == source.defaultCurve;
        EXPECT_EQ (child.hasProperty ("curveDataF32"), carriesSamples) << index;
    }

    // Through the binary stream form, as hosts and preset files store it.
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    // Reading from bytes gives a tree that shares no nodes with the first, so nothing can pass by
    // still pointing at the source.
    const auto reloaded = juce::ValueTree::readFromData (stream.getData(), stream.getDataSize());

    LaneMixer target;
    int notifications = 0;
    target.setChangeListener ([&] { ++notifications; });
    const auto versionBefore = target.version.load();
    target.fromValueTree (reloaded);

    // One notification for the whole read, however many lanes it replaced.
    EXPECT_EQ (notifications, 1);
    EXPECT_GT (target.version.load(), versionBefore);
    EXPECT_EQ (target.numLanes, source.mixer.numLanes);
    // The counter has to be restored too; otherwise a lane added later could receive an id that is
    // already taken.
    EXPECT_EQ (target.nextLaneId, source.mixer.nextLaneId);
    EXPECT_EQ (target.mixerMode, LaneMixer::Series);
    EXPECT_EQ (target.blendAmount.load(), 0.3);

    for (int i = 0; i < source.mixer.numLanes; ++i)
    {
        SCOPED_TRACE (i);
        const auto& a = source.mixer.lanes[(size_t) i];
        const auto& b = target.lanes[(size_t) i];

        EXPECT_EQ (b.laneId, a.laneId);
        EXPECT_EQ (b.amplitude.load(), a.amplitude.load());
        EXPECT_EQ (b.blendDepth.load(), a.blendDepth.load());
        EXPECT_EQ (b.modulationDepth[0].load(), a.modulationDepth[0].load());
        EXPECT_EQ (b.modulationDepth[1].load(), a.modulationDepth[1].load());
        EXPECT_EQ (b.contentType, a.contentType);
        EXPECT_EQ (b.harmonicNumber, a.harmonicNumber);
        EXPECT_EQ (b.harmonicStrength, a.harmonicStrength);
        EXPECT_EQ (b.equationText, a.equationText);
        EXPECT_EQ (b.presetSourcePath, a.presetSourcePath);
        EXPECT_EQ (b.customName, a.customName);
        EXPECT_EQ (b.oddSymmetryEnabled, a.oddSymmetryEnabled);
        expectSameAnchors (b.anchors, a.anchors);

        const bool stored = i == source.painted || i == source.preset || i == source.defaultCurve;
        // Float rounding is allowed for the three kinds that carry samples; a redrawn table has to
        // equal the source's doubles.
        EXPECT_EQ (b.table, stored ? roundedToFloat (a.table) : a.table);
    }

    // Slots past the lane count held nothing in this new mixer, and the read must not give them
    // tables.
    for (int i = target.numLanes; i < LaneMixer::maxLanes; ++i)
        EXPECT_TRUE (target.lanes[(size_t) i].table.empty()) << i;

    // The equation uses m: after the read it is rendered at 0, the caller moves it on.
    target.rerenderMorphDependentLanes (1.0);
    const auto& eq = target.lanes[(size_t) source.equation].table;
    // At m = 1 the text x*(1-m) + m*x^3 is just x^3, which already peaks at 1, so normalising
    // changes nothing.
    EXPECT_NEAR (eq[3000], std::pow (gridX (3000), 3), 1e-12);
    EXPECT_NE (target.lanes[(size_t) source.spline].anchors[2].x, 0.2); // the gesture anchor moved
}

// Comparing bytes is stricter than comparing values: the stream also records the order of
// properties and whether a number is an integer or a double.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// A mixer read from a tree writes its state again taking over the lanes that come out as the tree
// holds them: the result is byte for byte what toValueTree writes, and the source loses exactly
// the lanes taken.
TEST (LaneMixerState, AMixerJustReadTakesOverTheLanesItWouldWriteAsTheSourceHoldsThem)
{
    EveryLaneType written;
    // Kept as bytes because each row uses up its source tree: the lanes taken over are removed
    // from it.
    const auto saved = bytesOf (written.mixer.toValueTree());

    struct Case
    {
        const char* what;
        // Edits the tree before the mixer reads it; empty leaves it as saved.
        std::function<void (juce::ValueTree&)> changeSource;
        // Edits the mixer after the read, so the lane no longer matches its tree.
        std::function<void (LaneMixer&)> changeMixer;
        std::vector<int> rewritten; // lanes whose trees cannot be taken
    };
    // An integer 1 reads as the same amplitude that the writer would store as a double, so the
    // bytes differ and the lane must be written anew. With an index given twice the last child
    // counts: the copy with amplitude 0.55 is taken and the earlier one stays behind.
    const Case cases[] = {
        { "as saved", {}, {}, {} },
        { "a weight moved after the read", {}, [&] (LaneMixer& m) { m.setLaneAmplitude (written.painted, 0.123); }, { written.painted } },
        { "a property stored in another form", [&] (juce::ValueTree& t) { t.getChild (written.equation).setProperty ("amplitude", 1, nullptr); },
          {}, { written.equation } },
        { "an index given twice (the last child is the lane)",
          [&] (juce::ValueTree& t) { t.appendChild (t.getChild (written.spline).createCopy().setProperty ("amplitude", 0.55, nullptr), nullptr); },
          {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        if (c.changeSource)
            c.changeSource (source);
        LaneMixer mixer;
        mixer.fromValueTree (source);
        if (c.changeMixer)
            c.changeMixer (mixer);

        // These are handles to the same nodes, not copies. Comparing handles tests identity, so a
        // rewritten lane with equal content is not mistaken for a taken one.
        std::vector<juce::ValueTree> sourceLanes (source.begin(), source.end());
        const auto childrenBefore = source.getNumChildren();
        const auto tree = writeLaneMixerTreeTakingUnchangedLanes (mixer, source);

        EXPECT_EQ (bytesOf (tree), bytesOf (mixer.toValueTree()));
        ASSERT_EQ (tree.getNumChildren(), mixer.numLanes);
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            const auto lane = tree.getChild (i);
            const bool taken = std::find (sourceLanes.begin(), sourceLanes.end(), lane) != sourceLanes.end();
            const bool rewritten = std::find (c.rewritten.begin(), c.rewritten.end(), i) != c.rewritten.end();
            // The flags must be opposites: a lane is either taken from the source or listed as
            // rewritten.
            EXPECT_NE (taken, rewritten) << i;
            if (taken)
                EXPECT_EQ (source.indexOf (lane), -1) << i;
        }
        // What is left plus what was taken adds up to the children before. The saved tree has 14
        // lanes, so changing one weight takes 13 and leaves 1.
        EXPECT_EQ (source.getNumChildren() + mixer.numLanes - (int) c.rewritten.size(), childrenBefore);
        EXPECT_EQ ((double) tree.getChild (written.spline)["amplitude"], mixer.lanes[(size_t) written.spline].amplitude.load());
    }
}

// The default lanes are plain harmonics and can be redrawn from their number alone, so a new
// mixer's state stays small.
TEST (LaneMixerState, FreshMixerWritesNoSamples)
{
    LaneMixer fresh;
    const auto tree = fresh.toValueTree();

    EXPECT_EQ ((int) tree.getProperty ("formatVersion"), 9);
    EXPECT_EQ ((int) tree.getProperty ("tableSize"), 16384);
    ASSERT_EQ (tree.getNumChildren(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto lane = tree.getChild (i);
        EXPECT_FALSE (lane.hasProperty ("curveDataF32"));
        // The default lanes hold the odd harmonics: index 0 is H1, index 1 is H3 and index 9 is
        // H19.
        EXPECT_EQ (lane.getProperty ("customName").toString(), "H" + juce::String (2 * i + 1));
        EXPECT_TRUE ((bool) lane.getProperty ("oddSymmetryEnabled"));
        EXPECT_FALSE (lane.hasProperty ("equationText"));
    }

    LaneMixer target;
    // Lane 0 is overwritten first, so the comparison below passes only if the read really draws it
    // again.
    target.setLaneCurve (0, std::vector<double> (tableSize, 0.5));
    target.fromValueTree (tree);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (target.lanes[(size_t) i].table, fresh.lanes[(size_t) i].table);
}

// The same kind of lane is read under three format versions, which differ in the properties that
// count. Properties a version does not use are present too, with values that would show up if they
// were read.
TEST (LaneMixerState, OlderVersionsReadAsTheyWereWritten)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        int numLanes;
        int nextLaneId;
        double depth0;
        double depth1;
        // What the stored id of 77 becomes: kept in versions 6 and 9, replaced by the index
        // without a version.
        int laneIdOfLane2;
    };

    // Without a version the stored count of 5, the next id of 3 and the lane's id of 77 are all
    // passed over: the mixer gets 41 lanes with ids 0 to 40, so the next id is 41. The version is
    // removed rather than set to 0, because its absence is the case meant here.
    auto unversioned = mixerTree (0, 5);
    unversioned.removeProperty ("formatVersion", nullptr);
    unversioned.setProperty ("nextLaneId", 3, nullptr);
    unversioned.appendChild (laneTree (2, { { "laneId", 77 }, { "modulationDepth", 0.4 }, { "modulationDepth_slot2", 0.9 } }), nullptr);

    // Version 6 knows one depth: 0.4 goes to the first depth, the slot1 value of 0.8 is ignored
    // and the second depth is 0.
    auto version6 = mixerTree (6, 5);
    version6.setProperty ("nextLaneId", 80, nullptr);
    version6.appendChild (laneTree (2, { { "laneId", 77 }, { "modulationDepth", 0.4 }, { "modulationDepth_slot1", 0.8 } }), nullptr);

    // Version 9 reads both slots, 0.8 and -0.2, and passes over the single depth of 0.4 beside
    // them.
    auto version9 = mixerTree (9, 5);
    version9.setProperty ("nextLaneId", 80, nullptr);
    version9.appendChild (laneTree (2, { { "laneId", 77 }, { "modulationDepth", 0.4 }, { "modulationDepth_slot1", 0.8 },
                                         { "modulationDepth_slot2", -0.2 } }), nullptr);

    const Case cases[] = {
        { "no version: 41 lanes, ids by index", unversioned, 41, 41, 0.4, 0.0, 2 },
        { "version 6: single depth", version6, 5, 80, 0.4, 0.0, 77 },
        { "version 9: two depths", version9, 5, 80, 0.8, -0.2, 77 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer mixer;
        mixer.fromValueTree (c.tree);

        EXPECT_EQ (mixer.numLanes, c.numLanes);
        EXPECT_EQ (mixer.nextLaneId, c.nextLaneId);
        EXPECT_EQ (mixer.lanes[2].modulationDepth[0].load(), c.depth0);
        EXPECT_EQ (mixer.lanes[2].modulationDepth[1].load(), c.depth1);
        EXPECT_EQ (mixer.lanes[2].laneId, c.laneIdOfLane2);

        // The tree names lane 2 alone, yet each live lane must end up with a full table.
        for (int i = 0; i < mixer.numLanes; ++i)
            EXPECT_EQ (mixer.lanes[(size_t) i].table.size(), (size_t) tableSize) << i;
        if (c.numLanes == 41)
            EXPECT_EQ (mixer.lanes[40].laneId, 40);
    }
}

// The lane count is held to 1 to 100 and a harmonic's strength to at most 1. The mode, blend
// amount, blend depth and amplitude are kept as stored, even where they lie outside the usual
// range.
TEST (LaneMixerState, ReaderClampsOnlyWhereItMust)
{
    struct Case { int stored; int expected; };
    for (const auto& c : { Case { 0, 1 }, Case { 250, 100 }, Case { -3, 1 }, Case { 37, 37 } })
    {
        LaneMixer mixer;
        mixer.fromValueTree (mixerTree (9, c.stored));
        EXPECT_EQ (mixer.numLanes, c.expected) << c.stored;
    }

    auto tree = mixerTree (9, 10);
    tree.setProperty ("mixerMode", 7, nullptr);
    tree.setProperty ("blendAmount", 1.5, nullptr);
    tree.appendChild (laneTree (0, { { "harmonicNumber", 3 }, { "harmonicStrength", 3.0 }, { "blendDepth", 3.0 }, { "amplitude", -2.0 } }), nullptr);

    LaneMixer mixer;
    mixer.fromValueTree (tree);
    EXPECT_EQ (mixer.mixerMode, 7);
    EXPECT_EQ (mixer.blendAmount.load(), 1.5);
    EXPECT_EQ (mixer.lanes[0].harmonicStrength, 1.0);
    EXPECT_EQ (mixer.lanes[0].blendDepth.load(), 3.0);
    EXPECT_EQ (mixer.lanes[0].amplitude.load(), -2.0);
    // Harmonic 3 at strength 1 is about 0.993 at this sample; the stored strength of 3 would have
    // tripled it. The amplitude of -2 stays a separate factor and is not drawn into the table.
    EXPECT_NEAR (mixer.lanes[0].table[12000], std::sin (3 * std::asin (gridX (12000))), 1e-12);
}

// A read replaces only what the tree names: a live lane it does not name, every slot past its
// lane count, and a lane whose stored samples cannot be taken at all keep what they held.
TEST (LaneMixerState, ReadingKeepsWhatTheTreeDoesNotName)
{
    // Two different constants, so a table that survives can be traced to the slot it came from.
    const std::vector<double> old2 ((size_t) tableSize, 0.9), old15 ((size_t) tableSize, 0.3);
    // Ten default lanes plus ten more, so slots 0 to 19 have held a lane and slot 22, inspected by
    // the last row, never has.
    const auto twentyLanes = [&] (LaneMixer& mixer)
    {
        for (int i = 0; i < 10; ++i)
            mixer.addLane();
        for (const auto& [index, table, name] : { std::tuple (2, &old2, "Old"), std::tuple (15, &old15, "Past") })
        {
            mixer.setLaneCurve (index, *table);
            mixer.lanes[(size_t) index].contentType = LaneMixer::Painted;
            mixer.lanes[(size_t) index].customName = name;
        }
    };

    const juce::uint8 garbageBytes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // A complete and valid stream. In the rows that use it, the stored table size is the one thing
    // that stands in the way.
    const std::vector<float> floats ((size_t) tableSize, 0.5f);
    const auto fullBlob = compressedBytes (floats.data(), floats.size() * sizeof (float));
    const std::vector<double> doubles100 (100, -0.25);
    // Older samples replace just as many values as they bring: here 100 of -0.25, followed by the
    // 0.9 that was there.
    auto old2WithLegacyPrefix = old2;
    std::fill_n (old2WithLegacyPrefix.begin(), 100, -0.25);
    const auto defaultCurve = [] { LaneMixer m; m.setLaneDefaultCurve (0); return m.lanes[0].table; }();

    // The new name arrives with the samples, so a row can tell a lane that was read without its
    // samples from one that was not read at all.
    const auto lane2 = [] (const char* key, const juce::var& samples)
    {
        return laneTree (2, { { "contentType", 1 }, { "customName", "New" }, { key, samples } });
    };

    struct Case
    {
        const char* what;
        juce::ValueTree lane2; // invalid: the tree does not name lane 2
        int storedTableSize;
        int numLanes;
        // The slot whose table and name are checked; it may lie past the tree's lane count.
        int inspected;
        std::vector<double> expectedTable;
        juce::String expectedName;
    };
    // Sizes of -4, 1, 65537 and 1 << 30 are all refused, and the lane keeps its old curve while
    // still taking the new name. The row with older samples holds 800 bytes, which is 100 doubles.
    const Case cases[] = {
        { "a live lane the tree does not name", {}, tableSize, 4, 2, old2, "Old" },
        { "a slot past the tree's lane count", {}, tableSize, 4, 15, old15, "Past" },
        { "samples that are not binary", lane2 ("curveDataF32", "abc"), tableSize, 4, 2, old2, "New" },
        { "samples that decompress to nothing", lane2 ("curveDataF32", juce::var (juce::MemoryBlock (garbageBytes, sizeof (garbageBytes)))),
          tableSize, 4, 2, old2, "New" },
        { "no sample read at a stored size below one", lane2 ("curveDataF32", fullBlob), -4, 4, 2, old2, "New" },
        { "a stored size of one, refused", lane2 ("curveDataF32", fullBlob), 1, 4, 2, old2, "New" },
        { "a stored size above 65536, refused", lane2 ("curveDataF32", fullBlob), 65537, 4, 2, old2, "New" },
        { "a huge stored size, refused", lane2 ("curveDataF32", fullBlob), 1 << 30, 4, 2, old2, "New" },
        { "older double samples overwrite only their own part", lane2 ("curveData", compressedBytes (doubles100.data(), 800)),
          tableSize, 4, 2, old2WithLegacyPrefix, "New" },
        // A live lane must hold a curve: a slot that held no lane cannot keep one.
        { "a slot that held no lane shows the default curve", {}, tableSize, 25, 22, defaultCurve, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneMixer mixer;
        twentyLanes (mixer);

        auto tree = mixerTree (9, c.numLanes);
        tree.setProperty ("tableSize", c.storedTableSize, nullptr);
        // Lanes 0, 1 and 3 are always named, which leaves lane 2 as a gap unless the row fills it.
        for (const int i : { 0, 1, 3 })
            tree.appendChild (laneTree (i, { { "harmonicNumber", 3 } }), nullptr);
        if (c.lane2.isValid())
            tree.appendChild (c.lane2.createCopy(), nullptr);

        // Samples that cannot be taken do not make the read fail; it still succeeds as a whole.
        ASSERT_TRUE (mixer.fromValueTree (tree));
        ASSERT_EQ (mixer.numLanes, c.numLanes);
        const auto& lane = mixer.lanes[(size_t) c.inspected];
        EXPECT_EQ (lane.table, c.expectedTable);
        EXPECT_EQ (lane.customName.isNotEmpty() ? lane.customName : lane.contentName, c.expectedName);
        EXPECT_NEAR (mixer.lanes[1].table[12000], std::sin (3 * std::asin (gridX (12000))), 1e-12) << "named lanes are read";
    }
}

// Reading for a Morph value draws the equation and spline lanes it keeps as a Morph re-render after
// a plain read would.
TEST (LaneMixerState, AReadForAMorphValueDrawsTheMorphLanesItKeeps)
{
    // Sets only the recipes and draws nothing, so both mixers start with tables that do not fit
    // their content. They can match the reference only if the read or the redraw has drawn them.
    const auto withMorphLanes = [] (LaneMixer& mixer)
    {
        auto& eq = mixer.lanes[2];
        eq.contentType = LaneMixer::Equation;
        eq.equationText = "x*(1-m) + m*x^3";
        auto& sp = mixer.lanes[3];
        sp.contentType = LaneMixer::Spline;
        sp.anchors = { anchor (-1, -1), anchor (0.2, 0.4), anchor (1, 1) };
        sp.anchors[1].gesture = spline::resampleGesture ({ { 0, 0 }, { 0.1, 0.2 }, { 0.3, 0.1 } });
        sp.anchors[1].homeX = 0.2;
        sp.anchors[1].homeY = 0.4;
    };
    auto tree = mixerTree (9, 4);
    // Names lanes 0 and 1 of four, so the equation and spline in 2 and 3 are live but kept.
    for (const int i : { 0, 1 })
        tree.appendChild (laneTree (i, { { "harmonicNumber", 3 } }), nullptr);

    LaneMixer atMorph, readThenRedrawn;
    withMorphLanes (atMorph);
    withMorphLanes (readThenRedrawn);
    ASSERT_TRUE (readLaneMixerAtMorph (atMorph, tree, 0.7));
    readThenRedrawn.fromValueTree (tree);
    readThenRedrawn.rerenderMorphDependentLanes (0.7);

    for (const int i : { 2, 3 })
    {
        EXPECT_EQ (atMorph.lanes[(size_t) i].table, readThenRedrawn.lanes[(size_t) i].table) << i;
        EXPECT_EQ (atMorph.lanes[(size_t) i].anchors.size(), readThenRedrawn.lanes[(size_t) i].anchors.size()) << i;
    }
    // The sizes are asserted before anchor 1 is used, since an index past the end would be
    // undefined behaviour.
    ASSERT_EQ (atMorph.lanes[3].anchors.size(), 3u);
    ASSERT_EQ (readThenRedrawn.lanes[3].anchors.size(), 3u);
    // A separately drawn reference. Comparing the two mixers with each other alone would also pass
    // if neither had been drawn.
    EXPECT_EQ (atMorph.lanes[2].table, renderedEquation ("x*(1-m) + m*x^3", 0.7, *atMorph.harmonicBasis));
    EXPECT_EQ (atMorph.lanes[3].anchors[1].x, readThenRedrawn.lanes[3].anchors[1].x);
    EXPECT_NE (atMorph.lanes[3].anchors[1].x, 0.2) << "the kept anchor followed its gesture";
}

// Lanes kept beside the ones a tree names, and ids a damaged tree repeats, still give every live
// lane its own id below nextLaneId; children outside the tree's lane count are ignored.
TEST (LaneMixerState, ReadingKeepsLaneIdsUnique)
{
    // Twenty lanes, so that lane 2 has an id to keep and slot 12 has a name that the read could
    // wrongly replace.
    LaneMixer mixer;
    for (int i = 0; i < 10; ++i)
        mixer.addLane();
    mixer.lanes[12].customName = "Twelve";

    auto tree = mixerTree (9, 4);
    tree.setProperty ("nextLaneId", 2, nullptr); // stale: below the ids that follow
    tree.appendChild (laneTree (0, { { "laneId", 5 }, { "harmonicNumber", 1 } }), nullptr);
    tree.appendChild (laneTree (1, { { "laneId", 2 }, { "harmonicNumber", 3 } }), nullptr); // the id kept lane 2 holds
    tree.appendChild (laneTree (3, { { "laneId", 5 }, { "harmonicNumber", 5 } }), nullptr); // duplicate id
    tree.appendChild (laneTree (12, { { "laneId", 30 }, { "customName", "Ignored" } }), nullptr); // outside numLanes
    tree.appendChild (juce::ValueTree ("Lane"), nullptr);                                       // no index: ignored
    tree.appendChild (juce::ValueTree ("Other"), nullptr);

    mixer.fromValueTree (tree);

    ASSERT_EQ (mixer.numLanes, 4);
    // The child with index 12 lies outside the tree's four lanes, so this slot keeps its name.
    EXPECT_EQ (mixer.lanes[12].customName, "Twelve");
    std::set<int> ids;
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        ids.insert (mixer.lanes[(size_t) i].laneId);
        // An id at or above nextLaneId would be handed out a second time sooner or later.
        EXPECT_LT (mixer.lanes[(size_t) i].laneId, mixer.nextLaneId);
    }
    // The set drops duplicates, so four entries mean four different ids.
    EXPECT_EQ (ids.size(), 4u);

    const auto added = mixer.addLane();
    // The stale counter of 2 must have been raised by the read, or this new lane could repeat an
    // id in use.
    EXPECT_EQ (ids.count (mixer.lanes[(size_t) added].laneId), 0u);
}

// A refused read must leave no trace: same state, same version, no notification. This includes
// running out of memory part-way, so a read may not touch the live lanes before its results are
// complete.
TEST (LaneMixerState, BadTreesAndReadsWithoutMemoryChangeNothing)
{
    LaneMixer source;
    // One lane more than a new mixer has, so a good tree that got in by mistake would show in the
    // comparison.
    source.addLane();
    source.setLaneCurve (3, curve ([] (double x) { return 0.5 * x; }));
    const auto goodTree = source.toValueTree();
    juce::ValueTree wrongType ("Preset");
    // The tree carries a usable property, so it is the type name that has to get it refused.
    wrongType.setProperty ("numLanes", 3, nullptr);

    struct Case { const char* name; juce::ValueTree tree; bool withoutMemory; };
    const Case cases[] = {
        { "another type", wrongType, false },
        { "invalid", juce::ValueTree(), false },
        // Every lane's table is refused its memory on the read's threads.
        { "no memory for the lanes", goodTree, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This row needs the allocation hooks and is skipped where the build has none.
        if (c.withoutMemory && ! test_support::AllocationCounter::isSupported())
            continue;

        LaneMixer mixer;
        // A value off its default, so that a reset to defaults would count as a change too.
        mixer.setLaneAmplitude (4, 0.6);
        int notifications = 0;
        mixer.setChangeListener ([&] { ++notifications; });
        const auto versionBefore = mixer.version.load();
        const auto before = mixer.toValueTree();

        bool read = true;
        if (c.withoutMemory)
        {
            // One table takes 16384 * 8 = 131072 bytes, the size handed to the failure object. It
            // acts only inside this scope, so the comparison afterwards can allocate again.
            const test_support::AllocationFailure failure ((size_t) tableSize * sizeof (double));
            read = mixer.fromValueTree (c.tree);
            // Shows that memory really was refused; otherwise the row would say nothing about this
            // path.
            EXPECT_GT (failure.failedAllocations(), 0u);
        }
        else
        {
            read = mixer.fromValueTree (c.tree);
        }

        EXPECT_FALSE (read);
        EXPECT_EQ (notifications, 0);
        EXPECT_EQ (mixer.version.load(), versionBefore);
        EXPECT_TRUE (mixer.toValueTree().isEquivalentTo (before));
        // The counter is declared after the mixer and so is destroyed before it. Detaching the
        // listener keeps the mixer from holding a reference to a dead variable.
        mixer.setChangeListener ({});
    }

    // The same tree with memory to spare is read.
    LaneMixer mixer;
    EXPECT_TRUE (mixer.fromValueTree (goodTree));
    EXPECT_EQ (mixer.numLanes, source.numLanes);
}

// In a new mixer, content that cannot be read or drawn leaves a lane of full size filled with
// zeros, and the neighbouring lane is read as usual.
TEST (LaneMixerState, LanesThatCannotBeRebuiltBecomeZeros)
{
    // The values start at 0.5 and rise, so none is zero: a zero in the table means that the sample
    // was not read.
    const auto floats = [] (int count)
    {
        std::vector<float> values ((size_t) count);
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = 0.5f + (float) i * 0.001f;
        return values;
    };

    const auto full = floats (tableSize);
    const auto fullBlob = compressedBytes (full.data(), full.size() * sizeof (float));

    const auto short100 = floats (100);
    std::vector<double> doubles100 (100, -0.25);

    struct Case
    {
        const char* name;
        juce::ValueTree lane;
        int tableSizeInTree;
        int expectedNonZeroPrefix; // samples before it are non-zero, all after are 0.0
    };

    // A short stream fills what it has: 400 bytes are 100 floats, so samples 0 to 99 are non-zero
    // and sample 100 onwards is 0. The equation 1/(x+1) is infinite at its first sample, so not
    // even one value remains.
    const Case cases[] = {
        { "intact blob", laneTree (0, { { "contentType", 1 }, { "curveDataF32", fullBlob } }), 16384, tableSize },
        { "100 floats", laneTree (0, { { "contentType", 1 }, { "curveDataF32", compressedBytes (short100.data(), 400) } }), 16384, 100 },
        { "both keys: float32 wins", laneTree (0, { { "contentType", 1 }, { "curveDataF32", compressedBytes (short100.data(), 400) },
                                                    { "curveData", compressedBytes (doubles100.data(), 800) } }), 16384, 100 },
        { "equation that does not compile", laneTree (0, { { "contentType", 3 }, { "equationText", "sin(" } }), 16384, 0 },
        { "equation with an infinite value", laneTree (0, { { "contentType", 3 }, { "equationText", "1/(x+1)" } }), 16384, 0 },
        { "painted lane without samples", laneTree (0, { { "contentType", 1 } }), 16384, 0 },
        { "spline lane without anchors", laneTree (0, { { "contentType", 2 } }), 16384, 0 },
        { "unknown content type", laneTree (0, { { "contentType", 42 } }), 16384, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = mixerTree (9, 2);
        tree.setProperty ("tableSize", c.tableSizeInTree, nullptr);
        tree.appendChild (c.lane.createCopy(), nullptr);
        tree.appendChild (laneTree (1, { { "harmonicNumber", 2 } }), nullptr);

        LaneMixer mixer;
        mixer.fromValueTree (tree);

        const auto& table = mixer.lanes[0].table;
        ASSERT_EQ (table.size(), (size_t) tableSize);
        // Checks both sides of the boundary: each sample before the prefix must be non-zero and
        // each one after it exactly 0.
        for (int k = 0; k < tableSize; ++k)
            ASSERT_EQ (table[(size_t) k] != 0.0, k < c.expectedNonZeroPrefix) << k;

        // The regenerable neighbour is rebuilt whatever happened to the stored samples.
        EXPECT_NEAR (mixer.lanes[1].table[0], 1.0, 1e-12);
    }
}

// Seven anchors in one lane, each with a different state of its gesture, home or tangent. A
// gesture that cannot be read costs the anchor its gesture, not its place in the curve.
TEST (LaneMixerState, AnchorsAndGestures)
{
    std::vector<GestureSample> gesture (64);
    for (int i = 0; i < 64; ++i)
        gesture[(size_t) i] = { i * 0.001, -i * 0.002 };

    // A missing tangent property is what marks an anchor without a tangent of its own, so none is
    // written here.
    auto anchorTree = [] (double x, double y) {
        juce::ValueTree a ("Anchor");
        a.setProperty ("x", x, nullptr);
        a.setProperty ("y", y, nullptr);
        return a;
    };

    // The tree is passed by value, but the copy refers to the same node, so the properties are set
    // on the anchor handed in.
    auto withGesture = [&] (juce::ValueTree a, const juce::var& samples, int count, bool home) {
        juce::ValueTree g ("Gesture");
        g.setProperty ("samples", samples, nullptr);
        g.setProperty ("count", count, nullptr);
        a.appendChild (g, nullptr);
        if (home)
        {
            a.setProperty ("homeX", 0.05, nullptr);
            a.setProperty ("homeY", -0.05, nullptr);
        }
        return a;
    };

    juce::ValueTree anchors ("SplineAnchors");
    anchors.appendChild (anchorTree (-1, -1), nullptr);
    anchors.appendChild (withGesture (anchorTree (-0.5, -0.2), juce::var (gestureBlob (gesture)), 64, true), nullptr);
    anchors.appendChild (withGesture (anchorTree (-0.2, 0.1), juce::var (gestureBlob (gesture)), 65, true), nullptr);  // count beyond data
    anchors.appendChild (withGesture (anchorTree (0.0, 0.0), juce::var (gestureBlob (gesture)), 0, true), nullptr);    // no samples
    anchors.appendChild (withGesture (anchorTree (0.2, 0.2), "text", 2, true), nullptr);                             // not binary
    anchors.appendChild (withGesture (anchorTree (0.5, 0.3), juce::var (gestureBlob (gesture)), 10, false), nullptr); // home defaults
    auto custom = anchorTree (1, 1);
    custom.setProperty ("tangent", 0.75, nullptr);
    anchors.appendChild (custom, nullptr);

    auto lane = laneTree (0, { { "contentType", 2 } });
    lane.appendChild (anchors, nullptr);
    auto tree = mixerTree (9, 1);
    tree.appendChild (lane, nullptr);

    LaneMixer mixer;
    mixer.fromValueTree (tree);
    const auto& read = mixer.lanes[0].anchors;
    // All seven remain, including the three with unusable gestures. The array index equals the
    // order of appending, which the checks below depend on.
    ASSERT_EQ (read.size(), 7u);

    EXPECT_EQ (read[1].gesture.size(), 64u);
    EXPECT_EQ (read[1].gesture[63].y, -63 * 0.002);
    EXPECT_EQ (read[1].homeX, 0.05);
    EXPECT_EQ (read[1].homeY, -0.05);
    for (int i : { 2, 3, 4 })
        EXPECT_TRUE (read[(size_t) i].gesture.empty()) << i;
    // A count below what is stored is allowed: 10 of the 64 samples are read.
    EXPECT_EQ (read[5].gesture.size(), 10u);
    // Without a stored home, a gesture anchor takes its own position, here (0.5, 0.3), as its
    // home.
    EXPECT_EQ (read[5].homeX, 0.5);
    EXPECT_EQ (read[5].homeY, 0.3);
    EXPECT_FALSE (read[0].hasCustomTangent);
    // An anchor without a gesture gets a home of 0, not its own x of -1.
    EXPECT_EQ (read[0].homeX, 0.0);
    EXPECT_TRUE (read[6].hasCustomTangent);
    EXPECT_EQ (read[6].tangent, 0.75);

    // The lane is rendered at Morph 0 and keeps its anchors as stored.
    std::vector<AnchorPoint> moved;
    std::vector<double> expected;
    // The moved anchors go into a separate vector, so the anchors that were read can still be
    // checked against their stored positions.
    spline::renderSplineLane (read, 0.0, moved, expected);
    EXPECT_EQ (mixer.lanes[0].table, expected);
    EXPECT_EQ (read[1].x, -0.5);

    // A one-sample gesture is not written and reads back empty, without a home.
    LaneMixer source;
    auto& sp = source.lanes[0];
    sp.contentType = LaneMixer::Spline;
    sp.anchors = { anchor (-1, 0), anchor (0, 0.5), anchor (1, 0) };
    sp.anchors[1].gesture = { { 0.0, 0.0 } };
    sp.anchors[1].homeX = 0.3;
    LaneMixer target;
    target.fromValueTree (source.toValueTree());
    EXPECT_TRUE (target.lanes[0].anchors[1].gesture.empty());
    EXPECT_EQ (target.lanes[0].anchors[1].homeX, 0.0);
}

// Redrawing for a new Morph value touches equation and spline lanes only, and a mixer without such
// lanes does not even move its version.
TEST (LaneMixerState, RerenderFollowsMorphAndLeavesOtherLanesAlone)
{
    LaneMixer plain;
    const auto version = plain.version.load();
    plain.rerenderMorphDependentLanes (0.7);
    EXPECT_EQ (plain.version.load(), version);

    LaneMixer mixer;
    // The content is changed without drawing, so the lane still shows its old harmonic until the
    // redraw.
    auto& eq = mixer.lanes[1];
    eq.contentType = LaneMixer::Equation;
    eq.equationText = "x*m";
    auto& broken = mixer.lanes[2];
    broken.contentType = LaneMixer::Equation;
    broken.equationText = "m/(x + 1)"; // infinite at x = -1
    // A copy, not a reference: it has to hold the samples from before the redraw.
    const auto brokenBefore = broken.table;
    const auto untouchedBefore = mixer.lanes[3].table;

    int notifications = 0;
    mixer.setChangeListener ([&] { ++notifications; });
    mixer.rerenderMorphDependentLanes (0.5);

    // One notification covers the whole redraw, although two lanes depend on Morph and one of them
    // fails.
    EXPECT_EQ (notifications, 1);
    EXPECT_NEAR (mixer.lanes[1].table[12000], gridX (12000), 1e-12); // normalised x * 0.5
    EXPECT_EQ (mixer.lanes[2].table, brokenBefore); // the failed render changed nothing
    EXPECT_EQ (mixer.lanes[3].table, untouchedBefore);
}

// The flag is stored only when normalising is off, and a missing flag reads as on, so files
// without the key keep their sound. Each row is read, redrawn, written and read once more.
TEST (LaneMixerState, EquationNormalisationIsStoredAndAbsentMeansNormalised)
{
    struct Case
    {
        const char* name;
        juce::var storedFlag; // void: the key is absent, as in files written before it existed
        double expectedEnd;   // "0.5*x" at x = 1
    };
    const Case cases[] {
        { "older file", {}, 1.0 },
        { "normalised", true, 1.0 },
        { "as written", false, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = mixerTree (9, 1);
        auto lane = laneTree (0, { { "contentType", 3 }, { "equationText", "0.5*x" } });
        // A void value leaves the key out altogether, which is not the same as storing false.
        if (! c.storedFlag.isVoid())
            lane.setProperty ("equationNormalize", c.storedFlag, nullptr);
        tree.appendChild (lane, nullptr);

        LaneMixer mixer;
        mixer.fromValueTree (tree);
        // The last sample lies at x = 1, where 0.5*x is 0.5 as written and 1 when normalised.
        EXPECT_NEAR (mixer.lanes[0].table.back(), c.expectedEnd, 1e-12);
        // The equation does not use m, so a redraw must give the same end value; it would differ
        // if the redraw lost the flag.
        mixer.rerenderMorphDependentLanes (0.5);
        EXPECT_NEAR (mixer.lanes[0].table.back(), c.expectedEnd, 1e-12);

        // Written only when off, so files of normalised equations stay as they were.
        const auto written = mixer.toValueTree().getChild (0);
        // An expected end other than 1 stands for the row with normalising off, the only one that
        // may write the key.
        EXPECT_EQ (written.hasProperty ("equationNormalize"), c.expectedEnd != 1.0);
        LaneMixer reloaded;
        reloaded.fromValueTree (mixer.toValueTree());
        EXPECT_EQ (reloaded.lanes[0].equationNormalized, mixer.lanes[0].equationNormalized);
    }
}

namespace
{
// One painted lane 0 stored with the given blob and "tableSize", read into a fresh mixer.
std::vector<double> readStoredLane (const juce::var& blob, int storedTableSize)
{
    auto tree = mixerTree (9, 1);
    tree.setProperty ("tableSize", storedTableSize, nullptr);
    tree.appendChild (laneTree (0, { { "contentType", 1 }, { "curveDataF32", blob } }), nullptr);
    static LaneMixer mixer; // built once: its harmonic basis is costly to build
    mixer.fromValueTree (tree);
    // Returned as a copy because the next call changes the same mixer. That mixer also keeps
    // earlier state: samples it refuses would leave the curve of the call before, so callers
    // should pass streams that at least begin intact.
    return mixer.lanes[0].table;
}

// The value count is not part of the stream, so a caller gives it separately as the table size.
juce::var floatBlob (const std::vector<float>& values)
{
    return compressedBytes (values.data(), values.size() * sizeof (float));
}
} // namespace

// The sizes include both ends of the accepted range, 2 and 65536, as well as the lane's own size
// and its two neighbours.
TEST (LaneMixerState, StoredCurvesOfAnyAcceptedSizeAreResampledToTheLane)
{
    const auto shape = [] (double x) { return 0.5 * x + 0.25 + 0.1 * std::sin (3.0 * x); };

    for (const int size : { 2, 3, 100, 4097, 16383, 16384, 16385, 65536 })
    {
        SCOPED_TRACE (size);
        std::vector<float> stored ((size_t) size);
        // Point i of the stored curve lies at 2 * i / (size - 1) - 1, so the first and last points
        // fall on -1 and 1 for every size.
        for (int i = 0; i < size; ++i)
            stored[(size_t) i] = (float) shape (2.0 * i / (size - 1) - 1.0);

        const auto table = readStoredLane (floatBlob (stored), size);
        ASSERT_EQ (table.size(), (size_t) tableSize);
        EXPECT_EQ (table.front(), (double) stored.front()) << "the ends are kept exactly";
        EXPECT_EQ (table.back(), (double) stored.back());

        // Linear interpolation of the stored points: the gap to the curve shrinks with its size.
        const double h = 2.0 / (size - 1);
        // Linear interpolation is off by at most h * h / 8 times the largest second derivative,
        // which is 0.9 for this shape. With 100 points h is about 0.02 and the bound about
        // 0.00005. Two points give only a straight line, so that size has its own bound, and 1e-6
        // covers the rounding to float.
        const double tolerance = (size == 2 ? 0.2 : 0.9 * h * h / 8.0) + 1e-6;
        // Steps of 97 spread about 170 checks over the table.
        for (int k = 0; k < tableSize; k += 97)
            ASSERT_NEAR (table[(size_t) k], shape (gridX (k)), tolerance) << k;
    }
}

// A damaged stream is not thrown away: what was decoded before the damage is used, and what
// follows need only be finite.
TEST (LaneMixerState, DamagedSampleStreamKeepsTheSamplesDecodedBeforeTheDamage)
{
    // The values stay between 0.25 and 0.75, so the zeros of a lane that was never filled cannot
    // pass for intact samples.
    std::vector<float> stored ((size_t) tableSize);
    for (int i = 0; i < tableSize; ++i)
        stored[(size_t) i] = 0.5f + (float) std::sin (0.01 * i) * 0.25f;
    const auto blob = floatBlob (stored);
    const auto* block = blob.getBinaryData();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t intactPrefix; // samples that must come back exactly
    };
    // The two flips work on copies, so the intact blob can still be cut for the other rows.
    juce::MemoryBlock flipped (*block);
    static_cast<char*> (flipped.getData())[flipped.getSize() / 2] ^= 0x5a;
    juce::MemoryBlock lastByteFlipped (*block);
    static_cast<char*> (lastByteFlipped.getData())[lastByteFlipped.getSize() - 1] ^= 0x01;

    // The stream ends in a four-byte checksum. Cutting it off or damaging it leaves the samples
    // themselves whole, so far more of them must survive than when the damage lies half-way.
    const Case cases[] {
        { "cut in half", juce::MemoryBlock (block->getData(), block->getSize() / 2), 8000 },
        { "cut before its checksum", juce::MemoryBlock (block->getData(), block->getSize() - 4), 16000 },
        { "a byte flipped half-way", flipped, 8000 },
        { "checksum damaged", lastByteFlipped, 16000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto table = readStoredLane (juce::var (c.bytes), tableSize);
        ASSERT_EQ (table.size(), (size_t) tableSize);

        // Counts exact matches from the start and stops at the first difference.
        size_t kept = 0;
        while (kept < table.size() && table[kept] == (double) stored[kept])
            ++kept;
        // A lower bound, not an exact count: how many samples a given number of compressed bytes
        // yields depends on the compression.
        EXPECT_GE (kept, c.intactPrefix);
        for (size_t k = kept; k < table.size(); ++k)
            ASSERT_TRUE (std::isfinite (table[k])) << k;
    }
}

// Trees beyond what any writer of ours produces are cut at the limits before the costly work:
// only the last of many children for one lane is read, anchors beyond 256 are dropped, longer
// gestures read as damaged, an equation text no part of which could compile is not kept.
TEST (LaneMixerState, TreesBeyondTheFormatsLimitsAreCutBeforeTheyAreRendered)
{
    auto tree = mixerTree (9, 3);
    // All 5000 children claim lane 0, each with its own text and amplitude, so the result shows
    // which one was read: copy 4999 with amplitude 0.4999.
    for (int copy = 0; copy < 5000; ++copy)
        tree.appendChild (laneTree (0, { { "contentType", 3 }, { "equationText", "sin(x*" + juce::String (copy) + ")" },
                                         { "amplitude", copy * 0.0001 } }),
                          nullptr);

    auto spline = laneTree (1, { { "contentType", 2 } });
    juce::ValueTree anchors ("SplineAnchors");
    // The anchors run evenly from x = -1 to x = 1, far more of them than the 256 that are kept.
    for (int a = 0; a < 21112; ++a)
    {
        juce::ValueTree anchor ("Anchor");
        anchor.setProperty ("x", -1.0 + 2.0 * a / 21111.0, nullptr);
        anchor.setProperty ("y", 0.1, nullptr);
        // The gesture sits on the first anchor, which survives the cut, so its absence later comes
        // from its own length.
        if (a == 0)
        {
            juce::ValueTree gesture ("Gesture");
            // 300 samples of two doubles each. The data and the count agree, so only the length is
            // beyond the limit.
            std::vector<double> samples (2 * 300, 0.01);
            gesture.setProperty ("samples", juce::MemoryBlock (samples.data(), samples.size() * sizeof (double)), nullptr);
            gesture.setProperty ("count", 300, nullptr);
            anchor.appendChild (gesture, nullptr);
        }
        anchors.appendChild (anchor, nullptr);
    }
    spline.appendChild (anchors, nullptr);
    tree.appendChild (spline, nullptr);
    // 5000 times "x+" and a final x make 10001 characters, a correct expression apart from its
    // length.
    tree.appendChild (laneTree (2, { { "contentType", 3 }, { "equationText", juce::String::repeatedString ("x+", 5000) + "x" } }), nullptr);

    LaneMixer mixer;
    mixer.fromValueTree (tree);

    EXPECT_EQ (mixer.lanes[0].equationText, "sin(x*4999)");
    EXPECT_DOUBLE_EQ (mixer.lanes[0].amplitude.load(), 4999 * 0.0001);
    EXPECT_EQ (mixer.lanes[1].anchors.size(), 256u);
    EXPECT_TRUE (mixer.lanes[1].anchors[0].gesture.empty());
    EXPECT_TRUE (mixer.lanes[2].equationText.isEmpty());
    // With its text dropped the lane has nothing to draw and reads as zeros at full size.
    EXPECT_EQ (mixer.lanes[2].table, std::vector<double> ((size_t) tableSize, 0.0));
}

// The equations of one read share a bounded amount of evaluation work: a hundred lanes of the
// longest equation that compiles are not all drawn (those beyond the budget read as silence and
// keep their text), while a hundred ordinary equations are.
TEST (LaneMixerState, EquationWorkOfOneReadIsBounded)
{
    // Each lane its own equation (the text scaled by a factor of its own), so none is a copy.
    const auto read = [] (const juce::String& equation)
    {
        // Lane 5, for example, gets its equation multiplied by 1.005.
        const auto textOf = [&] (int i) { return "(" + equation + ")*" + juce::String (1.0 + i / 1000.0); };
        auto tree = mixerTree (9, 100);
        for (int i = 0; i < 100; ++i)
            tree.appendChild (laneTree (i, { { "contentType", 3 }, { "equationText", textOf (i) } }), nullptr);
        auto mixer = std::make_unique<LaneMixer>();
        mixer->fromValueTree (tree);
        int drawn = 0;
        for (int i = 0; i < 100; ++i)
        {
            // The text must be kept whether or not the lane was drawn, so that an undrawn equation
            // is not lost on the next save.
            EXPECT_EQ (mixer->lanes[(size_t) i].equationText, textOf (i));
            // A lane counts as drawn as soon as one sample is not zero, since lanes over the
            // budget are left at zero.
            drawn += std::any_of (mixer->lanes[(size_t) i].table.begin(), mixer->lanes[(size_t) i].table.end(),
                                  [] (double v) { return v != 0.0; }) ? 1 : 0;
        }
        return drawn;
    };

    EXPECT_EQ (read ("sin(pi*x*3)*0.5 + x^3"), 100);
    EXPECT_EQ (read ("tanh(3*x)*cos(m*pi*x/2) + 0.1*sin(5*pi*x)"), 100);
    EXPECT_EQ (read ("tanh(2*x) + 0.2*tanh(6*x*m)^2 - 0.1*sin(3*pi*x)*cos(pi*x*m)"), 100);
    // 200 sine calls in 1401 characters. The length is asserted to fit, so lanes that stay silent
    // do so because of their cost.
    const auto heavy = juce::String::repeatedString ("sin(x)+", 200) + "x";
    ASSERT_LE (heavy.length(), EquationEvaluator::maxTextLength);
    const auto drawn = read (heavy);
    // Some lanes are drawn before the budget runs out, so one such equation by itself is still
    // affordable.
    EXPECT_GT (drawn, 0);
    EXPECT_LT (drawn, 10);
}

// A lane whose evaluation alone costs more than a read may wait for is not drawn, however few
// lanes there are: it reads as silence and is named by its id; the lanes around it play.
TEST (LaneMixerState, AnEquationTooCostlyToDrawIsNamed)
{
    // 580 sine calls in 4061 characters: short enough to compile, but too much work even for a
    // single lane.
    const auto tooLong = juce::String::repeatedString ("sin(x)+", 580) + "x";
    ASSERT_LE (tooLong.length(), EquationEvaluator::maxTextLength);

    auto tree = mixerTree (9, 3);
    // The ids start at 40, so a list of indices could not be mistaken for a list of ids.
    for (int i = 0; i < 3; ++i)
        tree.appendChild (laneTree (i, { { "contentType", 3 }, { "laneId", 40 + i }, { "equationText", i == 1 ? tooLong : "tanh(3*x)" } }),
                          nullptr);

    LaneMixer mixer;
    ASSERT_TRUE (mixer.fromValueTree (tree));
    const auto silent = [&] (int i)
    {
        const auto& table = mixer.lanes[(size_t) i].table;
        return std::all_of (table.begin(), table.end(), [] (double v) { return v == 0.0; });
    };
    EXPECT_FALSE (silent (0));
    EXPECT_TRUE (silent (1));
    EXPECT_FALSE (silent (2));
    // The list holds lane ids: the silent lane at index 1 has the id 41.
    EXPECT_EQ (mixer.equationLanesNotDrawn, std::vector<int> { 41 });

    // A read that draws it no longer (another text) says nothing of it any more.
    tree.getChild (1).setProperty ("equationText", "x", nullptr);
    ASSERT_TRUE (mixer.fromValueTree (tree));
    // The list belongs to the latest read and is not added to from one read to the next.
    EXPECT_TRUE (mixer.equationLanesNotDrawn.empty());
}

} // namespace lane_mixer_state_test_cases
