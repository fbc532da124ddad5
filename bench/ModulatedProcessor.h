#pragma once

#include "plugin/PluginAudioProcessor.h"

namespace halvo_bench
{

// Sets a parameter by its value in its own units, as a host's generic control would.
inline void setPlainParameter (PluginAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Both modulator slots running, as in the in-host CPU check: slot 1 follows the input's envelope,
// slot 2 is a sine LFO at 2 Hz.
inline void driveBothModulatorSlots (PluginAudioProcessor& processor)
{
    setPlainParameter (processor, "slot1_type", 0.0f);
    setPlainParameter (processor, "slot1_env_input", 1.0f);
    setPlainParameter (processor, "slot2_type", 1.0f);
    setPlainParameter (processor, "slot2_lfo_shape", 1.0f); // "Sin": the LFO's default shape is "Off"
    setPlainParameter (processor, "slot2_lfo_rate", 2.0f);
}

// The renderer and the display's dispatcher paced by the played clock `now` (milliseconds), not
// by how fast this machine runs the bench. Call after prepareToPlay, which makes them.
template <typename Clock>
void paceByPlayedClock (PluginAudioProcessor& processor, Clock now)
{
    if (auto* renderer = processor.transferFunction->getRenderer())
        renderer->setClock (now);
    if (auto* dispatcher = processor.transferFunction->getVisualizerDispatcher())
        dispatcher->setClock (now);
}

} // namespace halvo_bench
