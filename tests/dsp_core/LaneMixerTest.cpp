/*
 * Exercises the public behaviour of a lane mixer through GoogleTest: lane bookkeeping, curve
 * tables, clamped parameters, change announcements, batches and copying one mix into another. Most
 * cases make edits and then compare the mixer's atomic counters and listener calls with a baseline
 * held by a small probe. The counters split a change into content and parameters, and the
 * expectations pin which kind each edit is reported as. Fields written directly announce nothing
 * by themselves, so those cases call the notify methods afterwards. Set-up edits come before the
 * probe is made or marked again, otherwise they would be counted with the edit under test.
 */
#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_mixer_test_cases {

using dsp_core::LaneMixer;

namespace
{
constexpr int tableSize = LaneMixer::tableSize;

// Maps a table index to its input value, with both ends included: k = 0 gives -1 and k = 16383
// gives 1. The table has an even number of points, so none falls on 0. Indices 8191 and 8192 sit
// at about -0.00006 and +0.00006, which is why checks at the centre use a tolerance.
double gridX (int k) { return (2.0 * k) / (tableSize - 1) - 1.0; }

// Counts listener calls and reads the counters the way the renderer does.
struct MixerProbe
{
    // Takes over the mixer's single listener place, so a listener set earlier stops being called.
    // The baseline is read last, so the probe starts from the mixer's present counters, whatever
    // was done to it before.
    explicit MixerProbe (LaneMixer& m) : mixer (m)
    {
        mixer.setChangeListener ([this] { ++calls; });
        mark();
    }

    // The mixer outlives the probe: its listener must not keep calling into a probe that is gone.
    ~MixerProbe() { mixer.setChangeListener ({}); }

    // The listener captures this probe's address. A copy would count nothing itself, and its
    // destructor would remove the listener the first probe still relies on.
    MixerProbe (const MixerProbe&) = delete;
    MixerProbe& operator= (const MixerProbe&) = delete;

    // Starts a new measurement: the step methods below report differences from this point. Call it
    // after set-up edits in the middle of a test, or those edits are added to the next
    // expectation.
    void mark()
    {
        version = mixer.version.load();
        contentVersion = mixer.contentVersion.load();
        parameterVersion = mixer.parameterVersion.load();
        calls = 0;
    }

    // The difference from the baseline, not the counter itself, so a test can expect exact steps
    // on a mixer that has already been edited.
    std::uint64_t versionSteps() const { return mixer.version.load() - version; }
    std::uint64_t parameterSteps() const { return mixer.parameterVersion.load() - parameterVersion; }
    // Asks only whether the counter moved, not how far, since that alone tells a reader that
    // content must be read again.
    bool readsAsContentChange() const { return mixer.contentVersion.load() != contentVersion; }

    LaneMixer& mixer;
    std::uint64_t version = 0;
    std::uint64_t contentVersion = 0;
    std::uint64_t parameterVersion = 0;
    int calls = 0;
};

// GoogleTest builds a new fixture object for each test, so every TEST_F starts from a freshly
// constructed mixer and edits cannot leak from one test into the next.
class LaneMixerTest : public ::testing::Test
{
protected:
    LaneMixer mixer;
};
} // namespace

//==============================================================================
TEST_F (LaneMixerTest, FreshMixerHasTheTenDefaultHarmonicLanes)
{
    // From H3 on, the blend depth halves with each lane, from 1 down to 1/256 at H19. H1 is the
    // exception: it carries the full amplitude and no blend depth. All these values are exact in
    // binary, so they can be compared with EXPECT_EQ.
    struct Expected { int harmonic; double amplitude; double blendDepth; const char* name; };
    const Expected expected[] = {
        { 1, 1.0, 0.0, "H1" },         { 3, 0.0, 1.0, "H3" },        { 5, 0.0, 0.5, "H5" },
        { 7, 0.0, 0.25, "H7" },        { 9, 0.0, 0.125, "H9" },      { 11, 0.0, 0.0625, "H11" },
        { 13, 0.0, 0.03125, "H13" },   { 15, 0.0, 0.015625, "H15" }, { 17, 0.0, 0.0078125, "H17" },
        { 19, 0.0, 0.00390625, "H19" },
    };

    // An assertion that stops the test, because the loop below indexes the expected values and the
    // lanes by this count.
    ASSERT_EQ (mixer.numLanes, 10);
    EXPECT_EQ (mixer.nextLaneId, 10);
    EXPECT_EQ (mixer.mixerMode, LaneMixer::Blend);
    EXPECT_EQ (mixer.version.load(), 0u);
    EXPECT_EQ (mixer.parameterVersion.load(), 0u);
    EXPECT_EQ (mixer.scanPosition.load(), 0.0);
    EXPECT_EQ (mixer.blendAmount.load(), 0.0);
    EXPECT_EQ (mixer.extrapolationMode, 0);
    EXPECT_FALSE (mixer.softClipEnabled);
    // Stops the test on a null basis, since the next two lines dereference it.
    ASSERT_NE (mixer.harmonicBasis, nullptr);
    EXPECT_TRUE (mixer.harmonicBasis->isBuilt());
    EXPECT_EQ (mixer.harmonicBasis->getMaxHarmonic(), 200);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        const auto& lane = mixer.lanes[(size_t) i];
        const auto& want = expected[i];
        EXPECT_EQ (lane.harmonicNumber, want.harmonic);
        EXPECT_EQ (lane.amplitude.load(), want.amplitude);
        EXPECT_EQ (lane.blendDepth.load(), want.blendDepth);
        // The shown name is worked out from the whole mixer, while the lane's own name field stays
        // empty. Storing "H1" in the field would make it look like a name the user typed.
        EXPECT_EQ (dsp_core::lane_names::shown (mixer)[i], juce::String (want.name));
        EXPECT_TRUE (lane.customName.isEmpty()) << "named by its harmonic, not by a name of its own";
        EXPECT_EQ (lane.contentType, LaneMixer::Harmonic);
        EXPECT_EQ (lane.harmonicStrength, 1.0);
        EXPECT_TRUE (lane.oddSymmetryEnabled);
        EXPECT_EQ (lane.laneId, i);
        EXPECT_EQ (lane.modulationDepth[0].load(), 0.0);
        EXPECT_EQ (lane.modulationDepth[1].load(), 0.0);
        ASSERT_EQ (lane.table.size(), (size_t) tableSize);
        // Samples both ends, a point near the centre and one in between. At k = 0 the input is -1,
        // so H3 must be sin(3 * -pi/2) = 1 there, while H1 is -1: a sign slip in the odd harmonics
        // shows at once.
        for (int k : { 0, 3000, 8191, 16383 })
            EXPECT_NEAR (lane.table[(size_t) k], std::sin (want.harmonic * std::asin (gridX (k))), 1e-12);
    }
    EXPECT_EQ (mixer.lanes[0].table[5], gridX (5)); // harmonic 1 is the exact identity ramp

    // The lane array has room for maxLanes entries from the start. Entries at or beyond numLanes
    // are spare and hold no table, which other tests use to detect a write past the live lanes.
    for (int i = 10; i < LaneMixer::maxLanes; ++i)
        EXPECT_TRUE (mixer.lanes[(size_t) i].table.empty()) << i;
}

