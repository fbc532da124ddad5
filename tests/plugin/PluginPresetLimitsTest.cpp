// A damaged or hostile ".plvpreset" file is refused or cut at the limits of the saved state before
// the costly work, as a host state is, and a load draws each equation and spline lane once.

#include "PresetLoadTestSupport.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include "dsp_core/EquationEvaluator.h"
#include "dsp_core/LaneMixerStateReading.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace
{
namespace presetFormat = Service::PluginPresetSerializer;

// The undo manager passed on here and in the other builders is null, so making a test tree records
// no undo step.
juce::ValueTree laneChild (int index, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree lane ("Lane");
    lane.setProperty ("index", index, nullptr);
    for (const auto& [key, value] : properties)
        lane.setProperty (juce::Identifier (key), value, nullptr);
    return lane;
}

/** A preset of the processor's parameters (Morph set to `morph`) around the given lane tree. */
juce::MemoryBlock presetAround (PluginAudioProcessor& processor, const juce::ValueTree& laneMixer, double morph = 0.0)
{
    // copyState hands back a copy, so writing the Morph below changes the preset's parameters and
    // leaves the processor's own alone.
    auto parameters = processor.parameters.copyState();
    // getChildWithProperty returns a handle to the node inside the copy, not a copy of that node,
    // so setting the value on this temporary reaches the tree that is serialized.
    parameters.getChildWithProperty ("id", "morph").setProperty ("value", morph, nullptr);
    return presetFormat::serializeParts (laneMixer, {}, parameters, presetFormat::SettingsValues(), "", "", "").data;
}

// The declared lane count stands apart from the Lane children a caller adds. Several cases rely on
// that: three children under a huge count, or thousands of children under a count of one.
juce::ValueTree laneMixerTree (int numLanes)
{
    juce::ValueTree tree ("LaneMixer");
    tree.setProperty ("formatVersion", 9, nullptr);
    tree.setProperty ("numLanes", numLanes, nullptr);
    return tree;
}

/** `count` lanes, each one equation with the given text. */
juce::ValueTree equationLanes (int count, const juce::String& text)
{
    auto tree = laneMixerTree (count);
    for (int i = 0; i < count; ++i)
        tree.appendChild (laneChild (i, { { "contentType", 3 }, { "equationText", text }, { "amplitude", 1.0 } }), nullptr);
    return tree;
}

// The comparison with zero is exact, so one faint sample is enough for a lane to count as drawn.
bool isSilent (const dsp_core::LaneMixer::Lane& lane)
{
    return std::all_of (lane.table.begin(), lane.table.end(), [] (double v) { return v == 0.0; });
}

/** Audio still comes out of the processor, finite. */
bool processesAudio (PluginAudioProcessor& processor)
{
    // Prepared afresh on each call, so the check doesn't depend on what earlier cases played. The
    // first block with a non-finite sample ends it.
    processor.prepareToPlay (44100.0, 256);
    processor_test::BlockRunner<float> runner (processor, 256);
    for (int block = 0; block < 4; ++block)
        if (! processor_test::allFinite (runner.next()))
            return false;
    return true;
}
// Adds nothing to the base fixture except a name, under which gtest groups the tests below as
// their own suite.
struct PresetLimitsFixture : preset_load_test::PresetLoadFixture
{
};
} // namespace

