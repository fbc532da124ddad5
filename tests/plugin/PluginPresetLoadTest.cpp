/*
 * Saves or assembles whole plug-in presets, loads them into processors and checks what the load
 * leaves behind. Most tests take a fingerprint of the processor before and after, so a change in
 * lanes, parameters or settings shows up in one comparison. Undo names and the count of
 * preset-loaded calls tell how the load was recorded and announced. That count adds up over a
 * test, so it is set to zero just before the load in question. Presets with damaged trees or
 * chosen settings are put together from parts, since a plain save would not produce them.
 */
#include "dsp_core/RealtimeAsyncDelivery.h"
#include "PresetLoadTestSupport.h"

#include "plugin/PluginStateSerializer.h"
#include "service/UserFolderWork.h"

#include <functional>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace plugin_preset_load_test_cases {

using namespace preset_load_test;
namespace plv = Service::PluginPresetSerializer;

namespace
{
/** Which lane (by id) each bound slot drives, group by group. */
juce::String bindings (PluginAudioProcessor& processor)
{
    // Each group opens with a bar even if none of its slots is bound, so equal texts mean equal
    // groups as well. Slot 0 driving the lane with id 5 adds "0>5 ", and unbound slots leave no
    // trace.
    juce::String text;
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
    {
        text << "|";
        for (int i = 0; i < AutomationSlot::slotsPerGroup; ++i)
            if (auto* slot = processor.getAutomationSlots().slot (kind, i); slot != nullptr && slot->isBound())
                text << i << ">" << slot->getLaneId() << " ";
    }
    return text;
}

// Touches lanes, mixer, settings and parameters together, so that a part the preset failed to
// carry would show up as a default in the loaded processor.
void shapeASound (PluginAudioProcessor& p)
{
    auto& controller = *p.controller;
    controller.removeLane (3);
    controller.addLane (-1);
    controller.setLaneCustomName (1, "Bite");
    controller.setLaneAmplitude (0, 0.25);
    p.setMixerMode (dsp_core::LaneMixer::Series);
    p.setOversamplingIndex (3);
    p.setOverflowMode (OverflowMode::Linear);
    p.setHysteresisEnabled (true);
    p.setAutoNormalizeEnabled (true);
    // setValueNotifyingHost takes the normalised position from 0 to 1, so 0.3 is a place in the
    // parameter's range and not a gain in decibels.
    p.parameters.getParameter ("outputGain")->setValueNotifyingHost (0.3f);
    p.parameters.getParameter ("morph")->setValueNotifyingHost (0.6f);
    // Switched on after Output Gain was written, so that write is not made while the link is
    // active.
    p.setGainLinkEnabled (true);
}
} // namespace

TEST_F (PresetLoadFixture, ASavedPresetLoadedIntoAFreshProcessorReproducesTheSound)
{
    shapeASound (*processor);
    const auto bytes = savePreset (*processor);
    ASSERT_GT (bytes.getSize(), 0u);
    const auto file = writeFile (place.file ("presets/Warm Drive.plvpreset"), bytes);

    // The source loading its own preset shows the bindings the rule gives.
    ASSERT_TRUE (loadPreset (*processor, bytes, file));
    const auto source = fingerprint (*processor);

    // Has seen nothing but the preset, so whatever matches the source below was carried by the
    // bytes.
    PluginAudioProcessor fresh;
    ASSERT_TRUE (loadPreset (fresh, bytes, file));
    const auto loaded = fingerprint (fresh);

    EXPECT_EQ (loaded.lanes, source.lanes);
    EXPECT_EQ (loaded.parameters, source.parameters);
    // Only the settings text before " mode" is compared, on both sides, so what follows it may
    // differ between the two processors.
    EXPECT_EQ (loaded.settings.upToFirstOccurrenceOf (" mode", false, false),
               source.settings.upToFirstOccurrenceOf (" mode", false, false));
    EXPECT_EQ (bindings (fresh), bindings (*processor));
    EXPECT_EQ (fresh.currentPresetPath, file.getFullPathName());
    EXPECT_EQ (fresh.transferFunction->laneMixer.mixerMode.load(), (int) dsp_core::LaneMixer::Series);
    EXPECT_TRUE (fresh.getAutoLevelState().enabled);

    // Amount slots follow lane order.
    for (int k = 0; k < fresh.transferFunction->laneMixer.numLanes; ++k)
        EXPECT_EQ (fresh.getAutomationSlots().slot (AutomationSlot::Amount, k)->getLaneId(),
                   fresh.transferFunction->laneMixer.lanes[(size_t) k].laneId);

    // The gain link plays from the preset's reference: moving input offsets what the output plays,
    // and Output Gain itself stays.
    auto* input = fresh.parameters.getParameter ("inputGain");
    auto* output = fresh.parameters.getParameter ("outputGain");
    const float outputBefore = output->getValue();
    const float playedBefore = fresh.playedOutputGain();
    // Raises the input by a tenth of its range. The expected drop in the played output is 0.1 * 72
    // = 7.2, while the Output Gain parameter must keep exactly its old value.
    input->setValueNotifyingHost (input->getValue() + 0.1f);
    // Delivers the pending requests at once, so that the played gain read below already reflects
    // the moved input.
    dsp_core::deliverRealtimeAsyncRequestsNow();
    EXPECT_EQ (output->getValue(), outputBefore);
    EXPECT_NEAR (fresh.playedOutputGain(), playedBefore - 0.1f * 72.0f, 1e-3);
}

