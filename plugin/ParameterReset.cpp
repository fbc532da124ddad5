/*
 * Sets a processor's ranged parameters, automation slots aside, to their defaults one by one.
 */
#include "plugin/ParameterReset.h"

#include "plugin/AutomationSlot.h"

namespace plugin_core
{

void resetParametersToDefaults (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        if (dynamic_cast<AutomationSlot*> (parameter) != nullptr || dynamic_cast<juce::RangedAudioParameter*> (parameter) == nullptr)
            continue;

        const float value = parameter->getDefaultValue();
        // Set first, then announced, so a listener that reads the parameter finds the default
        // already there.
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

} // namespace plugin_core
