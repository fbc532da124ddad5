#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvo_test
{

// A mouse event on `component` at `position` (component coordinates), for calling mouse handlers
// directly in headless tests.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks,
                             false);
}

} // namespace halvo_test
