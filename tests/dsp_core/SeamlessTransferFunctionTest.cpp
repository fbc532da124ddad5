#include "dsp_core/SeamlessTransferFunction.h"

#include "MessagePump.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using dsp_core::LaneMixer;
using dsp_core::SeamlessTransferFunction;
using dsp_core::VisualizerUpdateDispatcher;
using dsp_core_test::pumpMessages;
using dsp_core_test::pumpUntil;

constexpr int points = SeamlessTransferFunction::displayPoints;

std::vector<double> curve (double (*f) (double))
{
    std::vector<double> samples ((size_t) LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        samples[(size_t) k] = f (2.0 * k / (LaneMixer::tableSize - 1) - 1.0);
    return samples;
}

double displayX (int k) { return 2.0 * k / (points - 1) - 1.0; }

class SeamlessTransferFunctionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<SeamlessTransferFunction>();
        // Lane 0 (the only audible lane) becomes -x before updates start, so the first table
        // differs from the identity the slots start with.
        engine->laneMixer.setLaneCurve (0, curve ([] (double x) { return -x; }));
    }

    void start()
    {
        engine->startSeamlessUpdates();
        engine->setVisualizerCallback ([this] { ++callbackCalls; });
    }

    std::unique_ptr<SeamlessTransferFunction> engine;
    int callbackCalls = 0;
};

TEST_F (SeamlessTransferFunctionTest, FreshStateBeforeUpdatesStart)
{
    EXPECT_EQ (engine->getRenderer(), nullptr);
    EXPECT_EQ (engine->getVisualizerDispatcher(), nullptr);
    EXPECT_EQ (engine->selectedLaneIndex, -1);
    EXPECT_DOUBLE_EQ (engine->visualizerMixCurve[0], -1.0);
    EXPECT_DOUBLE_EQ (engine->visualizerMixCurve[points - 1], 1.0);
    EXPECT_DOUBLE_EQ (engine->selectedLaneCurve[10], 0.0);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_EQ (engine->tables.getFadeLength(), 441);
    EXPECT_DOUBLE_EQ (engine->evaluate (0.5), 0.5);
}

TEST_F (SeamlessTransferFunctionTest, FirstBlockFadesFromTheIdentityToTheFirstMix)
{
    start();
    engine->tables.setSampleRate (48000.0);

    juce::AudioBuffer<double> buffer (2, 300);
    for (int n = 0; n < 300; ++n)
    {
        buffer.setSample (0, n, 0.5);
        buffer.setSample (1, n, -0.25);
    }
    engine->processBlock (buffer);

    for (int n : { 0, 60, 120, 239 })
    {
        const double u = n / 240.0;
        const double s = (3.0 - 2.0 * u) * u * u;
        EXPECT_NEAR (buffer.getSample (0, n), (1.0 - s) * 0.5 + s * -0.5, 1e-12) << n;
        EXPECT_NEAR (buffer.getSample (1, n), (1.0 - s) * -0.25 + s * 0.25, 1e-12) << n;
    }
    EXPECT_NEAR (buffer.getSample (0, 240), -0.5, 1e-12);
    EXPECT_NEAR (buffer.getSample (1, 299), 0.25, 1e-12);
    EXPECT_NEAR (engine->evaluate (0.8), -0.8, 1e-12);
}

TEST_F (SeamlessTransferFunctionTest, StartFillsTheMixCurveForTheDisplay)
{
    start();
    for (int k = 0; k < points; k += 31)
        EXPECT_NEAR (engine->visualizerMixCurve[(size_t) k], -displayX (k), 1e-12) << k;
}

TEST_F (SeamlessTransferFunctionTest, SelectingALaneShowsItsCurveAndCallsTheEditor)
{
    start();
    engine->setSelectedLane (2); // harmonic 5: sin(5 asin x)
    ASSERT_TRUE (pumpUntil ([this] { return callbackCalls > 0; }, 1000));

    const auto& lane = engine->laneMixer.lanes[2].table;
    for (int k = 0; k < points; k += 17)
    {
        const double pos = k / double (points - 1) * (LaneMixer::tableSize - 1);
        const int i = (int) pos;
        const double t = pos - i;
        const double expected = (1.0 - t) * lane[(size_t) i] + t * lane[(size_t) std::min (i + 1, LaneMixer::tableSize - 1)];
        EXPECT_DOUBLE_EQ (engine->selectedLaneCurve[(size_t) k], expected) << k;
    }
    EXPECT_DOUBLE_EQ (engine->selectedLaneCurve[points - 1], lane.back());
}

