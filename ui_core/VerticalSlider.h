#pragma once

#include "ui_core/CachedRoundedOutline.h"
#include "ui_core/SliderTextEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace ui_core
{

struct VerticalSliderStyle
{
    juce::Colour outlineColour { juce::Colours::grey };
    juce::Colour outlineHoverColour { 0xFFD3D3D3 };
    juce::Colour outlineDragColour { juce::Colours::white };
    juce::Colour outlineDisabledColour { 0xFF555555 };
    juce::Colour fillColour { 0xFFD3D3D3 };
    juce::Colour fillHoverColour { juce::Colours::white };
    juce::Colour fillDragColour { juce::Colours::white };
    juce::Colour fillDisabledColour { 0xFF808080 };
    juce::Colour backgroundColour {};
    juce::Colour focusColour {};
    float outlineThickness = 1.0f;
    int inset = 2;               // between the component's edge and the track, every side
    float cornerRadius = 0.0f;
    float fillInset = 3.0f;      // between the outline and the inner area
    float valueLineThickness = 0.0f;
    float valueLineMix = 0.15f;  // share of the fill colour in the value line
    float valueLineAlpha = 1.2f; // factor on the outline's alpha for the value line
    float fillHighlight = 0.1f;  // how much brighter the top of the fill is
    bool showFocusOutline = false;
    juce::String caption;
    juce::Colour captionColour { 0x40D3D3D3 };
    juce::Colour captionHoverColour { 0xB2D3D3D3 };
    juce::Colour captionDragColour { 0xE6D3D3D3 };
    int captionOffset = 3;

    bool operator== (const VerticalSliderStyle&) const = default;
};

/**
    A tall, thin fader. Its fill can show an effective amount that differs from the value the user
    drags, so both the set value and the resulting weight are visible. A drag moves the value by the
    distance dragged relative to the track's height (a tenth of that with Ctrl held); the value never
    jumps to the pointer.
*/
class VerticalSlider : public juce::Slider
{
public:
    explicit VerticalSlider (const VerticalSliderStyle& initialStyle = {});
    ~VerticalSlider() override;

    void setStyle (const VerticalSliderStyle& newStyle);
    const VerticalSliderStyle& getStyle() const noexcept { return style; }

    void setEffectiveAmount (std::optional<double> amount);
    std::optional<double> getEffectiveAmount() const noexcept { return effectiveAmount; }

    juce::Rectangle<float> getTrackBounds() const noexcept { return trackBounds; }

    /** The area inside the outline and the fill inset that the fill grows in. */
    juce::Rectangle<float> innerArea() const;

    /** The filled part of the inner area for the shown value (effective amount when engaged). */
    juce::Rectangle<float> fillArea() const;

    juce::Colour currentOutlineColour() const;
    juce::Colour currentFillColour() const;
    juce::Colour currentCaptionColour() const;

    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    SliderTextEntry& getTextEntry() noexcept { return textEntry; }

    /** Called on a double-click instead of opening the typed entry, when set. */
    std::function<void()> onDoubleClick;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateTrackBounds();
    // Where the outline touches no pixel: a paint clipped to it leaves the outline out.
    juce::Rectangle<float> outlineHole() const;
    void layoutCaption();
    juce::Colour pickStateColour (juce::Colour disabled, juce::Colour drag, juce::Colour hover, juce::Colour normal) const;

    VerticalSliderStyle style;
    SliderTextEntry textEntry { *this };
    juce::Rectangle<float> trackBounds;
    bool hovered = false;
    bool dragging = false;
    std::optional<double> effectiveAmount;
    // The fill's top edge in quarter pixels as last painted or asked to be repainted: an effective
    // amount that does not move it repaints nothing.
    std::optional<int> shownFillTop;
    double valueOnMouseDown = 0.0;
    juce::GlyphArrangement captionGlyphs; // laid out when the style or size changes
    CachedRoundedOutline outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalSlider)
};

} // namespace ui_core
