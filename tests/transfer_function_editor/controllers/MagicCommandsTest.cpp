/*
 * Runs the one-shot curve commands on lane 1 of a real mixer and checks samples, lane kind and
 * undo history together. A test usually fills the lane outside the history, runs a command through
 * the controller and compares the live table with a formula or with the same curve helpers applied
 * by hand. Cases where a command has nothing to do are covered too: they must leave the samples
 * alone.
 */
#include "ControllerTestSupport.h"

#include "dsp_core/CurveOperations.h"
#include "dsp_core/TransferTable.h"
#include "dsp_core/spline/SplineTypes.h"
#include "transfer_function_editor/controllers/MagicCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{

using namespace controller_test;
using dsp_core::LaneMixer;
using dsp_core::spline::laneGridPosition;
using transfer_function_editor::Services::MagicCommands;

// Evaluates f at each sample's grid position. The grid runs from -1 at sample 0 to 1 at sample
// 16383, so no sample falls on x = 0; the two nearest lie at about -0.00006 and 0.00006.
std::vector<double> sampled (const std::function<double (double)>& f)
{
    std::vector<double> curve (LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        curve[static_cast<size_t> (k)] = f (laneGridPosition (k));
    return curve;
}

struct MagicFixture : ControllerFixture
{
    // Puts the curve into the selected lane as a painted lane, outside the undo history.
    void paint (const std::vector<double>& curve)
    {
        // Always writes lane 1, while the commands act on the selected lane, so the tests need
        // lane 1 to be selected. With the kind already Painted, a command that alters no sample
        // has no kind to change either.
        mixer.setLaneCurve (1, curve);
        mixer.lanes[1].contentType = LaneMixer::Painted;
    }

    // Refers to the live table and follows every command, so a test that needs the earlier samples
    // must keep its own copy.
    const std::vector<double>& table() const { return mixer.lanes[1].table; }

    // Bound to the controller the base fixture has already built, so a test here must not replace
    // that controller.
    MagicCommands commands { *controller };
};

TEST_F (MagicFixture, InvertTwiceGivesTheCurveBackInTwoSteps)
{
    // The 0.3 tells inverting apart from mirroring left to right, which are the same for a purely
    // odd curve. Sample 0 is about -0.664: inverting gives 0.664, mirroring would give 1.264.
    const auto curve = sampled ([] (double x) { return std::tanh (2.0 * x) + 0.3; });
    paint (curve);

    commands.invertVertical();
    EXPECT_EQ (table()[0], -curve[0]);
    commands.invertVertical();

    // Exact equality is right here, since changing a sign twice loses no precision.
    EXPECT_EQ (table(), curve);
    // The two inversions cancel out but must still be recorded as separate steps.
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 2);
    EXPECT_EQ (controller->getUndoDescription(), "Invert");
    controller->undo();
    // One undo leaves the first inversion on the history, hence the same description again.
    EXPECT_EQ (controller->getUndoDescription(), "Invert");
    pump();
}

// The centre of a lane's grid lies halfway between samples 8191 and 8192: the offset there is the
// curve's own, 0.3 for tanh(2x) + 0.3, not the value half a sample to its right.
TEST_F (MagicFixture, RemoveDcInstantaneousZeroesTheCurveAtTheCentre)
{
    const auto curve = sampled ([] (double x) { return std::tanh (2.0 * x) + 0.3; });
    paint (curve);

    commands.removeDcInstantaneous();

    // The curve at the centre is the mean of these two samples. Taking sample 8192 alone as the
    // offset would remove about 0.30012 instead of 0.3 and miss this tolerance.
    EXPECT_NEAR (table()[8191] + table()[8192], 0.0, 1e-15);
    // The ends and the centre must drop by the same amount: the command shifts the curve without
    // bending it.
    for (const size_t k : { (size_t) 0, (size_t) 8191, (size_t) 8192, (size_t) 16383 })
        EXPECT_NEAR (curve[k] - table()[k], 0.3, 1e-15) << k;
    // Since x = 0 lies between two samples, this checks the value a lookup gives there, not just
    // the stored ones.
    dsp_core::TransferTable lookup;
    std::copy (table().begin(), table().end(), lookup.samples.begin());
    EXPECT_NEAR (lookup.evaluate (0.0), 0.0, 1e-15);
    EXPECT_EQ (controller->getUndoDescription(), "Remove DC (Instantaneous)");

    // Nothing left to remove: no sample changes and, the lane being painted already, no step.
    const auto units = undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    commands.removeDcInstantaneous();
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), units);
}

TEST_F (MagicFixture, RemoveDcSteadyStateSubtractsTheMean)
{
    // The grid positions cancel out in pairs, so the mean is 0.25 and the ends go from -0.75 and
    // 1.25 to -1 and 1.
    const auto curve = sampled ([] (double x) { return x + 0.25; });
    paint (curve);

    commands.removeDcSteadyState();

    EXPECT_NEAR (table()[0], -1.0, 1e-12);
    EXPECT_NEAR (table()[16383], 1.0, 1e-12);
    EXPECT_EQ (controller->getUndoDescription(), "Remove DC (Steady State)");
}

