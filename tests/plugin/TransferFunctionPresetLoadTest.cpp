/*
 * Loads curve files into a processor through three routes, one file, a list of files and the
 * preset manager, and checks the lanes, the current preset path and the undo history that result.
 * Most tests take a fingerprint of the whole state before and after a load, then undo and redo to
 * show that both can be reached again. The manager's route posts its restore, so its effects are
 * checked only after pumpMessages has run. Other tests cover failing input, saving, keeping a
 * previewed download and a load during an open transaction.
 */
#include "PresetLoadTestSupport.h"

#include "dsp_core/LaneNames.h"
#include "gui/ArtistSettings.h"
#include "service/AppDataPaths.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace transfer_function_preset_load_test_cases {

using namespace preset_load_test;

namespace
{
// Compares sizes first, then samples 0, 97, 194 and so on, which keeps long tables cheap to check.
// An ASSERT here leaves only this helper, so the calling test carries on after a mismatch.
void expectTableNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-6)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i += 97)
        ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}
} // namespace

// Starts from a changed state so that the single lane, the Scan mode and the settings checked
// below must come from the load. The mix is compared with the parameter's own default rather than
// a fixed number.
TEST_F (PresetLoadFixture, SingleCurveBecomesTheWholeTransferFunctionAsOneUndoStep)
{
    makeStateNonDefault (*processor);
    const auto before = fingerprint (*processor);
    // Counted after the setup, so any steps the setup recorded are left out of the comparison.
    const auto undoDepth = undoNames (*processor).size();
    const auto file = curveFile ("Warm Tube", curve (3.0));
    presetLoadedCalls = 0;

    ASSERT_TRUE (loadCurve (file));

    const auto& mixer = processor->transferFunction->laneMixer;
    // An ASSERT, because the checks that follow describe lane 0 as the only lane.
    ASSERT_EQ (mixer.numLanes, 1);
    EXPECT_EQ (mixer.lanes[0].contentType, (int) dsp_core::LaneMixer::Preset);
    EXPECT_EQ (mixer.lanes[0].presetSourcePath, file.getFullPathName());
    EXPECT_DOUBLE_EQ (mixer.lanes[0].amplitude.load(), 1.0);
    expectTableNear (mixer.lanes[0].table, curve (3.0));
    EXPECT_EQ (mixer.mixerMode.load(), (int) dsp_core::LaneMixer::Scan);
    EXPECT_EQ (processor->editingMode, 4);
    EXPECT_EQ (processor->currentPresetPath, file.getFullPathName());
    EXPECT_EQ (processor->settings.oversampling, 0);
    EXPECT_FALSE (processor->settings.hysteresis);
    EXPECT_TRUE (processor->settings.dcBlocking);
    EXPECT_EQ (processor->settings.overflowMode.get(), OverflowMode::Hard);
    EXPECT_NEAR (processor->parameters.getParameter ("dry_wet_mix")->getValue(),
                 processor->parameters.getParameter ("dry_wet_mix")->getDefaultValue(), 1e-6);
    EXPECT_EQ (presetLoadedCalls, 1);

    // The newest undo step is at index 0, so names[0] is the load that was just made.
    const auto names = undoNames (*processor);
    ASSERT_EQ (names.size(), undoDepth + 1);
    EXPECT_EQ (names[0], "Load Transfer Function: Warm Tube");
    // Taken before undo, as redo has to bring back exactly this state.
    const auto after = fingerprint (*processor);

    undo();
    EXPECT_EQ (fingerprint (*processor), before);
    redo();
    EXPECT_EQ (fingerprint (*processor), after);
}

