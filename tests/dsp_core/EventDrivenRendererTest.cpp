#include "dsp_core/SeamlessTransferFunction.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using dsp_core::EventDrivenRenderer;
using dsp_core::LaneMixer;
using dsp_core::SeamlessTransferFunction;
using dsp_core::TransferTable;
using dsp_core_test::pumpMessages;
using dsp_core_test::pumpUntil;

std::vector<double> ramp (double scale)
{
    std::vector<double> samples ((size_t) LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        samples[(size_t) k] = scale * (2.0 * k / (LaneMixer::tableSize - 1) - 1.0);
    return samples;
}

// The engine with a hand-driven clock; the test thread is the message thread and plays the
// audio thread's part by taking published tables itself.
class EventDrivenRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<SeamlessTransferFunction>();
        engine->startSeamlessUpdates();
        engine->getRenderer()->setClock ([this] { return nowMs; });
        ASSERT_TRUE (takeTable()) << "the first table is published at start";
        pumpMessages (5); // let the start-up refresh settle
    }

    // Takes a published table as the audio thread would; false when none waits.
    bool takeTable()
    {
        if (! engine->tables.isTableReady())
            return false;
        engine->tables.acquireLatestTable();
        return true;
    }

    bool renderedUpToDate() const { return engine->getRenderer()->getLastVersion() == mixer().version.load(); }

    // A content change that the renderer renders at once, at the current clock.
    void contentRenderAt (double ms)
    {
        nowMs = ms;
        mixer().setLaneCurve (3, ramp (0.5));
        ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
        ASSERT_TRUE (takeTable());
    }

    LaneMixer& mixer() const { return engine->laneMixer; }

    double nowMs = 1000.0;
    std::unique_ptr<SeamlessTransferFunction> engine;
};

TEST_F (EventDrivenRendererTest, StartPublishesTheMixOfTheDefaultLanes)
{
    // Lane 0 alone (the identity) is audible in a fresh mixer.
    const auto& table = engine->tables.activeTable();
    for (int k = 0; k < TransferTable::tableSize; k += 997)
        EXPECT_NEAR (table.samples[(size_t) k], 2.0 * k / TransferTable::lastIndex - 1.0, 1e-12);
    EXPECT_TRUE (renderedUpToDate());
}

TEST_F (EventDrivenRendererTest, ContentChangesRenderAtMostEvery16_7Milliseconds)
{
    contentRenderAt (1000.0);
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastRenderTimeMs(), 1000.0);

    // 5 ms later: held back, retried by the timer after trunc(16.7 - 5) + 1 = 12 ms.
    nowMs = 1005.0;
    mixer().setLaneCurve (4, ramp (0.25));
    pumpMessages (5);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 12);

    // Another edit 5 ms later is held back too, with the timer now at trunc(6.7) + 1 = 7 ms.
    nowMs = 1010.0;
    mixer().setLaneCurve (5, ramp (0.125));
    pumpMessages (5);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 7);

    // Once 16.7 ms have passed, the timer renders the latest state, and the poll returns to 200 ms.
    nowMs = 1017.0;
    EXPECT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    EXPECT_TRUE (renderedUpToDate());
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastRenderTimeMs(), 1017.0);
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 200);
}

TEST_F (EventDrivenRendererTest, ParameterOnlyChangesRenderAtOnce)
{
    contentRenderAt (1000.0);

    nowMs = 1001.0; // well inside the content interval
    mixer().setLaneAmplitude (1, 0.5);
    pumpMessages (5);
    EXPECT_TRUE (takeTable());
    EXPECT_TRUE (renderedUpToDate());

    nowMs = 1002.0;
    mixer().setBlendAmount (0.3);
    pumpMessages (5);
    EXPECT_TRUE (takeTable());
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastRenderTimeMs(), 1000.0); // not a content render
}

TEST_F (EventDrivenRendererTest, InScanModeOnlyAMovedScanPositionRenders)
{
    nowMs = 2000.0;
    mixer().setMixerMode (LaneMixer::Scan);
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());

    // Weights do not take part in Scan mode: the counters are recorded, nothing is rendered.
    mixer().setLaneAmplitude (2, 0.7);
    mixer().setBlendAmount (0.4);
    pumpMessages (5);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_TRUE (renderedUpToDate());

    mixer().setScanPosition (0.5);
    pumpMessages (5);
    EXPECT_TRUE (takeTable());
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastScanPosition(), 0.5);
}

// A batch (an undo, say) that changed a curve and a weight must not be skipped as a weight
// change in Scan mode.
TEST_F (EventDrivenRendererTest, ABatchWithContentAndParameterChangesRendersAsContent)
{
    nowMs = 2000.0;
    mixer().setMixerMode (LaneMixer::Scan); // scan position 0: lane 0 alone
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());

    nowMs = 3000.0;
    {
        LaneMixer::ScopedBatchUpdate batch (mixer());
        mixer().setLaneCurve (0, ramp (-1.0));
        mixer().setLaneAmplitude (1, 0.25);
    }
    pumpMessages (5);
    ASSERT_TRUE (takeTable());
    EXPECT_DOUBLE_EQ (engine->tables.activeTable().samples[0], 1.0); // the negated ramp
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastRenderTimeMs(), 3000.0);
}

