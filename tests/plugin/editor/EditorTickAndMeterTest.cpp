#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorTick.h"
#include "plugin/editor/LevelMeter.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "support/AllocationCounter.h"
#include "support/HeadlessWindow.h"
#include "support/RepaintCounter.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_tick_and_meter_test_cases {

namespace
{
using editor_meter::LevelMeter;

std::vector<double> levelsAfter (LevelMeter& meter, const std::vector<double>& peaks)
{
    std::vector<double> levels;
    for (double p : peaks)
    {
        meter.tick (p);
        levels.push_back (meter.level());
    }
    return levels;
}

std::unique_ptr<PluginProcessorEditor> openEditor (PluginAudioProcessor& processor)
{
    return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
}

void writeToFifo (PluginAudioProcessor& processor, double sample)
{
    if (processor.inputFifo.getNumChannels() != 2)
        processor.inputFifo.prepare (2);
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    buffer.setSample (1, 10, sample);
    processor.inputFifo.write (buffer);
}
} // namespace

TEST (LevelMeter, HoldsAPeakForSixTicksThenDecaysByTheSameShareEachTick)
{
    LevelMeter meter;
    const auto levels = levelsAfter (meter, { 1.0, 0, 0, 0, 0, 0, 0, 0, 0 });
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (levels[(size_t) i], 1.0) << i;
    EXPECT_NEAR (levels[6], 0.8464, 1e-12);
    EXPECT_NEAR (levels[7], 0.8464 * 0.8464, 1e-12);
    EXPECT_NEAR (levels[7], 0.7164, 1e-4);
    EXPECT_NEAR (levels[8], std::pow (0.8464, 3), 1e-12);
    EXPECT_DOUBLE_EQ (meter.heldPeak(), meter.level());
}