// Each case starts from the same non-default state and loads one preset. A refused one must leave
// fingerprint and undo history as they were, an accepted one must respect the limits its check
// looks at, and after either the processor must still play and load a good preset.
TEST_F (PresetLimitsFixture, HostilePresetFilesAreRefusedOrCutAtTheLimitsOfTheSavedState)
{
    // Serves twice: the XML, shortened and oversized cases are made from it, and it is the preset
    // that must still load after each case.
    const auto good = savePreset (*processor);
    const auto goodTree = presetFormat::parseTree (good.getData(), (int) good.getSize());
    ASSERT_TRUE (goodTree.isValid());

    // 200 times 7 characters plus the closing "x" makes 1401. The assertion below keeps that
    // within the text limit, so the case that uses it tests the drawing budget and not the length
    // of the text.
    const auto heaviest = juce::String::repeatedString ("sin(x)+", 200) + "x";
    ASSERT_LE (heaviest.length(), dsp_core::EquationEvaluator::maxTextLength);

    // copy % 100 names each index from 0 to 99 ten times, so the children outnumber the lanes
    // without naming one outside the declared count.
    auto thousandCopies = laneMixerTree (100);
    for (int copy = 0; copy < 1000; ++copy)
        thousandCopies.appendChild (laneChild (copy % 100, { { "contentType", 3 }, { "equationText", "1/n" } }), nullptr);

    auto hugeLaneCount = equationLanes (3, "x^3");
    hugeLaneCount.setProperty ("numLanes", std::numeric_limits<int>::max(), nullptr);

    // Spreads the anchors evenly from x = -1 to x = 1: with 1000 of them, a = 0 gives -1 and a =
    // 999 gives -1 + 2 * 999 / 999 = 1. The divisor is count - 1, so count has to be at least 2.
    const auto splineLaneWithAnchors = [&] (int count)
    {
        auto tree = laneMixerTree (1);
        auto lane = laneChild (0, { { "contentType", 2 }, { "amplitude", 1.0 } });
        juce::ValueTree anchors ("SplineAnchors");
        for (int a = 0; a < count; ++a)
        {
            juce::ValueTree anchor ("Anchor");
            anchor.setProperty ("x", -1.0 + 2.0 * a / (count - 1.0), nullptr);
            anchor.setProperty ("y", 0.25, nullptr);
            anchors.appendChild (anchor, nullptr);
        }
        lane.appendChild (anchors, nullptr);
        tree.appendChild (lane, nullptr);
        return tree;
    };
    // More anchors than a lane keeps are cut; copies by the thousand are refused before they are built.
    const auto anchorsOverTheLimit = splineLaneWithAnchors (1000);
    const auto anchorFlood = splineLaneWithAnchors (21112);

    // All 80000 children name lane 0 and the declared count is one, so only the number of elements
    // sets this tree apart from a small one.
    auto elementFlood = laneMixerTree (1);
    for (int i = 0; i < 80000; ++i)
        elementFlood.appendChild (laneChild (0, { { "amplitude", 0.5 } }), nullptr);

    // The same content as the good preset, written as text, so a refusal is down to the form and
    // not to what it says.
    const auto xml = goodTree.toXmlString();
    // A whole good preset stands at the front and zeros fill the rest of the 33 MiB, so the
    // opening bytes give no reason to refuse it.
    juce::MemoryBlock bigger (33 * 1024 * 1024, true);
    bigger.copyFrom (good.getData(), 0, good.getSize());

    // "loaded" means that the load is accepted, even if it cuts or silences part of what the
    // preset asked for.
    enum Outcome
    {
        refused,
        loaded
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        Outcome outcome;
        std::function<void (const dsp_core::LaneMixer&)> check;
    };
    // Bound once and read after each load, so the checks rely on a load filling this same mixer in
    // place.
    const auto& mixer = processor->transferFunction->laneMixer;
    const auto noCheck = [] (const dsp_core::LaneMixer&) {};

    // The presets are built along with this table, before the loop changes the processor, so they
    // carry the parameters it had at the start, apart from Morph.
    const Case cases[] = {
        { "XML instead of the binary form", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()), refused, noCheck },
        { "cut short", juce::MemoryBlock (good.getData(), good.getSize() * 2 / 3), refused, noCheck },
        { "bigger than any state of ours", bigger, refused, noCheck },
        { "an equation of 1 MiB", presetAround (*processor, equationLanes (1, juce::String (std::string (1024 * 1024, 'x')))), refused, noCheck },
        { "more elements than a state holds", presetAround (*processor, elementFlood), refused, noCheck },
        { "an equation no part of which compiles", presetAround (*processor, equationLanes (2, juce::String::repeatedString ("x+", 5000) + "x")),
          loaded, [] (const dsp_core::LaneMixer& m)
          {
              // The text is 5000 times "x+" and a last "x", 10001 characters. The load is
              // accepted, yet the lane keeps no text and its table stays at zero.
              EXPECT_TRUE (m.lanes[0].equationText.isEmpty());
              EXPECT_TRUE (isSilent (m.lanes[0]));
          } },
        { "10 lanes of 10 000 ';'", presetAround (*processor, equationLanes (10, juce::String::repeatedString (";", 10000))), loaded,
          [] (const dsp_core::LaneMixer& m)
          {
              EXPECT_EQ (m.numLanes, 10);
              EXPECT_TRUE (isSilent (m.lanes[9]));
          } },
        { "1000 copies of an f(n) lane", presetAround (*processor, thousandCopies, 0.5), loaded,
          [] (const dsp_core::LaneMixer& m)
          {
              // Ten copies for each index still give 100 lanes, and the last of them is drawn. The
              // draw count checked in the loop allows 100 draws here, not 1000.
              EXPECT_EQ (m.numLanes, 100);
              EXPECT_FALSE (isSilent (m.lanes[99]));
          } },
        { "a lane count of 2^31-1", presetAround (*processor, hugeLaneCount), loaded,
          [] (const dsp_core::LaneMixer& m) { EXPECT_EQ (m.numLanes, dsp_core::LaneMixer::maxLanes); } },
        { "1000 anchors in one lane", presetAround (*processor, anchorsOverTheLimit, 0.3), loaded,
          [] (const dsp_core::LaneMixer& m) { EXPECT_EQ (m.lanes[0].anchors.size(), 256u); } },
        { "21 112 anchors in one lane", presetAround (*processor, anchorFlood, 0.3), refused, noCheck },
        { "100 lanes of the heaviest equation", presetAround (*processor, equationLanes (100, heaviest), 0.7), loaded,
          [&heaviest] (const dsp_core::LaneMixer& m)
          {
              // The load's equations share one budget, Morph included: those beyond it stay silent.
              int drawn = 0;
              // A lane beyond the budget keeps its equation text and loses only its drawing, so
              // the text is compared for all lanes while the drawn ones are counted. Of the 100,
              // between 1 and 9 may be drawn.
              for (int i = 0; i < m.numLanes; ++i)
              {
                  EXPECT_EQ (m.lanes[(size_t) i].equationText, heaviest);
                  drawn += isSilent (m.lanes[(size_t) i]) ? 0 : 1;
              }
              EXPECT_GT (drawn, 0);
              EXPECT_LT (drawn, 10);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case ended by loading the good preset, so the state is reset before it is
        // shaped again. The fingerprint and undo depth must be read after this shaping, or a
        // refusal would be compared with the wrong state.
        processor->initializePreset();
        preset_load_test::makeStateNonDefault (*processor);
        const auto before = preset_load_test::fingerprint (*processor);
        const auto undoDepth = preset_load_test::undoNames (*processor).size();
        // The counter runs on across loads, so only the difference between two readings tells what
        // this load drew.
        const auto draws = dsp_core::morphDependentLaneDraws();

        const bool accepted = loadPreset (*processor, c.bytes, place.file ("hostile.plvpreset"));

        if (c.outcome == refused)
        {
            EXPECT_FALSE (accepted);
            // Parsing the bytes directly shows that the refusal comes from reading the file, with
            // the same message whether it is too big, cut short or in another form.
            EXPECT_EQ (presetFormat::deserialize (c.bytes.getData(), (int) c.bytes.getSize()).error, "Not a valid .plvpreset file");
            EXPECT_EQ (preset_load_test::fingerprint (*processor), before);
            EXPECT_EQ (preset_load_test::undoNames (*processor).size(), undoDepth);
        }
        else
        {
            // A failed ASSERT leaves the whole test, so the cases after it don't run.
            ASSERT_TRUE (accepted);
            EXPECT_LE (dsp_core::morphDependentLaneDraws() - draws, (std::uint64_t) mixer.numLanes) << "each lane drawn once at most";
            c.check (mixer);
        }

        // The plug-in keeps working: it plays, and a good preset loads.
        EXPECT_TRUE (processesAudio (*processor));
        EXPECT_TRUE (loadPreset (*processor, good, place.file ("good.plvpreset")));
    }
}

// Compares the load with a reference made in two separate steps, reading the tree and then drawing
// for Morph. The tables must be equal while the load draws each of the five lanes just once.
TEST_F (PresetLimitsFixture, APresetLoadDrawsEachEquationAndSplineLaneOnceForItsMorph)
{
    // Must differ from zero, or the last expectation could not tell a spline lane moved by its
    // gesture from one at rest.
    constexpr double morph = 0.4;

    dsp_core::LaneMixer source;
    source.numLanes = 5;
    const char* equations[] = { "sin(pi*x*3)*0.5 + x^3", "tanh(3*x)", "x - x^3/3" };
    for (int i = 0; i < 3; ++i)
    {
        auto& lane = source.lanes[(size_t) i];
        lane.contentType = dsp_core::LaneMixer::Equation;
        lane.equationText = equations[i];
        lane.amplitude = 0.5;
    }
    for (int i = 3; i < 5; ++i)
    {
        auto& lane = source.lanes[(size_t) i];
        lane.contentType = dsp_core::LaneMixer::Spline;
        // The middle anchor sits at y = 0.3 in lane 3 and 0.4 in lane 4. Only this anchor gets a
        // gesture, starting from its home position, while the two ends stay fixed.
        lane.anchors = { { -1.0, -1.0 }, { 0.0, 0.1 * i }, { 1.0, 1.0 } };
        auto& moving = lane.anchors[1];
        moving.homeX = moving.x;
        moving.homeY = moving.y;
        moving.gesture = { { 0.0, 0.0 }, { 0.1, 0.3 }, { 0.2, 0.5 } };
        lane.amplitude = 0.5;
    }
    const auto laneTree = source.toValueTree();

    // What reading the tree and drawing its lanes for Morph afterwards gives.
    dsp_core::LaneMixer expected;
    expected.fromValueTree (laneTree);
    expected.rerenderMorphDependentLanes (morph);

    const auto bytes = presetAround (*processor, laneTree, morph);
    // Read after the reference is drawn and the preset is built, so nothing but the load lies
    // between the two readings.
    const auto draws = dsp_core::morphDependentLaneDraws();
    ASSERT_TRUE (loadPreset (*processor, bytes, place.file ("presets/Drawn Once.plvpreset")));

    EXPECT_EQ (dsp_core::morphDependentLaneDraws() - draws, 5u) << "three equation lanes and two spline lanes, each drawn once";

    // Nor does the editing model draw them again afterwards for the Morph the load restored.
    const auto& mixer = processor->transferFunction->laneMixer;
    const auto contentChanges = [&mixer] { return mixer.contentVersion.load(); };
    // Taken before messages are pumped, so that an update queued by the load and run afterwards
    // would show as a change.
    const auto contentAfterLoad = contentChanges();
    preset_load_test::pumpMessages (100);
    EXPECT_EQ (contentChanges(), contentAfterLoad) << "no lane was drawn again";

    const auto& loaded = mixer;
    ASSERT_EQ (loaded.numLanes, 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        // Exact equality of the samples, without a tolerance: the single draw has to compute just
        // what the two steps do.
        EXPECT_EQ (loaded.lanes[(size_t) i].table, expected.lanes[(size_t) i].table);
        // Without this, two silent tables would pass as equal.
        EXPECT_FALSE (isSilent (loaded.lanes[(size_t) i]));
    }
    // Reads the same tree without drawing it for Morph. Lane 4 has to differ from that, which
    // shows that the match above was reached at 0.4 and not at rest.
    EXPECT_NE (loaded.lanes[4].table, [&] {
        dsp_core::LaneMixer atZero;
        atZero.fromValueTree (laneTree);
        return atZero.lanes[4].table;
    }()) << "the spline lane follows its gesture to the preset's Morph";
}
