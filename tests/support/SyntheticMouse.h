#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Mouse events for driving a component's handlers directly in headless tests (no window, no peer).
namespace halvo_test
{

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> mouseDownPosition, juce::ModifierKeys mods = {},
                                      int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             mouseDownPosition,
             now,
             clicks,
             position != mouseDownPosition };
}

// A mouse event on `component` at `position` (component coordinates) that was also pressed there.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {}, int clicks = 1)
{
    return mouseEventAt (component, position, position, modifiers, clicks);
}

// A press, drags and a release on one component, in its own coordinates.
class MouseGesture
{
public:
    MouseGesture (juce::Component& target, juce::Point<float> start, juce::ModifierKeys modifiers = {})
        : component (target), downPosition (start), mods (modifiers.withFlags (juce::ModifierKeys::leftButtonModifier))
    {
        component.mouseDown (mouseEventAt (component, downPosition, downPosition, mods));
    }

    void dragTo (juce::Point<float> position)
    {
        last = position;
        component.mouseDrag (mouseEventAt (component, position, downPosition, mods));
    }

    void release()
    {
        component.mouseUp (mouseEventAt (component, last.value_or (downPosition), downPosition,
                                         mods.withoutMouseButtons()));
    }

private:
    juce::Component& component;
    juce::Point<float> downPosition;
    juce::ModifierKeys mods;
    std::optional<juce::Point<float>> last;
};

inline void doubleClick (juce::Component& component, juce::Point<float> position)
{
    component.mouseDoubleClick (mouseEventAt (component, position, position, {}, 2));
}

inline void hover (juce::Component& component, juce::Point<float> position)
{
    component.mouseEnter (mouseEventAt (component, position, position));
}

inline void unhover (juce::Component& component)
{
    component.mouseExit (mouseEventAt (component));
}

} // namespace halvo_test
