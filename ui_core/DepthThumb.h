#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

/** Five look values the owner assigns whole. */
struct DepthThumbStyle
{
    juce::Colour lineColour {};  // line along the track while active
    juce::Colour depthColour {}; // depth segment and round thumb
    float thumbSize = 9.0f;      // diameter, at least 6 used
    float lineWidth = 2.0f;      // at least 1 used
    float columnMargin = 2.5f;   // reserved beside the thumb by the owner; not drawn with

    bool operator== (const DepthThumbStyle&) const = default;
};

/**
    Shows a depth (-1 to 1) added to a fader's value as a segment along the track and a round thumb
    at the modulated position, which the user drags to the pointer's absolute height.
*/
class DepthThumb : public juce::Component
{
public:
    DepthThumb();
    ~DepthThumb() override;

    void setDepth (double newDepth);
    void setActive (bool shouldBeActive);

    /** baseValue + depth clamped to the range, as a proportion 0 to 1 (1 is the track's top). */
    double modulatedProportion() const;
    double proportionOf (double value) const;

    juce::Rectangle<float> thumbBounds() const;
    bool hitThumb (juce::Point<float> position) const;

    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void (double)> onDepthChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void (bool)> onHoverChange;
    std::function<void (double)> onDoubleClickDepth;
    std::function<void()> onDoubleClick;

    // Written directly by the owner, who repaints afterwards.
    DepthThumbStyle style;
    double depth = 0.0;
    double baseValue = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    bool active = false;
    bool shown = false; // draw the thumb even at zero depth
    juce::Rectangle<float> trackBounds;

private:
    float thumbSide() const { return juce::jmax (style.thumbSize, 6.0f); }
    float lineWidth() const { return juce::jmax (style.lineWidth, 1.0f); }
    float lineCentreX() const { return trackBounds.getRight() - thumbSide() / 2.0f; }
    bool updateHover (juce::Point<float> position);

    bool hovered = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DepthThumb)
};

} // namespace ui_core
