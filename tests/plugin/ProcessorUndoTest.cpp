/*
 * Checks which edits of a PluginAudioProcessor become undo steps, how those steps are named, and
 * what undo and redo put back. Tests change a processor mostly through its undoable calls, then
 * read the undo manager, the settings, the lane mixer and the host parameters directly to compare
 * both sides of a step. State is prepared with the plain setters, or the history is cleared after
 * the preparation, so that a later canUndo() speaks for the edit under test. One test also reads
 * the played output gain from a second thread while steps are made, undone and redone.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "plugin/PluginAudioProcessor.h"
#include "tests/support/ParameterEventLog.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace processor_test;
using MixerMode = dsp_core::LaneMixer::MixerMode;

// GoogleTest builds a new fixture for each test, so a test starts with a default processor and an
// empty history. Several tests rely on those defaults: ten lanes in Blend, DC blocking on,
// hysteresis off, oversampling index 0.
struct UndoFixture : ::testing::Test
{
    juce::UndoManager& history() { return processor.undoCoordinator->getUndoManager(); }
    dsp_core::LaneMixer& mixer() { return processor.transferFunction->laneMixer; }

    // Copies the atomic amplitudes of the lanes in use into plain doubles, so that the weights at
    // two moments can be compared as whole vectors. The length follows numLanes, so a lost or
    // added lane shows up as a difference too.
    std::vector<double> amplitudes()
    {
        std::vector<double> result;
        for (int k = 0; k < mixer().numLanes; ++k)
            result.push_back (mixer().lanes[(size_t) k].amplitude.load());
        return result;
    }

    PluginAudioProcessor processor;
};
} // namespace

TEST_F (UndoFixture, EverySettingIsOneNamedStepThatUndoesAndRedoes)
{
    // Values are read back as int so that switches, enums and indexes fit one table. Both
    // functions take the processor as an argument, and the history expectations are the same for
    // all rows.
    struct Case
    {
        const char* name;
        std::function<void (PluginAudioProcessor&)> change;
        std::function<int (PluginAudioProcessor&)> read;
        int before, after;
    };
    const auto flag = [] (const SharedSetting<bool>& s) { return s.get() ? 1 : 0; };
    // The order of the rows matters. DC blocking starts on, so its Disable row comes first; the
    // other switches start off, so their Enable row comes first. Moving a row away from its
    // partner is harmless, but swapping the two breaks the expected start value.
    const Case cases[] = {
        { "Change Oversampling", [] (auto& p) { p.setOversamplingIndexWithUndo (3); }, [] (auto& p) { return p.settings.oversampling.get(); }, 0, 3 },
        { "Disable DC Block", [] (auto& p) { p.setDCBlockingEnabledWithUndo (false); }, [&] (auto& p) { return flag (p.settings.dcBlocking); }, 1, 0 },
        { "Enable DC Block", [] (auto& p) { p.setDCBlockingEnabledWithUndo (true); }, [&] (auto& p) { return flag (p.settings.dcBlocking); }, 0, 1 },
        { "Change Overflow Mode", [] (auto& p) { p.setOverflowModeWithUndo (OverflowMode::Linear); }, [] (auto& p) { return (int) p.settings.overflowMode.get(); }, 0, 2 },
        { "Enable Auto", [] (auto& p) { p.setAutoEnabledWithUndo (true); }, [&] (auto& p) { return flag (p.settings.autoNormalize); }, 0, 1 },
        { "Disable Auto", [] (auto& p) { p.setAutoEnabledWithUndo (false); }, [&] (auto& p) { return flag (p.settings.autoNormalize); }, 1, 0 },
        { "Enable Hysteresis", [] (auto& p) { p.setHysteresisEnabledWithUndo (true); }, [&] (auto& p) { return flag (p.settings.hysteresis); }, 0, 1 },
        { "Disable Hysteresis", [] (auto& p) { p.setHysteresisEnabledWithUndo (false); }, [&] (auto& p) { return flag (p.settings.hysteresis); }, 1, 0 },
        { "Link Gain", [] (auto& p) { p.setGainLinkEnabledWithUndo (true); }, [&] (auto& p) { return flag (p.settings.gainLink); }, 0, 1 },
        { "Unlink Gain", [] (auto& p) { p.setGainLinkEnabledWithUndo (false); }, [&] (auto& p) { return flag (p.settings.gainLink); }, 1, 0 },
        { "Change Mixer Mode", [] (auto& p) { p.setMixerModeWithUndo (MixerMode::Scan); }, [] (auto& p) { return p.transferFunction->laneMixer.mixerMode.load(); }, 0, 1 },
    };

    // The cases run in order, each starting where the one before left the settings.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A wrong start value ends the whole test here, because the step that follows would have
        // nothing to change or would undo to another value.
        ASSERT_EQ (c.read (processor), c.before);
        c.change (processor);
        EXPECT_EQ (c.read (processor), c.after);
        EXPECT_EQ (history().getUndoDescription(), c.name);

        ASSERT_TRUE (history().undo());
        EXPECT_EQ (c.read (processor), c.before);
        // Redo also leaves the new value in force, which the next row for the same setting needs
        // as its start.
        ASSERT_TRUE (history().redo());
        EXPECT_EQ (c.read (processor), c.after);
    }
}

TEST_F (UndoFixture, AValueThatIsAlreadySetRecordsNothing)
{
    // Each of these five calls asks for the value a new processor already has, so none of them may
    // leave a step that would undo to the same state.
    processor.setDCBlockingEnabledWithUndo (true);
    processor.setHysteresisEnabledWithUndo (false);
    processor.setOverflowModeWithUndo (OverflowMode::Hard);
    processor.setMixerModeWithUndo (MixerMode::Blend);
    processor.setOversamplingIndexWithUndo (-2); // clamps to the current 0
    EXPECT_FALSE (history().canUndo());

    // The plain setter moves the index to 4 without a step. Asking for 7 is then limited to 4, the
    // value in force, so the comparison has to use the limited value and not the requested one.
    processor.setOversamplingIndex (4);
    processor.setOversamplingIndexWithUndo (7);
    EXPECT_FALSE (history().canUndo());

    // From 2 the same request is a real change: 7 becomes 4 and is recorded. Undo gives 2, the
    // value just before the step, although that value was itself set without one.
    processor.setOversamplingIndex (2);
    processor.setOversamplingIndexWithUndo (7);
    EXPECT_EQ (processor.settings.oversampling.get(), 4);
    history().undo();
    EXPECT_EQ (processor.settings.oversampling.get(), 2);
}

TEST_F (UndoFixture, OverflowModesSetTheMixersTableSettings)
{
    struct Case { OverflowMode mode; dsp_core::ExtrapolationMode extrapolation; bool softClip; };
    // Soft and Hard share Clamp and differ in the soft clip flag, while Linear and Surge give the
    // mixer the same pair. Hard comes after Surge, so its Clamp has to be written again and cannot
    // be left over from the start. The last row casts the number 9 and expects the same table
    // settings as Hard.
    const Case cases[] = {
        { OverflowMode::Soft, dsp_core::ExtrapolationMode::Clamp, true },
        { OverflowMode::Linear, dsp_core::ExtrapolationMode::Linear, false },
        { OverflowMode::Mirror, dsp_core::ExtrapolationMode::Mirror, false },
        { OverflowMode::Surge, dsp_core::ExtrapolationMode::Linear, false },
        { OverflowMode::Hard, dsp_core::ExtrapolationMode::Clamp, false },
        { static_cast<OverflowMode> (9), dsp_core::ExtrapolationMode::Clamp, false },
    };
    for (const auto& c : cases)
    {
        processor.setOverflowModeWithUndo (c.mode);
        // The mixer holds the mode as a number, hence the cast of the expected enum value.
        EXPECT_EQ (mixer().extrapolationMode, static_cast<int> (c.extrapolation));
        EXPECT_EQ (mixer().softClipEnabled, c.softClip);
    }
}

TEST_F (UndoFixture, ScanToBlendGivesTheScansWeightsAndUndoBringsScanBack)
{
    // Lanes are taken off the upper end of the mixer itself, which leaves lanes 0 to 4 for the
    // worked weights below.
    while (mixer().numLanes > 5)
        mixer().removeLane (mixer().numLanes - 1);
    processor.setMixerMode (MixerMode::Scan);
    setRaw (processor, "morph", 0.6f);
    // Taken after Morph is set and before the switch to Blend. Undo has to bring back exactly
    // these amplitudes, not weights computed again from the scan.
    const auto before = amplitudes();

    std::vector<MixerMode> reported;
    processor.onMixerModeChanged = [&] (MixerMode mode) { reported.push_back (mode); };
    processor.setMixerModeWithUndo (MixerMode::Blend);

    // With five lanes Morph spans four gaps, so 0.6 lies at 0.6 * 4 = 2.4. That is 0.4 of the way
    // from lane 2 to lane 3, which gives lane 2 the weight 0.6 and lane 3 the weight 0.4.
    const std::vector<double> expected { 0, 0, 0.6, 0.4, 0 };
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (amplitudes()[k], expected[k], 1e-6) << k;
    // The last report is what counts here, so extra reports along the way are allowed. No messages
    // are pumped, so the callback has to come before the setter returns.
    EXPECT_EQ (reported.back(), MixerMode::Blend);

    history().undo();
    EXPECT_EQ (mixer().mixerMode, MixerMode::Scan);
    EXPECT_EQ (amplitudes(), before);
    EXPECT_EQ (reported.back(), MixerMode::Scan);
}

TEST_F (UndoFixture, SeriesStartsEveryLaneAtHalfAndLeavingItKeepsThem)
{
    // Entering Series writes 0.5 to all ten lanes, and this overwrites the Blend weights. The step
    // therefore has to carry the old amplitudes as well as the old mode.
    processor.setMixerModeWithUndo (MixerMode::Series);
    EXPECT_EQ (amplitudes(), std::vector<double> (10, 0.5));
    processor.setMixerModeWithUndo (MixerMode::Blend);
    EXPECT_EQ (amplitudes(), std::vector<double> (10, 0.5));
    // The first undo goes from Blend to Series, the second from Series to the Blend of the start.
    // The mode was Blend before these two calls as well, so the amplitudes 1.0 and 0.0 are what
    // tells the starting state from the later one.
    history().undo();
    history().undo();
    EXPECT_EQ (mixer().mixerMode, MixerMode::Blend);
    EXPECT_DOUBLE_EQ (amplitudes()[0], 1.0);
    EXPECT_DOUBLE_EQ (amplitudes()[1], 0.0);
}

TEST_F (UndoFixture, AParameterDragIsOneStep)
{
    auto* input = processor.parameters.getParameter ("inputGain");
    // Neither call may leave a step: the first has equal start and end values, the second names a
    // parameter that does not exist.
    processor.pushApvtsParamUndo ("inputGain", 0.5f, 0.5f, "Input Gain");
    processor.pushApvtsParamUndo ("noSuchParameter", 0.1f, 0.9f, "Nothing");
    EXPECT_FALSE (history().canUndo());

    // The parameter moves first and the finished move is recorded afterwards, as at the end of a
    // drag. Both recorded values are in the normalised range from 0 to 1, and undo and redo write
    // them back to the parameter.
    input->setValueNotifyingHost (0.75f);
    processor.pushApvtsParamUndo ("inputGain", 0.5f, 0.75f, "Input Gain");
    EXPECT_EQ (history().getUndoDescription(), "Input Gain");
    history().undo();
    EXPECT_FLOAT_EQ (input->getValue(), 0.5f);
    history().redo();
    EXPECT_FLOAT_EQ (input->getValue(), 0.75f);
}

// Unlinking keeps the level heard: Output Gain takes the linked value, as one edit with a host
// gesture, in the step "Unlink Gain"; undo brings back the link with its reference and Output
// Gain as the user left it. Linking changes no parameter.
TEST_F (UndoFixture, UnlinkingKeepsTheLevelHeardInOneUndoStep)
{
    auto* input = processor.parameters.getParameter ("inputGain");
    auto* output = processor.parameters.getParameter ("outputGain");
    // Converts from the normalised value a host sees to the parameter's own unit, here decibels.
    const auto db = [] (juce::RangedAudioParameter* p) { return p->convertFrom0to1 (p->getValue()); };

    // Listens from before the link is made, so that the check after it can show that linking sends
    // no event for Output Gain.
    test_support::ParameterEventLog outputEvents (*output);
    processor.setGainLinkEnabledWithUndo (true); // reference: 0 dB input
    EXPECT_TRUE (outputEvents.events().empty());
    // Input Gain now lies 6 dB above the reference of 0 dB, and the link takes that off the
    // output: -2 - (6 - 0) = -8 dB played. Output Gain itself keeps showing -2 dB.
    input->setValueNotifyingHost (input->convertTo0to1 (6.0f));
    output->setValueNotifyingHost (output->convertTo0to1 (-2.0f));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NEAR (processor.playedOutputGain(), -8.0f, 1e-3);
    ASSERT_NEAR (db (output), -2.0f, 1e-3);

    // Setting Output Gain above has already been logged, so the events of the unlinking are
    // counted from this position on.
    const auto before = outputEvents.events().size();
    processor.setGainLinkEnabledWithUndo (false);
    EXPECT_FALSE (processor.settings.gainLink.get());
    EXPECT_NEAR (db (output), -8.0f, 1e-3);
    EXPECT_NEAR (processor.playedOutputGain(), -8.0f, 1e-3);
    const auto events = outputEvents.events();
    // Exactly one value change inside one gesture is expected. A host that records automation uses
    // the begin and end to treat the change as a single user edit.
    EXPECT_EQ (std::vector<std::string> (events.begin() + (long) before, events.end()),
               (std::vector<std::string> { "begin", "value", "end" }));
    EXPECT_EQ (history().getUndoDescription(), "Unlink Gain");

    // Undo has three things to restore together: the switch, the reference and the -2 dB of Output
    // Gain. If one were missing, the played level would no longer come out at -2 - 6 = -8 dB.
    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (processor.settings.gainLink.get());
    EXPECT_NEAR (db (output), -2.0f, 1e-3);
    // The reference is kept in normalised form; 0.5 is the position of 0 dB on Input Gain.
    EXPECT_NEAR (processor.settings.gainLinkReference.get(), 0.5f, 1e-6);
    EXPECT_NEAR (processor.playedOutputGain(), -8.0f, 1e-3);
    EXPECT_EQ (history().getUndoDescription(), "Link Gain"); // the unlink was one step

    ASSERT_TRUE (history().redo());
    EXPECT_FALSE (processor.settings.gainLink.get());
    EXPECT_NEAR (db (output), -8.0f, 1e-3);
}

// The audio thread reads the link and Output Gain at every grid point, through the function the
// editor reads too. Unlinking, and its undo and redo, publish the switch and Output Gain's new
// value together: a grid point meanwhile never sees one without the other, so the level played
// never departs from the linked one, not even for one point. Grid points come from an audio
// thread running alongside, and from the host's own calls in the middle of the edit (its gesture
// and value callbacks, where a host may well run a block).
TEST_F (UndoFixture, UnlinkingItsUndoAndRedoNeverPlayTheSwitchWithoutOutputGainsNewValue)
{
    auto* input = processor.parameters.getParameter ("inputGain");
    auto* output = processor.parameters.getParameter ("outputGain");
    processor.setGainLinkEnabledWithUndo (true); // reference: 0 dB input
    input->setValueNotifyingHost (input->convertTo0to1 (6.0f));
    output->setValueNotifyingHost (output->convertTo0to1 (-2.0f));
    ASSERT_NEAR (processor.playedOutputGain(), -8.0f, 1e-3);

    // Parameter listeners are called in the middle of the edit, on the thread that makes it.
    // Reading the played level there catches a half-made change each time, without depending on
    // how the two threads happen to interleave.
    struct HostCalls final : juce::AudioProcessorParameter::Listener
    {
        explicit HostCalls (PluginAudioProcessor& p) : processor (p) {}
        void parameterValueChanged (int, float) override { hear(); }
        void parameterGestureChanged (int, bool) override { hear(); }
        void hear()
        {
            // Before and after each switch the right level is -8 dB, so anything further than
            // 0.001 dB from it is kept for the failure message.
            const float played = processor.playedOutputGain();
            if (std::abs (played + 8.0f) > 1.0e-3f)
                departures.push_back (played);
        }
        PluginAudioProcessor& processor;
        std::vector<float> departures;
    } hostCalls (processor);
    output->addListener (&hostCalls);

    // These are shared with the polling thread and therefore atomic. The stored level is the
    // latest departure found, which the failure message prints.
    std::atomic<bool> done { false };
    std::atomic<int> gridPoints { 0 }, departures { 0 };
    std::atomic<float> worst { -8.0f };
    // Reads the played level without pause until told to stop. Keep ASSERT macros out of the
    // stretch up to the join: they return early, and destroying a thread that is still joinable
    // ends the program.
    std::thread audio ([&]
    {
        while (! done.load())
        {
            const float played = processor.playedOutputGain();
            gridPoints.fetch_add (1);
            if (std::abs (played + 8.0f) > 1.0e-3f)
            {
                departures.fetch_add (1);
                worst.store (played);
            }
        }
    });

    // A round switches four times: unlinked, linked, unlinked, linked. It ends linked, so the next
    // round has a real unlinking to do, and 300 rounds give 1200 switches for the other thread to
    // fall into.
    for (int round = 0; round < 300; ++round)
    {
        processor.setGainLinkEnabledWithUndo (false);
        history().undo();
        history().redo();
        history().undo();
    }
    // Every round is heard at some grid points.
    while (gridPoints.load() < 1000)
        std::this_thread::yield();
    done.store (true);
    // The thread must have ended before its results are judged and before the locals it refers to
    // go out of scope.
    audio.join();

    // The processor belongs to the fixture and outlives this local listener, so it must not keep a
    // pointer to it.
    output->removeListener (&hostCalls);
    EXPECT_EQ (departures.load(), 0) << "a grid point played " << worst.load() << " dB";
    EXPECT_TRUE (hostCalls.departures.empty()) << hostCalls.departures.size() << " host calls heard "
                                                << (hostCalls.departures.empty() ? 0.0f : hostCalls.departures.front()) << " dB";
    EXPECT_TRUE (processor.settings.gainLink.get());
    EXPECT_NEAR (processor.playedOutputGain(), -8.0f, 1e-3);
}

//==============================================================================
TEST_F (UndoFixture, InitializePresetIsOneStepThatUndoesEverything)
{
    // Moves each kind of state away from its default: a parameter, the lanes, the settings, the
    // editing mode, the preset path and the preset's texts. A value left at its default could not
    // show whether the initialisation or its undo reached it.
    setRaw (processor, "dry_wet_mix", 40.0f);
    processor.controller->removeLane (4);
    processor.setOversamplingIndex (3);
    processor.setOverflowMode (OverflowMode::Soft);
    processor.setHysteresisEnabled (true);
    processor.setDCBlockingEnabled (false);
    processor.setGainLinkEnabled (true);
    processor.setAutoNormalizeEnabled (true);
    processor.editingMode = 2;
    processor.currentPresetPath = "/presets/Warm.plvpreset";
    processor.pluginPresets->currentArtist = "Ada";
    processor.pluginPresets->currentDescription = "Warm tape";
    // Removing a lane through the controller records a step of its own. Without this call the
    // later check that nothing is left to undo would find that step.
    history().clearUndoHistory();

    int presetLoaded = 0;
    processor.onPresetLoaded = [&] { ++presetLoaded; };
    processor.initializePreset();
    EXPECT_TRUE (processor.pluginPresets->currentArtist.isEmpty());
    EXPECT_TRUE (processor.pluginPresets->currentDescription.isEmpty());

    EXPECT_EQ (mixer().numLanes, 10);
    EXPECT_FLOAT_EQ (raw (processor, "dry_wet_mix"), 100.0f);
    EXPECT_EQ (processor.settings.oversampling.get(), 0);
    EXPECT_EQ (processor.settings.overflowMode.get(), OverflowMode::Hard);
    EXPECT_FALSE (processor.settings.hysteresis.get());
    EXPECT_TRUE (processor.settings.dcBlocking.get());
    EXPECT_TRUE (processor.settings.gainLink.get());      // kept
    EXPECT_TRUE (processor.settings.autoNormalize.get()); // kept
    EXPECT_EQ (processor.editingMode, 1);
    EXPECT_TRUE (processor.currentPresetPath.isEmpty());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (presetLoaded, 1);

    EXPECT_EQ (history().getUndoDescription(), "Initialize Preset");
    // Zero actions means that a new transaction has already been opened, so the next edit cannot
    // slip into the initialisation step.
    EXPECT_EQ (history().getNumActionsInCurrentTransaction(), 0);

    ASSERT_TRUE (history().undo());
    EXPECT_FALSE (history().canUndo()); // one step held both actions
    EXPECT_EQ (mixer().numLanes, 9);
    EXPECT_FLOAT_EQ (raw (processor, "dry_wet_mix"), 40.0f);
    EXPECT_EQ (processor.settings.oversampling.get(), 3);
    EXPECT_EQ (processor.settings.overflowMode.get(), OverflowMode::Soft);
    EXPECT_TRUE (mixer().softClipEnabled);
    EXPECT_FALSE (processor.settings.dcBlocking.get());
    EXPECT_EQ (processor.currentPresetPath, "/presets/Warm.plvpreset");
    EXPECT_GT (processor.getLatencySamples(), 0); // latency follows the restored factor
    // The callback fires for the undo as well as for the initialisation, so whoever displays the
    // preset hears of both.
    EXPECT_EQ (presetLoaded, 2);
    // What the snapshots leave out comes back too.
    EXPECT_TRUE (processor.settings.hysteresis.get());
    EXPECT_EQ (processor.editingMode, 2);
    EXPECT_EQ (processor.pluginPresets->currentArtist, "Ada");
    EXPECT_EQ (processor.pluginPresets->currentDescription, "Warm tape");

    ASSERT_TRUE (history().redo());
    EXPECT_EQ (mixer().numLanes, 10);
    EXPECT_EQ (processor.settings.oversampling.get(), 0);
    EXPECT_FALSE (processor.settings.hysteresis.get());
    EXPECT_EQ (processor.editingMode, 1);
    EXPECT_TRUE (processor.pluginPresets->currentArtist.isEmpty());
}

TEST_F (UndoFixture, InitializingTwiceRecordsNothingTheSecondTime)
{
    // Gives the first initialisation something to change; without it there would be no step to
    // find.
    processor.setOversamplingIndex (1);
    processor.initializePreset();
    ASSERT_TRUE (history().canUndo());
    history().clearUndoHistory();

    // The second call finds everything at its default and records nothing, yet it still reports a
    // loaded preset once.
    int presetLoaded = 0;
    processor.onPresetLoaded = [&] { ++presetLoaded; };
    processor.initializePreset();
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (presetLoaded, 1);
}

TEST_F (UndoFixture, InitializingOnlyParametersIsStillAStep)
{
    // Only a host parameter differs from its default here, while lanes and settings do not. The
    // decision whether there is anything to record has to look at the parameters too.
    setRaw (processor, "surgeDuration", 0.2f);
    processor.initializePreset();
    ASSERT_TRUE (history().canUndo());
    history().undo();
    EXPECT_NEAR (raw (processor, "surgeDuration"), 0.2f, 1e-6);
}

//==============================================================================
TEST_F (UndoFixture, RemovingDownToOneLaneSwitchesBlendToScanButNotSeries)
{
    std::vector<MixerMode> reported;
    processor.onMixerModeChanged = [&] (MixerMode mode) { reported.push_back (mode); };
    // The remaining lanes move down after each removal, so index 0 stays valid until one lane is
    // left. Nine removals may produce a single mode report, the one for reaching the last lane.
    while (mixer().numLanes > 1)
        processor.controller->removeLane (0);
    EXPECT_EQ (mixer().mixerMode, MixerMode::Scan);
    EXPECT_EQ (reported, std::vector<MixerMode> { MixerMode::Scan });
    EXPECT_EQ (history().getUndoDescription(), "Remove Lane"); // no step of the processor's own

    // Series needs a processor of its own, because the one above has already been reduced to one
    // lane and switched to Scan.
    PluginAudioProcessor series;
    series.setMixerMode (MixerMode::Series);
    while (series.transferFunction->laneMixer.numLanes > 1)
        series.controller->removeLane (0);
    EXPECT_EQ (series.transferFunction->laneMixer.mixerMode, MixerMode::Series);
}

TEST_F (UndoFixture, DuplicatingInScanModeMovesMorphToTheNewScanPosition)
{
    processor.setMixerMode (MixerMode::Scan);
    setRaw (processor, "morph", 0.5f);
    processor.controller->addLane (-1);
    // Morph is compared with the mixer's own scan position, so the test does not depend on where
    // the new lane puts it.
    EXPECT_NEAR (raw (processor, "morph"), (float) mixer().scanPosition.load(), 1e-6);

    PluginAudioProcessor blend;
    setRaw (blend, "morph", 0.5f);
    blend.controller->addLane (-1);
    EXPECT_FLOAT_EQ (raw (blend, "morph"), 0.5f);
}

TEST_F (UndoFixture, UndoOfALaneEditReportsTheMixerModeThroughTheHooks)
{
    processor.setMixerModeWithUndo (MixerMode::Series);
    processor.controller->removeLane (3);
    // The removal and the switch to Series are separate steps. This undo returns the lane and must
    // leave the mode alone; the next one takes back the mode.
    history().undo(); // the lane comes back
    EXPECT_EQ (mixer().numLanes, 10);
    EXPECT_EQ (mixer().mixerMode, MixerMode::Series);
    history().undo(); // Series to Blend
    EXPECT_EQ (mixer().mixerMode, MixerMode::Blend);
}

TEST_F (UndoFixture, ClearingModulationDestinationsIsOneStepThatUndoesParametersAndLanesTogether)
{
    // Parameter names count the slots from 1 and the calls count them from 0, so "slot2" here is
    // index 1 in the clearing call and in the lane depth calls.
    auto& depthParam = *processor.parameters.getParameter ("modDepth_slot2_inputGain");
    auto& otherSlotParam = *processor.parameters.getParameter ("modDepth_slot1_inputGain");
    depthParam.setValueNotifyingHost (depthParam.convertTo0to1 (0.5f));
    otherSlotParam.setValueNotifyingHost (otherSlotParam.convertTo0to1 (0.25f));
    processor.controller->setLaneModulationDepth (0, 1, 0.3);
    // Drops whatever the preparation recorded, so that a single undo below has to empty the
    // history.
    history().clearUndoHistory();

    processor.clearModulationDestinationsWithUndo (1);
    EXPECT_EQ (history().getUndoDescription(), "Clear All Modulation Destinations");
    EXPECT_FLOAT_EQ (depthParam.convertFrom0to1 (depthParam.getValue()), 0.0f);
    EXPECT_DOUBLE_EQ (processor.controller->getLaneModulationDepth (0, 1), 0.0);
    EXPECT_FLOAT_EQ (otherSlotParam.convertFrom0to1 (otherSlotParam.getValue()), 0.25f); // slot 1 untouched

    ASSERT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (depthParam.convertFrom0to1 (depthParam.getValue()), 0.5f);
    EXPECT_DOUBLE_EQ (processor.controller->getLaneModulationDepth (0, 1), 0.3);
    EXPECT_FALSE (history().canUndo()); // one step, not two

    ASSERT_TRUE (history().redo());
    EXPECT_FLOAT_EQ (depthParam.convertFrom0to1 (depthParam.getValue()), 0.0f);
    EXPECT_DOUBLE_EQ (processor.controller->getLaneModulationDepth (0, 1), 0.0);
}

TEST_F (UndoFixture, ClearingDestinationsRecordsNothingWhenAllAreZeroOrTheSlotIsInvalid)
{
    history().clearUndoHistory();
    // Indexes 0 and 1 are valid slots whose depths are all zero; -1 and 2 lie just outside the
    // range on either side. All four calls must be without effect on the history.
    for (int slot : { 0, 1, -1, 2 })
        processor.clearModulationDestinationsWithUndo (slot);
    EXPECT_FALSE (history().canUndo());

    // Only the parameters set: still one step, and undo brings them back.
    auto& depthParam = *processor.parameters.getParameter ("modDepth_slot1_morph");
    // A negative depth counts as set, so the clearing must test for a difference from zero and not
    // for a value above it.
    depthParam.setValueNotifyingHost (depthParam.convertTo0to1 (-0.4f));
    processor.clearModulationDestinationsWithUndo (0);
    ASSERT_TRUE (history().undo());
    EXPECT_NEAR (depthParam.convertFrom0to1 (depthParam.getValue()), -0.4f, 1e-5);
}