TEST_F (SeamlessTransferFunctionTest, ALaneBeyondTheLiveOnesLeavesTheLaneCurveAlone)
{
    start();
    engine->setSelectedLane (0);
    ASSERT_TRUE (pumpUntil ([this] { return callbackCalls > 0; }, 1000));
    const auto shown = engine->selectedLaneCurve;

    engine->setSelectedLane (engine->laneMixer.numLanes + 3);
    const int calls = callbackCalls;
    ASSERT_TRUE (pumpUntil ([&] { return callbackCalls > calls; }, 1000));
    EXPECT_EQ (engine->selectedLaneCurve, shown);
}

TEST_F (SeamlessTransferFunctionTest, MixerChangesRefreshTheDisplay)
{
    start();
    engine->laneMixer.setLaneCurve (0, curve ([] (double x) { return 0.5 * x * x * x; }));
    ASSERT_TRUE (pumpUntil ([this] { return callbackCalls > 0; }, 1000));

    // Peak-normalised: x^3.
    for (int k = 0; k < points; k += 41)
        EXPECT_NEAR (engine->visualizerMixCurve[(size_t) k], std::pow (displayX (k), 3.0), 1e-6) << k;
}

TEST_F (SeamlessTransferFunctionTest, AfterTheEditorClosesRefreshesUpdateCurvesButCallNothing)
{
    start();
    engine->setVisualizerCallback ({});

    engine->laneMixer.setLaneCurve (0, curve ([] (double x) { return x * x; }));
    pumpMessages (20);
    engine->refreshVisualizer();
    engine->renderSynchronously();

    EXPECT_EQ (callbackCalls, 0);
    EXPECT_NEAR (engine->visualizerMixCurve[0], 1.0, 1e-12); // x^2 at x = -1
    EXPECT_NEAR (engine->visualizerMixCurve[points / 2], displayX (points / 2) * displayX (points / 2), 1e-6);
}

// Each block that moves the mixer raises the display's request and asks for a render from the
// audio thread. The render's update takes the display along: the display keeps up with the
// blocks, and the shared poll, left with no request to collect, slows to its idle pace (each of
// its quick rounds woke the message thread 200 times a second).
TEST_F (SeamlessTransferFunctionTest, BlocksThatMoveTheMixerAreShownWithoutTheQuickPoll)
{
    using dsp_core::RealtimeAsyncUpdater;
    start();
    engine->laneMixer.setLaneCurve (1, curve ([] (double x) { return x * x * x; }));
    engine->laneMixer.setLaneAmplitude (1, 0.5);
    engine->laneMixer.setLaneModulationDepth (0, 0, 0.5);

    std::atomic<bool> playing { true };
    std::thread audio ([this, &playing] {
        for (int block = 0; playing.load(); ++block)
        {
            engine->laneMixer.setModulationValue (0, 0.5 + 0.4 * std::sin (0.1 * block));
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });
    const bool pollIdle = pumpUntil ([] { return RealtimeAsyncUpdater::getSharedPollIntervalMs() == RealtimeAsyncUpdater::idlePollIntervalMs; },
                                     3000);
    const int shown = callbackCalls;
    const bool followed = pumpUntil ([this, shown] { return callbackCalls >= shown + 3; }, 1000);
    playing.store (false);
    audio.join();
    EXPECT_TRUE (pollIdle);
    EXPECT_TRUE (followed) << "the display follows the blocks";

    // Once the blocks stop, the display shows the mixer's last state.
    std::vector<double> table ((size_t) LaneMixer::tableSize), expected ((size_t) points);
    engine->laneMixer.renderByMode (table.data());
    VisualizerUpdateDispatcher::resampleToDisplay (table.data(), expected.data());
    const auto showsLatest = [this, &expected] {
        for (int k = 0; k < points; ++k)
            if (std::abs (engine->visualizerMixCurve[(size_t) k] - expected[(size_t) k]) > 1e-9)
                return false;
        return true;
    };
    EXPECT_TRUE (pumpUntil (showsLatest, 2000));
}

TEST_F (SeamlessTransferFunctionTest, RenderSynchronouslyPublishesAndFeedsTheEditorAtOnce)
{
    start();
    engine->tables.acquireLatestTable();
    engine->setSelectedLane (1);
    const auto rendererVersion = engine->getRenderer()->getLastVersion();

    // Not announced to the mixer's listener, as after a state restore done in a batch.
    engine->laneMixer.lanes[0].table = curve ([] (double x) { return std::sin (2.0 * x); });

    engine->renderSynchronously();
    EXPECT_EQ (callbackCalls, 1);
    EXPECT_TRUE (engine->tables.isTableReady());
    EXPECT_NEAR (engine->visualizerMixCurve[points - 1], std::sin (2.0), 1e-6); // peak 1 is at x = pi/4
    EXPECT_DOUBLE_EQ (engine->selectedLaneCurve[0], engine->laneMixer.lanes[1].table[0]);
    EXPECT_EQ (engine->getRenderer()->getLastVersion(), rendererVersion); // counters untouched
}

TEST_F (SeamlessTransferFunctionTest, TheAudioSideDoesNotAllocate)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "allocation counting is not available in this build";

    start();
    engine->tables.setSampleRate (48000.0);
    juce::AudioBuffer<double> buffer (2, 64);

    for (int block = 0; block < 20; ++block)
    {
        // The writer may allocate; only the audio side is counted.
        if (block % 3 == 0)
            engine->tables.publish (engine->tables.activeTable().samples.data(), 16384, 1, block % 2 == 0);

        test_support::AllocationCounter counter;
        buffer.clear();
        engine->processBlock (buffer);
        for (int i = 0; i < 64; ++i)
            (void) engine->evaluate (i / 32.0 - 1.0);
        ASSERT_EQ (counter.allocations(), 0u) << "block " << block;
    }
}

