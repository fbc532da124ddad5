/*
 * Sends mouse events through the visualizer, or positions straight to the paint tool, and checks
 * what is asked of the brush, what lands in lane 0 and what can be undone. A press opens a
 * transaction, drags and hold ticks paint into it, and the release or a deactivation closes it as
 * one undo step. A wrapper around a real brush records the calls while the painting stays real.
 * Hold ticks are called by hand, so their number is exact.
 */
#include "ToolTestSupport.h"

#include "transfer_function_editor/services/RollerBrushStrategy.h"
#include "transfer_function_editor/services/StandardBrushStrategy.h"
#include "transfer_function_editor/tools/PaintTool.h"

namespace
{
using namespace tool_test;
using transfer_function_editor::PaintTool;
using transfer_function_editor::Services::IBrushStrategy;

// Wraps a real brush and records what the paint path asks of it.
struct SpyBrush : IBrushStrategy
{
    // Takes over the real brush, which must not be null, because the calls are passed on to it
    // without a check.
    explicit SpyBrush (std::unique_ptr<IBrushStrategy> realBrush) : real (std::move (realBrush)) {}

    struct Application
    {
        int centre;
        double target;
    };

    // Notes the table index and target value before passing the call on unchanged, so the result
    // is the real brush's own.
    std::vector<transfer_function_editor::Services::BrushSample> computeStroke (int centre, double target,
        const transfer_function_editor::Services::SampleReader& getValue, const transfer_function_editor::Services::IndexToX& indexToX,
        const transfer_function_editor::Services::BrushParameters& parameters, int tableSize, std::optional<int> boundary) override
    {
        applications.push_back ({ centre, target });
        return real->computeStroke (centre, target, getValue, indexToX, parameters, tableSize, boundary);
    }

    bool interpolatesStroke() const override { return real->interpolatesStroke(); }
    void beginStroke() override { ++begins; real->beginStroke(); }
    void continueStroke() override { real->continueStroke(); }
    // Clearing repeats makes a brush that repeats look like one that does not; setting it cannot
    // make a brush repeat that does not do so itself.
    bool repeatsWhileHeld() const override { return repeats && real->repeatsWhileHeld(); }
    void onHoldTick (double seconds) override { heldSeconds.push_back (seconds); real->onHoldTick (seconds); }
    void resetHistory() override { real->resetHistory(); }

    std::unique_ptr<IBrushStrategy> real;
    std::vector<Application> applications;
    std::vector<double> heldSeconds;
    int begins = 0;
    bool repeats = true;
};

struct PaintToolTest : ToolFixture
{
    // Connects the visualizer's mouse events to the tool. Activation then sets lane 0's odd
    // symmetry from its curve, so a test that needs it off has to turn it off afterwards.
    PaintToolTest()
    {
        visualizer.onMouseEvent = [this] (const juce::MouseEvent& e, const juce::String& type)
        {
            tool.handleVisualizerMouse (e, type, visualizer);
        };
        tool.activate (controller.captureSnapshot());
    }

    // The brush settings own the spy, so the returned reference holds only until the strategy is
    // replaced. It is taken before the move, which leaves the local pointer empty.
    SpyBrush& installSpy (std::unique_ptr<IBrushStrategy> real)
    {
        auto spy = std::make_unique<SpyBrush> (std::move (real));
        auto& ref = *spy;
        controller.getBrushSettings().strategy = std::move (spy);
        return ref;
    }

    // Gives the live table; tests that compare later take a copy of it first.
    std::vector<double>& laneTable() { return mixer.lanes[0].table; }

    PaintTool tool { controller };
};

TEST_F (PaintToolTest, DragIsOnePaintStrokeAndMarksTheLanePainted)
{
    const auto before = laneTable();
    visualizer.mouseDown (eventAt (pixelAt (-0.8, 0.9)));
    for (double x = -0.7; x < 0.5; x += 0.1)
        visualizer.mouseDrag (eventAt (pixelAt (x, 0.9)));
    // The transaction stays open across the drags, which is what makes the whole movement a single
    // step.
    EXPECT_TRUE (controller.isTransactionOpen());
    visualizer.mouseUp (eventAt (pixelAt (0.5, 0.9)));

    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (tool.isStrokeInProgress());
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Painted);
    EXPECT_NE (laneTable(), before);
    EXPECT_EQ (undoNames (controller), std::vector<juce::String> { "Paint Stroke" });

    controller.undo();
    EXPECT_EQ (laneTable(), before);
}

TEST_F (PaintToolTest, ClickThatChangesNothingRecordsNothing)
{
    // A flat painted lane clicked at its own height: the brush writes the values already there.
    const auto click = eventAt (pixelAt (0.2, 0.0));
    // The height is taken from the event and not written as 0.0, because the way to a pixel and
    // back may round. The lane is also already painted, so marking it as painted changes nothing
    // either.
    mixer.lanes[0].table.assign (16384, visualizer.yToValue (click.y));
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Painted;
    // With symmetry on, the click could also write to the opposite half of the table, where the
    // mirrored value would differ from this one unless it is 0.
    mixer.lanes[0].oddSymmetryEnabled = false;

    visualizer.mouseDown (click);
    visualizer.mouseUp (click);

    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (controller.canUndo());
}

