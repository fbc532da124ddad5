#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace ui_core
{

struct ModDepthRingStyle
{
    juce::Colour trackColour { juce::Colours::white };
    float trackAlpha = 0.18f;
    float trackWidth = 2.0f; // also sets the ring radius
    juce::Colour depthColour { juce::Colours::white };
    float depthAlpha = 0.85f;
    float depthWidth = 2.5f;
    juce::Colour thumbColour { juce::Colours::white };
    float thumbAlpha = 1.0f;
    float thumbRadius = 4.5f;
    float minimumRadius = 22.0f;  // lower bound of the fallback radius
    float hitTolerance = 8.0f;    // half width of the clickable band
    float halfSweep = 2.3561945f; // each side of 12 o'clock

    bool operator== (const ModDepthRingStyle&) const = default;
};

/**
    A thin ring just outside a knob's arc that shows and edits a modulation depth (-1 to 1)
    relative to the knob's own position. Angles are clockwise from 12 o'clock, in (-pi, pi].
    Only presses on the ring band reach it; everything else falls through to the knob beneath.
*/
class ModDepthRing : public juce::Slider
{
public:
    ModDepthRing();
    ~ModDepthRing() override;

    // The ring moves its value itself rather than through the slider's drag, but reports each
    // press and its release as one slider drag (listeners, `onDragStart`, `onDragEnd`), the start
    // before the press changes the value: a parameter attachment brackets it as one host gesture
    // and an undo listener sees one edit.

    /** The radius drawn and hit-tested: `ringRadius` once laid out, else a fallback from the size. */
    float effectiveRadius() const;

    /** The depth a press at `position` selects (ends snapped as the sweep prescribes). */
    double depthAt (juce::Point<float> position) const;

    /** "Modulation Depth: <percent>%" for a depth. */
    static juce::String tooltipFor (double depth);

    /** 12-o'clock angle of a direction from the centre, in (-pi, pi]. */
    static float angleOf (float dx, float dy);

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** True between a press on the ring and its release. */
    bool isPressed() const noexcept { return pressed; }

    ModDepthRingStyle style;
    float ringRadius = -1.0f;     // 0 or less: not laid out yet
    float baseProportion = 0.5f;  // the knob's value as a proportion 0 to 1

private:
    void pointAt (juce::Point<float> position);

    bool pressed = false;
    std::optional<juce::Slider::ScopedDragNotification> press; // engaged while pressed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModDepthRing)
};

} // namespace ui_core