TEST_F (PresetLoadFixture, SeveralCurvesBecomeOneLaneEachAsOneUndoStep)
{
    makeStateNonDefault (*processor);
    const auto before = fingerprint (*processor);
    // The order of the list decides the lanes: Alpha goes to lane 0, Beta to lane 1 and Gamma to
    // lane 2. The different drives, 1, 2 and 4, would expose swapped tables even if the names were
    // right.
    const juce::Array<juce::File> files { curveFile ("Alpha", curve (1.0)), curveFile ("Beta", curve (2.0)),
                                          curveFile ("Gamma", curve (4.0)) };

    ASSERT_TRUE (loadCurves (files));

    const auto& mixer = processor->transferFunction->laneMixer;
    // Stops the test here if the count is wrong, since the loop below indexes lanes 0 to 2.
    ASSERT_EQ (mixer.numLanes, 3);
    const char* expectedNames[] = { "Alpha", "Beta", "Gamma" };
    const double drives[] = { 1.0, 2.0, 4.0 };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (dsp_core::lane_names::shown (mixer)[k], expectedNames[k]);
        EXPECT_EQ (mixer.lanes[(size_t) k].contentType, (int) dsp_core::LaneMixer::Preset);
        EXPECT_DOUBLE_EQ (mixer.lanes[(size_t) k].amplitude.load(), 1.0);
        expectTableNear (mixer.lanes[(size_t) k].table, curve (drives[k]));
    }
    EXPECT_EQ (mixer.mixerMode.load(), (int) dsp_core::LaneMixer::Scan);
    // With several files there is no single file to name as the current preset, so the path is
    // empty.
    EXPECT_EQ (processor->currentPresetPath, "");
    EXPECT_EQ (undoNames (*processor)[0], "Load 3 Transfer Functions");

    // Every lane has its amount slot.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE (processor->getAutomationSlots().slot (AutomationSlot::Amount, k)->isBound());

    const auto after = fingerprint (*processor);
    undo();
    EXPECT_EQ (fingerprint (*processor), before); // lane names included
    redo();
    EXPECT_EQ (fingerprint (*processor), after);
}

TEST_F (PresetLoadFixture, ADropOfMoreThanAHundredCurvesLoadsTheFirstHundred)
{
    // The files run from c000 to c100, 101 in all. The load succeeds with the first hundred, so
    // the last lane, index 99, shows c099 and c100 is left out. The step's name counts the lanes
    // loaded, not the files given.
    juce::Array<juce::File> files;
    const auto bytes = curveBytes (curve (2.0));
    for (int i = 0; i < 101; ++i)
        files.add (writeFile (place.file ("many/c" + juce::String (i).paddedLeft ('0', 3) + ".tfunc"), bytes));

    ASSERT_TRUE (loadCurves (files));
    EXPECT_EQ (processor->transferFunction->laneMixer.numLanes, 100);
    EXPECT_EQ (dsp_core::lane_names::shown (processor->transferFunction->laneMixer)[99], "c099");
    EXPECT_EQ (undoNames (*processor)[0], "Load 100 Transfer Functions");
}