// Offline, the processing thread draws the lanes that follow Morph and mixes them as copies of its
// own: a block plays its Morph's shape, and the mixer's lanes, which the editor reads and writes
// meanwhile, stay as the editor left them.
TEST_F (SeamlessTransferFunctionTest, OfflineBlocksDrawAndMixLanesOfTheirOwn)
{
    auto& mixer = engine->laneMixer;
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        mixer.setLaneAmplitude (i, i == 0 ? 1.0 : 0.0);
        mixer.setLaneBlendDepth (i, 0.0);
    }
    // A spline whose middle anchor Morph lifts from 0 (Morph 0) to 0.8 (Morph 1).
    dsp_core::AnchorPoint middle;
    middle.gesture = { { 0.0, 0.0 }, { 0.0, 0.8 } };
    mixer.lanes[0].anchors = { dsp_core::AnchorPoint { -1.0, -1.0 }, middle, dsp_core::AnchorPoint { 1.0, 1.0 } };
    mixer.lanes[0].contentType = LaneMixer::Spline;
    mixer.notifyContentChanged();
    start();
    const auto editorsLane = mixer.lanes[0];

    // A block of x = 0 longer than the crossfade ends on the table it took.
    const auto playedAtZero = [this] (double morph)
    {
        engine->prepareBlock (true, morph);
        juce::AudioBuffer<double> block (1, 1024);
        block.clear();
        engine->processBlock (block);
        return block.getSample (0, 1023);
    };
    EXPECT_NEAR (playedAtZero (1.0), 0.8, 1e-6);
    EXPECT_NEAR (playedAtZero (0.0), 0.0, 1e-6);
    EXPECT_NEAR (playedAtZero (0.5), 0.4, 1e-6);

    EXPECT_EQ (mixer.lanes[0].table, editorsLane.table);
    EXPECT_EQ (mixer.lanes[0].anchors.size(), editorsLane.anchors.size());
}

TEST_F (SeamlessTransferFunctionTest, DestructionWithUpdatesPendingIsSafe)
{
    start();
    engine->laneMixer.setLaneCurve (1, curve ([] (double x) { return x; }));
    engine->setSelectedLane (3);
    engine.reset(); // both asynchronous updates are still pending
    pumpMessages (20);
    EXPECT_EQ (callbackCalls, 0);
}

} // namespace

namespace
{
class DisplayMixTest : public ::testing::Test
{
protected:
    DisplayMixTest() : dispatcher (mixer)
    {
        while (mixer.numLanes < 3 && mixer.addLane() >= 0) {}
        dispatcher.stop();
        dispatcher.setTarget (shown.data(), [this] { ++calls; });
    }

