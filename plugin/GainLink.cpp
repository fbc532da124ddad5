#include "plugin/GainLink.h"

#include <cmath>

namespace plugin_core
{

namespace
{
// A normalised value goes through the parameter's range and back when it is stored.
constexpr float echoTolerance = 1.0e-5f;
} // namespace

GainLink::GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag)
    : input (inputGain), output (outputGain), enabled (enabledFlag)
{
}

void GainLink::setEnabled (bool shouldBeEnabled)
{
    enabled.set (shouldBeEnabled);
    echoPending.store (false);
    if (shouldBeEnabled)
        rebase();
}

void GainLink::rebase()
{
    sum.store (input.getValue() + output.getValue());
}

bool GainLink::beginUpdate() noexcept
{
    return enabled.get() && suspended.load() == 0 && ! updating.exchange (true);
}

void GainLink::inputGainChanged()
{
    if (! beginUpdate())
        return;

    const float target = juce::jlimit (0.0f, 1.0f, sum.load() - input.getValue());
    echoValue.store (target);
    echoPending.store (true);

    output.beginChangeGesture();
    output.setValueNotifyingHost (target);
    output.endChangeGesture();

    updating.store (false);
}

void GainLink::outputGainChanged()
{
    if (! enabled.get() || suspended.load() > 0)
        return;

    if (updating.load())
    {
        // Our own write, delivered while it runs: the echo has arrived and is used up.
        echoPending.store (false);
        return;
    }

    if (! beginUpdate())
        return;

    const float value = output.getValue();
    const bool isLateEcho = echoPending.exchange (false) && std::abs (value - echoValue.load()) <= echoTolerance;
    if (! isLateEcho)
        sum.store (input.getValue() + value); // the user moved the output: re-base the link

    updating.store (false);
}

} // namespace plugin_core
