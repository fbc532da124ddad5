#include "plugin/editor/ParameterDragListener.h"

#include "plugin/PluginAudioProcessor.h"

ParameterDragListener::ParameterDragListener (PluginAudioProcessor& p, juce::String id, juce::String name)
    : processor (p), parameterId (std::move (id)), actionName (std::move (name))
{
}

void ParameterDragListener::sliderDragStarted (juce::Slider*)
{
    // The slider calls this before the drag's first value change, so this is the value before it.
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        startValue = parameter->getValue();
}

void ParameterDragListener::sliderDragEnded (juce::Slider*)
{
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        processor.pushApvtsParamUndo (parameterId, startValue, parameter->getValue(), actionName);
}
