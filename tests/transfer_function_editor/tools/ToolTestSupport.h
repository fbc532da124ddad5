#pragma once

#include "dsp_core/LaneMixer.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tool_test
{

using transfer_function_editor::Controllers::CurveEditorController;

// The undo history's step names, oldest first.
inline std::vector<juce::String> undoNames (CurveEditorController& controller)
{
    auto& undo = controller.getUndoManager();
    std::vector<juce::String> names;
    while (undo.canUndo())
    {
        names.insert (names.begin(), undo.getUndoDescription());
        undo.undo();
    }
    while (undo.canRedo())
        undo.redo();
    return names;
}

// A real lane mixer and controller (its own undo manager) with lane 0 selected, and a visualizer
// of 400 x 200 whose plot the tools map through.
struct ToolFixture : ::testing::Test
{
    ToolFixture()
    {
        controller.setSelectedLane (0);
        visualizer.setBounds (0, 0, 400, 200);
    }

    dsp_core::LaneMixer mixer;
    CurveEditorController controller { mixer, nullptr };
    ui_core::WaveformVisualizer visualizer;

    juce::Rectangle<float> plot() const { return visualizer.getPlotBounds(); }

    // The pixel of curve position (x, y), each in [-1, 1] (linear display).
    juce::Point<float> pixelAt (double x, double y) const
    {
        const auto p = plot();
        return { p.getX() + (float) ((x + 1.0) / 2.0) * p.getWidth(), p.getY() + (float) (1.0 - (y + 1.0) / 2.0) * p.getHeight() };
    }

    juce::MouseEvent eventAt (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        return halvo_test::mouseEventAt (visualizer, position, mods, clicks);
    }
};

} // namespace tool_test