// A plug-in preset and a host state each hold a whole sound: a lane their tree does not name, and
// samples in it that cannot be read, come out the same whatever the processor held before (a lane
// of the default curve, silence).
TEST_F (PresetLoadFixture, AWholeStateComesOutTheSameWhateverTheLanesHeldBefore)
{
    // Three lanes: lane 1 is not named, lane 2's samples are not binary.
    const auto damaged = [] (juce::ValueTree laneMixer)
    {
        // A ValueTree parameter is a handle, so these edits change the caller's tree too. The
        // count says three lanes although only 0 and 2 stay named.
        laneMixer.setProperty ("numLanes", 3, nullptr);
        // Runs from the last child to the first, because removing a child shifts those after it
        // and a forward loop would skip one.
        for (int i = laneMixer.getNumChildren(); --i >= 0;)
            if (const int index = laneMixer.getChild (i)["index"]; index == 1 || index >= 3)
                laneMixer.removeChild (i, nullptr);
        // The samples become a plain string where binary data is expected. setProperty returns the
        // tree, which lets the two settings be chained.
        laneMixer.getChildWithProperty ("index", 2).setProperty ("contentType", 1, nullptr).setProperty ("curveDataF32", "none", nullptr);
        return laneMixer;
    };

    PluginAudioProcessor source;
    juce::MemoryBlock block;
    // The host state is made by a round trip: the processor writes a block, its trees are read
    // back, the lane tree is damaged and the trees go into an empty block. Apart from the damage,
    // it is a state the processor wrote itself.
    source.getStateInformation (block);
    auto trees = plugin_core::PluginStateSerializer::readBlock (block.getData(), block.getSize());
    trees.laneMixer = damaged (trees.laneMixer);
    juce::MemoryBlock hostState;
    plugin_core::PluginStateSerializer::appendTrees (hostState, trees);
    const auto preset = plv::serializeParts (damaged (source.transferFunction->laneMixer.toValueTree()), {},
                                             source.parameters.copyState(), plv::SettingsValues(), "", "", "").data;
    const auto file = writeFile (place.file ("presets/Damaged.plvpreset"), preset);

    // Both ways in are wrapped in one signature, so the same checks cover them.
    // setStateInformation returns nothing, hence the fixed true in that case, and the checks after
    // it have to show that it worked.
    struct Case
    {
        const char* what;
        std::function<bool (PluginAudioProcessor&)> apply;
    };
    const Case cases[] = {
        { "plug-in preset", [&] (PluginAudioProcessor& p) { return loadPreset (p, preset, file); } },
        { "host state", [&] (PluginAudioProcessor& p) { p.setStateInformation (hostState.getData(), (int) hostState.getSize()); return true; } },
    };
    // Taken from lane 0 of a separate mixer and later compared with lane 1, so the test also
    // expects the default curve to be the same for both.
    const auto defaultCurve = [] { dsp_core::LaneMixer m; m.setLaneDefaultCurve (0); return m.lanes[0].table; }();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginAudioProcessor fresh, shaped;
        auto& lanes = shaped.transferFunction->laneMixer;
        // Lane 1 is the one the state doesn't name, lane 2 the one with unreadable samples, and
        // lane 5 lies beyond the three lanes loaded. Each gets a curve of its own, so leftovers
        // from before would make the two processors differ.
        for (const int lane : { 1, 2, 5 })
        {
            lanes.setLaneCurve (lane, curve (1.0 + lane, 0.1));
            lanes.lanes[(size_t) lane].contentType = dsp_core::LaneMixer::Painted;
        }

        ASSERT_TRUE (c.apply (fresh));
        ASSERT_TRUE (c.apply (shaped));
        EXPECT_EQ (fingerprint (shaped).lanes, fingerprint (fresh).lanes);
        ASSERT_EQ (lanes.numLanes, 3);
        // The two kinds of damage end differently: a lane that is not named gets the default
        // curve, while one whose samples can't be read gets a full-size table of zeros.
        EXPECT_EQ (lanes.lanes[1].table, defaultCurve);
        EXPECT_EQ (lanes.lanes[2].table, std::vector<double> ((size_t) dsp_core::LaneMixer::tableSize, 0.0));
    }
}