// A lane holds atomics, which C++ does not copy by itself, so its copy operations must carry each
// value over explicitly. The fields checked after copying are given values that differ from a
// default lane's, so a forgotten one shows up.
TEST (LaneMixerLane, DefaultLaneAndCopiesCarryEveryField)
{
    LaneMixer::Lane lane;
    EXPECT_TRUE (lane.table.empty());
    EXPECT_EQ (lane.harmonicStrength, 1.0);
    EXPECT_EQ (lane.amplitude.load(), 0.0);
    EXPECT_EQ (lane.laneId, 0);

    lane.table = { 0.1, 0.2 };
    lane.amplitude = 0.7;
    lane.blendDepth = -0.3;
    lane.modulationDepth[1] = 0.4;
    lane.contentType = LaneMixer::Spline;
    lane.anchors.push_back ({ 0.5, 0.25, true, 1.5, { { 0.0, 0.0 }, { 0.1, 0.2 } }, 0.5, 0.25 });
    lane.equationText = "x";
    lane.customName = "Bright";
    lane.oddSymmetryEnabled = true;
    lane.laneId = 42;

    // Construction and assignment are separate code paths, so both are covered. The assigned lane
    // starts as a default one, and the source of the move is a temporary, so the original stays
    // intact for the comparison.
    LaneMixer::Lane copy (lane);
    LaneMixer::Lane moved;
    moved = std::move (LaneMixer::Lane (lane));
    for (const auto* l : { &copy, &moved })
    {
        EXPECT_EQ (l->table, lane.table);
        EXPECT_EQ (l->amplitude.load(), 0.7);
        EXPECT_EQ (l->blendDepth.load(), -0.3);
        EXPECT_EQ (l->modulationDepth[1].load(), 0.4);
        EXPECT_EQ (l->contentType, LaneMixer::Spline);
        // Stops before the next line, which reads the first anchor. The two gesture points checked
        // there show that the nested list was copied along with its anchor.
        ASSERT_EQ (l->anchors.size(), 1u);
        EXPECT_EQ (l->anchors[0].gesture.size(), 2u);
        EXPECT_EQ (l->equationText, "x");
        EXPECT_EQ (l->customName, "Bright");
        EXPECT_TRUE (l->oddSymmetryEnabled);
        EXPECT_EQ (l->laneId, 42);
    }
}

//==============================================================================
TEST_F (LaneMixerTest, AddLaneTakesTheLowestFreeHarmonic)
{
    MixerProbe probe (mixer);
    // The return value is the new lane's index. The default lanes hold the odd harmonics 1 to 19,
    // so the lowest free number is 2.
    EXPECT_EQ (mixer.addLane(), 10);

    const auto& lane = mixer.lanes[10];
    EXPECT_EQ (mixer.numLanes, 11);
    EXPECT_EQ (lane.harmonicNumber, 2);
    EXPECT_EQ (lane.amplitude.load(), 0.0);
    EXPECT_EQ (lane.laneId, 10);
    EXPECT_EQ (mixer.nextLaneId, 11);
    EXPECT_EQ (lane.table.size(), (size_t) tableSize);
    // Adding a lane outside a batch is announced twice, both times as content and not as a
    // parameter change. Wrap it in a batch where a single announcement matters.
    EXPECT_EQ (probe.versionSteps(), 2u);
    EXPECT_EQ (probe.parameterSteps(), 0u);
    EXPECT_EQ (probe.calls, 2);

    // A lane that stops being harmonic frees its number.
    mixer.lanes[0].contentType = LaneMixer::Painted;
    // Lane 0 gave up harmonic 1, so that number is handed out first. By then 1, 2 and 3 are all
    // taken, and the next lane gets 4.
    EXPECT_EQ (mixer.addLane(), 11);
    EXPECT_EQ (mixer.lanes[11].harmonicNumber, 1);
    EXPECT_EQ (mixer.addLane(), 12);
    EXPECT_EQ (mixer.lanes[12].harmonicNumber, 4);
}

TEST_F (LaneMixerTest, LaneCountIsLimitedToOneHundred)
{
    // Stops on a failed add: numLanes would no longer grow, and the loop would never end.
    while (mixer.numLanes < LaneMixer::maxLanes)
        ASSERT_GE (mixer.addLane(), 0);

    MixerProbe probe (mixer);
    // With every place taken, both ways of adding a lane return -1 and stay silent, so a refused
    // call causes no redraw or render.
    EXPECT_EQ (mixer.addLane(), -1);
    EXPECT_EQ (mixer.duplicateLane (5), -1);
    EXPECT_EQ (mixer.numLanes, 100);
    EXPECT_EQ (probe.versionSteps(), 0u);
    EXPECT_EQ (probe.calls, 0);

    // Every live lane still has a distinct id below nextLaneId.
    std::set<int> ids;
    // Distinct ids that all lie below nextLaneId mean the next id handed out cannot collide with a
    // live lane.
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        ids.insert (mixer.lanes[(size_t) i].laneId);
        EXPECT_LT (mixer.lanes[(size_t) i].laneId, mixer.nextLaneId);
    }
    EXPECT_EQ (ids.size(), 100u);
}