TEST (LevelMeter, LouderPeakRestartsTheHoldSofterOneWaitsForTheDecay)
{
    struct Case
    {
        const char* name;
        std::vector<double> peaks;
        std::vector<double> expected;
    };
    const double d = 0.8464;
    const Case cases[] = {
        // Louder during the decay: a fresh 6-tick hold at the new value.
        { "louder", { 0.5, 0, 0, 0, 0, 0, 0, 0.9, 0, 0, 0, 0, 0, 0 },
          { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 * d, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9 * d } },
        // Softer than the held peak: ignored while held and while the decay stays above it.
        { "softer", { 1.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 }, { 1, 1, 1, 1, 1, 1, d, d * d } },
        // A peak equal to the held one starts the hold again.
        { "equal", { 0.4, 0, 0, 0, 0, 0.4, 0, 0, 0, 0, 0, 0 }, { 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4 * d } },
        { "silence", { 0, 0, 0 }, { 0, 0, 0 } },
        // A peak that is not a number is never taken.
        { "nan", { 0.3, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0 }, { 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3 * d } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelMeter meter;
        const auto levels = levelsAfter (meter, c.peaks);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (levels[i], c.expected[i], 1e-12) << "tick " << i;
    }
}

TEST (LevelMeter, ShownLevelIsClampedToOneAndAHalf)
{
    for (auto [peak, shown] : { std::pair { 2.7, 1.5 }, { 1.5, 1.5 }, { 1.2, 1.2 }, { 0.0, 0.0 } })
    {
        LevelMeter meter;
        meter.tick (peak);
        EXPECT_DOUBLE_EQ (meter.shownLevel(), shown) << peak;
    }
}

TEST (LevelMeter, ReachesExactlyZeroOnceTheBandCanNoLongerBeDrawn)
{
    LevelMeter meter;
    meter.tick (1.0);
    int ticks = 1;
    while (meter.level() > 0.0 && ticks < 1000)
    {
        meter.tick (0.0);
        ++ticks;
    }
    // Six held ticks, then 28 decays: 0.8464^27 is still above the band's 0.01, 0.8464^28 is not.
    EXPECT_EQ (ticks, 34);
    EXPECT_EQ (meter.level(), 0.0);
    EXPECT_EQ (meter.heldPeak(), 0.0);
    meter.tick (0.0);
    EXPECT_EQ (meter.level(), 0.0) << "and stays there";

    // A peak too low for a band is held as read but shown as nothing.
    LevelMeter quiet;
    quiet.tick (0.008);
    EXPECT_DOUBLE_EQ (quiet.level(), 0.008);
    EXPECT_EQ (quiet.shownLevel(), 0.0);
}

TEST (EditorTick, RunsTheFilledDutiesInTheirFixedOrderAndSkipsEmptyOnes)
{
    using Duty = EditorTick::Duty;
    EditorTick tick;
    std::vector<int> ran;
    // Filled in reverse, so only the fixed order can put them right.
    for (int d = EditorTick::dutyCount - 1; d >= 0; --d)
        if (d != (int) Duty::modSlotClickAway)
            tick.set ((Duty) d, [&ran, d] { ran.push_back (d); });

    tick.run();
    EXPECT_EQ (ran, (std::vector<int> { (int) Duty::levelMeter, (int) Duty::logoHold, (int) Duty::logoMenuClickAway,
                                        (int) Duty::hysteresisPopup, (int) Duty::modulationIndicators, (int) Duty::surgePopup }));
    tick.clear();
    ran.clear();
    tick.run();
    EXPECT_TRUE (ran.empty());
}

//==============================================================================

class EditorMeterTest : public ::testing::Test
{
protected:
    PluginAudioProcessor processor;
};

TEST_F (EditorMeterTest, TickFeedsTheFifoPeakToTheVisualizerOnlyWhileItsBandIsOn)
{
    auto editor = openEditor (processor);
    auto* panel = editor->getTransferFunctionPanel();
    auto* visualizer = panel->getVisualizer();
    ASSERT_NE (visualizer, nullptr);
    EXPECT_TRUE (editor->getEditorTick().isSet (EditorTick::Duty::levelMeter));
    EXPECT_TRUE (editor->getEditorTick().isSet (EditorTick::Duty::logoMenuClickAway));

    EXPECT_TRUE (panel->levelHighlightEnabled);
    EXPECT_TRUE (visualizer->isLevelHighlightEnabled());

    // Display off: the meter still runs, the visualizer keeps its level.
    panel->levelHighlightEnabled = false;
    writeToFifo (processor, -0.75);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (editor->getLevelMeter().level(), 0.75);
    EXPECT_DOUBLE_EQ (visualizer->getInputLevel(), 0.0);

    panel->levelHighlightEnabled = true;
    visualizer->setLevelHighlightEnabled (true);
    writeToFifo (processor, 3.0);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (visualizer->getInputLevel(), 1.5);

    // The meter starts from nothing in every new editor.
    editor.reset();
    editor = openEditor (processor);
    EXPECT_DOUBLE_EQ (editor->getLevelMeter().level(), 0.0);
    EXPECT_EQ (editor->getLevelMeter().remainingHoldTicks(), 0);
}

TEST_F (EditorMeterTest, SilenceAndAHeldLevelRepaintNothingADecayRepaintsTheVisualizer)
{
    auto editor = openEditor (processor);
    auto* panel = editor->getTransferFunctionPanel();
    auto* visualizer = panel->getVisualizer();
    panel->levelHighlightEnabled = true;
    visualizer->setLevelHighlightEnabled (true);

    halvo_test::RepaintCounter repaints (*visualizer);
    for (int i = 0; i < 50; ++i)
        editor->timerCallback();
    EXPECT_EQ (repaints.count(), 0);

    writeToFifo (processor, 1.0);
    editor->timerCallback();
    EXPECT_EQ (repaints.count(), 1) << "the band appears";
    repaints.reset();
    for (int i = 0; i < 5; ++i)
        editor->timerCallback();
    EXPECT_EQ (repaints.count(), 0) << "held: the level does not change";
    editor->timerCallback();
    // The first decayed tick moves the band's two edges: only the strips between its old and new
    // stops are repainted, never the whole visualizer with its glow.
    EXPECT_EQ (repaints.count(), 2) << "the first decayed tick";
    for (const auto& area : repaints.areas())
        EXPECT_LT (area.getWidth(), visualizer->getWidth() / 5);
}

TEST_F (EditorMeterTest, TwoSecondsAfterTheAudioStopsAnIdleEditorRepaintsNothing)
{
    auto editor = openEditor (processor);
    auto* lanes = editor->getTransferFunctionPanel()->getLaneMixerPanel();
    halvo_test::RepaintCounter repaints (*editor);
    const auto oneTick = [&] (int tick) {
        editor->timerCallback();
        if (lanes != nullptr && tick % 2 == 0)
            lanes->refresh();
        if (auto* status = editor->getStatusLine(); status != nullptr && tick % 6 == 0)
            status->timerCallback();
    };

    writeToFifo (processor, 1.0);
    for (int i = 0; i < 40; ++i)
        oneTick (i);
    EXPECT_EQ (editor->getLevelMeter().level(), 0.0) << "the band faded out within 0.64 s";

    repaints.reset();
    for (int i = 0; i < 125; ++i)
        oneTick (i);
    EXPECT_EQ (repaints.count(), 0);
}

// The tick runs once per display frame while it is cheap, gives a slow tick ten times its cost
// (a tenth of the message thread) up to the idle interval, and slows to that once nothing moves.
// Slow and without a word from the host for a while, it sleeps.
TEST (EditorTickPacer, TheIntervalFollowsTheTicksCostUpToTheIdleIntervalAndSleepsWhenTheHostIsSilent)
{
    double now = 0.0;
    double costMs = 0.0;
    bool live = true;
    bool hostActive = true;
    EditorTickPacer pacer ([&now] { return now; });
    const auto tick = [&] {
        now = 0.0;
        return pacer.tick ([&] { now += costMs; }, [&] { return live; }, hostActive);
    };

    struct Case
    {
        double costMs;
        int intervalMs;
    };
    for (const auto c : { Case { 0.0, 16 }, Case { 1.0, 16 }, Case { 2.5, 25 }, Case { 4.01, 41 }, Case { 9.0, 50 }, Case { 0.5, 16 } })
    {
        costMs = c.costMs;
        EXPECT_EQ (tick(), c.intervalMs) << c.costMs;
    }

    live = false;
    costMs = 2.5;
    for (int i = 1; i < EditorTickPacer::idleAfterTicks; ++i)
        ASSERT_EQ (tick(), 25) << "still quick after " << i << " quiet ticks";
    EXPECT_EQ (tick(), EditorTickPacer::idleIntervalMs);
    EXPECT_EQ (pacer.wake(), 25) << "the pointer brings back the cost's pace";

    // The host falls silent while the tick is quick: no sleep before the tick has slowed and
    // heard nothing for the sleep's count of slow ticks (the first slow one among them).
    hostActive = false;
    for (int i = 1; i < EditorTickPacer::idleAfterTicks + EditorTickPacer::sleepAfterSilentTicks - 1; ++i)
        ASSERT_NE (tick(), EditorTickPacer::asleep) << i;
    EXPECT_EQ (tick(), EditorTickPacer::asleep);
    hostActive = true;
    EXPECT_EQ (tick(), EditorTickPacer::idleIntervalMs) << "a word from the host keeps the slow tick";
    hostActive = false;
    for (int i = 1; i < EditorTickPacer::sleepAfterSilentTicks; ++i)
        ASSERT_EQ (tick(), EditorTickPacer::idleIntervalMs) << i;
    EXPECT_EQ (tick(), EditorTickPacer::asleep);
    EXPECT_EQ (pacer.wake(), 25) << "awake at the cost's pace";
    EXPECT_NE (tick(), EditorTickPacer::asleep);
}

// An editor nobody plays or touches slows its tick (before it sleeps); the first level after the
// silence and any pointer activity over the editor bring the quick tick back at once, for as long
// as the pointer moves.
TEST_F (EditorMeterTest, AnUntouchedSilentEditorSlowsItsTickAndALevelOrThePointerWakesIt)
{
    auto editor = openEditor (processor);
    editor->getTickPacer().setClock ([] { return 0.0; }); // ticks that cost nothing
    auto* visualizer = editor->getTransferFunctionPanel()->getVisualizer();
    ASSERT_NE (visualizer, nullptr);
    const auto tick = [&] { editor->timerCallback(); };
    const auto tickUntilSlow = [&] {
        for (int i = 0; i < 200 && editor->getTimerInterval() != EditorTickPacer::idleIntervalMs; ++i)
            tick();
        return editor->getTimerInterval() == EditorTickPacer::idleIntervalMs;
    };

    EXPECT_EQ (editor->getTimerInterval(), EditorTickPacer::activeIntervalMs);
    ASSERT_TRUE (tickUntilSlow());
    for (int i = 0; i < EditorTickPacer::sleepAfterSilentTicks - 2; ++i)
        tick();
    EXPECT_EQ (editor->getTimerInterval(), EditorTickPacer::idleIntervalMs) << "silence keeps it slow";

    writeToFifo (processor, 0.5);
    tick();
    EXPECT_GT (visualizer->getInputLevel(), 0.0) << "the level shows on the first tick";
    EXPECT_EQ (editor->getTimerInterval(), EditorTickPacer::activeIntervalMs);

    // Quick while the band fades, slow again once it is gone.
    ASSERT_TRUE (tickUntilSlow());
    EXPECT_EQ (editor->getLevelMeter().level(), 0.0);

    halvo_test::HeadlessWindow window (*editor);
    auto pointerTime = juce::Time::currentTimeMillis();
    window.mouse ({ 100.0f, 100.0f }, {}, pointerTime);
    EXPECT_EQ (editor->getTimerInterval(), EditorTickPacer::activeIntervalMs) << "the pointer wakes it without a tick";
    for (int i = 0; i < 2 * EditorTickPacer::idleAfterTicks; ++i)
    {
        window.mouse ({ 100.0f + (float) (i % 2), 100.0f }, {}, pointerTime += 16);
        editor->timerCallback();
    }
    EXPECT_EQ (editor->getTimerInterval(), EditorTickPacer::activeIntervalMs) << "quick while the pointer moves over it";
    EXPECT_TRUE (tickUntilSlow()) << "slow again while it rests there";
}

// Once the host brings nothing to show (it stops calling the plug-in, as a stopped transport
// suspends the effect, or plays silence with the modulators at rest) and nothing moves, the tick
// stops instead of polling. Each of the host's ways back wakes it from the host's own thread: a
// block with sound, a parameter it sets, a restore; and so does the pointer.
TEST_F (EditorMeterTest, WithoutTheHostAnIdleTickSleepsAndSoundAParameterARestoreOrThePointerWakesIt)
{
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> silence (2, 64), sound (2, 64);
    silence.clear();
    sound.clear();
    sound.setSample (1, 10, 0.25f);
    juce::MidiBuffer midi;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    auto editor = openEditor (processor);
    editor->getTickPacer().setClock ([] { return 0.0; }); // ticks that cost nothing
    const auto sleepTick = [&] {
        for (int i = 0; i < 200 && editor->isTimerRunning(); ++i)
            editor->timerCallback();
        return ! editor->isTimerRunning() && editor->isTickAsleep();
    };
    // A wake from another thread is delivered by the message thread's poll: pumped until it came.
    const auto pumpUntilAwake = [&] {
        for (int i = 0; i < 500 && ! editor->isTimerRunning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return editor->isTimerRunning() && ! editor->isTickAsleep()
               && editor->getTimerInterval() == EditorTickPacer::activeIntervalMs;
    };
    const auto fromHostThread = [] (const std::function<void()>& call) { std::thread (call).join(); };

    ASSERT_TRUE (sleepTick()) << "no host calls and nothing moving: the tick sleeps";
    for (int i = 0; i < 20; ++i)
    {
        fromHostThread ([&] { processor.processBlock (silence, midi); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    EXPECT_TRUE (editor->isTickAsleep()) << "silence with the modulators at rest keeps it asleep";
    std::size_t wakingAllocations = 0;
    fromHostThread ([&] {
        test_support::AllocationCounter counter;
        processor.processBlock (sound, midi);
        wakingAllocations = counter.allocations();
    });
    EXPECT_TRUE (pumpUntilAwake()) << "the host's next block with sound wakes it";
    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (wakingAllocations, 0u) << "the waking block allocates nothing";

    ASSERT_TRUE (sleepTick());
    auto* parameter = processor.getParameters().getFirst();
    ASSERT_NE (parameter, nullptr);
    fromHostThread ([parameter] { parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.25f : 0.75f); });
    EXPECT_TRUE (pumpUntilAwake()) << "a parameter the host sets wakes it";

    ASSERT_TRUE (sleepTick());
    fromHostThread ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    EXPECT_TRUE (pumpUntilAwake()) << "a restore wakes it";

    ASSERT_TRUE (sleepTick());
    halvo_test::HeadlessWindow window (*editor);
    window.mouse ({ 100.0f, 100.0f }, {}, juce::Time::currentTimeMillis());
    EXPECT_TRUE (editor->isTimerRunning() && ! editor->isTickAsleep()) << "the pointer wakes it without a tick";
    processor.releaseResources();
}

// Lanes that both modulator slots move play for a second with the pointer resting on the editor,
// then the host stops calling the plug-in (a stopped transport): once the curve, the rings and the
// meter are still, the tick sleeps though the pointer is still there. The pointer moving on the
// editor, or leaving it (a popup it opened closes), wakes it.
TEST_F (EditorMeterTest, ARestingPointerLetsTheTickSleepOnceModulatedLanesStoppedAndItsMoveOrExitWakesIt)
{
    auto& mixer = processor.transferFunction->laneMixer;
    while (mixer.numLanes < 3 && mixer.addLane() >= 0) {}
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        mixer.setLaneHarmonic (i, 1 + i, 1.0);
        mixer.setLaneAmplitude (i, 0.3);
        mixer.setLaneModulationDepth (i, 0, 0.3);
        mixer.setLaneModulationDepth (i, 1, -0.2);
    }
    const auto set = [this] (const char* id, float value) {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("slot1_type", 0.0f);
    set ("slot1_env_input", 1.0f);
    set ("slot2_type", 1.0f);
    set ("slot2_lfo_shape", 1.0f);
    set ("slot2_lfo_rate", 2.0f);
    processor.prepareToPlay (48000.0, 512);

    auto editor = openEditor (processor);
    editor->getTickPacer().setClock ([] { return 0.0; }); // ticks that cost nothing
    halvo_test::HeadlessWindow window (*editor);
    juce::int64 pointerTime = juce::Time::currentTimeMillis();
    const juce::Point<float> resting { 200.0f, (float) editor->getHeight() / 2.0f };
    window.mouse (resting, {}, pointerTime);
    ASSERT_NE (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), nullptr);

    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); };
    juce::AudioBuffer<float> sine (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 94; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                sine.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (block * 512 + i) / 48000.0)));
        processor.processBlock (sine, midi);
        pump();
        editor->timerCallback();
    }
    ASSERT_TRUE (editor->isTimerRunning()) << "playing, the tick runs";

    const auto sleepTick = [&] {
        for (int i = 0; i < 400 && editor->isTimerRunning(); ++i)
        {
            pump();
            editor->timerCallback();
        }
        return ! editor->isTimerRunning() && editor->isTickAsleep();
    };
    EXPECT_TRUE (sleepTick()) << "the host stopped and nothing moves, the pointer resting on the editor: the tick sleeps";

    window.mouse (resting + juce::Point<float> (3.0f, 0.0f), {}, pointerTime += 16);
    EXPECT_TRUE (editor->isTimerRunning() && ! editor->isTickAsleep()) << "the pointer moving on the editor wakes it";

    EXPECT_TRUE (sleepTick());
    window.mouse ({ -20.0f, -20.0f }, {}, pointerTime += 16);
    EXPECT_TRUE (editor->isTimerRunning() && ! editor->isTickAsleep()) << "the pointer leaving the editor wakes it";
    processor.releaseResources();
}

} // namespace editor_tick_and_meter_test_cases
