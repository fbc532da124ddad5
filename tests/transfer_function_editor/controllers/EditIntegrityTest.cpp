// Edits must survive every way the editing state comes back: undo, redo, a later unrelated undo,
// and a save and reload of the lane mixer.

#include "ControllerTestSupport.h"

#include <cmath>
#include <deque>
#include <functional>

using namespace controller_test;
using dsp_core::LaneMixer;

namespace
{

std::vector<double> reloadedTable (const LaneMixer& source, int lane)
{
    static LaneMixer reloaded; // built once: a mixer's harmonic basis is costly to build
    reloaded.fromValueTree (juce::ValueTree::fromXml (source.toValueTree().toXmlString()));
    return reloaded.lanes[static_cast<size_t> (lane)].table;
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

} // namespace

//==============================================================================
TEST_F (ControllerFixture, MirroredLaneComesBackMirroredEverywhere)
{
    struct Case
    {
        const char* name;
        std::function<void (CurveEditorController&)> makeLane; // on the selected lane 1
        bool disableAfterwards; // the flag goes off again, the mirrored curve stays
    };
    const auto harmonic = [] (int n) { return [n] (CurveEditorController& c) { c.setSelectedLaneHarmonic (n); }; };
    const Case cases[] {
        { "even harmonic", harmonic (2), false },
        { "even harmonic, flag off again", harmonic (4), true },
        { "odd harmonic", harmonic (3), false },
        { "equation following Morph", [] (CurveEditorController& c) { c.applyUnifiedExpression ("x^2 + m*x", false); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mixer.resetToDefault();
        undoManager.clearUndoHistory();
        controller->setSelectedLane (1);
        c.makeLane (*controller);
        mixer.lanes[1].oddSymmetryEnabled = false;

        controller->setOddSymmetry (true);
        if (c.disableAfterwards)
            controller->setOddSymmetry (false);
        const auto heard = stateOf (*controller);
        ASSERT_EQ (mixer.lanes[1].table[0], -mixer.lanes[1].table[16383]);

        controller->undo();
        if (c.disableAfterwards)
            controller->undo();
        controller->redo();
        if (c.disableAfterwards)
            controller->redo();
        EXPECT_SAME_STATE (heard, stateOf (*controller));

        // An unrelated step and its undo restore a whole snapshot, this lane included.
        controller->soloLane (5);
        controller->undo();
        EXPECT_SAME_STATE (heard, stateOf (*controller));

        // Morph re-renders every lane its own fields regenerate.
        controller->setMorphPosition (0.7);
        pump();
        mixer.rerenderMorphDependentLanes (0.7);
        EXPECT_SAME_STATE (heard, stateOf (*controller));

        const auto& table = heard.lanes[1].table;
        EXPECT_LT (largestDifference (reloadedTable (mixer, 1), table), 1e-6) << "float32 precision in the file";
    }
}

TEST_F (ControllerFixture, MirrorThatChangesNothingKeepsThePaintedOrHarmonicKind)
{
    // A curve that is odd to the last sample (sample k and sample 16383 - k opposite) stays what
    // it was.
    std::vector<double> odd (LaneMixer::tableSize);
    for (size_t k = 0; k < odd.size(); ++k)
        odd[k] = k < 8192 ? -0.5 : 0.5;
    controller->loadCurveDataIntoSelectedLane (odd, "/odd.tfunc");
    mixer.lanes[1].oddSymmetryEnabled = false;
    controller->setOddSymmetry (true);
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Preset);
    EXPECT_EQ (mixer.lanes[1].table, odd);
}

//==============================================================================
TEST_F (ControllerFixture, EquationKeepsItsNormalisationThroughEveryRecompile)
{
    const auto peakOf = [] (const std::vector<double>& table)
    {
        double peak = 0.0;
        for (const auto v : table)
            peak = std::max (peak, std::abs (v));
        return peak;
    };

    struct Case
    {
        const char* name;
        bool normalize;
        std::function<int (ControllerFixture&)> recompile; // returns where the equation lane is now
    };
    const Case cases[] {
        { "lane shift, then Morph", false, [] (ControllerFixture& f)
          {
              f.controller->removeLane (0);
              f.controller->setMorphPosition (0.3);
              pump();
              return 1;
          } },
        { "Morph through the mixer", false, [] (ControllerFixture& f) { f.mixer.rerenderMorphDependentLanes (0.4); return 2; } },
        { "reload", false, [] (ControllerFixture& f)
          {
              f.mixer.fromValueTree (juce::ValueTree::fromXml (f.mixer.toValueTree().toXmlString()));
              return 2;
          } },
        { "same text normalised, undone, then Morph", false, [] (ControllerFixture& f)
          {
              f.controller->applyUnifiedExpression ("0.5*x", true);
              f.controller->undo();
              f.controller->setMorphPosition (0.6);
              pump();
              return 2;
          } },
        { "normalised, lane shift, then Morph", true, [] (ControllerFixture& f)
          {
              f.controller->removeLane (0);
              f.controller->setMorphPosition (0.8);
              pump();
              return 1;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller = nullptr;
        mixer.resetToDefault();
        undoManager.clearUndoHistory();
        controller = std::make_unique<CurveEditorController> (mixer, &undoManager, nullptr, nullptr, &store);
        controller->setSelectedLane (2);
        ASSERT_TRUE (controller->applyUnifiedExpression ("0.5*x", c.normalize).success);
        const double expectedPeak = c.normalize ? 1.0 : 0.5;
        ASSERT_NEAR (peakOf (mixer.lanes[2].table), expectedPeak, 1e-12);

        const int lane = c.recompile (*this);
        ASSERT_EQ (mixer.lanes[static_cast<size_t> (lane)].equationText, "0.5*x");
        EXPECT_NEAR (peakOf (mixer.lanes[static_cast<size_t> (lane)].table), expectedPeak, 1e-6);
    }
}

//==============================================================================
TEST_F (ControllerFixture, CurveStoreStaysBoundedOverAnUnlimitedSessionAndKeepsTheHistory)
{
    controller->setSelectedLane (1);
    mixer.lanes[1].contentType = LaneMixer::Painted;

    std::deque<std::vector<double>> curvesBeforeStroke; // of the strokes the history can still hold
    size_t largestStore = 0;
    for (int stroke = 0; stroke < 400; ++stroke)
    {
        curvesBeforeStroke.push_back (mixer.lanes[1].table);
        if (curvesBeforeStroke.size() > 60)
            curvesBeforeStroke.pop_front();
        controller->beginTransaction();
        mixer.lanes[1].table[static_cast<size_t> (stroke * 37 % 16384)] += 0.001;
        mixer.notifyContentChanged();
        controller->commitTransaction ("Paint Stroke");
        largestStore = std::max (largestStore, store.size());
    }

    // 50 steps refer to 51 curves of the painted lane, plus lane 0's and a few in flight.
    EXPECT_LE (largestStore, 60u);

    // Every step still kept comes back whole.
    int undone = 0;
    while (controller->canUndo())
    {
        controller->undo();
        ++undone;
        ASSERT_LE (static_cast<size_t> (undone), curvesBeforeStroke.size());
        ASSERT_EQ (mixer.lanes[1].table, curvesBeforeStroke[curvesBeforeStroke.size() - static_cast<size_t> (undone)]) << undone;
    }
    EXPECT_GE (undone, 50);
}

//==============================================================================
// A load while a transaction is open (mid-stroke, mid-drag) first cancels that transaction, so
// the gesture in progress is dropped and the history is untouched.
TEST_F (ControllerFixture, ALoadMidGestureCancelsThePendingGestureFirst)
{
    struct Case
    {
        const char* name;
        bool undoSecondStepFirst;
        std::function<void (CurveEditorController&)> interrupt;
        juce::String expectedUndo, expectedRedo;
    };
    const std::vector<double> loaded (LaneMixer::tableSize, 0.25);
    const Case cases[] {
        { "load into the lane", false, [&loaded] (CurveEditorController& c) { c.loadCurveDataIntoSelectedLane (loaded, "/l.tfunc"); },
          "Load Preset into Lane", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mixer.resetToDefault();
        undoManager.clearUndoHistory();
        controller->setSelectedLane (1);
        const auto initial = stateOf (*controller);
        controller->performUndoableEdit ("First", [this] { mixer.setLaneAmplitude (2, 0.5); });
        const auto afterFirst = stateOf (*controller);
        controller->performUndoableEdit ("Second", [this] { mixer.setLaneAmplitude (3, 0.25); });
        const auto afterSecond = stateOf (*controller);
        if (c.undoSecondStepFirst)
            controller->undo();

        controller->beginTransaction();
        mixer.lanes[1].table[100] = 0.9; // half a stroke
        c.interrupt (*controller);
        EXPECT_FALSE (controller->isTransactionOpen());
        EXPECT_NE (mixer.lanes[1].table[100], 0.9) << "the pending gesture is dropped";
        const auto interrupted = stateOf (*controller);

        controller->commitTransaction ("Paint Stroke"); // the mouse-up arrives afterwards
        EXPECT_EQ (controller->getUndoDescription(), c.expectedUndo);
        EXPECT_EQ (controller->getRedoDescription(), c.expectedRedo);
        EXPECT_SAME_STATE (interrupted, stateOf (*controller));

        // The history holds exactly the user's steps, each bringing back its own state.
        while (controller->canUndo())
            controller->undo();
        EXPECT_SAME_STATE (initial, stateOf (*controller));
        controller->redo();
        EXPECT_SAME_STATE (afterFirst, stateOf (*controller));
        controller->redo();
        EXPECT_SAME_STATE (afterSecond, stateOf (*controller));
    }
}

// The one rule for undo and redo during a gesture, whatever tool holds it: they are refused until
// the release, so the gesture stays whole and becomes one step of its own.
TEST_F (ControllerFixture, UndoAndRedoWaitForTheOpenGestureToEnd)
{
    for (const bool redoFirst : { false, true })
    {
        SCOPED_TRACE (redoFirst ? "redo" : "undo");
        mixer.resetToDefault();
        undoManager.clearUndoHistory();
        controller->setSelectedLane (1);
        controller->performUndoableEdit ("First", [this] { mixer.setLaneAmplitude (2, 0.5); });
        controller->performUndoableEdit ("Second", [this] { mixer.setLaneAmplitude (3, 0.25); });
        if (redoFirst)
            controller->undo();
        const auto beforeGesture = stateOf (*controller);

        controller->beginTransaction();
        mixer.setLaneAmplitude (1, 0.9); // half a drag
        EXPECT_FALSE (redoFirst ? controller->redo() : controller->undo());
        EXPECT_TRUE (controller->isTransactionOpen());
        EXPECT_EQ (mixer.lanes[1].amplitude.load(), 0.9) << "the gesture keeps what it wrote";
        EXPECT_EQ (controller->getUndoDescription(), redoFirst ? "First" : "Second") << "the history did not move";
        mixer.setLaneAmplitude (1, 0.8); // the rest of the drag
        controller->commitTransaction ("Lane Amplitude");

        EXPECT_EQ (controller->getUndoDescription(), "Lane Amplitude");
        EXPECT_EQ (controller->getRedoDescription(), "") << "a new step drops the redo steps as any edit does";
        ASSERT_TRUE (controller->undo());
        EXPECT_SAME_STATE (beforeGesture, stateOf (*controller)) << "the whole gesture undoes in one step";
    }
}

TEST_F (ControllerFixture, RestoreFromOutsideMidGestureEndsTheGestureWithoutARecord)
{
    // The processor's loads capture, change the lanes and restore on their own.
    controller->setSelectedLane (1);
    controller->beginTransaction();
    mixer.lanes[1].table[100] = 0.9;
    auto loaded = controller->captureSnapshot();
    loaded.laneAmplitudes[4] = 0.75;
    controller->restoreSnapshot (loaded, plugin_core::ApplyReason::PresetLoad);
    EXPECT_FALSE (controller->isTransactionOpen());

    controller->commitTransaction ("Paint Stroke");
    EXPECT_FALSE (controller->canUndo()) << "a step recorded against the old before-state would undo the load";
}
