// Gallery pages of the lane mixer panel: three lanes, three lanes after a load that kept the lane
// count, typed names beside generated ones, twenty lanes with the strip scrolled and its own scroll bar, Scan mode, modulation-depth
// mode, the inline rename and the lane value card.

#include "gallery/GalleryTheme.h"

#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include <cmath>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_mixer_gallery_cases {

namespace
{

using transfer_function_editor::Controllers::CurveEditorController;

// A plug-in window stand-in: the editor's background with a lane mixer panel along its bottom,
// over a mixer of its own whose lanes carry varied amounts, depths and names.
class MixerHost : public juce::Component
{
public:
    MixerHost (int lanes, int panelHeight) : height (panelHeight)
    {
        while (mixer.numLanes > lanes && mixer.removeLane (mixer.numLanes - 1)) {}
        while (mixer.numLanes < lanes && mixer.addLane() >= 0) {}
        for (int i = 0; i < mixer.numLanes; ++i)
        {
            auto& lane = mixer.lanes[(size_t) i];
            lane.amplitude = 0.2 + 0.7 * std::abs (std::sin (i * 1.3));
            lane.blendDepth = 0.6 * std::sin (i * 0.9);
            lane.setModulationDepth (0, -0.5 * std::cos (i * 0.7));
            lane.customName = {};
        }

        controller = std::make_unique<CurveEditorController> (mixer, &undo);
        panel = std::make_unique<LaneMixerPanel> (*controller);
        addAndMakeVisible (*panel);
        panel->activate (controller->captureSnapshot());
        panel->refreshTheme();
    }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[1]); }
    void resized() override { panel->setBounds (0, getHeight() - height, getWidth(), height); }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    std::unique_ptr<CurveEditorController> controller;
    std::unique_ptr<LaneMixerPanel> panel;

private:
    int height;
};

void laneMixerPages (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());

    {
        MixerHost host (3, 115);
        host.mixer.lanes[2].customName = "Bass";
        host.panel->refreshTheme(); // labels are built from the names
        host.controller->setSelectedLane (1);
        host.panel->getMorphKnob().setValue (0.4, juce::sendNotificationSync);
        sink.render ("three-lanes", host, 400, 115);
        sink.render ("three-lanes-row-hover", host, 400, 115, [&host] (juce::Component&) {
            host.panel->rowHoverChanged (1, true);
            host.panel->getMorphKnob().setHighlighted (false);
        });
    }
    {
        // A load that keeps the lane count writes the names without a rename: the labels name the
        // loaded lanes (the third one unnamed, so its harmonic names it), not the ones before.
        MixerHost host (3, 115);
        const juce::StringArray before { "Soft Clip", "Foldback", "Warm" }, loaded { "Tube", "Staircase", "" };
        for (int i = 0; i < 3; ++i)
            host.mixer.lanes[(size_t) i].customName = before[i];
        host.panel->refreshTheme();
        for (int i = 0; i < 3; ++i)
            host.mixer.lanes[(size_t) i].customName = loaded[i];
        host.panel->refresh();
        sink.render ("after-load-same-lane-count", host, 400, 115);
    }
    {
        // Names of three kinds: harmonics, a name a preset gave its curve, and names the user
        // typed: "H3" typed on the fourth lane stays, the second lane's generated "H3" is counted;
        // a typed name too long for its column is cut (its hover text holds it whole).
        MixerHost host (5, 115);
        host.mixer.setLaneHarmonic (1, 3, 1.0);
        host.mixer.lanes[2].contentType = dsp_core::LaneMixer::Painted;
        host.mixer.lanes[2].contentName = "FOLDBACK";
        host.mixer.lanes[3].customName = "H3";
        host.mixer.lanes[4].customName = "Chebyshev Second Warm";
        host.panel->refreshTheme();
        sink.render ("typed-and-curve-names", host, 400, 115);
    }
    {
        MixerHost host (20, 115);
        host.controller->setSelectedLane (9);
        host.panel->getMorphKnob().setValue (0.7, juce::sendNotificationSync);
        sink.render ("twenty-lanes-scrolled", host, 400, 115, [&host] (juce::Component&) {
            host.panel->getViewport().setViewPosition (200, 0);
        });
        sink.render ("twenty-lanes-knob-hover", host, 400, 115, [&host] (juce::Component&) {
            host.panel->getViewport().setViewPosition (0, 0);
            host.panel->morphKnobHoverChanged (true);
        });
    }
    {
        MixerHost host (5, 70);
        host.panel->getMorphKnob().setValue (0.6, juce::sendNotificationSync);
        host.panel->setMixerModeDisplay (1);
        sink.render ("scan-mode", host, 400, 70);
    }
    {
        MixerHost host (6, 115);
        host.panel->setModulationDepthMode (true);
        sink.render ("modulation-depth-mode", host, 400, 115);
    }
    {
        MixerHost host (4, 115);
        host.mixer.lanes[1].customName = "Lead";
        host.panel->refreshTheme();
        sink.render ("rename-open", host, 400, 115, [&host] (juce::Component&) {
            host.panel->getStrip().labelDoubleClicked (1);
        });
        host.panel->getStrip().endInlineRename (false);
    }
    {
        MixerHost host (4, 115);
        sink.render ("value-card", host, 460, 320, [&host] (juce::Component&) {
            host.panel->getSlider (2)->onDoubleClick();
        });
        sink.render ("value-card-scan", host, 460, 320, [&host] (juce::Component&) {
            host.panel->setMixerModeDisplay (1);
            host.panel->getSlider (1)->onDoubleClick();
        });
    }
}

const gallery::Registration laneMixerRegistration { "lane-mixer", laneMixerPages };

} // namespace

} // namespace lane_mixer_gallery_cases
