/*
 * Checks that a newly built PluginAudioProcessor has its parts connected, and then uses those
 * connections from end to end. The first test compares pointers, folders and callbacks and follows
 * a table from the renderer to the hand-over. The others load and save presets through the
 * managers, remove and add lanes through the controller, and destroy a processor while posted work
 * is waiting. Some effects arrive through the message queue, so tests pump messages before they
 * look at them.
 */
#include "PresetLoadTestSupport.h"

#include <thread>

using namespace preset_load_test;
using MixerMode = dsp_core::LaneMixer::MixerMode;

TEST (ProcessorWiring, StartUpCreatesAndWiresEveryPart)
{
    // Has to be declared before the processor, whose preset folders are expected inside this
    // place. Locals are destroyed in reverse order, so the place also outlives the processor.
    IsolatedPlace place;
    PluginAudioProcessor p;

    // The editing model shares the one undo manager and content store and is registered.
    ASSERT_NE (p.controller, nullptr);
    auto& coordinator = *p.undoCoordinator;
    // Stops the test if the entry is missing, since at() on the next line would throw.
    ASSERT_EQ (coordinator.controllers.count ("main"), 1u);
    EXPECT_EQ (coordinator.controllers.at ("main"), p.controller.get());
    EXPECT_EQ (&p.controller->getUndoManager(), &coordinator.getUndoManager());
    EXPECT_EQ (&p.controller->getContentStore(), p.contentStore.get());
    // Addresses are compared because the coordinator must work on the processor's own objects;
    // equal copies would let undo change something that nobody plays.
    EXPECT_EQ (coordinator.parameterTree, &p.parameters);
    EXPECT_EQ (coordinator.settings, &p.settings);
    EXPECT_EQ (coordinator.laneMixer, &p.transferFunction->laneMixer);
    // A std::function converts to true once it has a target, so these checks show that the
    // callbacks are connected without calling them.
    EXPECT_TRUE (coordinator.onSnapshotApplied);
    EXPECT_TRUE (p.controller->mixerModeGetter && p.controller->mixerModeSetter);
    EXPECT_TRUE (p.controller->onLaneRemoved && p.controller->onScanPositionChanged);

    // Both preset managers over the user and factory folders, and the account store.
    ASSERT_NE (p.transferFunctionPresets, nullptr);
    ASSERT_NE (p.pluginPresets, nullptr);
    EXPECT_EQ (p.transferFunctionPresets->extension, "tfunc");
    EXPECT_EQ (p.transferFunctionPresets->userDirectory, Service::AppDataPaths::userTransferFunctionPresets());
    EXPECT_EQ (p.transferFunctionPresets->factoryDirectory, Service::AppDataPaths::factoryTransferFunctionPresets());
    EXPECT_EQ (p.pluginPresets->extension, "plvpreset");
    EXPECT_EQ (p.pluginPresets->userDirectory, Service::AppDataPaths::userPluginPresets());
    EXPECT_EQ (p.pluginPresets->factoryDirectory, Service::AppDataPaths::factoryPluginPresets());
    EXPECT_TRUE (p.pluginPresets->metadataLoader);
    EXPECT_TRUE (p.pluginPresets->userDirectory.isAChildOf (place.root)); // nothing outside the test's folder
    EXPECT_FALSE (p.accountStore().hasRefreshToken());

    // Every group binds slot k to lane k, with the renderer to wake.
    const auto& mixer = p.transferFunction->laneMixer;
    ASSERT_NE (p.transferFunction->getRenderer(), nullptr);
    ASSERT_NE (p.transferFunction->getVisualizerDispatcher(), nullptr);
    for (const auto kind : plugin_core::AutomationSlotBank::kinds)
        for (int k = 0; k < mixer.numLanes; ++k)
        {
            auto* slot = p.getAutomationSlots().slot (kind, k);
            ASSERT_TRUE (slot->isBound());
            // The binding is checked by lane id as well as by position, because positions shift
            // when lanes are removed.
            EXPECT_EQ (slot->getLaneId(), mixer.lanes[(size_t) k].laneId);
            EXPECT_EQ (slot->getRenderer(), p.transferFunction->getRenderer());
        }

    // The first table is rendered and waits for the audio thread.
    ASSERT_TRUE (p.transferFunction->tables.isTableReady());
    // Takes the waiting table in the audio thread's place. This also lets the last check of the
    // test speak for the edit made there and not for the table of the start.
    p.transferFunction->tables.acquireLatestTable();
    std::vector<double> expected ((size_t) dsp_core::LaneMixer::tableSize);
    mixer.renderByMode (expected.data());
    // Compares samples 0, 511, 1022 and so on with a direct render of the same mixer, which covers
    // the whole width without a check per sample.
    for (size_t i = 0; i < expected.size(); i += 511)
        EXPECT_NEAR (p.transferFunction->tables.activeTable().samples[i], expected[i], 1e-12) << i;

    // The renderer runs: an edit reaches the audio thread's hand-over without anyone asking.
    p.controller->setLaneAmplitude (0, 0.123);
    // No render is requested here. Pumping messages gives the running renderer the time to notice
    // the edit and publish a table.
    pumpMessages (60);
    EXPECT_TRUE (p.transferFunction->tables.isTableReady());
}

