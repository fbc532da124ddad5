#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginAudioProcessor;

/**
    Turns one drag of a parameter-bound knob, depth ring or number box into one named undo step.
    The slider attachment moves the parameter during the drag; this only remembers the value the
    drag started from and records the difference when it ends. A drag that ends where it began,
    or a parameter id the tree does not hold, records nothing.
*/
class ParameterDragListener final : public juce::Slider::Listener
{
public:
    ParameterDragListener (PluginAudioProcessor& processor, juce::String parameterId, juce::String actionName);

    void sliderValueChanged (juce::Slider*) override {}
    // The slider pointer is not used: number boxes call these with nullptr.
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // Number boxes and depth rings report drags through callbacks, not slider listeners.
    template <typename DragSource>
    void attachTo (DragSource& source)
    {
        source.onDragStart = [this] { sliderDragStarted (nullptr); };
        source.onDragEnd = [this] { sliderDragEnded (nullptr); };
    }
    template <typename DragSource>
    static void detachFrom (DragSource& source)
    {
        source.onDragStart = nullptr;
        source.onDragEnd = nullptr;
    }

    const juce::String& getParameterId() const noexcept { return parameterId; }
    const juce::String& getActionName() const noexcept { return actionName; }

private:
    PluginAudioProcessor& processor;
    juce::String parameterId;
    juce::String actionName;
    float startValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParameterDragListener)
};
