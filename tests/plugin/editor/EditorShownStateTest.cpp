#include "plugin/editor/EditorTestSupport.h"
#include "service/library/PresetFileUtils.h"
#include "support/HeadlessWindow.h"
#include "plugin/PluginStateSerializer.h"
#include "support/HeldFileOpen.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include <thread>

// What the editor shows follows the state after every change that can alter it, whichever way the
// change came (a preset step, an undo, a host restore).
namespace editor_shown_state_test {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using editor_test::pumpUntil;

// Two plug-in presets of two lanes each, with different lane names, and the editor in a headless
// window over a state that is neither of them.
struct EditorShownStateTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        auto& c = controller();
        while (c.getLaneMixer().numLanes > 2)
            c.removeLane (c.getLaneMixer().numLanes - 1);
        while (c.getLaneMixer().numLanes < 2)
            c.addLane (c.getLaneMixer().numLanes - 1);

        savePresetNamed ("A Morph Blend", { "Soft Clip", "Foldback" });
        savePresetNamed ("B Series Chain", { "Asymmetric Tube", "Staircase" });
        name ({ "Tape", "Hysteresis" });

        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        editor->grabKeyboardFocus();
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    void name (const juce::StringArray& names)
    {
        for (int i = 0; i < names.size(); ++i)
            controller().setLaneCustomName (i, names[i]);
    }

    void savePresetNamed (const juce::String& file, const juce::StringArray& names)
    {
        name (names);
        preset_load_test::writeFile (processor->pluginPresets->userDirectory.getChildFile (file + ".plvpreset"),
                                     preset_load_test::PresetLoadFixture::savePreset (*processor));
    }

    void clickOn (juce::Component& target)
    {
        window->click (editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat(), 60);
    }

    juce::StringArray labels()
    {
        auto& strip = editor->getTransferFunctionPanel()->getLaneMixerPanel()->getStrip();
        juce::StringArray texts;
        for (int i = 0; i < strip.getNumLabels(); ++i)
            texts.add (strip.getLabel (i)->getButtonText());
        return texts;
    }
};

TEST_F (EditorShownStateTest, LaneLabelsNameTheLanesAfterLoadsUndoAndHostRestoresThatKeepTheLaneCount)
{
    ASSERT_NE (editor->getTransferFunctionPanel()->getLaneMixerPanel(), nullptr);
    ASSERT_EQ (labels(), (juce::StringArray { "Tape", "Hysteresis" }));

    juce::MemoryBlock hostState;
    processor->getStateInformation (hostState);

    const auto ctrlZ = halvo_test::x11Letter ('z', juce::ModifierKeys::commandModifier);
    struct Step
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray names;
    };
    const Step steps[] = {
        { "next preset", [&] { clickOn (editor->getPresetPanel()->getNextButton()); }, { "Soft Clip", "Foldback" } },
        { "rename, then next preset", [&] { name ({ "Warm" }); clickOn (editor->getPresetPanel()->getNextButton()); },
          { "Asymmetric Tube", "Staircase" } },
        { "previous preset", [&] { clickOn (editor->getPresetPanel()->getPreviousButton()); }, { "Soft Clip", "Foldback" } },
        { "undo of the load", [&] { window->press (ctrlZ); }, { "Asymmetric Tube", "Staircase" } },
        { "host restore", [&] { processor->setStateInformation (hostState.getData(), (int) hostState.getSize()); },
          { "Tape", "Hysteresis" } },
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_TRUE (pumpUntil ([&] { return labels() == step.names; }))
            << step.what << ": the labels show " << labels().joinIntoString (", ").toStdString();
        EXPECT_EQ (controller().getLaneMixer().numLanes, 2) << step.what;
    }
}


// A host restore into the open editor whose preset file does not answer (held here): the restore
// returns, the strip names the file by its path with no credit (never the previous preset's), and
// shows the file's title and credit once the file answers.
TEST_F (EditorShownStateTest, TheStripCreditsARestoredPresetOnceItsFileAnswers)
{
    const auto file = preset_load_test::writeFile (place.file ("Elsewhere/Held.plvpreset"),
                                                   Service::PluginPresetSerializer::serialize (processor->transferFunction->laneMixer,
                                                                                               processor->parameters.copyState(), processor->settings,
                                                                                               "Ada", "Warm tape", {})
                                                       .data);
    // As a version that did not keep a file's credit in the state saved it: the file is read for it.
    juce::MemoryBlock state;
    {
        PluginAudioProcessor source;
        source.setPresetInForce (file.getFullPathName());
        source.getStateInformation (state);
        auto trees = plugin_core::PluginStateSerializer::readBlock (state.getData(), state.getSize());
        trees.laneMixer.removeProperty ("currentPresetCreditKept", nullptr);
        state.reset();
        plugin_core::PluginStateSerializer::appendTrees (state, trees);
    }
    juce::MemoryBlock before;
    processor->savePluginPreset (before);
    ASSERT_TRUE (processor->loadPluginPreset (before.getData(), (int) before.getSize(), {}, "Before", { "Previous", "of the preset before" }, "before"));
    const auto tooltip = [&] { return editor->getPresetPanel()->getPresetMenu().getPresetButton().getTooltip(); };
    ASSERT_EQ (tooltip(), "Before (preview) by Previous : of the preset before");

    const halvo_test::HeldFileOpen::Scope heldOpens;
    halvo_test::HeldFileOpen::hold (file);
    // Were the restore to wait for the file, the file is let go after a long while and the test fails.
    std::atomic<bool> restored { false }, aided { false };
    std::thread guard ([&]
    {
        for (int i = 0; i < 2000 && ! restored; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (! restored)
        {
            aided = true;
            halvo_test::HeldFileOpen::letGo();
        }
    });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    restored = true;
    guard.join();
    ASSERT_FALSE (aided) << "the restore waited for the file";
    EXPECT_EQ (presetLabel (*editor), "Held");
    EXPECT_EQ (tooltip(), "Held");

    halvo_test::HeldFileOpen::letGo();
    EXPECT_TRUE (pumpUntil ([&] { return tooltip().contains ("by Ada"); })) << tooltip();
    EXPECT_EQ (tooltip(), Service::PresetFileUtils::formatDisplayName (presetLabel (*editor), "Ada", "Warm tape"));
}

// The other way round: the state a host saves from a thread of its own follows the editor. It
// holds the tool the user picked last, and a restore of it brings that tool back.
TEST_F (EditorShownStateTest, AHostSaveFromAnotherThreadHoldsTheToolPickedLast)
{
    using transfer_function_editor::EditingTool;
    controller().setSelectedLane (0);
    for (auto tool : { EditingTool::Equation, EditingTool::Spline, EditingTool::Harmonic })
    {
        SCOPED_TRACE ((int) tool);
        ASSERT_TRUE (pumpUntil ([this] { return ! editor->getTransferFunctionPanel()->isAnimating(); }));
        clickOn (*editor->getTransferFunctionPanel()->getModeButton (tool));
        ASSERT_EQ (coordinator().getCurrentTool(), tool);

        juce::MemoryBlock saved;
        std::thread host ([&] { processor->getStateInformation (saved); });
        host.join();

        PluginAudioProcessor restored;
        restored.editingMode = (int) EditingTool::Paint;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (restored.editingMode, (int) tool);
    }
}

} // namespace editor_shown_state_test