TEST (ProcessorWiring, ManagersReachThePresetLoadsAndThePresetPath)
{
    IsolatedPlace place;
    PluginAudioProcessor p;

    const auto curveFile = writeFile (place.file ("c/Edge.tfunc"), curveBytes (curve (3.0)));
    ASSERT_TRUE (p.transferFunctionPresets->loadPreset (curveFile));
    // Loading a curve posts its restore to the message queue, so the undo step and the current
    // file are checked after the queue has run.
    pumpMessages();
    EXPECT_EQ (p.transferFunctionPresets->getCurrentPresetFile(), curveFile);
    EXPECT_EQ (p.undoCoordinator->getUndoManager().getUndoDescription(), "Load Preset: Edge");

    juce::MemoryBlock saved;
    p.savePluginPreset (saved);
    const auto presetFile = writeFile (place.file ("p/Keeper.plvpreset"), saved);
    // Returns the processor to its defaults between saving and loading, and ends the saved state's
    // own presence before the file is read back.
    p.initializePreset();
    // Unlike the curve above, a plugin preset is in place when the call returns, so nothing is
    // pumped before the checks.
    ASSERT_TRUE (p.pluginPresets->loadPreset (presetFile));
    EXPECT_EQ (p.pluginPresets->getCurrentPresetFile(), presetFile);
    EXPECT_EQ (p.currentPresetPath, presetFile.getFullPathName());
    EXPECT_EQ (p.undoCoordinator->getUndoManager().getUndoDescription(), "Load Plugin Preset: Keeper");

    // Saving through the manager writes what the processor serialises.
    const auto target = Service::AppDataPaths::userPluginPresets().getChildFile ("Saved.plvpreset");
    ASSERT_TRUE (p.pluginPresets->savePreset (target));
    juce::MemoryBlock written;
    target.loadFileAsData (written);
    EXPECT_TRUE (Service::PluginPresetSerializer::deserialize (written.getData(), (int) written.getSize()).ok);

    // A file that fails validation is refused by the manager and leaves nothing behind.
    p.pluginPresets->currentArtist = "Shown";
    // The file has the right extension but holds curve data, so the refusal must come from its
    // content.
    const auto bad = writeFile (place.file ("p/Bad.plvpreset"), curveBytes (curve (1.0)));
    const auto undoDepth = p.undoCoordinator->getUndoManager().getUndoDescriptions().size();
    EXPECT_FALSE (p.pluginPresets->loadPreset (bad));
    // The path is still that of the file saved above, since saving made it the current preset.
    EXPECT_EQ (p.currentPresetPath, target.getFullPathName());
    EXPECT_EQ (p.pluginPresets->currentArtist, "Shown");
    EXPECT_EQ (p.undoCoordinator->getUndoManager().getUndoDescriptions().size(), undoDepth);

    p.transferFunctionPresets->currentArtist = "Curve artist";
    const auto badCurve = writeFile (place.file ("c/Bad.tfunc"), juce::MemoryBlock ("junk", 4));
    EXPECT_FALSE (p.transferFunctionPresets->loadPreset (badCurve));
    // A restore posted by mistake would act now, so the checks that follow also cover late
    // effects.
    pumpMessages();
    EXPECT_EQ (p.transferFunctionPresets->currentArtist, "Curve artist");
    EXPECT_EQ (p.undoCoordinator->getUndoManager().getUndoDescriptions().size(), undoDepth);
}