// The load must fold all its changes into one step: a single undo brings back the whole earlier
// state, path included, and a single redo the loaded one.
TEST_F (PresetLoadFixture, APluginPresetLoadIsOneUndoStepNamedAfterThePreset)
{
    PluginAudioProcessor source;
    shapeASound (source);
    const auto bytes = savePreset (source);

    struct Case
    {
        const char* fileName;
        const char* name;
        const char* expected;
    };
    // A name handed to the load wins over the file name, so "Other.plvpreset" loaded as "Night" is
    // recorded as Night. A step named after the file drops the extension.
    const Case cases[] = {
        { "Warm Drive.plvpreset", "", "Load Plugin Preset: Warm Drive" },
        { "Other.plvpreset", "Night", "Load Plugin Preset: Night" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // Drops the steps of the previous case, and the state is then shaped anew so that each
        // case has the same starting point.
        processor->undoCoordinator->getUndoManager().clearUndoHistory();
        processor->initializePreset();
        makeStateNonDefault (*processor);
        const auto before = fingerprint (*processor);
        const auto file = writeFile (place.file (juce::String ("presets/") + c.fileName), bytes);
        presetLoadedCalls = 0;

        ASSERT_TRUE (loadPreset (*processor, bytes, file, c.name));
        EXPECT_EQ (presetLoadedCalls, 1);
        const auto names = undoNames (*processor);
        // The first name in the list belongs to the newest step, the one that the undo below takes
        // back.
        EXPECT_EQ (names[0], c.expected);
        const auto after = fingerprint (*processor);

        undo();
        EXPECT_EQ (fingerprint (*processor), before);
        EXPECT_EQ (processor->currentPresetPath, "/somewhere/else.plvpreset");
        redo();
        EXPECT_EQ (fingerprint (*processor), after);
        // Undo and redo move through the history without adding to it, so the list of names must
        // be the same as right after the load.
        EXPECT_EQ (undoNames (*processor), names);
    }
}

// The three inputs in the loop must fail without a trace: same fingerprint, same undo depth and no
// call that a preset was loaded. The altered preset is tried on its own afterwards, as its outcome
// is open.
TEST_F (PresetLoadFixture, AnInvalidPluginPresetChangesNothingAndRecordsNothing)
{
    PluginAudioProcessor source;
    shapeASound (source);
    const auto good = savePreset (source);
    auto truncated = good;
    truncated.setSize (good.getSize() / 3);
    auto flipped = good;
    // XOR with a mask other than zero changes the middle byte whatever it held, so this copy is
    // sure to differ from the good one.
    static_cast<char*> (flipped.getData())[good.getSize() / 2] ^= 0x5a;
    const juce::MemoryBlock empty;
    // Bytes of a curve, not of a plug-in preset: data with a form of its own, but the wrong kind
    // for this load.
    const auto curveInstead = curveBytes (curve (2.0));

    makeStateNonDefault (*processor);
    const auto before = fingerprint (*processor);
    const auto undoDepth = undoNames (*processor).size();
    presetLoadedCalls = 0;

    for (const juce::MemoryBlock* bytes : std::initializer_list<const juce::MemoryBlock*> { &truncated, &empty, &curveInstead })
    {
        EXPECT_FALSE (loadPreset (*processor, *bytes, place.file ("bad.plvpreset")));
        EXPECT_EQ (fingerprint (*processor), before);
        EXPECT_EQ (undoNames (*processor).size(), undoDepth);
    }

    // A flipped bit may still parse into a valid preset; either way nothing breaks.
    loadPreset (*processor, flipped, place.file ("flipped.plvpreset"));
    // The count was zeroed before the loop, so it covers the refused loads too. An unchanged state
    // must go with no call at all, a changed one with exactly one.
    EXPECT_EQ (presetLoadedCalls, fingerprint (*processor) == before ? 0 : 1);
}

TEST_F (PresetLoadFixture, LoadingTheSamePresetAgainRecordsNothingButTellsTheEditor)
{
    const auto bytes = savePreset (*processor);
    const auto file = writeFile (place.file ("presets/Again.plvpreset"), bytes);
    ASSERT_TRUE (loadPreset (*processor, bytes, file));
    // Read after the first load, which may record a step of its own. Only the second load, which
    // finds the state already in place, must add none.
    const auto undoDepth = undoNames (*processor).size();
    presetLoadedCalls = 0;

    ASSERT_TRUE (loadPreset (*processor, bytes, file));
    EXPECT_EQ (undoNames (*processor).size(), undoDepth);
    EXPECT_EQ (presetLoadedCalls, 1);
}

// Values beyond the range don't make the preset invalid. An oversampling of 6 comes out as 4 and
// an overflow mode of 9 as Surge.
TEST_F (PresetLoadFixture, OutOfRangeSettingsInAPresetAreClamped)
{
    plv::SettingsValues settings;
    settings.oversampling = 6;
    settings.overflowMode = 9;
    const auto bytes = plv::serializeParts (processor->transferFunction->laneMixer.toValueTree(), {},
                                            processor->parameters.copyState(), settings, "", "", "").data;

    ASSERT_TRUE (loadPreset (*processor, bytes, place.file ("x.plvpreset")));
    EXPECT_EQ (processor->settings.oversampling, 4);
    EXPECT_EQ (processor->settings.overflowMode.get(), OverflowMode::Surge);
}

TEST_F (PresetLoadFixture, SavingKeepsTheDescriptionAndTagsOfTheCurrentPreset)
{
    const auto described = plv::serializeParts (processor->transferFunction->laneMixer.toValueTree(), {},
                                                processor->parameters.copyState(), {}, "Someone", "Round and warm",
                                                "warm,bass").data;
    const auto file = writeFile (place.file ("presets/Described.plvpreset"), described);
    // Only the path is set and the preset is not loaded, so the description and tags in the saved
    // bytes must come from the file that this path names.
    processor->currentPresetPath = file.getFullPathName();
    // Put in force by its path alone, the file is read off the message thread: what that read
    // finds is asked here, not when it lands.
    const Service::UserFolderWork::ScopedPatience readsLand { 5000 };

    // The first round writes its result over the file, and the second saves from that. The texts
    // therefore have to survive in a file that the plug-in saved itself, not just in the one
    // assembled above.
    for (int round = 0; round < 2; ++round)
    {
        const auto bytes = savePreset (*processor);
        writeFile (file, bytes);
        const auto meta = plv::readMetadata (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (meta.description, "Round and warm");
        EXPECT_EQ (meta.tags, "warm,bass");
    }

    // Nothing was written at this path, so there is no file to take a description from. The save
    // must still give a readable preset, and must not carry over the text of the earlier one.
    processor->currentPresetPath = place.file ("presets/gone.plvpreset").getFullPathName();
    const auto bytes = savePreset (*processor);
    EXPECT_EQ (plv::readMetadata (bytes.getData(), (int) bytes.getSize()).description, "");
}

} // namespace plugin_preset_load_test_cases