TEST_F (PaintToolTest, PositionsMapToIndexAndValue)
{
    auto& spy = installSpy (std::make_unique<transfer_function_editor::Services::StandardBrushStrategy>());

    struct Case
    {
        double x01, y01;
        int index;
        double target;
    };
    // The target is 2 * y01 - 1, so 0.75 gives 0.5. Position 0.5 lies at 8191.5 of the 16383 steps
    // between samples and must give 8192, and 0.25 lies at 4095.75 and must give 4096, so cutting
    // off the fraction would miss both.
    const Case cases[] = { { 1.0, 1.0, 16383, 1.0 }, { 0.0, 0.0, 0, -1.0 }, { 0.5, 0.75, 8192, 0.5 }, { 0.25, 0.5, 4096, 0.0 } };

    for (const auto& c : cases)
    {
        spy.applications.clear();
        tool.applyStroke (c.x01, c.y01, false);
        // Ends the stroke so that the next case starts a new one; a continued stroke could ask the
        // brush for points in between and upset the count of one.
        tool.endStroke();
        ASSERT_EQ (spy.applications.size(), 1u);
        EXPECT_EQ (spy.applications[0].centre, c.index) << c.x01;
        EXPECT_EQ (spy.applications[0].target, c.target) << c.y01;
        EXPECT_EQ (controller.paintIndex, c.index);
    }

    // The visualizer's right plot edge reaches the last sample, its bottom edge the value -1.
    spy.applications.clear();
    visualizer.mouseDown (eventAt ({ plot().getRight(), plot().getBottom() }));
    visualizer.mouseUp (eventAt ({ plot().getRight(), plot().getBottom() }));
    ASSERT_EQ (spy.applications.size(), 1u);
    EXPECT_EQ (spy.applications[0].centre, 16383);
    EXPECT_EQ (spy.applications[0].target, -1.0);
}

TEST_F (PaintToolTest, RightPressNeverPaintsAndItsDragAndReleaseDoNothing)
{
    auto& spy = installSpy (std::make_unique<transfer_function_editor::Services::StandardBrushStrategy>());
    const auto before = laneTable();

    visualizer.mouseDown (eventAt (pixelAt (0.0, 0.5), juce::ModifierKeys::rightButtonModifier));
    visualizer.mouseDrag (eventAt (pixelAt (0.3, 0.5), juce::ModifierKeys::rightButtonModifier));
    visualizer.mouseUp (eventAt (pixelAt (0.3, 0.5), juce::ModifierKeys::rightButtonModifier));

    EXPECT_TRUE (spy.applications.empty());
    EXPECT_EQ (laneTable(), before);
    // The lane keeps its type too: marking it as painted would be a change even with the same
    // table.
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Harmonic);
    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (controller.canUndo());
}

TEST_F (PaintToolTest, RollerHeldForOneSecondTicksTwentyTimesAtTheLastX)
{
    controller.getBrushSettings().brushType = transfer_function_editor::Services::BrushType::Roller;
    auto& spy = installSpy (std::make_unique<transfer_function_editor::Services::RollerBrushStrategy>());

    visualizer.mouseDown (eventAt (pixelAt (-0.5, 0.8)));
    visualizer.mouseDrag (eventAt (pixelAt (0.25, 0.8)));
    // The index painted last, at x = 0.25, is where the hold ticks have to go on painting.
    const int lastIndex = controller.paintIndex;
    ASSERT_TRUE (tool.isHoldRepeating());

    // The timer runs every 50 ms, so a second of holding is twenty of its ticks.
    const int ticksPerSecond = 1000 / PaintTool::holdIntervalMs;
    EXPECT_EQ (ticksPerSecond, 20);
    // Drops what the press and the drag asked for, so that only the ticks are counted.
    spy.applications.clear();
    for (int i = 0; i < ticksPerSecond; ++i)
        tool.holdTick();

    // Each tick reports the 50 ms interval as 0.05 seconds, not the total time held so far.
    EXPECT_EQ (spy.heldSeconds, std::vector<double> (20, 0.05));
    ASSERT_EQ (spy.applications.size(), 20u);
    for (const auto& a : spy.applications)
    {
        EXPECT_EQ (a.centre, lastIndex);
        // A tick passes 0.0 as its target although the pointer is held at 0.8, so holding does not
        // use the pointer's height.
        EXPECT_EQ (a.target, 0.0);
    }
    EXPECT_EQ (tool.getLastX01(), (transfer_function_editor::paintPositionOf (eventAt (pixelAt (0.25, 0.8)), visualizer).x));

    visualizer.mouseUp (eventAt (pixelAt (0.25, 0.8)));
    EXPECT_FALSE (tool.isHoldRepeating());
    EXPECT_EQ (undoNames (controller), std::vector<juce::String> { "Paint Stroke" });
}