TEST_F (LaneMixerTest, RemoveLaneShiftsDownAndKeepsOneLane)
{
    // Trimming from the end leaves H1, H3 and H5 with ids 0, 1 and 2, so the shifts below can be
    // followed by id as well as by harmonic.
    while (mixer.numLanes > 3)
        ASSERT_TRUE (mixer.removeLane (mixer.numLanes - 1));

    MixerProbe probe (mixer);
    // H3 moves from index 1 to index 0 but keeps id 1 and its blend depth of 1.0. The id follows
    // the lane while the index does not, so an index held across a removal may point at another
    // lane.
    ASSERT_TRUE (mixer.removeLane (0));
    EXPECT_EQ (mixer.numLanes, 2);
    EXPECT_EQ (mixer.lanes[0].harmonicNumber, 3);
    EXPECT_EQ (mixer.lanes[0].laneId, 1);
    EXPECT_EQ (mixer.lanes[0].blendDepth.load(), 1.0);
    EXPECT_EQ (mixer.lanes[1].harmonicNumber, 5);
    // The place freed at the end is cleared, so no old table or name is left there for a later
    // lane.
    EXPECT_TRUE (mixer.lanes[2].table.empty());
    EXPECT_TRUE (mixer.lanes[2].customName.isEmpty());
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.calls, 1);

    probe.mark();
    // Two lanes are left, so index 2 is the first invalid one. Of the four calls here only
    // removeLane (1) succeeds, which is why a single version step is expected: refusals are not
    // announced.
    EXPECT_FALSE (mixer.removeLane (2));
    EXPECT_FALSE (mixer.removeLane (-1));
    ASSERT_TRUE (mixer.removeLane (1));
    EXPECT_FALSE (mixer.removeLane (0)); // the last lane stays
    EXPECT_EQ (mixer.numLanes, 1);
    EXPECT_EQ (probe.versionSteps(), 1u);
}

TEST_F (LaneMixerTest, DuplicateLaneInsertsACopyAfterTheSource)
{
    // Done before the probe exists, so this change is not counted. The depth and the name give the
    // copy something to carry that a default H5 lane would not have.
    mixer.setLaneModulationDepth (2, 1, 0.6);
    mixer.lanes[2].customName = "Mine";
    MixerProbe probe (mixer);

    EXPECT_EQ (mixer.duplicateLane (2), 3);
    EXPECT_EQ (mixer.numLanes, 11);
    const auto& copy = mixer.lanes[3];
    // Nobody typed the copy's name: it carries the source's as its curve's.
    EXPECT_TRUE (copy.customName.isEmpty());
    EXPECT_EQ (copy.contentName, "Mine");
    EXPECT_EQ (copy.harmonicNumber, 5);
    EXPECT_EQ (copy.blendDepth.load(), 0.5);
    EXPECT_EQ (copy.modulationDepth[1].load(), 0.6);
    EXPECT_EQ (copy.table, mixer.lanes[2].table);
    EXPECT_EQ (copy.amplitude.load(), 0.0);
    // The copy takes the next unused id, 10, instead of sharing the source's id 2, and nextLaneId
    // moves on. Ids therefore no longer run in index order.
    EXPECT_EQ (copy.laneId, 10);
    EXPECT_EQ (mixer.nextLaneId, 11);
    EXPECT_EQ (mixer.lanes[4].harmonicNumber, 7); // later lanes moved up
    EXPECT_EQ (mixer.lanes[10].harmonicNumber, 19);
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 0u);

    // There are eleven lanes now, so 11 is the first index past the end.
    EXPECT_EQ (mixer.duplicateLane (11), -1);
    EXPECT_EQ (mixer.duplicateLane (-1), -1);
}

TEST_F (LaneMixerTest, DuplicateLaneKeepsTheScanPositionOnItsLane)
{
    // The scan position runs from 0 to 1 across the lanes, so among 5 lanes 0.5 points at index
    // 0.5 * 4 = 2. With six lanes the divisor becomes 5. Duplicating source 0 or 1 inserts before
    // that lane and pushes it to index 3, giving 3 / 5 = 0.6. Source 2 or 3 inserts after it, so
    // it stays at index 2 and gives 2 / 5 = 0.4.
    struct Case { int source; double expectedScan; };
    const Case cases[] = { { 1, 0.6 }, { 3, 0.4 }, { 2, 0.4 }, { 0, 0.6 } };

    for (const auto& c : cases)
    {
        // Each case needs its own mixer, because a duplication changes both the lane count and the
        // scan position.
        LaneMixer m;
        while (m.numLanes > 5)
            m.removeLane (m.numLanes - 1);
        m.setScanPosition (0.5); // p = 2 of 5 lanes
        ASSERT_EQ (m.duplicateLane (c.source), c.source + 1);
        EXPECT_DOUBLE_EQ (m.scanPosition.load(), c.expectedScan) << "source " << c.source;
    }
}

