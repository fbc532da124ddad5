// The strips of the harmonic, preset and equation tools in their states, the equation tool's
// error card over a window, and the morph editor's recorded gesture on a spline lane, all over a
// real controller and lane mixer.

#include "gallery/GalleryTheme.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "transfer_function_editor/tools/HarmonicTool.h"
#include "transfer_function_editor/tools/MorphEditTool.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/PanelStyleBuilders.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace tools2_gallery_cases {

namespace
{
using transfer_function_editor::EditingTool;
using transfer_function_editor::Controllers::CurveEditorController;

constexpr int stripWidth = 320;
constexpr int stripHeight = 32;

// A lane mixer and controller with lane 0 selected.
struct Editing
{
    Editing() { controller.setSelectedLane (0); }

    dsp_core::LaneMixer mixer;
    CurveEditorController controller { mixer, nullptr };
};

// Paints the window background behind one strip, as the panel shows it.
struct StripHolder : juce::Component
{
    explicit StripHolder (juce::Component& strip)
    {
        addAndMakeVisible (strip);
    }
    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[1]); }
    void resized() override { getChildComponent (0)->setBounds (getLocalBounds().reduced (0, 4)); }
};

void renderStrip (gallery::Sink& sink, const juce::String& name, juce::Component& strip,
                  const std::function<void (juce::Component&)>& prepare = {})
{
    StripHolder holder (strip);
    sink.render (name, holder, stripWidth, stripHeight + 8, prepare);
}

juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

void renderHarmonic (gallery::Sink& sink)
{
    Editing e;
    e.mixer.setLaneHarmonic (0, 7, 0.5);
    e.mixer.lanes[0].contentType = dsp_core::LaneMixer::Harmonic;
    e.mixer.lanes[0].harmonicNumber = 7;
    transfer_function_editor::HarmonicTool tool (e.controller);
    tool.activate (e.controller.captureSnapshot());
    renderStrip (sink, "harmonic-7-at-50", tool);
    renderStrip (sink, "harmonic-strength-inverted", tool, [&] (juce::Component&) { tool.setStrengthPercent (-100.0); });
}

void renderPreset (gallery::Sink& sink)
{
    Editing e;
    transfer_function_editor::PresetTool tool (e.controller);
    tool.activate (e.controller.captureSnapshot());
    renderStrip (sink, "preset-none", tool);

    e.mixer.lanes[0].presetSourcePath = "C:\\presets\\Warm Tube.tfunc";
    tool.activate (e.controller.captureSnapshot());
    renderStrip (sink, "preset-warm-tube", tool);
    renderStrip (sink, "preset-search", tool, [&] (juce::Component&)
    {
        tool.setSearchMode (true);
        tool.getSearchEditor().setText ("tube", false);
    });
    renderStrip (sink, "preset-inactive", tool, [&] (juce::Component&) { tool.deactivate(); });
}

void renderEquation (gallery::Sink& sink)
{
    Editing e;
    e.mixer.lanes[0].contentType = dsp_core::LaneMixer::Equation; // an equation lane shows its text
    e.mixer.lanes[0].equationText = "tanh(2x)";
    transfer_function_editor::EquationTool tool (e.controller);
    tool.activate (e.controller.captureSnapshot());
    renderStrip (sink, "equation-default", tool);
    renderStrip (sink, "equation-norm-off", tool, [&] (juce::Component&)
    {
        tool.getExpressionEditor().setText ("sin(3x) * 0.8", false);
        tool.getNormalizeToggle().setToggleState (false, juce::dontSendNotification);
    });
    renderStrip (sink, "equation-empty-placeholder", tool, [&] (juce::Component&) { tool.getExpressionEditor().setText ({}, false); });

    // A refused text after its card went: it stays to be mended, marked beside the field, at the
    // strip's usual width and at the narrowest and widest the panel gives it.
    juce::Component elsewhere; // the card goes here, out of the picture
    tool.setErrorArea (&elsewhere);
    for (const auto& [name, width] : { std::pair { "equation-refused-not-in-force", stripWidth },
                                       std::pair { "equation-refused-not-in-force-narrow", 200 },
                                       std::pair { "equation-refused-not-in-force-wide", 900 } })
    {
        StripHolder refusedHolder (tool);
        sink.render (name, refusedHolder, width, stripHeight + 8, [&] (juce::Component&)
        {
            tool.getExpressionEditor().setText ("0.5*sin(3*x)+0.3*tanh(4*x)+0.2*x^3*(1-abs(x)", false);
            tool.applyExpression();
        });
    }
    tool.setErrorArea (nullptr);

    // The error card covers the curve display above the tool's strip (here a stand-in painted in
    // the display's colour); the field with the refused text stays in sight.
    struct Display : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[0]); }
    };
    juce::Component window;
    Display display;
    StripHolder holder (tool);
    window.addAndMakeVisible (display);
    window.addAndMakeVisible (holder);
    tool.setErrorArea (&display);
    sink.render ("equation-error-overlay", window, 480, 300, [&] (juce::Component&)
    {
        display.setBounds (8, 8, 464, 300 - stripHeight - 24);
        holder.setBounds (0, 300 - stripHeight - 8, 480, stripHeight + 8);
        tool.getExpressionEditor().setText ("sin(x); 1/n", false);
        tool.applyExpression();
    });
}

