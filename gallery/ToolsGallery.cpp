// The editing tools at work over a real controller and lane mixer: a spline lane with its
// anchors, a selection and a marquee; a lane painted by a stroke, with the brush outline.

#include "gallery/GalleryRegistry.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/services/BrushSettings.h"
#include "transfer_function_editor/tools/PaintTool.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace tools_gallery_cases {

namespace
{
using transfer_function_editor::PaintTool;
using transfer_function_editor::SplineAnchorMarker;
using transfer_function_editor::SplineStateUpdate;
using transfer_function_editor::SplineTool;
using transfer_function_editor::Controllers::CurveEditorController;
using ui_core::WaveformVisualizer;

// Width and height of the square pictures on this page, in pixels.
constexpr int side = 360;

// Builds the look from the variant's two hues. The secondary hue serves both the dark background
// (brightness 0.09) and the lane curve (0.95), and the anchor halo reuses the lane curve's colour,
// so lane and anchors read as one. Grid and gesture colours are fixed and ignore the variant.
ui_core::WaveformVisualizerStyle toolStyle (const gallery::Variant& variant)
{
    ui_core::WaveformVisualizerStyle style;
    style.backgroundColour = juce::Colour::fromHSV (variant.secondaryHue, 0.35f, 0.09f, 1.0f);
    style.curveColour = juce::Colour::fromHSV (variant.primaryHue, 0.85f, 0.95f, 1.0f);
    style.laneCurveColour = juce::Colour::fromHSV (variant.secondaryHue, 0.5f, 0.95f, 1.0f);
    style.gridColour = juce::Colour (0xFF3A3A3A);
    style.cornerRadius = 8.0f;
    style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = 6.0f;
    style.anchorStyle.haloColour = style.laneCurveColour;
    style.anchorStyle.haloAlpha = 0.35f;
    style.anchorStyle.haloAlphaSelected = 0.8f;
    style.anchorStyle.gestureColour = juce::Colour (0xFFFFC040);
    return style;
}

// The curves of the editing state: lane 0 over the whole mix.
void showCurves (WaveformVisualizer& v, const dsp_core::LaneMixer& mixer)
{
    // renderByMode gets only a pointer and no length, so the buffer must already hold a full
    // table.
    std::vector<double> mix (dsp_core::LaneMixer::tableSize);
    mixer.renderByMode (mix.data());

    const auto& lane = mixer.lanes[0].table;
    std::vector<juce::Point<double>> lanePoints, mixPoints;
    // The tiny floor stands in for zero when the mix is silent, so the division below gives 0
    // instead of NaN.
    double peak = 1e-9;
    for (double m : mix)
        peak = std::max (peak, std::abs (m));
    for (int i = 0; i < 1024; ++i)
    {
        // Spreads 1024 points over the table: i = 0 reads the first entry and i = 1023 exactly the
        // last. The product comes before the integer division, since i / 1023 alone would be 0 for
        // every point but the last.
        const int k = i * (dsp_core::LaneMixer::tableSize - 1) / 1023;
        const double x = -1.0 + 2.0 * i / 1023.0;
        lanePoints.push_back ({ x, lane[(size_t) k] });
        // Just the mix is scaled to its peak, so a mix reaching 1.6 is drawn up to 1. The lane
        // above keeps its raw values, so the heights of the two curves can't be compared directly.
        mixPoints.push_back ({ x, mix[(size_t) k] / peak });
    }
    v.setLaneCurve (lanePoints);
    v.setMixCurve (mixPoints);
}

// The markers a spline tool shows, as the editor builds them.
std::vector<SplineAnchorMarker> markersOf (const SplineTool& tool)
{
    std::vector<SplineAnchorMarker> markers;
    const auto& anchors = tool.getAnchors();
    for (int i = 0; i < (int) anchors.size(); ++i)
    {
        const auto& a = anchors[(size_t) i];
        // Maps -1..1 to the 0..1 the markers use: the anchor (-0.6, -0.2) becomes (0.2, 0.4). The
        // first flag is set for anchors within 0.001 of x = -1 or x = 1, a tolerance that spares
        // an exact floating-point comparison.
        markers.push_back ({ tool.idOf (i), (a.x + 1.0) / 2.0, (a.y + 1.0) / 2.0,
                             std::abs (a.x + 1.0) < 0.001 || std::abs (a.x - 1.0) < 0.001, a.hasMorphGesture(), false });
    }
    return markers;
}

// A spline tool and a visualizer joined over one mixer. The constructor prepares lane and tool;
// connect() does what depends on the size and so belongs in the render callback. The update
// handler captures this, so a scene must stay where it was built.
struct SplineScene
{
    explicit SplineScene (bool odd)
    {
        controller.setSelectedLane (0);
        auto& lane = mixer.lanes[0];
        lane.contentType = dsp_core::LaneMixer::Spline;
        lane.oddSymmetryEnabled = odd;
        lane.anchors.clear();
        // Seven anchors, indexed 0 to 6 and point-symmetric about the one at the origin: 0 pairs
        // with 6, 1 with 5, 2 with 4. The same set therefore fits the scenes with odd symmetry on
        // and off, and the selections below count on these indices.
        for (auto [x, y] : { std::pair { -1.0, -0.9 }, { -0.6, -0.2 }, { -0.25, -0.65 }, { 0.0, 0.0 }, { 0.25, 0.65 }, { 0.6, 0.2 }, { 1.0, 0.9 } })
        {
            dsp_core::AnchorPoint a;
            a.x = x;
            a.y = y;
            lane.anchors.push_back (a);
        }
        // Silences the other lanes first. The 0.6 for lane 2 has to come after this loop, which
        // would otherwise zero it again whenever more than two lanes are in use.
        for (int i = 1; i < mixer.numLanes; ++i)
            mixer.lanes[(size_t) i].amplitude = 0.0;
        mixer.lanes[0].amplitude = 1.0;
        mixer.lanes[2].amplitude = 0.6; // the mix differs from the lane
        controller.setSelectedLaneSplineAnchors (lane.anchors, {});

        tool.onStateUpdate = [this] (const SplineStateUpdate& u)
        {
            // One update can carry several changes, so each flag is tested on its own. The
            // collection is checked because the visualizer may have none yet.
            if (u.has (SplineStateUpdate::selectionFlag) && visualizer.getAnchorCollection() != nullptr)
                visualizer.getAnchorCollection()->setSelectedAnchors (u.selectedIds);
            if (u.has (SplineStateUpdate::marqueeFlag))
            {
                // A marquee without width or height counts as no marquee, so an empty rectangle
                // takes the old one off the picture.
                if (u.marquee.getWidth() > 0.0f && u.marquee.getHeight() > 0.0f)
                    visualizer.setSelectionRect (u.marquee);
                else
                    visualizer.clearSelectionRect();
            }
        };
        // The snapshot is taken once the lane's type, symmetry and anchors are set, so that the
        // tool starts from them, and after the handler is in place, so that no update is missed.
        tool.activate (controller.captureSnapshot());
        visualizer.setStyle (toolStyle (gallery::Variant()));
    }

