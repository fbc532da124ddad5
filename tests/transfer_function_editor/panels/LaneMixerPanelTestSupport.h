#pragma once

#include "dsp_core/MessagePump.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include <memory>

namespace lane_mixer_test
{

using transfer_function_editor::Controllers::CurveEditorController;

inline void setLaneCount (dsp_core::LaneMixer& mixer, int count)
{
    while (mixer.numLanes > count && mixer.removeLane (mixer.numLanes - 1)) {}
    while (mixer.numLanes < count && mixer.addLane() >= 0) {}
}

// A window-sized top-level component holding an active panel over its own mixer and controller,
// with every lane at amplitude 0.5 and no depths, and no lane selected.
struct PanelRig
{
    explicit PanelRig (int lanes = 5, int width = 400, int height = 115)
    {
        setLaneCount (mixer, lanes);
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            mixer.setLaneAmplitude (i, 0.5);
            mixer.setLaneBlendDepth (i, 0.0);
            mixer.lanes[(size_t) i].customName = {};
        }
        controller = std::make_unique<CurveEditorController> (mixer, &undo);
        controller->setSelectedLane (-1);

        window.setBounds (0, 0, width + 40, height + 300);
        window.setVisible (true);
        panel = std::make_unique<LaneMixerPanel> (*controller);
        window.addAndMakeVisible (*panel);
        panel->setBounds (10, 250, width, height);
        panel->activate (controller->captureSnapshot());
    }

    // Width of the panel whose strip is given `stripWidth`: the 60-px left column, its 4-px gap,
    // the 34 px of lane buttons and the 1-px margins.
    static int panelWidthForStrip (int stripWidth) { return stripWidth + 34 + 60 + 4 + 2; }

    int undoSteps()
    {
        int steps = 0;
        while (controller->canUndo())
        {
            controller->undo();
            ++steps;
        }
        return steps;
    }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    std::unique_ptr<CurveEditorController> controller;
    juce::Component window;
    std::unique_ptr<LaneMixerPanel> panel;
};

} // namespace lane_mixer_test