TEST_F (PaintToolTest, OnlyRepeatingBrushesRunTheTimerAndASwitchAwayStopsIt)
{
    using transfer_function_editor::Services::BrushType;
    for (auto type : { BrushType::Standard, BrushType::Spray, BrushType::Smudge, BrushType::Texture })
    {
        // The type alone does not change the brush in use; createStrategy builds the one that
        // belongs to it.
        controller.getBrushSettings().brushType = type;
        controller.getBrushSettings().createStrategy();
        tool.applyStroke (0.5, 0.5, false);
        EXPECT_FALSE (tool.isHoldRepeating()) << (int) type;
        tool.endStroke();
    }

    controller.getBrushSettings().brushType = BrushType::Roller;
    controller.getBrushSettings().createStrategy();
    tool.applyStroke (0.5, 0.5, false);
    ASSERT_TRUE (tool.isHoldRepeating());

    // Swaps the brush in the middle of a stroke while the repeat is running. The next tick asks
    // the new brush whether it repeats, stops on a no and does not report any held time to it.
    auto& spy = installSpy (std::make_unique<transfer_function_editor::Services::RollerBrushStrategy>());
    spy.repeats = false;
    tool.holdTick();
    EXPECT_FALSE (tool.isHoldRepeating());
    EXPECT_TRUE (spy.heldSeconds.empty());
    tool.endStroke();
}

TEST_F (PaintToolTest, DeactivationMidStrokeCommitsTheStrokeUnderItsOwnName)
{
    controller.getBrushSettings().brushType = transfer_function_editor::Services::BrushType::Roller;
    controller.getBrushSettings().createStrategy();

    visualizer.mouseDown (eventAt (pixelAt (-0.5, 0.9)));
    visualizer.mouseDrag (eventAt (pixelAt (0.0, 0.9)));
    // Commits what has been painted so far instead of dropping it, and stops the hold repeat along
    // with the stroke.
    tool.deactivate();

    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (tool.isStrokeInProgress());
    EXPECT_FALSE (tool.isHoldRepeating());
    EXPECT_EQ (undoNames (controller), std::vector<juce::String> { "Paint Stroke" });

    // The release that follows the switch ends nothing more.
    visualizer.mouseUp (eventAt (pixelAt (0.0, 0.9)));
    EXPECT_EQ (undoNames (controller).size(), 1u);
}

TEST_F (PaintToolTest, ActivationDerivesOddSymmetryFromTheCurve)
{
    // The default lanes are odd curves (tanh and odd harmonics); an even one is not.
    mixer.lanes[0].oddSymmetryEnabled = false;
    tool.activate (controller.captureSnapshot());
    EXPECT_TRUE (mixer.lanes[0].oddSymmetryEnabled);

    for (int i = 0; i < 16384; ++i)
    {
        // Spreads the samples from -1 at index 0 to 1 at index 16383. The square has the same
        // value at x and -x, where an odd curve would change sign. The flag is still true from the
        // first activation, so this one has to clear it.
        const double x = 2.0 * i / 16383.0 - 1.0;
        mixer.lanes[0].table[(size_t) i] = x * x;
    }
    tool.activate (controller.captureSnapshot());
    EXPECT_FALSE (mixer.lanes[0].oddSymmetryEnabled);
}

// Undo and redo wait while the stroke is held; the whole stroke becomes one step after the release.
TEST_F (PaintToolTest, UndoAndRedoMidStrokeWaitForTheRelease)
{
    // Puts a step into the history on another lane, so undo has something to take back and is
    // refused because of the stroke.
    controller.performUndoableEdit ("Before", [this] { mixer.setLaneAmplitude (3, 0.5); });
    const auto before = laneTable();

    visualizer.mouseDown (eventAt (pixelAt (-0.8, 0.9)));
    visualizer.mouseDrag (eventAt (pixelAt (-0.5, 0.9)));
    EXPECT_FALSE (controller.undo());
    EXPECT_FALSE (controller.redo());
    EXPECT_TRUE (controller.isTransactionOpen());
    EXPECT_EQ (mixer.lanes[3].amplitude.load(), 0.5) << "the step before the stroke stays";
    // The stroke goes on after the refusals, so the final undo has to cover paint from both parts
    // of it.
    visualizer.mouseDrag (eventAt (pixelAt (0.3, 0.9)));
    visualizer.mouseUp (eventAt (pixelAt (0.3, 0.9)));

    EXPECT_EQ (controller.getUndoDescription(), "Paint Stroke");
    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (laneTable(), before) << "the whole stroke, also what was painted after the refused undo";
    EXPECT_EQ (controller.getUndoDescription(), "Before");
}

} // namespace