    // A modulated lane, on the test's clock, with the renderer's first mix (0.25) shown.
    void showModulatedLanes()
    {
        dispatcher.setClock ([this] { return now; });
        mixer.setLaneModulationDepth (0, 0, 0.5);
        handOver (0.25);
        dispatcher.refreshNow();
    }

    // The renderer hands over a mix of `value` everywhere, made from the mixer's state now.
    void handOver (double value)
    {
        handed.assign (handed.size(), value);
        dispatcher.takeRenderedMix (handed.data(), dsp_core::MixerStamp::read (mixer));
    }

    double now = 1000.0;  // the test's clock (milliseconds)
    LaneMixer mixer;
    VisualizerUpdateDispatcher dispatcher;
    std::vector<double> shown = std::vector<double> ((size_t) points, 0.0);
    std::vector<double> handed = std::vector<double> ((size_t) LaneMixer::tableSize, 0.25);
    int calls = 0;
};

TEST_F (DisplayMixTest, TheRenderersMixOfTheSameVersionIsShownWithoutMixingAgain)
{
    // A mix no lane could produce: it can only come from what the renderer handed over.
    mixer.setLaneAmplitude (0, 0.7);
    dispatcher.takeRenderedMix (handed.data(), dsp_core::MixerStamp::read (mixer));
    dispatcher.handleAsyncUpdate();
    EXPECT_EQ (calls, 1);
    EXPECT_DOUBLE_EQ (shown[0], 0.25);
    EXPECT_DOUBLE_EQ (shown[(size_t) points - 1], 0.25);

    // Handed over for an older version: mixed afresh.
    dispatcher.takeRenderedMix (handed.data(), dsp_core::MixerStamp::read (mixer));
    mixer.setLaneAmplitude (0, 0.6);
    dispatcher.handleAsyncUpdate();
    EXPECT_EQ (calls, 2);
    EXPECT_NE (shown[0], 0.25);
}

TEST_F (DisplayMixTest, WithNobodyShowingTheCurvesAnUpdateMixesNothing)
{
    dispatcher.setTarget (shown.data(), {});
    mixer.setLaneAmplitude (0, 0.7);
    dispatcher.handleAsyncUpdate();
    EXPECT_DOUBLE_EQ (shown[0], 0.0) << "not rendered";

    dispatcher.refreshNow();
    EXPECT_NE (shown[0], 0.0) << "a refresh asked for still renders";
}
} // namespace

namespace
{
// Modulation moves the weights with every audio block: the display follows it once per
// modulation frame, while edits and parameter changes without modulation are shown at once.
TEST_F (DisplayMixTest, ModulationIsShownOncePerModulationFrameAndOtherChangesAtOnce)
{
    double now = 1000.0;
    dispatcher.setClock ([&now] { return now; });
    mixer.setLaneModulationDepth (0, 0, 0.5);
    dispatcher.refreshNow();
    const double frame = VisualizerUpdateDispatcher::modulationFrameMs;

    struct Step
    {
        double atMs;
        std::function<void()> change;
        bool shown;
        bool showingModulation;
    };
    const std::vector<Step> steps {
        { 10.0, [&] { mixer.setModulationValue (0, 0.2); }, false, false },
        { 20.0, [&] { mixer.setModulationValue (0, 0.3); }, false, false },
        { frame + 1.0, [] {}, true, true },                                        // the frame is over: the latest is shown
        { frame + 2.0, [&] { mixer.setLaneAmplitude (1, 0.9); }, true, false },  // a weight, modulation still
        { frame + 3.0, [&] { mixer.setLaneHarmonic (2, 3, 1.0); }, true, false }, // content
        { frame + 4.0, [&] { mixer.setModulationValue (0, 0.4); }, false, false },
        { frame + 5.0, [&] { mixer.setLaneAmplitude (1, 0.8); }, false, false },  // paced with the modulation
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.atMs);
        now = 1000.0 + step.atMs;
        step.change();
        const int before = calls;
        dispatcher.handleAsyncUpdate();
        EXPECT_EQ (calls - before, step.shown ? 1 : 0);
        EXPECT_EQ (dispatcher.isShowingModulation(), step.showingModulation);
    }

    // What waited is shown with the mixer's latest state once its frame is over.
    now += frame;
    dispatcher.handleAsyncUpdate();
    std::vector<double> mix ((size_t) LaneMixer::tableSize);
    mixer.renderByMode (mix.data());
    std::vector<double> expected ((size_t) points);
    VisualizerUpdateDispatcher::resampleToDisplay (mix.data(), expected.data());
    EXPECT_EQ (shown, expected);
}
} // namespace

