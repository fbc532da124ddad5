/*
 * Draws a small centred bar that brightens under the mouse and turns presses and drags into two
 * callbacks, leaving the resizing itself to whoever sets them.
 */
#include "transfer_function_editor/PanelResizeHandle.h"

#include <cmath>

namespace transfer_function_editor
{

PanelResizeHandle::PanelResizeHandle()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The enter and exit handlers ask for the repaint themselves, so a press or release causes
    // none.
    setRepaintsOnMouseActivity (false);
}

juce::Rectangle<float> PanelResizeHandle::barBounds() const noexcept
{
    // A handle 200 pixels wide gets a 30 pixel bar starting at x = 85.
    const float width = static_cast<float> (getWidth()) * 0.15f;
    return { (static_cast<float> (getWidth()) - width) * 0.5f, static_cast<float> (getHeight()) * 0.5f - 1.0f, width, 2.0f };
}

void PanelResizeHandle::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (isMouseOver() ? 0.4f : 0.15f));
    g.fillRoundedRectangle (barBounds(), 1.0f);
}

void PanelResizeHandle::mouseEnter (const juce::MouseEvent&) { repaint(); }
void PanelResizeHandle::mouseExit (const juce::MouseEvent&) { repaint(); }

void PanelResizeHandle::mouseDown (const juce::MouseEvent&)
{
    if (onDragStart)
        onDragStart();
}

void PanelResizeHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (static_cast<int> (std::lround (e.position.y - e.mouseDownPosition.y)));
}

} // namespace transfer_function_editor