// The renderer keeps what the leading steady lanes of a Series chain make between modulated
// renders: each published table still has the bits of the full mix, and renderNow mixes afresh
// content written without notification.
TEST_F (EventDrivenRendererTest, SeriesRendersUnderModulationPublishTheFullMix)
{
    {
        const dsp_core::ScopedBatchUpdate batch (mixer());
        while (mixer().numLanes < 5)
            mixer().addLane();
        for (int i = 0; i < mixer().numLanes; ++i)
        {
            mixer().setLaneHarmonic (i, 2 + i, 1.0);
            mixer().setLaneAmplitude (i, 0.4 + 0.05 * i);
        }
        mixer().setLaneModulationDepth (4, 0, 0.4);
        mixer().setMixerMode (LaneMixer::Series);
    }
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());

    std::vector<double> full ((size_t) LaneMixer::tableSize);
    const auto publishedIsFullMix = [&] {
        mixer().renderSeries (full.data());
        return std::equal (full.begin(), full.end(), engine->tables.activeTable().samples.begin());
    };
    for (const double modulation : { 0.1, 0.5, 0.9 })
    {
        nowMs += EventDrivenRenderer::minModulationIntervalMs; // past the modulation's pace
        mixer().setModulationValue (0, modulation);
        pumpMessages (5);
        ASSERT_TRUE (takeTable()) << modulation;
        EXPECT_TRUE (publishedIsFullMix()) << modulation;
    }

    const auto written = ramp (-0.7); // in place, unannounced
    std::copy (written.begin(), written.end(), mixer().lanes[1].table.begin());
    ASSERT_FALSE (publishedIsFullMix()) << "the new lane content changes the mix";
    engine->getRenderer()->renderNow();
    ASSERT_TRUE (takeTable());
    EXPECT_TRUE (publishedIsFullMix());
}

//==============================================================================
// Lanes whose weights modulator slot 1 drives, a render made at 1000 ms; the test's clock stands
// still while a render runs unless a test makes it move.
class ModulatedRendererTest : public EventDrivenRendererTest
{
protected:
    void SetUp() override
    {
        EventDrivenRendererTest::SetUp();
        mixer().setLaneModulationDepth (1, 0, 0.5);
        mixer().setLaneModulationDepth (2, 0, -0.25);
        contentRenderAt (1000.0);
        rendersBefore = renders();
    }

    int renders() const { return engine->getRenderer()->getRenderCount(); }

    // The audio thread's push of slot 1's value at the given time, then a short message loop.
    void modulateAt (double ms, double value)
    {
        nowMs = ms;
        mixer().setModulationValue (0, value);
        pumpMessages (5);
    }

    // Whether the table the audio thread plays is the mix of the mixer's present state (up to the
    // rounding of the renderer's Blend sums; the modulation steps here move it by far more).
    bool playsTheLatestMix() const
    {
        std::vector<double> mix ((size_t) LaneMixer::tableSize);
        mixer().renderByMode (mix.data());
        const auto& played = engine->tables.activeTable().samples;
        return std::equal (mix.begin(), mix.end(), played.begin(), [] (double a, double b) { return std::abs (a - b) < 1.0e-9; });
    }

    int rendersBefore = 0;
};

TEST_F (ModulatedRendererTest, ModulationInsideTheFrameRendersOnceAtItsEndWithTheLatestValues)
{
    modulateAt (1005.0, 0.2);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 12); // trunc (16.7 - 5) + 1

    modulateAt (1010.0, 0.4);
    EXPECT_FALSE (engine->tables.isTableReady());
    // The retry set for the frame's end stays (12 ms), or, had it fired meanwhile, is set again
    // for the rest of the frame (7 ms).
    EXPECT_LE (engine->getRenderer()->getPollIntervalMs(), 12);
    EXPECT_EQ (renders(), rendersBefore);

    // The timer renders once the frame is over, with the value pushed last.
    nowMs = 1017.0;
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());
    EXPECT_EQ (renders(), rendersBefore + 1);
    EXPECT_TRUE (renderedUpToDate());
    EXPECT_TRUE (playsTheLatestMix());
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 200);
}