namespace
{
// Slow drawing lengthens the modulation frame to nine times the display's drawing (the shorter
// of its last two), within the display frame and a quarter second; a measure that is no time
// counts as none, and one slow drawing alone lengthens nothing.
TEST_F (DisplayMixTest, TheModulationFrameLengthensWhileDrawingIsSlow)
{
    double now = 1000.0;
    dispatcher.setClock ([&now] { return now; });
    mixer.setLaneModulationDepth (0, 0, 0.5);
    struct Case
    {
        double drawMs;
        double frameMs;
    };
    const Case cases[] { { 0.0, VisualizerUpdateDispatcher::modulationFrameMs },
                         { 2.0, VisualizerUpdateDispatcher::modulationFrameMs },
                         { 8.0, 72.0 },
                         { 100.0, VisualizerUpdateDispatcher::longestModulationFrameMs },
                         { -5.0, VisualizerUpdateDispatcher::modulationFrameMs },
                         { NAN, VisualizerUpdateDispatcher::modulationFrameMs },
                         { INFINITY, VisualizerUpdateDispatcher::modulationFrameMs } };
    double value = 0.1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drawMs);
        dispatcher.setDisplayDrawMs (0.0);
        dispatcher.setDisplayDrawMs (c.drawMs);
        EXPECT_DOUBLE_EQ (dispatcher.modulationFrameLengthMs(), VisualizerUpdateDispatcher::modulationFrameMs);
        dispatcher.setDisplayDrawMs (c.drawMs);
        EXPECT_DOUBLE_EQ (dispatcher.modulationFrameLengthMs(), c.frameMs);
        now += 1000.0;
        dispatcher.refreshNow();
        const double start = now;
        const int before = calls;
        // A step just inside the frame waits; once the frame is over it is shown.
        now = start + c.frameMs - 1.0;
        mixer.setModulationValue (0, value += 0.01);
        dispatcher.handleAsyncUpdate();
        EXPECT_EQ (calls - before, 0);
        now = start + c.frameMs + 1.0;
        dispatcher.handleAsyncUpdate();
        EXPECT_EQ (calls - before, 1);
    }
}

// With a renderer handing its mixes over (each a constant no lane could produce), what modulation
// moves is shown only as the renderer mixed it, no faster than the modulation frame; the display
// never mixes the lanes itself for it.
TEST_F (DisplayMixTest, UnderModulationTheDisplayShowsTheRenderersMixesOnly)
{
    const double frame = VisualizerUpdateDispatcher::modulationFrameMs;
    showModulatedLanes();
    ASSERT_DOUBLE_EQ (shown[0], 0.25);

    struct Step
    {
        const char* name;
        double afterMs;
        std::function<void()> change;
        bool refreshed;
        double shownValue; // what the display shows afterwards; NAN: mixed from the lanes
    };
    const std::vector<Step> steps {
        { "modulation, nothing rendered yet", frame + 1.0, [&] { mixer.setModulationValue (0, 0.3); }, false, 0.25 },
        { "a weight with it, not rendered yet", 1.0, [&] { mixer.setLaneAmplitude (1, 0.9); }, false, 0.25 },
        { "the renderer's mix of both", 1.0, [&] { handOver (0.5); }, true, 0.5 },
        { "more modulation, rendered inside the frame", 1.0, [&] { mixer.setModulationValue (0, 0.4); handOver (0.75); }, false, 0.5 },
        { "the frame is over", frame, [] {}, true, 0.75 },
        { "modulation rendered after the frame", frame + 1.0, [&] { mixer.setModulationValue (0, 0.5); handOver (0.125); }, true, 0.125 },
        { "the renderer finds its mix unchanged", 1.0, [&] { mixer.setLaneAmplitude (2, 0.1); dispatcher.takeUnchangedMix (dsp_core::MixerStamp::read (mixer)); }, true, 0.125 },
        { "content", 1.0, [&] { mixer.setLaneHarmonic (2, 3, 1.0); }, true, NAN },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        now += step.afterMs;
        step.change();
        const int before = calls;
        dispatcher.handleAsyncUpdate();
        EXPECT_EQ (calls - before, step.refreshed ? 1 : 0);
        if (std::isnan (step.shownValue))
        {
            EXPECT_NE (shown[0], 0.125);
        }
        else
        {
            EXPECT_DOUBLE_EQ (shown[0], step.shownValue);
            EXPECT_DOUBLE_EQ (shown[(size_t) points - 1], step.shownValue);
        }
    }
}

