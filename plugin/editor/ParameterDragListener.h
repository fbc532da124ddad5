#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginAudioProcessor;

/**
    Turns one edit of a parameter-bound knob, depth ring or number box (a drag, a typed value, a
    wheel turn or a double-click reset: each arrives as one slider drag) into one named undo step.
    The slider attachment moves the parameter and brackets the host gesture; this only remembers
    the value the edit started from and records the difference when it ends. An edit that ends
    where it began, or a parameter id the tree does not hold, records nothing.
*/
class ParameterDragListener final : public juce::Slider::Listener
{
public:
    ParameterDragListener (PluginAudioProcessor& processor, juce::String parameterId, juce::String actionName);

    void sliderValueChanged (juce::Slider*) override {}
    // The slider pointer is not used and may be null.
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    const juce::String& getParameterId() const noexcept { return parameterId; }
    const juce::String& getActionName() const noexcept { return actionName; }

private:
    PluginAudioProcessor& processor;
    juce::String parameterId;
    juce::String actionName;
    float startValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParameterDragListener)
};
