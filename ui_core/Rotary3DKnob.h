#pragma once

#include "ui_core/ModDepthRing.h"
#include "ui_core/SliderTextEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace ui_core
{

/** Look of the knob. Angles are radians clockwise from 3 o'clock (screen y grows downwards). */
struct Rotary3DKnobStyle
{
    juce::Colour trackColour {};    // transparent: grey darkened by 0.3
    juce::Colour valueArcColour {}; // transparent: accentColour
    float arcThickness = 3.0f;
    float startAngle = 2.3561945f;  // 3 pi / 4, lower left
    float endAngle = 7.0685835f;    // 9 pi / 4, lower right after one turn
    float pointerWidth = 2.0f;
    bool showFocusRing = false;
    juce::Colour bodyColour {};
    juce::Colour accentColour {};

    bool operator== (const Rotary3DKnobStyle&) const = default;
};

/** Where the knob draws, for a given size, style and value. */
struct KnobGeometry
{
    float inset = 0.0f;           // 7 when a depth ring exists
    juce::Rectangle<float> area;  // drawing area inside the ring's inset
    float size = 0.0f;            // smaller side of the area
    bool small = false;           // size <= 60
    float cx = 0.0f, cy = 0.0f;
    float bodyRadius = 0.0f;
    float arcRadius = 0.0f;
    float proportion = 0.0f;      // of the drawn value (display value when set)
    float arcStart = 0.0f;        // 12-o'clock angles
    float arcEnd = 0.0f;
    float valueAngle = 0.0f;
    float rimThickness = 0.0f;
    float pointerWidth = 0.0f;

    juce::Rectangle<float> body() const
    {
        return { cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius };
    }
};

/**
    The knob: a shaded disc with a pointer inside a thin arc that shows the value over a 270-degree
    sweep, with an optional modulation-depth ring around it and a typed value entry opened by a
    double-click.
*/
class Rotary3DKnob : public juce::Slider
{
public:
    static constexpr float ringInset = 7.0f;

    Rotary3DKnob();
    ~Rotary3DKnob() override;

    void setStyle (const Rotary3DKnobStyle& newStyle);
    const Rotary3DKnobStyle& getStyle() const noexcept { return style; }

    /** Creates the ring once (hidden); the knob's drawing area shrinks by the ring's inset. */
    void ensureDepthRing();
    void setDepthRingStyle (const ModDepthRingStyle& ringStyle);
    void setDepthRingVisible (bool show);
    bool isDepthRingVisible() const noexcept { return depthRingVisible; }
    ModDepthRing* getDepthRing() const noexcept { return depthRing.get(); }

    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    /** A value drawn in place of the slider's own (what modulation currently gives); never changes
        the slider's value. */
    void setDisplayValue (std::optional<double> value);
    std::optional<double> getDisplayValue() const noexcept { return displayValue; }
    double getDisplayedValue() const;

    /** A second value marked on the arc (a ring across it), for a knob whose value is not the
        parameter's own: the parameter's value where the knob shows what plays. */
    void setSecondValueMark (std::optional<double> value);
    std::optional<double> getSecondValueMark() const noexcept { return secondValue; }
    /** Where the mark's ring is centred, in the knob's coordinates; none without a mark. */
    std::optional<juce::Point<float>> secondValueMarkCentre() const;

    /** The ring's tooltip while it is pressed, the knob's while the knob is pressed, else empty. */
    juce::String getActiveTooltip();

    /** (value - minimum) / (maximum - minimum) in [0, 1], linear in the value; 0 on an empty range. */
    float getValueProportion() const;

    KnobGeometry computeGeometry() const;

    SliderTextEntry& getTextEntry() noexcept { return textEntry; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;

private:
    void layoutDepthRing();
    void updateRingBase();
    void paintBody (juce::Graphics& g, const KnobGeometry& geometry) const;
    void paintPointer (juce::Graphics& g, const KnobGeometry& geometry) const;
    void paintFocusRing (juce::Graphics& g, const KnobGeometry& geometry) const;
    void paintSecondValueMark (juce::Graphics& g) const;
    float angleOf (double value, const KnobGeometry& geometry) const;

    Rotary3DKnobStyle style;
    SliderTextEntry textEntry { *this };
    bool hovered = false;
    bool dragging = false;
    bool highlighted = false;
    std::unique_ptr<ModDepthRing> depthRing; // declared after the entry: deleted before its editor
    bool depthRingVisible = false;
    std::optional<double> displayValue;
    std::optional<double> secondValue;
    // The pointer's angle as last painted or asked to be repainted: a display value that turns it
    // by less than a quarter pixel at the arc repaints nothing.
    std::optional<float> shownValueAngle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rotary3DKnob)
};

} // namespace ui_core