//==============================================================================
TEST_F (LaneMixerTest, ParameterSettersClampAndNotifyOnlyOnChange)
{
    using Setter = std::function<void (LaneMixer&, double)>;
    using Getter = std::function<double (const LaneMixer&)>;
    // Holds the value passed in and the value expected back. They differ where the setter clamps.
    struct Case { const char* name; Setter set; Getter get; double input; double stored; };

    // Amplitudes are stored as given, even 5.0 or -2.0, while depths are held to -1..1 and the
    // scan position stops at 1. Each stored value differs from the default, or the first call
    // would be silent: the upper blend depth limit is tried on lane 0, which starts at 0, because
    // lane 1 already starts at 1.0.
    const Case cases[] = {
        { "amplitude", [] (LaneMixer& m, double v) { m.setLaneAmplitude (1, v); },
          [] (const LaneMixer& m) { return m.lanes[1].amplitude.load(); }, 5.0, 5.0 },
        { "amplitude negative", [] (LaneMixer& m, double v) { m.setLaneAmplitude (1, v); },
          [] (const LaneMixer& m) { return m.lanes[1].amplitude.load(); }, -2.0, -2.0 },
        { "blend depth", [] (LaneMixer& m, double v) { m.setLaneBlendDepth (0, v); },
          [] (const LaneMixer& m) { return m.lanes[0].blendDepth.load(); }, 3.0, 1.0 },
        { "blend depth low", [] (LaneMixer& m, double v) { m.setLaneBlendDepth (1, v); },
          [] (const LaneMixer& m) { return m.lanes[1].blendDepth.load(); }, -3.0, -1.0 },
        { "modulation depth 0", [] (LaneMixer& m, double v) { m.setLaneModulationDepth (4, 0, v); },
          [] (const LaneMixer& m) { return m.lanes[4].modulationDepth[0].load(); }, -1.5, -1.0 },
        { "modulation depth 1", [] (LaneMixer& m, double v) { m.setLaneModulationDepth (4, 1, v); },
          [] (const LaneMixer& m) { return m.lanes[4].modulationDepth[1].load(); }, 0.25, 0.25 },
        { "scan position", [] (LaneMixer& m, double v) { m.setScanPosition (v); },
          [] (const LaneMixer& m) { return m.scanPosition.load(); }, 1.5, 1.0 },
        { "blend amount", [] (LaneMixer& m, double v) { m.setBlendAmount (v); },
          [] (const LaneMixer& m) { return m.blendAmount.load(); }, 0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer m;
        MixerProbe probe (m);

        // A single real change moves the version and the parameter counter by one step each and
        // calls the listener once.
        c.set (m, c.input);
        EXPECT_EQ (c.get (m), c.stored);
        EXPECT_EQ (probe.versionSteps(), 1u);
        EXPECT_EQ (probe.parameterSteps(), 1u);
        EXPECT_EQ (probe.calls, 1);

        probe.mark();
        c.set (m, c.stored); // same value again: silent
        EXPECT_EQ (probe.versionSteps(), 0u);
        EXPECT_EQ (probe.parameterSteps(), 0u);
        EXPECT_EQ (probe.calls, 0);

        c.set (m, std::nan ("")); // NaN passes the clamp and never equals: stored every time
        c.set (m, std::nan (""));
        EXPECT_TRUE (std::isnan (c.get (m)));
        EXPECT_EQ (probe.parameterSteps(), 2u);
    }
}

TEST_F (LaneMixerTest, InvalidLaneIndexOrSlotChangesNothing)
{
    MixerProbe probe (mixer);
    // Ten lanes are live, so index 10 is the first invalid one although the array has a place for
    // it. There are two modulation slots, so slot 2 is invalid too.
    mixer.setLaneAmplitude (10, 1.0);
    mixer.setLaneAmplitude (-1, 1.0);
    mixer.setLaneBlendDepth (99, 1.0);
    mixer.setLaneModulationDepth (0, 2, 0.5);
    mixer.setLaneModulationDepth (0, -1, 0.5);
    mixer.setModulationValue (2, 0.5);
    mixer.setLaneCurve (10, std::vector<double> (5, 1.0));
    mixer.setLaneHarmonic (-1, 3, 1.0);
    mixer.setLaneDefaultCurve (12);

    EXPECT_EQ (probe.versionSteps(), 0u);
    EXPECT_EQ (probe.calls, 0);
    // Shows that setLaneCurve checks the index against the live lanes and not against the size of
    // the array: that would have filled this spare lane.
    EXPECT_TRUE (mixer.lanes[10].table.empty());
    EXPECT_EQ (mixer.lanes[0].modulationDepth[0].load(), 0.0);
}

TEST_F (LaneMixerTest, ModulationValueNotifiesOnlyWhenALaneListens)
{
    MixerProbe probe (mixer);
    // The value is stored even though no lane uses the slot. Only the announcement is skipped, as
    // the mix cannot change.
    mixer.setModulationValue (0, 0.7);
    EXPECT_EQ (mixer.modulationValues[0].load(), 0.7);
    EXPECT_EQ (probe.versionSteps(), 0u);
    EXPECT_EQ (probe.calls, 0);

    // Setting the depth is a parameter change of its own, so the baseline is taken again before
    // the modulation value moves.
    mixer.setLaneModulationDepth (3, 0, -0.2);
    probe.mark();
    mixer.setModulationValue (0, 0.8);
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 1u);

    probe.mark();
    mixer.setModulationValue (1, 0.8); // nobody listens to slot 1
    mixer.setModulationValue (0, 0.8); // unchanged
    EXPECT_EQ (probe.versionSteps(), 0u);
    EXPECT_EQ (mixer.modulationValues[1].load(), 0.8);

    mixer.setModulationValue (0, 5.0); // not clamped
    EXPECT_EQ (mixer.modulationValues[0].load(), 5.0);
}

