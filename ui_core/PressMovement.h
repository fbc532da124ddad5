#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

/**
    Whether a press has moved far enough to stop being a click. JUCE's
    mouseWasDraggedSinceMouseDown() also turns true for any press held longer than 300 ms, so a
    slow click would count as a drag; controls that act on a click track movement with this
    instead. Movement counts once the pointer is 4 pixels (JUCE's own distance) from where it was
    pressed, for the rest of the press, even when it comes back.
*/
class PressMovement
{
public:
    static constexpr float clickTolerance = 4.0f;

    void pressed() noexcept { moved = false; }

    void track (const juce::MouseEvent& e) noexcept
    {
        moved = moved || e.position.getDistanceFrom (e.mouseDownPosition) >= clickTolerance;
    }

    /** Call on mouse-up: true when the press never moved. */
    bool isClick (const juce::MouseEvent& e) noexcept
    {
        track (e);
        return ! moved;
    }

private:
    bool moved = false;
};

} // namespace ui_core