    // Lays the tool over the laid-out visualizer and shows its anchors.
    void connect()
    {
        // Both rectangles are read from the visualizer, so it must have its final size by now;
        // otherwise anchorToPixel and the mouse positions would rest on an empty plot. The tool
        // isn't added as a child: it just shares the visualizer's coordinates.
        tool.setBounds (visualizer.getLocalBounds());
        tool.setPlotArea (visualizer.getPlotBounds());
        visualizer.setAnchorMode (1);
        visualizer.setAnchors (markersOf (tool));
        showCurves (visualizer, mixer);
    }

    // The order matters: the controller refers to the mixer and the tool to the controller, so
    // each is built after what it uses and destroyed before it.
    dsp_core::LaneMixer mixer;
    CurveEditorController controller { mixer, nullptr };
    SplineTool tool { controller };
    WaveformVisualizer visualizer;
};

// Makes a left-button event at p in c's own coordinates. p is also passed as the mouse-down
// position, so even a drag event reports no distance from its start; a tool under test has to
// remember where its own mouseDown was.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

// Each picture gets a scene or tool of its own, so no selection, marquee or stroke carries over
// into the next. The variant reaches the pictures through the style alone, which replaces the
// default one set by the scene's constructor.
void renderPage (gallery::Sink& sink)
{
    const auto style = toolStyle (sink.variant());

    {
        SplineScene scene (false);
        scene.visualizer.setStyle (style);
        sink.render ("spline-anchors", scene.visualizer, side, side, [&] (juce::Component&) { scene.connect(); });
    }
    {
        SplineScene scene (false);
        scene.visualizer.setStyle (style);
        sink.render ("spline-selection", scene.visualizer, side, side, [&] (juce::Component&)
        {
            scene.connect();
            // Follows connect(), so the markers are already there when the selection reaches the
            // visualizer. Anchor 5, at (0.6, 0.2), is hovered but not selected, which puts both
            // states in one picture.
            scene.tool.setSelection ({ 1, 2 }, 2);
            scene.visualizer.setAnchorHovered (scene.tool.idOf (5), true);
        });
    }
    {
        SplineScene scene (true);
        scene.visualizer.setStyle (style);
        sink.render ("spline-odd-pair-selected", scene.visualizer, side, side, [&] (juce::Component&)
        {
            scene.connect();
            // Anchor 4 is at x = 0.25 and its partner, anchor 2, at x = -0.25. This scene is the
            // one built with odd symmetry on.
            scene.tool.setSelection ({ 4 }, 4); // its mirrored partner joins
        });
    }
    {
        SplineScene scene (false);
        scene.visualizer.setStyle (style);
        sink.render ("spline-marquee", scene.visualizer, side, side, [&] (juce::Component&)
        {
            scene.connect();
            // The drag runs from upper left to lower right and encloses anchors 1, 2 and 3, at x =
            // -0.6, -0.25 and 0. It starts away from every anchor, so that it opens a marquee
            // instead of grabbing one.
            const auto from = scene.tool.anchorToPixel ({ -0.75, 0.2 });
            const auto to = scene.tool.anchorToPixel ({ 0.1, -0.8 });
            scene.tool.mouseDown (eventOn (scene.tool, from));
            // No mouseUp follows, because the picture is of a marquee still being drawn.
            scene.tool.mouseDrag (eventOn (scene.tool, to));
            scene.visualizer.setAnchors (markersOf (scene.tool));
        });
    }
    {
        dsp_core::LaneMixer mixer;
        CurveEditorController controller { mixer, nullptr };
        controller.setSelectedLane (0);
        for (int i = 1; i < mixer.numLanes; ++i)
            mixer.lanes[(size_t) i].amplitude = 0.0;
        mixer.lanes[0].amplitude = 1.0;
        mixer.lanes[2].amplitude = 0.6;

        PaintTool tool (controller);
        tool.activate (controller.captureSnapshot());
        mixer.lanes[0].oddSymmetryEnabled = false;

        WaveformVisualizer v;
        v.setStyle (style);
        sink.render ("paint-stroke", v, side, side, [&] (juce::Component&)
        {
            // A stroke across the upper right, then the cursor resting where it ended.
            tool.applyStroke (0.55, 0.9, false);
            // Thirty small steps take the stroke from (0.55, 0.9) to (0.91, 0.78).
            for (int i = 1; i <= 30; ++i)
                tool.continueStroke (0.55 + 0.012 * i, 0.9 - 0.004 * i);
            tool.endStroke();

            // The cursor shows the outline of a large Roller, the brush chosen after the stroke.
            auto& brush = controller.getBrushSettings();
            brush.brushType = transfer_function_editor::Services::BrushType::Roller;
            brush.createStrategy();
            brush.applySizePreset (transfer_function_editor::Services::BrushSize::Large);

            showCurves (v, mixer);
            const double x01 = tool.getLastX01();
            // Turns the 0..1 position into a table index, so 0.955 gives 15645, and the clamp
            // keeps the lookup inside the table. The cursor's height is then read from the painted
            // lane, which sets it on the curve.
            const int k = std::clamp ((int) (x01 * 16383.0), 0, 16383);
            v.showPaintCursor (x01, (mixer.lanes[0].table[(size_t) k] + 1.0) / 2.0);
            // Scales the radius from table entries to pixels: 512 entries on a plot 320 pixels
            // wide make 10 pixels. It must be read after the size preset is applied.
            v.setBrushOutlineRadius (controller.getBrushSettings().parameters.radius * (int) v.getPlotBounds().getWidth() / 16384);
            v.setBrushOutlineVisible (true);
        });
    }
}

gallery::Registration registration { "tools", renderPage };

} // namespace

} // namespace tools_gallery_cases
