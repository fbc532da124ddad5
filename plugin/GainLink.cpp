#include "plugin/GainLink.h"

#include <cmath>
#include <limits>

namespace plugin_core
{

namespace
{
// A normalised value goes through the parameter's range and back when it is stored.
constexpr float echoTolerance = 1.0e-5f;
constexpr float nothingPending = std::numeric_limits<float>::quiet_NaN();
} // namespace

GainLink::GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag)
    : input (inputGain), output (outputGain), enabled (enabledFlag), pendingOutput (nothingPending)
{
}

GainLink::~GainLink()
{
    stopDeliveries();
}

void GainLink::setEnabled (bool shouldBeEnabled)
{
    enabled.set (shouldBeEnabled);
    echoPending.store (false);
    dropPendingOutput();
    if (shouldBeEnabled)
        rebase();
}

void GainLink::rebase()
{
    dropPendingOutput();
    sum.store (input.getValue() + output.getValue());
}

void GainLink::dropPendingOutput() noexcept
{
    pendingOutput.store (nothingPending);
}

void GainLink::inputGainChanged() noexcept
{
    if (! isLinking())
        return;

    pendingOutput.store (juce::jlimit (0.0f, 1.0f, sum.load() - input.getValue()));
    requestAsyncUpdate(); // an atomic flag the message thread polls
}

std::optional<float> GainLink::getPendingOutput() const noexcept
{
    const float value = pendingOutput.load();
    if (std::isnan (value))
        return std::nullopt;
    return value;
}

void GainLink::sendPendingOutput()
{
    float value = pendingOutput.load();
    if (std::isnan (value))
        return;

    if (isLinking() && output.getValue() != value)
    {
        echoValue.store (value);
        echoPending.store (true);
        output.beginChangeGesture();
        output.setValueNotifyingHost (value);
        output.endChangeGesture();
    }

    // A newer value stored meanwhile stays pending: its own flag brings it here again.
    pendingOutput.compare_exchange_strong (value, nothingPending);
}

void GainLink::outputGainChanged() noexcept
{
    if (! isLinking())
        return;

    const float value = output.getValue();
    const bool isEcho = echoPending.exchange (false) && std::abs (value - echoValue.load()) <= echoTolerance;
    if (isEcho)
        return;

    // The output was moved by itself: the link re-bases on the new pair, and a linked value
    // still on its way would undo that move.
    dropPendingOutput();
    sum.store (input.getValue() + value);
}

} // namespace plugin_core
