/*
 * Applies a drag's running total to the value stored at its start, so begin must come before
 * moveBy, and end must close the host gesture.
 */
#include "plugin/editor/ParameterGestures.h"

#include "plugin/PluginAudioProcessor.h"

ParameterDragGesture::ParameterDragGesture (PluginAudioProcessor& p, juce::String id)
    : processor (p), parameterId (std::move (id))
{
}

juce::RangedAudioParameter* ParameterDragGesture::parameter() const
{
    return processor.parameters.getParameter (parameterId);
}

void ParameterDragGesture::begin()
{
    if (auto* p = parameter())
    {
        startValue = p->getValue();
        p->beginChangeGesture();
    }
}

void ParameterDragGesture::moveBy (float delta)
{
    // Overshoot does not build up: from a start of 0.9, a delta of 0.3 gives 1.0 and a later 0.05
    // gives 0.95.
    if (auto* p = parameter())
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, startValue + delta));
}

void ParameterDragGesture::end()
{
    if (auto* p = parameter())
        p->endChangeGesture();
}

void ParameterDragGesture::set (double value)
{
    if (auto* p = parameter())
    {
        // startValue stays as the last begin stored it.
        p->beginChangeGesture();
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float) value));
        p->endChangeGesture();
    }
}
