#pragma once

#include "plugin/editor/LayeredGlowImage.h"
#include "ui_core/BoxBlur.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core { class WaveformVisualizer; }

/**
    A band above or below the visualizer in which the visualizer's glow runs on past its edge.
    It places itself against its target whenever the target moves or its own parent changes
    (kept inside its parent, where alone it can be seen), follows the target's visibility, and
    paints the same glow layers the target draws, clipped to the band. Clicks go through it. After the target is deleted it paints nothing and never
    moves again.
*/
class GlowSpillOverlay : public juce::Component,
                         private juce::ComponentListener
{
public:
    enum Side
    {
        above = 0,
        below = 1
    };

    static constexpr int defaultExtent = 120;
    static constexpr float haloOpacity = 0.6f;
    static constexpr int minimumHaloRadius = 3;

    /** The blur radius of a halo for the glow's blur radius: truncated, at least the minimum. */
    static int haloRadiusFor (float glowBlurRadius) noexcept;

    GlowSpillOverlay (ui_core::WaveformVisualizer* target, int side, int extent = defaultExtent);
    ~GlowSpillOverlay() override;

    ui_core::WaveformVisualizer* getTarget() const noexcept { return target; }

    /** The target's glow layers changed: only where the glow was drawn and where it reaches now
        is repainted; what the next step adds beyond that is repainted by the paint that finds it. */
    void glowChanged();

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    void placeAgainstTarget();
    // Where in this band the target's glow images hold anything now, with the reach of the halo's
    // blur and of the resampling around it (local coordinates; empty when nothing reaches in).
    juce::Rectangle<int> glowContentArea (juce::Rectangle<float> glowArea) const;
    juce::Rectangle<float> glowAreaHere() const;
    // Draws the target's glow where it lies in `shown`: each curve's halo (a copy of its image's
    // rows there, blurred), then each curve's image, in the curves' colours.
    void drawGlow (juce::Graphics& g, juce::Rectangle<float> glowArea, juce::Rectangle<int> shown);

    juce::Rectangle<int> drawnContent;  // where the last paint drew glow
    juce::Rectangle<int> requested;     // what the last glow change asked to have repainted
    ui_core::BoxBlurBuffer blur;        // working memory of the halos' blur
    LayeredGlowImage composed;          // the layers laid over one another before the stretch

    ui_core::WaveformVisualizer* target = nullptr;
    const int side;
    const int extent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowSpillOverlay)
};