// The renderer paces what modulation alone moves: only the modulation values' own announcements
// count as modulation, never a user's or the host's change, nor a value that joined a batch.
TEST_F (LaneMixerTest, ModulationAnnouncementsAreCountedApart)
{
    // Lane 3 listens to slot 0 through all the cases, which share one mixer. The slot 0 values
    // must therefore differ from case to case, 0 to 0.6 to 0.1, or the later change would be
    // dropped as unchanged.
    mixer.setLaneModulationDepth (3, 0, -0.2);
    struct Case
    {
        const char* name;
        std::function<void (LaneMixer&)> change;
        std::uint64_t modulationSteps;
        std::uint64_t parameterSteps;
    };
    const Case cases[] = {
        { "a modulation value a lane listens to", [] (LaneMixer& m) { m.setModulationValue (0, 0.6); }, 1, 1 },
        { "a modulation value nobody listens to", [] (LaneMixer& m) { m.setModulationValue (1, 0.6); }, 0, 0 },
        { "a weight", [] (LaneMixer& m) { m.setLaneAmplitude (2, 0.3); }, 0, 1 },
        { "a modulation depth", [] (LaneMixer& m) { m.setLaneModulationDepth (2, 0, 0.3); }, 0, 1 },
        { "a direct write", [] (LaneMixer& m) { m.notifyParameterChanged(); }, 0, 1 },
        { "a modulation value inside a batch", [] (LaneMixer& m) {
              // The batch closes when the lambda returns, so its one announcement has been made
              // before the counters are read. It counts as a parameter change but not as
              // modulation.
              const LaneMixer::ScopedBatchUpdate batch (m);
              m.setModulationValue (0, 0.1);
          }, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MixerProbe probe (mixer);
        const auto modulationBefore = mixer.modulationVersion.load();
        c.change (mixer);
        EXPECT_EQ (mixer.modulationVersion.load() - modulationBefore, c.modulationSteps);
        EXPECT_EQ (probe.parameterSteps(), c.parameterSteps);
    }
}

TEST_F (LaneMixerTest, ContentSettersAlwaysNotifyAsContent)
{
    MixerProbe probe (mixer);
    // Unlike the parameter setters, these do not compare with the old value first. Four calls
    // therefore give four announcements, although the first one changes nothing.
    mixer.setMixerMode (LaneMixer::Blend); // same value still counts
    mixer.setMixerMode (LaneMixer::Scan);
    mixer.setExtrapolationMode (2);
    mixer.setSoftClipEnabled (true);

    EXPECT_EQ (mixer.mixerMode, LaneMixer::Scan);
    EXPECT_EQ (mixer.extrapolationMode, 2);
    EXPECT_TRUE (mixer.softClipEnabled);
    EXPECT_EQ (probe.versionSteps(), 4u);
    EXPECT_EQ (probe.parameterSteps(), 0u);
    EXPECT_EQ (probe.calls, 4);
}

//==============================================================================
TEST_F (LaneMixerTest, SetLaneCurvePadsOrCutsToTheTableSize)
{
    // A content type that a plain curve setter might be expected to overwrite. It must still be
    // there after the call.
    mixer.lanes[2].contentType = LaneMixer::Equation;
    std::vector<double> shortCurve (100);
    for (int i = 0; i < 100; ++i)
        shortCurve[(size_t) i] = 0.01 * i;

    MixerProbe probe (mixer);
    mixer.setLaneCurve (2, shortCurve);
    const auto& table = mixer.lanes[2].table;
    // The two range checks below read up to the full table length, so a wrong size has to stop the
    // test here.
    ASSERT_EQ (table.size(), (size_t) tableSize);
    EXPECT_TRUE (std::equal (shortCurve.begin(), shortCurve.end(), table.begin()));
    EXPECT_TRUE (std::all_of (table.begin() + 100, table.end(), [] (double v) { return v == 0.0; }));
    EXPECT_EQ (mixer.lanes[2].contentType, LaneMixer::Equation); // left to the caller
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 0u);

    // Fifty samples too many are dropped, and the table keeps its fixed size.
    std::vector<double> longCurve ((size_t) tableSize + 50, 0.5);
    mixer.setLaneCurve (2, longCurve);
    EXPECT_EQ (mixer.lanes[2].table, std::vector<double> ((size_t) tableSize, 0.5));

    // A null pointer with a nonzero count is taken as an empty curve: the count is not trusted,
    // and the lane ends up with a full table of zeros.
    mixer.setLaneCurve (2, nullptr, 10);
    EXPECT_EQ (mixer.lanes[2].table, std::vector<double> ((size_t) tableSize, 0.0));
}

// Every curve set from outside (a file, a drop, a preview) arrives here: a NaN or infinite sample
// becomes 0 and the rest stay as given, so the mix stays finite and at the level of the clean one.
TEST_F (LaneMixerTest, SetLaneCurvePlaysOnlyFiniteSamples)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> clean ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
        clean[(size_t) k] = std::tanh (3.0 * gridX (k));

    for (const double bad : { inf, -inf, std::nan ("") })
    {
        auto damaged = clean;
        damaged[100] = bad;
        damaged[16383] = bad;

        // Only lane 0 has any weight, so the rendered mix shows this lane's curve alone.
        for (int i = 0; i < mixer.numLanes; ++i)
            mixer.setLaneAmplitude (i, i == 0 ? 1.0 : 0.0);
        // The reference goes through the same render as the damaged curve, so whatever the render
        // does to its input applies to both. Sample 0 keeps -tanh(3), as large in magnitude as the
        // lost last sample, so the curve's peak level stays the same.
        mixer.setLaneCurve (0, clean);
        std::vector<double> cleanMix ((size_t) tableSize);
        mixer.renderByMode (cleanMix.data());

        mixer.setLaneCurve (0, damaged);
        const auto& table = mixer.lanes[0].table;
        for (int k = 0; k < tableSize; ++k)
            ASSERT_EQ (table[(size_t) k], k == 100 || k == 16383 ? 0.0 : clean[(size_t) k]) << bad << " at " << k;

        std::vector<double> mix ((size_t) tableSize);
        mixer.renderByMode (mix.data());
        for (int k = 0; k < tableSize; ++k)
        {
            ASSERT_TRUE (std::isfinite (mix[(size_t) k])) << bad << " at " << k;
            // The two replaced samples are 0 instead of their clean value and are left out. Any
            // other difference would mean that a bad sample had affected its neighbours or the
            // overall level.
            if (k != 100 && k != 16383)
                ASSERT_NEAR (mix[(size_t) k], cleanMix[(size_t) k], 1e-9) << bad << " at " << k;
        }
    }
}

