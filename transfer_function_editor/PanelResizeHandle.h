#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace transfer_function_editor
{

// The thin strip between the tool area and the curve view that the user drags to share the
// height between the lane mixer (or the tool area) and the visualizer.
class PanelResizeHandle : public juce::Component
{
public:
    PanelResizeHandle();

    std::function<void()> onDragStart;
    // The vertical distance from the press, rounded to whole pixels.
    std::function<void (int)> onDrag;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    // The bar's rectangle for the current size.
    juce::Rectangle<float> barBounds() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelResizeHandle)
};

} // namespace transfer_function_editor