TEST (ProcessorWiring, RemovingLanesDownToOneSwitchesBlendToScanButNotSeries)
{
    IsolatedPlace place;

    for (const auto mode : { MixerMode::Blend, MixerMode::Series })
    {
        PluginAudioProcessor p;
        p.setMixerMode (mode);
        std::vector<MixerMode> reported;
        // Installed after the start mode is set, so that only reports caused by the removals are
        // collected.
        p.onMixerModeChanged = [&] (MixerMode m) { reported.push_back (m); };

        while (p.transferFunction->laneMixer.numLanes > 1)
            p.controller->removeLane (p.transferFunction->laneMixer.numLanes - 1);

        const auto expected = mode == MixerMode::Blend ? MixerMode::Scan : MixerMode::Series;
        EXPECT_EQ (p.transferFunction->laneMixer.mixerMode.load(), (int) expected);
        if (mode == MixerMode::Blend)
            EXPECT_EQ (reported, std::vector<MixerMode> { MixerMode::Scan });
        else
            EXPECT_TRUE (reported.empty());
    }
}

TEST (ProcessorWiring, DuplicatingALaneInScanModeMovesMorphOnly)
{
    IsolatedPlace place;

    for (const auto mode : { MixerMode::Scan, MixerMode::Blend })
    {
        PluginAudioProcessor p;
        p.setMixerMode (mode);
        auto* morph = p.parameters.getParameter ("morph");
        morph->setValueNotifyingHost (0.5f);

        // The call returns the new lane's index; without a new lane the comparison of Morph would
        // say nothing.
        ASSERT_GE (p.controller->addLane (-1), 0);

        if (mode == MixerMode::Scan)
            EXPECT_NEAR (morph->getValue(), (float) p.transferFunction->laneMixer.scanPosition.load(), 1e-6);
        else
            EXPECT_FLOAT_EQ (morph->getValue(), 0.5f);
    }
}

TEST (ProcessorWiring, PostedLoadsAndRestoresDoNothingOnceTheProcessorIsGone)
{
    IsolatedPlace place;
    juce::MemoryBlock state;
    {
        // Makes the saved state differ from a new processor, nine lanes against ten, so that the
        // restore has lanes to change.
        PluginAudioProcessor source;
        source.controller->removeLane (0);
        source.getStateInformation (state);
    }

    auto p = std::make_unique<PluginAudioProcessor>();
    const auto file = writeFile (place.file ("c/Late.tfunc"), curveBytes (curve (2.0)));
    ASSERT_TRUE (p->transferFunctionPresets->loadPreset (file));    // posts the restore
    // Restoring from a thread other than the message thread is what leaves the lane part waiting
    // in the queue.
    std::thread host ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); }); // posts the lanes
    // The thread uses the processor and the state block by reference, so it must finish before the
    // processor is destroyed.
    host.join();

    // Must stay between the posting and the pumping. The posted calls then run with their target
    // already destroyed, and reaching the end without a crash is the result.
    p.reset();
    pumpMessages(); // both posted calls find no processor
    SUCCEED();
}
