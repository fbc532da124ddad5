#pragma once

#include "ToolTestSupport.h"

#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/tools/SplineTool.h"

#include <initializer_list>
#include <utility>

namespace tool_test
{

using transfer_function_editor::EditingTool;
using transfer_function_editor::SplineStateUpdate;
using transfer_function_editor::SplineTool;

inline std::vector<dsp_core::AnchorPoint> anchorsAt (std::initializer_list<std::pair<double, double>> points)
{
    std::vector<dsp_core::AnchorPoint> anchors;
    for (auto [x, y] : points)
    {
        dsp_core::AnchorPoint a;
        a.x = x;
        a.y = y;
        anchors.push_back (a);
    }
    return anchors;
}

// The spline tool of a coordinator (without a visualizer) whose active tool is Spline, lying over
// lane 0 exactly over the visualizer; the visualizer's events reach it as the coordinator forwards
// them. Time for the drag throttle is the fixture's `now`.
struct SplineToolFixture : ToolFixture
{
    SplineToolFixture()
    {
        controller.setToolCoordinator (&coordinator);
        coordinator.setActiveTool (EditingTool::Spline);
        tool.setBounds (visualizer.getBounds());
        tool.setPlotArea (visualizer.getPlotBounds());
        tool.clock = [this] { return now; };
        tool.onStateUpdate = [this] (const SplineStateUpdate& u) { updates.push_back (u); };
        tool.onMessage = [this] (const juce::String& m) { messages.push_back (m); };

        visualizer.onMouseEvent = [this] (const juce::MouseEvent& e, const juce::String& type)
        {
            if (type == "mouseDown") tool.mouseDown (e);
            else if (type == "mouseDrag") tool.mouseDrag (e);
            else if (type == "mouseUp") tool.mouseUp (e);
            else if (type == "mouseDoubleClick") tool.mouseDoubleClick (e);
        };

        splineEvents = controller.splineChanged.subscribe ([this] (const auto&) { ++renders; });
        useLane (anchorsAt ({ { -1.0, -1.0 }, { -0.5, -0.25 }, { 0.5, 0.25 }, { 1.0, 1.0 } }), false);
    }

    ~SplineToolFixture() override { controller.setToolCoordinator (nullptr); }

    // Makes lane 0 a spline lane with these anchors and (re)activates the tool on it.
    void useLane (std::vector<dsp_core::AnchorPoint> anchors, bool odd)
    {
        auto& lane = mixer.lanes[0];
        lane.contentType = dsp_core::LaneMixer::Spline;
        lane.oddSymmetryEnabled = odd;
        // Rendered, so the lane's curve is the one its anchors give (as in a real spline lane).
        controller.setSelectedLaneSplineAnchors (anchors, tool.getSplineSettings());
        lane.anchors = std::move (anchors);
        lane.oddSymmetryEnabled = odd;
        tool.activate (controller.captureSnapshot());
        controller.getUndoManager().clearUndoHistory();
        updates.clear();
        renders = 0;
    }

    juce::Point<float> anchorPixel (int index) const
    {
        const auto& a = tool.getAnchors()[(size_t) index];
        return pixelAt (a.x, a.y);
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        const auto m = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        visualizer.mouseDown (eventAt (p, m));
        visualizer.mouseUp (eventAt (p, m));
    }

    // Press at `from`, one drag event per point (10 ms apart), release at the last point.
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = {})
    {
        const auto m = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        visualizer.mouseDown (eventAt (from, m));
        auto last = from;
        for (auto p : path)
        {
            now += 10.0;
            visualizer.mouseDrag (eventAt (p, m));
            last = p;
        }
        visualizer.mouseUp (eventAt (last, m));
    }

    // The full sequence of a double-click as the visualizer reports it.
    void doubleClick (juce::Point<float> p)
    {
        const auto m = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        visualizer.mouseDown (eventAt (p, m, 1));
        visualizer.mouseUp (eventAt (p, m, 1));
        visualizer.mouseDown (eventAt (p, m, 2));
        visualizer.mouseDoubleClick (eventAt (p, m, 2));
        visualizer.mouseUp (eventAt (p, m, 2));
    }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return tool.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    std::vector<std::pair<double, double>> positions() const
    {
        std::vector<std::pair<double, double>> result;
        for (const auto& a : tool.getAnchors())
            result.emplace_back (a.x, a.y);
        return result;
    }

    std::vector<std::pair<double, double>> lanePositions() const
    {
        std::vector<std::pair<double, double>> result;
        for (const auto& a : mixer.lanes[0].anchors)
            result.emplace_back (a.x, a.y);
        return result;
    }

    double now = 1000.0;
    int renders = 0;
    std::vector<SplineStateUpdate> updates;
    std::vector<juce::String> messages;
    // After what the tool's callbacks write to: the coordinator deactivates the tool when it goes.
    transfer_function_editor::ToolCoordinator coordinator { controller, nullptr };
    SplineTool& tool = *coordinator.getSplineTool();
    tfe::SubscriptionToken splineEvents;
};

} // namespace tool_test
