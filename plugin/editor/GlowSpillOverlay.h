#pragma once

#include "plugin/editor/BilinearStretch.h"
#include "plugin/editor/LayeredGlowImage.h"
#include "ui_core/raster/BoxBlur.h"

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

    /** For tests: always stretch the glow through the graphics' own transformed drawing, the look
        the band's own stretch is held against. */
    void setPlainStretching (bool plain) noexcept { plainStretching = plain; }

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    void placeAgainstTarget();
    // The pixels of each glow image that hold anything in the rows that lie in the band.
    struct LitPixels
    {
        juce::Rectangle<int> mix, lane;
        bool operator== (const LitPixels&) const = default;
    };
    LitPixels litPixels (juce::Rectangle<float> glowArea) const;
    // Where in this band the target's glow images hold anything now, with the reach of the halo's
    // blur and of the resampling around it (local coordinates; empty when nothing reaches in).
    juce::Rectangle<int> glowContentArea (juce::Rectangle<float> glowArea, const LitPixels& lit) const;
    juce::Rectangle<int> glowContentArea (juce::Rectangle<float> glowArea) const;
    juce::Rectangle<float> glowAreaHere() const;
    // Lays the target's glow layers over one another into `layered`, for the image pixels drawn
    // into `shown` with the pixels a halo's blur reaches from around them: each curve's halo (a
    // copy of its image's rows there, blurred), then each curve's image, in the curves' colours.
    // Returns those image pixels (empty when none).
    juce::Rectangle<int> layGlowOver (juce::Rectangle<float> glowArea, juce::Rectangle<int> shown);
    // Where the laid-over image pixels land in the band.
    juce::Rectangle<float> placeOf (juce::Rectangle<int> pixels, juce::Rectangle<float> glowArea) const;
    // Draws the laid-over layers stretched into the band through the graphics' transformed drawing.
    void drawStretched (juce::Graphics& g, juce::Rectangle<float> glowArea, juce::Rectangle<int> shown);
    // Draws the glow of `content` from a picture of the band's own pixels, made once for each
    // render of the target's layers however often the band is painted.
    void drawPicture (juce::Graphics& g, juce::Rectangle<float> glowArea, juce::Rectangle<int> content, const LitPixels& lit);

    // What the band's picture was made from: the target's render, where its glow lies and is lit,
    // and the colours it is drawn in.
    struct PictureSource
    {
        int renders = -1;
        juce::Rectangle<float> glowArea;
        juce::Rectangle<int> content, imageBounds;
        LitPixels lit;
        bool laneShown = false;
        juce::Colour mixColour, laneColour;
        float laneOpacity = 0.0f, intensity = 0.0f;
        bool operator== (const PictureSource&) const = default;
    };
    PictureSource pictureSource() const;

    juce::Rectangle<int> drawnContent;  // where the last paint drew glow
    juce::Rectangle<int> requested;     // what the last glow change asked to have repainted
    ui_core::BoxBlurBuffer blur;        // working memory of the halos' blur
    juce::Image mixHalo, laneHalo;      // the halos' working copies, grown as needed
    LayeredGlowImage composed;
    juce::Image layered;                // the layers laid over one another before the stretch
    BilinearStretch stretcher;
    juce::Image picture;                // the glow at the band's pixels, over `made.content`
    PictureSource made;                 // what `picture` holds
    bool plainStretching = false;

    ui_core::WaveformVisualizer* target = nullptr;
    const int side;
    const int extent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowSpillOverlay)
};