// In the multi-file cases the good file comes first and the bad one second. A load that applied
// files as it read them would already have changed lane 0, and the fingerprint would show it.
TEST_F (PresetLoadFixture, AFileThatFailsChangesNothingAndRecordsNothing)
{
    const auto good = curveFile ("Good", curve (2.0));
    // Half of a valid file: it begins correctly and breaks off, unlike the junk bytes further
    // down, which are wrong from the start.
    const auto damaged = writeFile (place.file ("curves/Damaged.tfunc"), [] {
        auto bytes = curveBytes (curve (1.0));
        bytes.setSize (bytes.getSize() / 2);
        return bytes;
    }());
    const auto empty = writeFile (place.file ("curves/Empty.tfunc"), juce::MemoryBlock());
    // The last argument is the format version. The versions test below loads 3, 4 and 5, and 6 is
    // one the loaders must refuse.
    const auto wrongVersion = curveFile ("Future", curve (1.0), 6);
    const auto missing = place.file ("curves/Missing.tfunc");
    const auto folder = place.file ("curves");

    makeStateNonDefault (*processor);
    // Taken once, before the loop: the cases share one processor, so each must leave the state as
    // it was for the next comparison to hold.
    const auto before = fingerprint (*processor);
    const auto undoDepth = undoNames (*processor).size();

    struct Case
    {
        const char* what;
        std::function<bool()> load;
    };
    const Case cases[] = {
        { "multi: second damaged", [&] { return loadCurves ({ good, damaged }); } },
        { "multi: second missing", [&] { return loadCurves ({ good, missing }); } },
        { "multi: second empty", [&] { return loadCurves ({ good, empty }); } },
        { "multi: second a folder", [&] { return loadCurves ({ good, folder }); } },
        { "single: damaged", [&] { return loadCurve (damaged); } },
        { "single: unknown version", [&] { return loadCurve (wrongVersion); } },
        { "single: missing", [&] { return loadCurve (missing); } },
        { "manager: damaged", [&] { juce::MemoryBlock b; damaged.loadFileAsData (b); return managerLoadCurve (b, damaged); } },
        { "manager: unknown version", [&] { juce::MemoryBlock b; wrongVersion.loadFileAsData (b); return managerLoadCurve (b, wrongVersion); } },
        { "bytes: garbage", [&] { const char junk[] = "not a preset at all"; return processor->loadTransferFunctionWithUndo (junk, sizeof (junk), good, "Junk"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (c.load());
        // A restore that was posted despite the failure would only run here, so the state is
        // compared after the messages have been handled.
        pumpMessages();
        EXPECT_EQ (fingerprint (*processor), before);
        EXPECT_EQ (undoNames (*processor).size(), undoDepth);
    }
}

// Success and a recorded step are separate results: the second load returns true and notifies
// once, yet the undo depth stays the same because the state did not change.
TEST_F (PresetLoadFixture, LoadingTheCurrentCurveAgainRecordsNoStepButStillTellsTheEditor)
{
    const auto file = curveFile ("Same", curve (2.0));
    ASSERT_TRUE (loadCurve (file));
    const auto undoDepth = undoNames (*processor).size();
    // Clears the call made by the first load, so the count of 1 below belongs to the repeat alone.
    presetLoadedCalls = 0;

    ASSERT_TRUE (loadCurve (file));
    EXPECT_EQ (undoNames (*processor).size(), undoDepth);
    EXPECT_EQ (presetLoadedCalls, 1);
}

// A loaded lane reads its file's name while it plays that file: no load gives it a name of its
// own that would stay on once another curve is loaded into it.
TEST_F (PresetLoadFixture, NoLoadGivesALaneANameOfItsOwn)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> load;
    };
    const Case cases[] = {
        { "one file", [this] (const juce::File& f) { return loadCurve (f); } },
        { "dropped files", [this] (const juce::File& f) { return loadCurves ({ f }); } },
        { "the manager", [this] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              // The result only says that the load was accepted and posted. The lane changes when
              // the messages are pumped, which must happen before the names are checked.
              const bool posted = managerLoadCurve (bytes, f);
              pumpMessages();
              return posted;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.load (curveFile ("Hard Clip", curve (5.0))));
        auto& mixer = processor->transferFunction->laneMixer;
        // With no custom name, the shown name follows the lane's source file. That is why it can
        // change from Hard Clip to Chebyshev 3rd below without anything being cleared.
        EXPECT_TRUE (mixer.lanes[0].customName.isEmpty());
        EXPECT_EQ (dsp_core::lane_names::shown (mixer)[0], "Hard Clip");

        // Another curve loaded into the lane, as the lane browser does.
        processor->controller->setSelectedLane (0);
        processor->controller->loadCurveDataIntoSelectedLane (curve (2.0), curveFile ("Chebyshev 3rd", curve (2.0)).getFullPathName());
        EXPECT_EQ (dsp_core::lane_names::shown (mixer)[0], "Chebyshev 3rd");
    }
}

// The manager's load is one step even when the file holds the curve the lane has already, so undo
// goes back to the preset that was current before.
TEST_F (PresetLoadFixture, TheManagersLoadIsRecordedEvenWhenNothingChanged)
{
    const auto first = curveFile ("First", curve (2.0));
    const auto same = curveFile ("Same", curve (3.0));
    // Returns nothing, as ASSERT_TRUE needs a void function. Pumping inside the lambda completes
    // each load before the next one starts, so the steps are recorded one by one.
    const auto load = [this] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        ASSERT_TRUE (managerLoadCurve (bytes, file));
        pumpMessages();
    };

    load (first);
    load (same);
    const auto undoDepth = undoNames (*processor).size();
    presetLoadedCalls = 0;

    load (same);
    ASSERT_EQ (undoNames (*processor).size(), undoDepth + 1);
    EXPECT_EQ (undoNames (*processor)[0], "Load Preset: Same");
    EXPECT_EQ (processor->currentPresetPath, same.getFullPathName());
    EXPECT_EQ (presetLoadedCalls, 1);

    // The history is First, Same, Same. The first undo removes the repeated load and lands on the
    // earlier Same, so the path does not change; the second one reaches First.
    undo();
    EXPECT_EQ (processor->currentPresetPath, same.getFullPathName());
    undo();
    EXPECT_EQ (processor->currentPresetPath, first.getFullPathName());
}