// Each mix the renderer hands over asks for an update only when one would show something or set
// the retry for a frame held back: a message posted for nothing wakes the message thread once
// more. What is not asked for is still shown, by the retry, with the latest mix.
TEST_F (DisplayMixTest, AHandedOverMixAsksForAnUpdateOnlyWhenOneWouldShowSomething)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    const double frame = VisualizerUpdateDispatcher::modulationFrameMs;
    // Whether handing a mix over asked for an update (the request is then dropped).
    const auto asksAfterHandOver = [this] (double value) {
        handOver (value);
        dispatcher.mixHandedOver();
        const bool asked = dispatcher.isUpdatePending();
        dispatcher.cancelPendingUpdate();
        return asked;
    };
    showModulatedLanes();
    ASSERT_DOUBLE_EQ (shown[0], 0.25);

    // Each step moves the modulation value (unless NAN), or makes a user's edit, then hands a mix over.
    struct Step
    {
        const char* name;
        double afterMs, modulation;
        bool edit;
        double handedValue;
        bool asks;
    };
    const std::vector<Step> steps {
        { "modulation after the frame", frame + 1.0, 0.3, false, 0.5, true },
        { "inside the frame: the retry is to be set", 1.0, 0.4, false, 0.75, true },
        { "inside the frame, the retry set", 5.0, 0.45, false, 0.875, false },
        { "the same mix again", 1.0, NAN, false, 0.875, false },
        { "a user's edit inside the frame: shown at once", 1.0, NAN, true, 0.5, true },
        { "modulation in the edit's frame: the retry is to be set", 1.0, 0.5, false, 0.25, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        now += step.afterMs;
        if (! std::isnan (step.modulation))
            mixer.setModulationValue (0, step.modulation);
        if (step.edit)
            mixer.setLaneHarmonic (2, 3, 1.0);
        EXPECT_EQ (asksAfterHandOver (step.handedValue), step.asks);
        if (step.asks)
            dispatcher.handleAsyncUpdate();
    }

    // The held-back mixes are shown by the retry, the latest of them.
    mixer.setModulationValue (0, 0.55);
    EXPECT_FALSE (asksAfterHandOver (0.0625)) << "inside the frame, the retry set";
    EXPECT_DOUBLE_EQ (shown[0], 0.5) << "the edit";
    now += frame;
    ASSERT_TRUE (dispatcher.isRetryPending());
    dispatcher.handleAsyncUpdate(); // as the retry's timer does when it fires
    EXPECT_DOUBLE_EQ (shown[0], 0.0625);

    dispatcher.setTarget (shown.data(), {});
    mixer.setModulationValue (0, 0.6);
    now += frame;
    EXPECT_FALSE (asksAfterHandOver (0.125)) << "nobody shows the curves";
}

// A mix held back for the frame waits for the renderer's next one while the mixer has moved past
// it: that render triggers the display again, and a retry timer of the display's own would only
// wake the timer and message threads once more each frame. The renderer's last mix (nothing more
// to render) waits for the timer, so the latest state is shown once the frame is over.
TEST_F (DisplayMixTest, AHeldBackMixWaitsForTheRenderersNextOneAndOnlyItsLastForATimer)
{
    showModulatedLanes();

    now += 10.0;
    mixer.setModulationValue (0, 0.3);
    handOver (0.5);
    mixer.setModulationValue (0, 0.35); // the next block moved on before the display looked
    dispatcher.handleAsyncUpdate();
    EXPECT_DOUBLE_EQ (shown[0], 0.25) << "held back for the frame";
    EXPECT_FALSE (dispatcher.isRetryPending()) << "the renderer's next mix brings it back";

    now += 6.0;
    handOver (0.75); // the renderer's last: the mixer stays
    dispatcher.handleAsyncUpdate();
    EXPECT_DOUBLE_EQ (shown[0], 0.25) << "still inside the frame";
    EXPECT_TRUE (dispatcher.isRetryPending()) << "nothing else would show it";

    now += VisualizerUpdateDispatcher::modulationFrameMs;
    dispatcher.handleAsyncUpdate();
    EXPECT_DOUBLE_EQ (shown[0], 0.75);
    EXPECT_FALSE (dispatcher.isRetryPending());
}
} // namespace
