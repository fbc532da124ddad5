#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Mouse events for calling a component's mouse handlers directly in headless tests (no window, no
// peer). Positions are in the component's own coordinates.
namespace halvo_test
{

// The one place that builds a synthetic event: at `position`, pressed at `mouseDownPosition`.
inline juce::MouseEvent syntheticMouseEvent (juce::Component& component, juce::Point<float> position,
                                             juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers,
                                             int clicks, bool wasDragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, mouseDownPosition,
                             now, clicks, wasDragged);
}

// An event at `position` whose press happened at `mouseDownPosition` (a drag when they differ).
inline juce::MouseEvent dragEventAt (juce::Component& component, juce::Point<float> position,
                                     juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers = {},
                                     int clicks = 1)
{
    return syntheticMouseEvent (component, position, mouseDownPosition, modifiers, clicks,
                                position != mouseDownPosition);
}

// A mouse event on `component` at `position`, pressed there.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {}, int clicks = 1)
{
    return dragEventAt (component, position, position, modifiers, clicks);
}

// A press, drags and a release on one component.
class MouseGesture
{
public:
    MouseGesture (juce::Component& target, juce::Point<float> start, juce::ModifierKeys modifiers = {})
        : component (target), downPosition (start), mods (modifiers.withFlags (juce::ModifierKeys::leftButtonModifier))
    {
        component.mouseDown (dragEventAt (component, downPosition, downPosition, mods));
    }

    void dragTo (juce::Point<float> position)
    {
        last = position;
        component.mouseDrag (dragEventAt (component, position, downPosition, mods));
    }

    void release()
    {
        component.mouseUp (dragEventAt (component, last.value_or (downPosition), downPosition, mods.withoutMouseButtons()));
    }

private:
    juce::Component& component;
    juce::Point<float> downPosition;
    juce::ModifierKeys mods;
    std::optional<juce::Point<float>> last;
};

inline void doubleClick (juce::Component& component, juce::Point<float> position)
{
    component.mouseDoubleClick (mouseEventAt (component, position, {}, 2));
}

inline void hover (juce::Component& component, juce::Point<float> position)
{
    component.mouseEnter (mouseEventAt (component, position));
}

inline void unhover (juce::Component& component)
{
    component.mouseExit (mouseEventAt (component));
}

} // namespace halvo_test
