// Gallery pages of the transfer-function panel over a controller of its own: no lane selected,
// each of the five tools, the lane strip in Scan mode, morph edit on over a spline lane, and a
// frame of the ski game sliding down the mixed curve.

#include "gallery/GalleryTheme.h"

#include "dsp_core/SeamlessTransferFunction.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/ThemePalette.h"

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace transfer_function_panel_gallery_cases {

namespace
{

using transfer_function_editor::EditingTool;
using transfer_function_editor::TransferFunctionPanel;
using transfer_function_editor::Controllers::CurveEditorController;

// Samples f at 1024 evenly spaced points. Dividing by 1023 makes the first point exactly x = -1
// and the last x = 1.
std::vector<juce::Point<double>> sampled (const std::function<double (double)>& f)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 1024; ++i)
    {
        const double x = -1.0 + 2.0 * i / 1023.0;
        points.push_back ({ x, f (x) });
    }
    return points;
}

// The editor stand-in: its background, the panel filling it and, for the game, the overlay over it.
class PanelHost : public juce::Component
{
public:
    // A negative selectedLane leaves no lane selected, and the tool argument is then ignored.
    PanelHost (int selectedLane, EditingTool tool)
    {
        auto& mixer = curves->laneMixer;
        // Tops the mixer up to three lanes, and gives up when addLane returns a negative value, so
        // a refusal can't loop forever.
        while (mixer.numLanes < 3 && mixer.addLane() >= 0) {}
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            auto& lane = mixer.lanes[(size_t) i];
            // Gives each lane its own level and steepness so they can be told apart: lanes 0, 1
            // and 2 get amplitudes 0.4, 0.6 and 0.8 and slopes 1.5, 2.5 and 3.5.
            lane.amplitude = 0.4 + 0.2 * i;
            for (size_t s = 0; s < lane.table.size(); ++s)
            {
                const double x = -1.0 + 2.0 * (double) s / (double) (lane.table.size() - 1);
                lane.table[s] = std::tanh ((1.5 + i) * x) * 0.9;
            }
        }

        controller = std::make_unique<CurveEditorController> (mixer, &undo);
        // The panel is built with nothing selected; a wanted lane is selected further down, when
        // the panel is already there.
        controller->setSelectedLane (-1);
        panel = std::make_unique<TransferFunctionPanel> (*controller);
        addAndMakeVisible (*panel);
        // This curve is a formula for display and isn't computed from the lanes filled above.
        // startSkiing() repeats the same formula, so the two must be changed together.
        panel->setMixCurve (sampled ([] (double x) { return std::tanh (2.2 * x) * 0.85 + 0.1 * std::sin (6.0 * x); }));

        if (selectedLane >= 0)
        {
            // The lane is selected before the tool, since the tool works on the selected lane.
            // Spline has its own way in through the controller, and the other tools are switched
            // to only if they aren't current already.
            controller->setSelectedLane (selectedLane);
            if (tool == EditingTool::Spline)
                controller->enterSplineTool ("Enter Spline Mode");
            else if (tool != panel->getToolCoordinator()->getCurrentTool())
                controller->setEditingToolForUser ((int) tool, "Switch");
            // The editor's onToolChanged does this after every switch.
            panel->refreshEditingModeUi();
            // The editor's visualizer feed hands the spline tool's anchors to the visualizer.
            if (tool == EditingTool::Spline)
                panel->getVisualizer()->setAnchors (panel->getToolCoordinator()->getSplineAnchorMarkers());
            // Repeats the formula that filled this lane's table, so a change to one needs the same
            // change in the other.
            panel->setSelectedLaneCurve (sampled ([selectedLane] (double x) { return std::tanh ((1.5 + selectedLane) * x) * 0.9; }));
        }
    }

    ~PanelHost() override
    {
        // The overlay was given a pointer to the panel, and the panel a reference to the
        // controller, so each goes before what it points to.
        overlay.reset();
        panel.reset();
    }

    // Call this once the host has its size, because the overlay takes its bounds from it before
    // the game starts.
    void startSkiing()
    {
        // Puts the curve the panel displays into the data handed to the game, so that the skier's
        // slope matches the drawn line. The divisor 1023 assumes 1024 entries.
        for (size_t i = 0; i < curves->visualizerMixCurve.size(); ++i)
        {
            const double x = -1.0 + 2.0 * (double) i / 1023.0;
            curves->visualizerMixCurve[i] = std::tanh (2.2 * x) * 0.85 + 0.1 * std::sin (6.0 * x);
        }
        overlay = std::make_unique<transfer_function_editor::HalvoSkiGameOverlay> (*curves, panel.get());
        addChildComponent (*overlay);
        // The host's size hasn't changed, so JUCE won't call this for the new child; without it
        // the game would start on an overlay with no area.
        resized();
        overlay->startGame();
        // Steps the game by hand, so the picture catches it under way without waiting for a timer.
        for (int i = 0; i < 45; ++i)
            overlay->step();
    }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[0]); }

    void resized() override
    {
        panel->setBounds (getLocalBounds());
        // Comes after setBounds so that the default layout is worked out for the new size.
        panel->snapToDefaultLayout();
        if (overlay != nullptr)
            overlay->setBounds (getLocalBounds());
    }

    // Order matters here: the mixer lives inside curves, the controller uses that mixer and undo,
    // and the panel uses the controller. Each is declared after what it depends on and so is
    // destroyed before it.
    std::unique_ptr<dsp_core::SeamlessTransferFunction> curves = std::make_unique<dsp_core::SeamlessTransferFunction>();
    juce::UndoManager undo;
    std::unique_ptr<CurveEditorController> controller;
    std::unique_ptr<TransferFunctionPanel> panel;
    std::unique_ptr<transfer_function_editor::HalvoSkiGameOverlay> overlay;
};

constexpr int width = 530, height = 525;

gallery::Registration page { "transfer_function_panel", [] (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());

    {
        PanelHost host (-1, EditingTool::Paint);
        sink.render ("no_lane", host, width, height);
    }

    const std::pair<const char*, EditingTool> tools[] = { { "paint", EditingTool::Paint }, { "spline", EditingTool::Spline },
                                                         { "equation", EditingTool::Equation }, { "preset", EditingTool::Preset },
                                                         { "harmonic", EditingTool::Harmonic } };
    for (const auto& [name, tool] : tools)
    {
        // A fresh host for each tool, so no tool inherits what the one before it left behind.
        PanelHost host (1, tool);
        if (tool == EditingTool::Paint)
            host.panel->handleBrushMenuResult (2); // Roller: the brush outline shows
        sink.render (juce::String ("tool_") + name, host, width, height);
    }

    {
        PanelHost host (-1, EditingTool::Paint);
        host.panel->getLaneMixerPanel()->setMixerModeDisplay (1);
        sink.render ("scan_mode", host, width, height);
    }

    {
        PanelHost host (0, EditingTool::Spline);
        sink.render ("morph_edit_on", host, width, height, [&host] (juce::Component&)
        {
            auto& button = host.panel->getMorphEditButton();
            // Setting the state silently and then calling onClick runs the handler exactly once,
            // with the button already on. A notification from setToggleState could run it a second
            // time.
            button.setToggleState (true, juce::dontSendNotification);
            button.onClick();
        });
    }

    {
        PanelHost host (-1, EditingTool::Paint);
        // Starts the game inside the callback, when the host has been given its size.
        sink.render ("ski_game", host, width, height, [&host] (juce::Component&) { host.startSkiing(); });
    }
} };

} // namespace

} // namespace transfer_function_panel_gallery_cases
