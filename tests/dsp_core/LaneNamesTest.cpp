#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneNames.h"

#include <gtest/gtest.h>

#include <functional>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_names_test_cases {

using dsp_core::LaneMixer;
namespace lane_names = dsp_core::lane_names;

namespace
{
// The names of lanes 8 and up.
juce::StringArray lastNames (const LaneMixer& mixer)
{
    auto names = lane_names::shown (mixer);
    names.removeRange (0, 8);
    return names;
}

void loadPreset (LaneMixer& mixer, int lane, const juce::String& path)
{
    mixer.setLaneCurve (lane, std::vector<double> (LaneMixer::tableSize, 0.25));
    mixer.lanes[(size_t) lane].contentType = LaneMixer::Preset;
    mixer.lanes[(size_t) lane].presetSourcePath = path;
}

// Writes the mixer's tree and reads it into a fresh mixer.
void roundTrip (const LaneMixer& from, LaneMixer& into)
{
    ASSERT_TRUE (into.fromValueTree (from.toValueTree()));
}
} // namespace

// Default lanes are named after their harmonics; a name the content gave follows the content, a
// user's name stays, and lanes that would share a name are told apart.
TEST (LaneNames, FollowTheContentUnlessTheUserNamedTheLane)
{
    struct Case
    {
        const char* what;
        std::function<void (LaneMixer&)> act;
        juce::StringArray names; // lanes 8 and up
    };
    const Case cases[] = {
        { "defaults", [] (LaneMixer&) {}, { "H17", "H19" } },
        { "harmonic changed", [] (LaneMixer& m) { m.setLaneHarmonic (9, 29, 1.0); }, { "H17", "H29" } },
        { "default curve", [] (LaneMixer& m) { m.setLaneHarmonic (9, 0, 1.0); }, { "H17", "" } },
        { "duplicated", [] (LaneMixer& m) { m.duplicateLane (9); }, { "H17", "H19", "H19 2" } },
        { "duplicated twice", [] (LaneMixer& m) { m.duplicateLane (9); m.duplicateLane (9); }, { "H17", "H19", "H19 2", "H19 3" } },
        { "duplicate changed", [] (LaneMixer& m) { m.duplicateLane (9); m.setLaneHarmonic (10, 4, 1.0); }, { "H17", "H19", "H4" } },
        { "preset loaded", [] (LaneMixer& m) { loadPreset (m, 9, "C:\\curves\\Chebyshev 3rd.tfunc"); }, { "H17", "Chebyshev 3rd" } },
        { "another preset", [] (LaneMixer& m) { loadPreset (m, 9, "/a/Hard Clip.tfunc"); loadPreset (m, 9, "/a/Chebyshev 3rd.tfunc"); },
          { "H17", "Chebyshev 3rd" } },
        { "same preset twice", [] (LaneMixer& m) { loadPreset (m, 8, "/a/Fold.tfunc"); loadPreset (m, 9, "/b/Fold.tfunc"); },
          { "Fold", "Fold 2" } },
        { "painted over", [] (LaneMixer& m) { m.lanes[9].contentType = LaneMixer::Painted; }, { "H17", "" } },
        { "equation", [] (LaneMixer& m) { m.lanes[9].contentType = LaneMixer::Equation; m.lanes[9].equationText = "x"; }, { "H17", "" } },
        { "user's name", [] (LaneMixer& m) { m.lanes[9].customName = "Bass"; m.setLaneHarmonic (9, 29, 1.0); }, { "H17", "Bass" } },
        { "user's name on a preset", [] (LaneMixer& m) { m.lanes[9].customName = "Bass"; loadPreset (m, 9, "/a/Fold.tfunc"); },
          { "H17", "Bass" } },
        { "user's name duplicated", [] (LaneMixer& m) { m.lanes[9].customName = "Bass"; m.duplicateLane (9); }, { "H17", "Bass", "Bass 2" } },
        { "user's name taken back", [] (LaneMixer& m) { m.lanes[9].customName = "Bass"; m.lanes[9].customName = {}; }, { "H17", "H19" } },
        // A typed name is never counted: the generated name it meets is.
        { "typed as another lane's harmonic", [] (LaneMixer& m) { m.lanes[9].customName = "H17"; }, { "H17 2", "H17" } },
        { "typed as a count", [] (LaneMixer& m) { m.lanes[9].customName = "H17 2"; m.duplicateLane (8); },
          { "H17", "H17 3", "H17 2" } },
        { "typed twice", [] (LaneMixer& m) { m.lanes[8].customName = "Bass"; m.lanes[9].customName = "Bass"; }, { "Bass", "Bass" } },
        { "the curve's own name", [] (LaneMixer& m) { m.lanes[9].contentName = "FOLDBACK"; }, { "H17", "FOLDBACK" } },
        { "the curve's name duplicated", [] (LaneMixer& m) { m.lanes[9].contentName = "FOLDBACK"; m.duplicateLane (9); },
          { "H17", "FOLDBACK", "FOLDBACK 2" } },
        { "typed over the curve's name", [] (LaneMixer& m) { m.lanes[9].contentName = "FOLDBACK"; m.lanes[9].customName = "Grit"; },
          { "H17", "Grit" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneMixer mixer;
        c.act (mixer);
        EXPECT_EQ (lastNames (mixer), c.names);
    }
}

// A stored name marked as typed is the user's. An unmarked one is the name the curve came with (a
// preset author's, or one written before typed names were marked) unless it only described the
// content: then nothing names the lane but what it plays.
TEST (LaneNames, StoredNamesAreReadAsTypedAsTheCurvesOrAsNoName)
{
    enum class Becomes { nothing, typed, curves };
    struct Case
    {
        const char* what;
        juce::String stored;
        std::function<void (LaneMixer::Lane&)> content; // of lane 9, a harmonic 19 lane by default
        bool userNamed;
        Becomes becomes;
    };
    const Case cases[] = {
        { "its harmonic", "H19", [] (LaneMixer::Lane&) {}, false, Becomes::nothing },
        { "an old harmonic", "H19", [] (LaneMixer::Lane& l) { l.harmonicNumber = 29; }, false, Becomes::nothing },
        { "counted", "H19 2", [] (LaneMixer::Lane&) {}, false, Becomes::nothing },
        { "its preset", "Fold", [] (LaneMixer::Lane& l) { l.contentType = LaneMixer::Preset; l.presetSourcePath = "/a/Fold.tfunc"; },
          false, Becomes::nothing },
        { "a harmonic name on a preset", "H19", [] (LaneMixer::Lane& l) { l.contentType = LaneMixer::Preset; l.presetSourcePath = "/a/Fold.tfunc"; },
          false, Becomes::nothing },
        { "a painted lane's, unmarked", "FOLDBACK", [] (LaneMixer::Lane& l) { l.contentType = LaneMixer::Painted; }, false, Becomes::curves },
        { "another preset's", "Warm", [] (LaneMixer::Lane& l) { l.contentType = LaneMixer::Preset; l.presetSourcePath = "/a/Fold.tfunc"; },
          false, Becomes::curves },
        { "no harmonic", "H0", [] (LaneMixer::Lane&) {}, false, Becomes::curves },
        { "marked as typed", "Bass", [] (LaneMixer::Lane& l) { l.contentType = LaneMixer::Painted; }, true, Becomes::typed },
        { "marked, though it reads like the harmonic", "H19", [] (LaneMixer::Lane&) {}, true, Becomes::typed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneMixer source;
        auto tree = source.toValueTree();
        auto lane = tree.getChild (9);
        ASSERT_EQ ((int) lane.getProperty ("index"), 9);
        LaneMixer::Lane content;
        content.contentType = LaneMixer::Harmonic;
        content.harmonicNumber = 19;
        c.content (content);
        lane.setProperty ("contentType", content.contentType, nullptr);
        lane.setProperty ("harmonicNumber", content.harmonicNumber, nullptr);
        lane.setProperty ("presetSourcePath", content.presetSourcePath, nullptr);
        lane.setProperty ("customName", c.stored, nullptr);
        if (c.userNamed)
            lane.setProperty ("userNamed", true, nullptr);

        LaneMixer mixer;
        ASSERT_TRUE (mixer.fromValueTree (tree));
        EXPECT_EQ (mixer.lanes[9].customName, c.becomes == Becomes::typed ? c.stored : juce::String());
        EXPECT_EQ (mixer.lanes[9].contentName, c.becomes == Becomes::curves ? c.stored : juce::String());

        // A round trip keeps what the name is, and so what it reads.
        LaneMixer again;
        roundTrip (mixer, again);
        EXPECT_EQ (again.lanes[9].customName, mixer.lanes[9].customName);
        EXPECT_EQ (again.lanes[9].contentName, mixer.lanes[9].contentName);
        EXPECT_EQ (lane_names::shown (again)[9], lane_names::shown (mixer)[9]);
    }
}

TEST (LaneNames, AStateHoldsEveryLanesNameAsShown)
{
    LaneMixer mixer;
    mixer.duplicateLane (9);
    mixer.lanes[0].customName = "H3"; // the user's, though it reads like a harmonic's
    loadPreset (mixer, 1, "/a/Fold.tfunc");
    mixer.setLaneHarmonic (2, 29, 1.0);
    mixer.lanes[3].contentName = "FOLDBACK"; // the name its curve came with

    const auto tree = mixer.toValueTree();
    juce::StringArray stored;
    for (int i = 0; i < 11; ++i)
        stored.add (tree.getChild (i).getProperty ("customName").toString());
    EXPECT_EQ (stored, (juce::StringArray { "H3", "Fold", "H29", "FOLDBACK", "H9", "H11", "H13", "H15", "H17", "H19", "H19 2" }));
    EXPECT_TRUE ((bool) tree.getChild (0).getProperty ("userNamed"));
    for (int i = 1; i < 11; ++i)
        EXPECT_FALSE (tree.getChild (i).hasProperty ("userNamed")) << i;

    LaneMixer read;
    roundTrip (mixer, read);
    EXPECT_EQ (lane_names::shown (read), lane_names::shown (mixer));
    EXPECT_EQ (read.lanes[0].customName, "H3");
    EXPECT_TRUE (read.lanes[10].customName.isEmpty());
    EXPECT_EQ (read.lanes[3].contentName, "FOLDBACK");
}

} // namespace lane_names_test_cases