// What a user or the host moves renders at once, as before, and takes the modulation that waits
// with it; content keeps its own 16.7 ms from the last content render.
TEST_F (ModulatedRendererTest, OtherChangesKeepTheirRuleAndTakeTheLatestModulationAlong)
{
    struct Case
    {
        const char* name;
        std::function<void (LaneMixer&)> change;
    };
    const Case cases[] = {
        { "a weight", [] (LaneMixer& m) { m.setLaneAmplitude (3, 0.6); } },
        { "a modulation depth", [] (LaneMixer& m) { m.setLaneModulationDepth (3, 0, 0.3); } },
        { "the Morph amount", [] (LaneMixer& m) { m.setBlendAmount (0.7); } },
        // The host's automation writes a weight past the listener and wakes the renderer itself.
        { "automation", [] (LaneMixer& m) {
              m.setLaneWeight (m.lanes[4], LaneMixer::Amplitude, 0.45);
              m.changeListener();
          } },
    };

    double ms = 1000.0;
    double value = 0.1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ms += 100.0;
        value += 0.1;
        modulateAt (ms, value); // the frame is long over: rendered at once
        ASSERT_TRUE (takeTable());
        modulateAt (ms + 3.0, value + 0.05);
        ASSERT_FALSE (engine->tables.isTableReady()) << "modulation waits for its frame";

        c.change (mixer());
        pumpMessages (5);
        ASSERT_TRUE (takeTable());
        EXPECT_TRUE (renderedUpToDate());
        EXPECT_TRUE (playsTheLatestMix());
    }

    // Content renders at once 20 ms after the last content render, though modulation was
    // rendered 3 ms before.
    ms += 100.0;
    contentRenderAt (ms);
    modulateAt (ms + 17.0, 0.9);
    ASSERT_TRUE (takeTable());
    modulateAt (ms + 20.0, 0.95);
    mixer().setLaneCurve (5, ramp (0.3));
    pumpMessages (5);
    ASSERT_TRUE (takeTable());
    EXPECT_TRUE (playsTheLatestMix());
    EXPECT_DOUBLE_EQ (engine->getRenderer()->getLastRenderTimeMs(), ms + 20.0);
}

// A mix that takes long to render is rendered under modulation with a gap of nine times its
// duration after it, so the renderer keeps to a tenth of the message thread.
TEST_F (ModulatedRendererTest, AHeavyMixUnderModulationWaitsNineTimesItsDuration)
{
    // Every reading of the clock moves it on by 4 ms: the render that begins at 2000 ends at 2004.
    double stepMs = 4.0;
    engine->getRenderer()->setClock ([this, &stepMs] { const double t = nowMs; nowMs += stepMs; return t; });
    nowMs = 2000.0;
    mixer().setLaneAmplitude (3, 0.6);
    pumpMessages (5);
    ASSERT_TRUE (takeTable());
    EXPECT_DOUBLE_EQ (engine->getRenderer()->nextModulationRenderMs(), 2040.0);

    stepMs = 0.0;
    modulateAt (2020.0, 0.3);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 21); // trunc (40 - 20) + 1
    nowMs = 2040.0;
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());
    EXPECT_TRUE (playsTheLatestMix());
    // A render that took no time waits only for the display frame.
    EXPECT_DOUBLE_EQ (engine->getRenderer()->nextModulationRenderMs(), 2040.0 + EventDrivenRenderer::minModulationIntervalMs);
}

// The audio thread pushes a new value with every 512-sample block at 48 kHz: the mix is rendered
// every other block (the frame is 16.7 ms, a block 10.7 ms), and once the pushes stop the last
// value is rendered.
TEST_F (ModulatedRendererTest, AStreamOfBlocksRendersEveryOtherBlockAndEndsWithTheLastValue)
{
    const double blockMs = 512.0 * 1000.0 / 48000.0;
    double ms = 1100.0;
    for (int block = 0; block < 20; ++block)
    {
        modulateAt (ms, 0.5 + 0.4 * std::sin (0.3 * block));
        takeTable();
        ms += blockMs;
    }
    EXPECT_EQ (renders() - rendersBefore, 10);
    EXPECT_FALSE (renderedUpToDate()) << "the last push waits for its frame";

    nowMs = ms + EventDrivenRenderer::minModulationIntervalMs;
    ASSERT_TRUE (pumpUntil ([this] { return renderedUpToDate(); }, 1000));
    ASSERT_TRUE (takeTable());
    EXPECT_TRUE (playsTheLatestMix());
}

TEST_F (ModulatedRendererTest, InScanModeModulationRendersNothingAndAMovedScanPositionRendersAtOnce)
{
    nowMs = 2000.0;
    mixer().setMixerMode (LaneMixer::Scan);
    ASSERT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    ASSERT_TRUE (takeTable());
    const int scanRenders = renders();

    modulateAt (2100.0, 0.3);
    modulateAt (2101.0, 0.6);
    EXPECT_FALSE (engine->tables.isTableReady());
    EXPECT_TRUE (renderedUpToDate());
    EXPECT_EQ (renders(), scanRenders);

    mixer().setScanPosition (0.4); // 1 ms after the last push
    pumpMessages (5);
    EXPECT_TRUE (takeTable());
    EXPECT_EQ (renders(), scanRenders + 1);
}

TEST_F (EventDrivenRendererTest, TheFallbackTimerRendersAChangeNobodyAnnounced)
{
    contentRenderAt (1000.0);
    EXPECT_EQ (engine->getRenderer()->getPollIntervalMs(), 200);

    // An automation write whose trigger got lost.
    mixer().setLaneWeight (mixer().lanes[1], LaneMixer::Amplitude, 0.5);

    EXPECT_TRUE (pumpUntil ([this] { return engine->tables.isTableReady(); }, 1000));
    EXPECT_TRUE (renderedUpToDate());
}

} // namespace