TEST_F (LaneMixerTest, SetLaneHarmonicDrawsTheScaledHarmonic)
{
    // Strengths outside -1..1 are clamped, so 2.0 becomes 1.0 and -7.0 becomes -1.0. NaN falls
    // back to full strength, 1.0, so it never reaches the table.
    struct Case { int n; double strength; double storedStrength; };
    const Case cases[] = { { 2, -0.5, -0.5 }, { 3, 2.0, 1.0 }, { 1, 0.25, 0.25 }, { 6, -7.0, -1.0 }, { 4, std::nan (""), 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        // Reset for each case, or the content type left by the previous pass would hide a setter
        // that forgets to switch it.
        mixer.lanes[4].contentType = LaneMixer::Painted;
        MixerProbe probe (mixer);
        mixer.setLaneHarmonic (4, c.n, c.strength);

        const auto& lane = mixer.lanes[4];
        EXPECT_EQ (lane.contentType, LaneMixer::Harmonic);
        EXPECT_EQ (lane.harmonicNumber, c.n);
        EXPECT_EQ (lane.harmonicStrength, c.storedStrength);
        EXPECT_EQ (probe.versionSteps(), 1u);
        // The table must be drawn with the stored strength, not the one passed in: for n = 3 with
        // 2.0 the samples are scaled by 1.0.
        for (int k : { 0, 2000, 8191, 8192, 16383 })
            EXPECT_NEAR (lane.table[(size_t) k], c.storedStrength * dsp_core::harmonicCurveValue (c.n, gridX (k)), 1e-15);
    }

    // n = 2, strength -0.5 is -0.5 cos(2 acos x): 0.5 at the centre.
    mixer.setLaneHarmonic (4, 2, -0.5);
    // At index 8191 x is about -0.00006, not 0, so the value misses 0.5 by a few billionths and
    // needs the wider tolerance. At index 0 x is -1, where cos(2 pi) = 1 gives -0.5.
    EXPECT_NEAR (mixer.lanes[4].table[8191], 0.5, 1e-6);
    EXPECT_NEAR (mixer.lanes[4].table[0], -0.5, 1e-12);
}

TEST_F (LaneMixerTest, HarmonicZeroSelectsTheNormalisedDefaultCurve)
{
    MixerProbe probe (mixer);
    // Harmonic 0 is a valid choice, not an error. The strength of 0.3 is ignored and 1.0 is
    // stored.
    mixer.setLaneHarmonic (5, 0, 0.3);

    const auto& lane = mixer.lanes[5];
    EXPECT_EQ (lane.harmonicNumber, 0);
    EXPECT_EQ (lane.harmonicStrength, 1.0);
    EXPECT_EQ (lane.contentType, LaneMixer::Harmonic);
    EXPECT_EQ (probe.versionSteps(), 1u);

    // The curve is tanh(2x) divided by its value at x = 1, so the ends reach exactly -1 and 1
    // instead of about 0.964.
    const double peak = std::tanh (2.0);
    EXPECT_DOUBLE_EQ (lane.table[0], -1.0);
    EXPECT_DOUBLE_EQ (lane.table[16383], 1.0);
    EXPECT_NEAR (lane.table[12000], std::tanh (2.0 * gridX (12000)) / peak, 1e-15);

    mixer.setLaneDefaultCurve (6);
    EXPECT_EQ (mixer.lanes[6].table, lane.table);
    EXPECT_EQ (mixer.lanes[6].harmonicNumber, 13); // the default curve alone does not touch the fields
}

TEST_F (LaneMixerTest, ResetToDefaultRestoresLanesAndNotifiesOnce)
{
    // Adding a lane also moved nextLaneId to 11, so the reset has to wind the ids back as well as
    // the lanes.
    mixer.addLane();
    mixer.setLaneAmplitude (0, 0.2);
    mixer.setMixerMode (LaneMixer::Series);
    mixer.setScanPosition (0.4);

    MixerProbe probe (mixer);
    mixer.resetToDefault();
    EXPECT_EQ (mixer.numLanes, 10);
    EXPECT_EQ (mixer.nextLaneId, 10);
    EXPECT_EQ (mixer.mixerMode, LaneMixer::Blend);
    EXPECT_EQ (mixer.lanes[0].amplitude.load(), 1.0);
    EXPECT_TRUE (mixer.lanes[10].table.empty());
    EXPECT_EQ (mixer.scanPosition.load(), 0.4); // mix values are left alone
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 0u);
    EXPECT_EQ (probe.calls, 1);

    probe.mark();
    // Restoring the lanes without an announcement leaves it to the caller to notify once its own
    // work is done.
    mixer.initializeDefaultLanes(); // silent
    EXPECT_EQ (probe.versionSteps(), 0u);
    EXPECT_EQ (probe.calls, 0);
}