// A spline lane whose middle anchor carries a recorded gesture, shown as the coordinator marks it.
void renderMorphEdit (gallery::Sink& sink)
{
    Editing e;
    auto& lane = e.mixer.lanes[0];
    lane.contentType = dsp_core::LaneMixer::Spline;
    lane.oddSymmetryEnabled = false;
    std::vector<dsp_core::AnchorPoint> anchors;
    for (auto [x, y] : { std::pair { -1.0, -1.0 }, { -0.4, -0.5 }, { 0.2, 0.1 }, { 1.0, 1.0 } })
    {
        dsp_core::AnchorPoint a;
        a.x = x;
        a.y = y;
        anchors.push_back (a);
    }
    e.controller.setSelectedLaneSplineAnchors (anchors, {});
    for (int i = 1; i < e.mixer.numLanes; ++i)
        e.mixer.lanes[(size_t) i].amplitude = 0.0;

    ui_core::WaveformVisualizer visualizer;
    visualizer.setStyle (ui_core::theme::makeWaveformVisualizerStyle());
    transfer_function_editor::ToolCoordinator coordinator (e.controller, &visualizer);
    transfer_function_editor::MorphEditTool morph (e.controller);
    morph.onRecordingTargetChanged = [&] (int l, int a, int p) { coordinator.setMorphEditHighlight (l, a, p); };

    sink.render ("morph-edit-gesture", visualizer, 360, 360, [&] (juce::Component&)
    {
        coordinator.setActiveTool (EditingTool::Spline);
        morph.setBounds (visualizer.getLocalBounds());
        morph.setPlotArea (visualizer.getPlotBounds());
        const auto plot = visualizer.getPlotBounds();
        const auto pixel = [&] (double x, double y)
        {
            return juce::Point<float> (plot.getX() + (float) ((x + 1.0) / 2.0) * plot.getWidth(),
                                       plot.getY() + (float) (1.0 - (y + 1.0) / 2.0) * plot.getHeight());
        };
        morph.mouseDown (eventOn (morph, pixel (0.2, 0.1)));
        for (int k = 1; k <= 40; ++k)
        {
            const double t = k / 40.0;
            morph.mouseDrag (eventOn (morph, pixel (0.2 + 0.3 * std::sin (t * 3.0), 0.1 + 0.6 * t)));
        }
        // Keep the highlight of the target for the picture: markers are read before release.
        coordinator.refreshActiveTool();
        visualizer.setAnchors (coordinator.getSplineAnchorMarkers());
        morph.mouseUp (eventOn (morph, pixel (0.5, 0.7)));
        coordinator.setMorphEditHighlight (0, 2, -1);
        coordinator.refreshActiveTool();
        visualizer.setAnchors (coordinator.getSplineAnchorMarkers());
        std::vector<juce::Point<double>> points;
        const auto& table = lane.table;
        for (int i = 0; i < 1024; ++i)
            points.push_back ({ -1.0 + 2.0 * i / 1023.0, table[(size_t) (i * 16383 / 1023)] });
        visualizer.setLaneCurve (points);
        visualizer.setMixCurve (points);
    });
}

void renderPage (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    renderHarmonic (sink);
    renderPreset (sink);
    renderEquation (sink);
    renderMorphEdit (sink);
}

gallery::Registration registration { "tools2", renderPage };

} // namespace

} // namespace tools2_gallery_cases
