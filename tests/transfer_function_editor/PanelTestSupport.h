#pragma once

#include "dsp_core/MessagePump.h"
#include "plugin/PluginAudioProcessor.h"
#include "tools/ToolTestSupport.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace panel_test
{

using transfer_function_editor::EditingTool;
using transfer_function_editor::TransferFunctionPanel;

// The whole panel over a real processor's controller, 530 x 525 as in the editor.
struct PanelFixture : ::testing::Test
{
    PanelFixture()
    {
        panel = std::make_unique<TransferFunctionPanel> (controller());
        panel->setBounds (0, 0, 530, 525);
        settle();
    }

    ~PanelFixture() override { panel.reset(); }

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor.controller; }
    transfer_function_editor::ToolCoordinator& coordinator() { return *panel->getToolCoordinator(); }
    ui_core::WaveformVisualizer& visualizer() { return *panel->getVisualizer(); }
    dsp_core::LaneMixer& mixer() { return controller().getLaneMixer(); }

    // Runs a running layout animation to its end, step by step as the timer would.
    int settle()
    {
        int steps = 0;
        while (panel->isAnimating() && steps < 100)
        {
            panel->stepAnimation();
            ++steps;
        }
        return steps;
    }

    // A click as the framework delivers it: a toggling button flips first, then onClick runs.
    static void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        if (button.onClick)
            button.onClick();
    }

    void clickMode (EditingTool tool) { click (*panel->getModeButton (tool)); }

    void selectLane (int lane)
    {
        controller().setSelectedLane (lane);
        settle();
    }

    std::vector<juce::String> undoNames()
    {
        auto names = tool_test::undoNames (controller());
        pump();
        return names;
    }

    // Undo and redo leave the controller restoring until a posted message clears it; the panel
    // ignores mode clicks meanwhile, as it should.
    static void pump() { dsp_core_test::pumpMessages (20); }
    void undo() { controller().undo(); pump(); }
    void redo() { controller().redo(); pump(); }

    void clearHistory() { controller().getUndoManager().clearUndoHistory(); }

    PluginAudioProcessor processor;
    std::unique_ptr<TransferFunctionPanel> panel;
};

} // namespace panel_test