//==============================================================================
TEST_F (LaneMixerTest, BatchesHoldNotificationsAndCloseAsOneChangeOfTheRightKind)
{
    enum Edits { Nothing, Parameters, Content, Both };
    struct Case { const char* name; Edits edits; std::uint64_t versionSteps; std::uint64_t parameterSteps; bool content; };
    // Closing a batch is announced even if nothing was edited, and then as content, the kind that
    // makes a reader take everything again. With parameters only, the content counter stays still.
    // With both kinds, one version step moves both counters.
    const Case cases[] = {
        { "empty batch", Nothing, 1, 0, true },
        { "parameters only", Parameters, 1, 1, false },
        { "content only", Content, 1, 0, true },
        // Content counts too, or a renderer skipping parameter-only changes misses it (undo in Scan mode).
        { "content and parameters", Both, 1, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer m;
        MixerProbe probe (m);

        m.beginBatchUpdate();
        if (c.edits == Parameters || c.edits == Both)
        {
            // Three separate parameter changes that would take three steps outside a batch. Here
            // they must close as one.
            m.setLaneAmplitude (1, 0.5);
            m.setScanPosition (0.3);
            m.setLaneBlendDepth (2, -0.5);
        }
        if (c.edits == Content || c.edits == Both)
        {
            m.setLaneCurve (3, std::vector<double> (10, 0.1));
            m.addLane();
        }
        // While the batch is open nothing is announced: neither the counters nor the listener may
        // move.
        EXPECT_EQ (probe.versionSteps(), 0u);
        EXPECT_EQ (probe.parameterSteps(), 0u);
        EXPECT_EQ (probe.calls, 0);

        m.endBatchUpdate();
        EXPECT_EQ (probe.versionSteps(), c.versionSteps);
        EXPECT_EQ (probe.parameterSteps(), c.parameterSteps);
        EXPECT_EQ (probe.readsAsContentChange(), c.content);
        EXPECT_EQ (probe.calls, 1);
    }
}

TEST_F (LaneMixerTest, DirectFieldWritesFollowTheProtocolThroughNotify)
{
    MixerProbe probe (mixer);
    {
        // The inner braces matter: the batch closes at their end, before the expectations read the
        // counters. Each notify follows the write it stands for, so a reader that sees the counter
        // move finds the new data.
        LaneMixer::ScopedBatchUpdate batch (mixer);
        mixer.lanes[2].table.assign ((size_t) tableSize, 0.25);
        mixer.notifyContentChanged();
        mixer.lanes[2].amplitude = 0.9;
        mixer.notifyParameterChanged();
    }
    EXPECT_TRUE (probe.readsAsContentChange());
    EXPECT_EQ (probe.parameterSteps(), 1u);
    EXPECT_EQ (probe.calls, 1);

    probe.mark();
    // Outside a batch a notify takes effect at once, as one step of its own kind.
    mixer.notifyParameterChanged();
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 1u);
}

// A copy for offline processing follows the weights and mix values at every call, and copies the
// lanes' content again only when the content counter moved: what was written but not yet
// announced is not copied, and what changed only parameters leaves the copied tables alone.
TEST_F (LaneMixerTest, AMixCopyTakesContentWhenItsCounterMovedAndWeightsEveryTime)
{
    // Built on the existing basis, so the copy starts out sharing it with the source.
    LaneMixer copy (mixer.harmonicBasis);
    mixer.setLaneCurve (2, std::vector<double> ((size_t) tableSize, 0.5));
    mixer.setLaneAmplitude (2, 0.7);
    mixer.setMixerMode (LaneMixer::Series);
    mixer.setExtrapolationMode (1);
    mixer.setBlendAmount (0.3);
    mixer.setModulationValue (1, -0.25);
    mixer.lanes[3].equationText = "x * m";
    mixer.notifyContentChanged();
    // Changes the lane count as well, so the copy, which still has ten lanes, has to shrink to
    // nine.
    ASSERT_TRUE (mixer.removeLane (9));

    // The return value tells whether the lanes' content was copied, not whether anything was. The
    // first call has content to take and returns true.
    EXPECT_TRUE (copy.copyMixFrom (mixer));
    EXPECT_EQ (copy.numLanes, 9);
    EXPECT_EQ (copy.lanes[2].table, mixer.lanes[2].table);
    EXPECT_EQ (copy.lanes[3].equationText, "x * m");
    EXPECT_EQ (copy.lanes[2].amplitude.load(), 0.7);
    EXPECT_EQ (copy.mixerMode.load(), (int) LaneMixer::Series);
    EXPECT_EQ (copy.extrapolationMode, 1);
    EXPECT_EQ (copy.blendAmount.load(), 0.3);
    EXPECT_EQ (copy.modulationValues[1].load(), -0.25);
    EXPECT_EQ (copy.harmonicBasis, mixer.harmonicBasis) << "the basis is shared, not built again";

    // Parameters only: taken, the tables stay (written behind the counter's back to show it).
    mixer.lanes[2].table[0] = 9.0;
    mixer.setLaneBlendDepth (4, -0.5);
    // Returns false although the new blend depth was taken. The old sample 0.5 must survive in the
    // copy, as the 9.0 in the source has not been announced.
    EXPECT_FALSE (copy.copyMixFrom (mixer));
    EXPECT_EQ (copy.lanes[4].blendDepth.load(), -0.5);
    EXPECT_EQ (copy.lanes[2].table[0], 0.5);

    // The announcement alone makes the earlier write visible: the content counter moves, and the
    // next call copies the tables again.
    mixer.notifyContentChanged();
    EXPECT_TRUE (copy.copyMixFrom (mixer));
    EXPECT_EQ (copy.lanes[2].table[0], 9.0);
}

TEST_F (LaneMixerTest, ScopedBatchClosesOnExceptionAndNestedBatchesJoinTheOuterOne)
{
    MixerProbe probe (mixer);
    try
    {
        dsp_core::ScopedBatchUpdate batch (mixer);
        mixer.setBlendAmount (0.5);
        throw std::runtime_error ("edit failed");
    }
    catch (const std::runtime_error&) {}
    // The batch object is destroyed while the exception unwinds, before the handler runs. If the
    // batch stayed open, every later announcement would be held back. The edit made before the
    // throw is kept and announced.
    EXPECT_FALSE (mixer.batchActive.load());
    EXPECT_EQ (probe.versionSteps(), 1u);
    EXPECT_EQ (probe.parameterSteps(), 1u);

    probe.mark();
    {
        LaneMixer::ScopedBatchUpdate outer (mixer);
        mixer.setLaneCurve (0, std::vector<double> (4, 0.5));
        {
            // Closing the inner batch must not end the outer one. Its parameter change is
            // remembered and announced together with the outer content change, in a single call.
            LaneMixer::ScopedBatchUpdate inner (mixer);
            mixer.setLaneAmplitude (0, 0.25);
        }
        EXPECT_EQ (probe.calls, 0);
        EXPECT_TRUE (mixer.batchActive.load());
    }
    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.readsAsContentChange());
    EXPECT_EQ (probe.parameterSteps(), 1u);
}