TEST_F (PresetLoadFixture, TheManagersLoadAcceptsEveryVersionTheReaderAccepts)
{
    // An empty presetName makes the step take the file's name, so version 3 gives "Load Preset:
    // v3". A name stored in the file wins over it: version 4 is saved as v4 but gives "Load
    // Preset: Glass".
    struct Case
    {
        int version;
        const char* presetName;
        const char* expectedStep;
    };
    const Case cases[] = {
        { 3, "", "Load Preset: v3" },
        { 4, "Glass", "Load Preset: Glass" },
        { 5, "", "Load Preset: v5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        // The drive depends on the version, giving 4, 5 and 6, so each table differs from the one
        // loaded before and undo has a visible change to reverse.
        const auto table = curve (1.0 + c.version);
        const auto file = curveFile ("v" + juce::String (c.version), table, c.version, c.presetName);
        const auto previousPath = processor->currentPresetPath;
        // A copy, not a reference: the load replaces the lane's table, and the old samples are
        // needed after undo.
        const auto previousLane0 = processor->transferFunction->laneMixer.lanes[0].table;
        const auto undoDepth = undoNames (*processor).size();

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        ASSERT_TRUE (managerLoadCurve (bytes, file));
        pumpMessages();

        const auto& mixer = processor->transferFunction->laneMixer;
        expectTableNear (mixer.lanes[0].table, table);
        EXPECT_DOUBLE_EQ (mixer.lanes[0].amplitude.load(), 1.0);
        // Unlike the single-file load, which leaves one lane, this route may leave others in
        // place. They must be silent, so that lane 0 alone is heard.
        for (int k = 1; k < mixer.numLanes; ++k)
            EXPECT_DOUBLE_EQ (mixer.lanes[(size_t) k].amplitude.load(), 0.0);
        EXPECT_EQ (processor->currentPresetPath, file.getFullPathName());
        ASSERT_EQ (undoNames (*processor).size(), undoDepth + 1);
        EXPECT_EQ (undoNames (*processor)[0], c.expectedStep);

        undo();
        EXPECT_EQ (processor->currentPresetPath, previousPath);
        expectTableNear (processor->transferFunction->laneMixer.lanes[0].table, previousLane0);
        redo();
        expectTableNear (processor->transferFunction->laneMixer.lanes[0].table, table);
    }
}

// Destroys the processor between posting the load and handling the message. There is no state left
// to compare, so the test passes by getting through pumpMessages without crashing.
TEST_F (PresetLoadFixture, APostedManagerLoadDoesNothingOnceTheProcessorIsGone)
{
    const auto file = curveFile ("Late", curve (2.0));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    ASSERT_TRUE (managerLoadCurve (bytes, file));

    processor.reset();
    pumpMessages(); // the posted restore finds nobody to apply to
    SUCCEED();
}

TEST_F (PresetLoadFixture, SavingWritesTheMixOfTheCurrentModeWithTheArtist)
{
    // Stored before the preset is serialized, because the artist's name in the saved metadata is
    // expected to come from this setting.
    Service::AppDataPaths::openPropertiesFile (ArtistSettings::applicationName)->setValue (ArtistSettings::artistNameKey, "Ana");
    processor->setMixerMode (dsp_core::LaneMixer::Series);

    juce::MemoryBlock bytes;
    processor->serializeTransferFunctionPreset (bytes);
    ASSERT_GT (bytes.getSize(), 0u);

    // Sized in advance because renderSeries gets only a raw pointer to write through. The length
    // matches the one passed to deserialize, so the two tables can be compared sample by sample.
    std::vector<double> expected ((size_t) tfunc::tableSamples);
    processor->transferFunction->laneMixer.renderSeries (expected.data());
    const auto read = tfunc::deserialize (bytes.getData(), (int) bytes.getSize(), tfunc::tableSamples);
    ASSERT_TRUE (read.ok);
    expectTableNear (read.table, expected, 1e-6);
    EXPECT_EQ (tfunc::readMetadata (bytes.getData(), (int) bytes.getSize()).artist, "Ana");
}

// A downloaded file names what plays only when it is the preview that plays: it is kept, the
// lanes and the curve tools' own preset untouched. Any other download leaves the preset in force.
TEST_F (PresetLoadFixture, OnlyADownloadOfThePreviewThatPlaysKeepsIt)
{
    const auto curveSource = curveFile ("Shown", curve (2.0));
    ASSERT_TRUE (loadCurve (curveSource));
    const auto lanePath = processor->transferFunction->laneMixer.lanes[0].presetSourcePath;
    const auto downloaded = writeFile (place.file ("presets/Downloads/warm-tape.plvpreset"), savePreset (*processor));
    const auto bytes = savePreset (*processor);
    const Service::PresetManager::LoadMetadata credit { "Tess", "Tape warmth" };
    auto& shown = *processor->pluginPresets;

    // previewFirst decides whether a preview is loaded over the curve file before the keep is
    // tried; kept is the expected answer. Each refused row breaks one condition: the slug, the
    // file, or that a preview is playing.
    struct Case
    {
        const char* what;
        bool previewFirst;
        juce::File file;
        juce::String slug;
        bool kept;
    };
    const Case cases[] {
        { "another preset's download", true, downloaded, "other-slug", false },
        { "a folder", true, place.file ("presets"), "warm-tape", false },
        { "a file that is not there", true, place.file ("presets/none.plvpreset"), "warm-tape", false },
        { "no slug", true, downloaded, "", false },
        { "a download while a file plays", false, downloaded, "warm-tape", false },
        { "the preview's own download", true, downloaded, "warm-tape", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts a file back in force at the start of each row, so a preview left by the previous
        // row cannot affect this one.
        ASSERT_TRUE (loadCurve (curveSource));
        if (c.previewFirst)
            ASSERT_TRUE (processor->loadPluginPreset (bytes.getData(), (int) bytes.getSize(), {}, "Warm Tape Community", credit, "warm-tape"));
        // Read after the optional preview load, so it holds the path that a refused keep must
        // leave alone.
        const auto before = processor->currentPresetPath;
        const auto controllerPath = processor->controller->getPresetSourcePath();

        EXPECT_EQ (processor->keepPreviewAs (c.file, c.slug), c.kept);
        EXPECT_EQ (processor->currentPresetPath, c.kept ? c.file.getFullPathName() : before);
        // The unsaved name remains only while a preview plays that was not kept. Another preset's
        // download leaves "Warm Tape Community" in place; a successful keep, or a row without a
        // preview, gives an empty name.
        EXPECT_EQ (shown.unsavedName, c.kept || ! c.previewFirst ? "" : "Warm Tape Community");
        EXPECT_EQ (processor->controller->getPresetSourcePath(), controllerPath) << "the curve tools' preset is theirs";
        if (! c.previewFirst)
            EXPECT_EQ (processor->transferFunction->laneMixer.lanes[0].presetSourcePath, lanePath) << "no lane renamed";
    }
}

// Opens a transaction and leaves it uncommitted, with a lane already altered, when the load
// arrives. The load must close it and add exactly one step, so the half-made edit gets no undo
// entry of its own.
TEST_F (PresetLoadFixture, ALoadDuringAnOpenGestureDropsTheGestureAndRecordsOnlyTheLoad)
{
    auto& controller = *processor->controller;
    const auto undoDepth = undoNames (*processor).size();

    controller.beginTransaction();
    ASSERT_TRUE (controller.isTransactionOpen());
    // Written straight to the lane, with 0.123 as a recognisable value: finding it again after
    // undo would mean the load had saved the unfinished edit as its starting point.
    processor->transferFunction->laneMixer.lanes[0].amplitude = 0.123; // the half-finished gesture

    ASSERT_TRUE (loadCurve (curveFile ("Mid Stroke", curve (2.0))));

    EXPECT_FALSE (controller.isTransactionOpen());
    const auto names = undoNames (*processor);
    ASSERT_EQ (names.size(), undoDepth + 1);
    EXPECT_EQ (names[0], "Load Transfer Function: Mid Stroke");

    // Undoing the load returns to the state before the gesture, not to the gesture's middle.
    undo();
    EXPECT_NE (processor->transferFunction->laneMixer.lanes[0].amplitude.load(), 0.123);
}

} // namespace transfer_function_preset_load_test_cases