TEST_F (MagicFixture, ShiftToZeroCrossingMovesTheCrossingNearestTheCentreToZero)
{
    // The curve crosses zero at x = 0.1, between samples 9010 and 9011, which is why the search
    // below is given 9010.
    const auto curve = sampled ([] (double x) { return x - 0.1; });
    paint (curve);
    ASSERT_TRUE (dsp_core::curve_ops::findZeroCrossing (curve, 9010, LaneMixer::tableSize).found);

    commands.shiftToZeroCrossing();

    auto expected = curve;
    dsp_core::curve_ops::warpHorizontal (expected, dsp_core::curve_ops::findZeroCrossing (curve, 9010, LaneMixer::tableSize).x, 0.0);
    EXPECT_EQ (table(), expected);
    // Sample 8191 lies just left of the centre, so it comes close to zero without reaching it,
    // hence the wide tolerance.
    EXPECT_NEAR (table()[8191], 0.0, 1e-3);
    EXPECT_EQ (controller->getUndoDescription(), "Shift to Zero Crossing");

    // No sign change anywhere: the samples stay.
    const auto positive = sampled ([] (double x) { return 1.5 + x; });
    paint (positive);
    commands.shiftToZeroCrossing();
    EXPECT_EQ (table(), positive);
}

TEST_F (MagicFixture, ShiftToZeroCrossingTakesTheLeftCrossingOnATie)
{
    // Zeros at samples 8090 and 8293, whose x have exactly equal magnitude, both found at offset
    // 102; the NaN keeps the right one from being seen one offset earlier through its zero end
    // sample.
    std::vector<double> curve (LaneMixer::tableSize, 1.0);
    // These samples sit at x = -203/16383 and 203/16383, each 101 samples out from the centre
    // pair.
    curve[8090] = 0.0;
    curve[8293] = 0.0;
    curve[8292] = std::nan ("");
    paint (curve);
    mixer.lanes[1].table = curve; // setLaneCurve takes no NaN: as a damaged table holds it
    const auto left = dsp_core::curve_ops::findZeroCrossing (curve, 8090, LaneMixer::tableSize);
    const auto right = dsp_core::curve_ops::findZeroCrossing (curve, 8293, LaneMixer::tableSize);
    // Without two crossings at equal distance the test would not exercise the tie at all.
    ASSERT_TRUE (left.found && right.found);
    ASSERT_EQ (std::abs (left.x), std::abs (right.x));

    commands.shiftToZeroCrossing();

    auto expected = curve;
    dsp_core::curve_ops::warpHorizontal (expected, left.x, 0.0);
    // Compares bytes because NaN is unequal to itself, so == would fail on identical tables that
    // contain one.
    EXPECT_EQ (0, std::memcmp (table().data(), expected.data(), expected.size() * sizeof (double)));
}

TEST_F (MagicFixture, RenderMixBakesTheMixIntoTheSelectedLaneAndSilencesTheOthers)
{
    controller->setSelectedLane (1);
    mixer.lanes[1].amplitude.store (0.5);
    // Leftovers from other lane kinds, planted so that the checks below can see them cleared.
    mixer.lanes[1].equationText = "x";
    mixer.lanes[1].anchors.resize (2);
    std::vector<double> expected (LaneMixer::tableSize);
    // Must be rendered before the command, which changes the amplitudes the mix is made from.
    mixer.renderBlend (expected.data());

    commands.renderMix();

    const auto& lane = mixer.lanes[1];
    EXPECT_EQ (lane.table, expected);
    // The table now holds the finished mix, so keeping 0.5 would scale it a second time.
    EXPECT_EQ (lane.amplitude.load(), 1.0);
    EXPECT_EQ (lane.contentType, LaneMixer::Painted);
    EXPECT_TRUE (lane.anchors.empty());
    EXPECT_TRUE (lane.equationText.isEmpty());
    EXPECT_TRUE (lane.presetSourcePath.isEmpty());
    for (int j = 0; j < mixer.numLanes; ++j)
        if (j != 1)
            EXPECT_EQ (mixer.lanes[static_cast<size_t> (j)].amplitude.load(), 0.0) << "lane " << j;
    EXPECT_EQ (controller->getUndoDescription(), "Render Mix");
}

TEST_F (MagicFixture, WithoutASelectedLaneNoCommandChangesAnything)
{
    // Makes lane 3 audible in the mix, so a command that ignored the missing selection would have
    // something to bake or silence.
    mixer.lanes[3].amplitude.store (0.5);
    controller->setSelectedLane (-1);
    const auto before = stateOf (*controller);
    // Compared besides the state, so a command that raises the version without altering a value
    // fails too.
    const auto version = mixer.version.load();

    commands.invertVertical();
    commands.removeDcInstantaneous();
    commands.removeDcSteadyState();
    commands.shiftToZeroCrossing();
    commands.renderMix();

    EXPECT_SAME_STATE (before, stateOf (*controller));
    EXPECT_EQ (mixer.version.load(), version);
    EXPECT_FALSE (controller->canUndo());
}

TEST_F (MagicFixture, InvertingASplineLaneMakesItPaintedButKeepsItsAnchors)
{
    makeGestureSplineLane (1);

    commands.invertVertical();

    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Painted);
    // Unlike Render Mix, which empties the anchors, inverting changes the kind and leaves them in
    // the lane.
    EXPECT_EQ (mixer.lanes[1].anchors.size(), 3u);
    controller->undo();
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Spline);
    pump();
}

} // namespace
