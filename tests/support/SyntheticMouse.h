#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Mouse events for calling a component's mouse handlers directly in headless tests (no window, no
// peer). Positions are in the component's own coordinates.
//
// The "dragged since mouse down" flag is never chosen by the caller: it is derived from the event
// as JUCE 7's MouseInputSource derives it, so a test cannot hand a control an event a user could
// not produce. JUCE sets it once the pointer has moved 4 pixels or more from the press (for the
// rest of the press, even when it comes back), or once the press is older than 300 ms.
namespace halvo_test
{

// JUCE 7's constants for "dragged since mouse down" (juce_MouseInputSource.cpp).
constexpr float juceDragDistance = 4.0f;
constexpr int juceLongPressMilliseconds = 300;

// How long a press has lasted at an event, and whether it has moved far enough yet to count as a
// drag in JUCE's eyes. A quick tap is { 0 ms }; a slow click is a press held still for 300 ms+.
struct PressTiming
{
    int heldMilliseconds = 0;
    bool movedSignificantly = false;
};

inline bool juceCountsAsDragged (PressTiming timing)
{
    return timing.movedSignificantly || timing.heldMilliseconds > juceLongPressMilliseconds;
}

// The one place that builds a synthetic event: at `position`, pressed at `mouseDownPosition`,
// `timing.heldMilliseconds` after the press.
inline juce::MouseEvent syntheticMouseEvent (juce::Component& component, juce::Point<float> position,
                                             juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers,
                                             int clicks, PressTiming timing)
{
    const auto downTime = juce::Time::getCurrentTime();
    const auto eventTime = downTime + juce::RelativeTime::milliseconds (timing.heldMilliseconds);
    timing.movedSignificantly = timing.movedSignificantly
                                || position.getDistanceFrom (mouseDownPosition) >= juceDragDistance;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, eventTime,
                             mouseDownPosition, downTime, clicks, juceCountsAsDragged (timing));
}

// An event at `position` whose press happened at `mouseDownPosition`, `heldMilliseconds` earlier.
inline juce::MouseEvent dragEventAt (juce::Component& component, juce::Point<float> position,
                                     juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers = {},
                                     int clicks = 1, int heldMilliseconds = 0)
{
    return syntheticMouseEvent (component, position, mouseDownPosition, modifiers, clicks, { heldMilliseconds, false });
}

// A mouse event on `component` at `position`, pressed there `heldMilliseconds` earlier.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {}, int clicks = 1, int heldMilliseconds = 0)
{
    return dragEventAt (component, position, position, modifiers, clicks, heldMilliseconds);
}

// A press, drags and a release on one component, on a clock of its own: each drag comes one
// 16 ms mouse tick after the event before it, and `hold` lets time pass without moving. The dragged
// flag follows JUCE (moved 4 px at any point of the press, or held past 300 ms).
class MouseGesture
{
public:
    static constexpr int tickMilliseconds = 16;

    MouseGesture (juce::Component& target, juce::Point<float> start, juce::ModifierKeys modifiers = {})
        : component (target), downPosition (start), mods (modifiers.withFlags (juce::ModifierKeys::leftButtonModifier))
    {
        component.mouseDown (event (downPosition, mods));
    }

    void hold (int milliseconds) { elapsed += milliseconds; }

    void dragTo (juce::Point<float> position)
    {
        elapsed += tickMilliseconds;
        last = position;
        component.mouseDrag (event (position, mods));
    }

    void release()
    {
        component.mouseUp (event (last.value_or (downPosition), mods.withoutMouseButtons()));
    }

    int heldMilliseconds() const noexcept { return elapsed; }

private:
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        moved = moved || position.getDistanceFrom (downPosition) >= juceDragDistance;
        return syntheticMouseEvent (component, position, downPosition, modifiers, 1, { elapsed, moved });
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::ModifierKeys mods;
    std::optional<juce::Point<float>> last;
    int elapsed = 0;
    bool moved = false;
};

// A press and release at one spot, held `heldMilliseconds` (a quick tap at 0, a slow click at 300+).
inline void click (juce::Component& component, juce::Point<float> position, int heldMilliseconds = 0,
                   juce::ModifierKeys modifiers = {})
{
    MouseGesture gesture (component, position, modifiers);
    gesture.hold (heldMilliseconds);
    gesture.release();
}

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