TEST_F (LaneMixerTest, ChangeListenerCanBeReplacedAndRemoved)
{
    int first = 0, second = 0;
    mixer.setChangeListener ([&] { ++first; });
    mixer.setMixerMode (LaneMixer::Scan);
    mixer.setChangeListener ([&] { ++second; });
    mixer.setMixerMode (LaneMixer::Series);
    // The listeners refer to local variables while the mixer belongs to the fixture and outlives
    // them, so the last one is removed before the test returns. The change after it goes unheard
    // but still counts, which makes the version 3.
    mixer.setChangeListener (nullptr);
    mixer.setMixerMode (LaneMixer::Blend);

    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (mixer.version.load(), 3u);
}

// The audio thread's modulation setter knows whether any lane listens to a slot from a count of
// nonzero depths, not from the lanes: every path that changes depths or moves lanes keeps it.
TEST (LaneMixerModulationDepthCount, FollowsEveryPathThatChangesDepthsOrLanes)
{
    LaneMixer mixer;
    // Counts by brute force over the whole array, spare lanes included, so a depth left behind in
    // a freed place would show. NaN compares unequal to 0 and therefore counts as nonzero.
    const auto scanned = [&mixer] (int slot)
    {
        int nonzero = 0;
        for (const auto& lane : mixer.lanes)
            nonzero += lane.modulationDepth[(size_t) slot].load() != 0.0 ? 1 : 0;
        return nonzero;
    };

    // Two lanes with a depth in slot 0 and one in slot 1. The restore from its tree and the copy
    // from the mixer itself must both end at these counts, 2 and 1.
    LaneMixer saved;
    saved.setLaneModulationDepth (1, 0, 0.25);
    saved.setLaneModulationDepth (4, 0, -0.5);
    saved.setLaneModulationDepth (4, 1, 0.75);
    const auto savedTree = saved.toValueTree();

    LaneMixer::Lane modulated;
    modulated.modulationDepth[0].store (0.5);
    modulated.modulationDepth[1].store (0.5);

    // The steps build on each other, so their order and lane indices matter. Duplicating lane 2
    // puts a second slot 0 depth at lane 3. Removing lane 0 then moves the pair to lanes 1 and 2,
    // so removing lane 1 takes one of them away. The depth set on lane 5 in slot 1 goes to 6 with
    // the duplicate, to 5 and to 4 with the two removals, which is where it is set back to zero.
    const struct
    {
        const char* step;
        std::function<void()> run;
        int slot0, slot1;
    } steps[] {
        { "a depth set", [&] { mixer.setLaneModulationDepth (2, 0, 0.3); }, 1, 0 },
        { "the other slot", [&] { mixer.setLaneModulationDepth (5, 1, -0.2); }, 1, 1 },
        { "a depth moved", [&] { mixer.setLaneModulationDepth (2, 0, -0.6); }, 1, 1 },
        { "a NaN depth", [&] { mixer.setLaneModulationDepth (3, 0, std::nan ("")); }, 2, 1 },
        { "host automation", [&] { mixer.setLaneWeight (mixer.lanes[7], LaneMixer::ModulationDepth1, 0.4); }, 2, 2 },
        { "host automation to zero", [&] { mixer.setLaneWeight (mixer.lanes[7], LaneMixer::ModulationDepth1, 0.0); }, 2, 1 },
        { "a duplicated lane", [&] { mixer.duplicateLane (2); }, 3, 1 },
        { "an added lane", [&] { mixer.addLane(); }, 3, 1 },
        { "a removed lane before the modulated ones", [&] { mixer.removeLane (0); }, 3, 1 },
        { "a removed modulated lane", [&] { mixer.removeLane (1); }, 2, 1 },
        { "a lane assigned", [&] { mixer.lanes[8] = modulated; }, 3, 2 },
        { "a depth back to zero", [&] { mixer.setLaneModulationDepth (4, 1, 0.0); }, 3, 1 },
        { "a restore", [&] { mixer.fromValueTree (savedTree); }, 2, 1 },
        { "a reset", [&] { mixer.resetToDefault(); }, 0, 0 },
        { "a copy of another mix", [&] { mixer.copyMixFrom (saved); }, 2, 1 },
    };
    // Two checks per step: the rescan shows that the running count has not drifted from the lanes,
    // and the written numbers show that the step itself had the intended effect on the depths.
    for (const auto& step : steps)
    {
        step.run();
        SCOPED_TRACE (step.step);
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ (mixer.getNonzeroModulationDepthCount (slot), scanned (slot)) << "slot " << slot;
        EXPECT_EQ (mixer.getNonzeroModulationDepthCount (0), step.slot0);
        EXPECT_EQ (mixer.getNonzeroModulationDepthCount (1), step.slot1);
    }
}

TEST (LaneMixerModulationDepthCount, AModulationValueIsAnnouncedExactlyWhileSomeLaneListensToItsSlot)
{
    LaneMixer mixer;
    int notifications = 0;
    mixer.setChangeListener ([&notifications] { ++notifications; });
    // Tells whether this one call was announced, by comparing the count before and after it, so
    // notifications from the depth edits in between do not matter. Pass a new value each time: an
    // unchanged one is silent even when a lane listens.
    const auto announces = [&] (int slot, double value)
    {
        const int before = notifications;
        mixer.setModulationValue (slot, value);
        return notifications > before;
    };

    EXPECT_FALSE (announces (0, 0.5));
    mixer.setLaneModulationDepth (3, 0, 0.5);
    EXPECT_TRUE (announces (0, 0.6));
    EXPECT_FALSE (announces (1, 0.6));
    mixer.removeLane (3);
    EXPECT_FALSE (announces (0, 0.7)) << "the listening lane was removed";
    // This path changes a depth through a lane reference rather than an index, and the count must
    // follow it too. A negative depth listens just as a positive one does.
    mixer.setLaneWeight (mixer.lanes[0], LaneMixer::ModulationDepth1, -1.0);
    EXPECT_TRUE (announces (1, 0.7));
}

} // namespace lane_mixer_test_cases
