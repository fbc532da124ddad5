#include "plugin/GainLink.h"

#include <cmath>
#include <limits>

namespace plugin_core
{

namespace
{
// A normalised value goes through the parameter's range (and a host's double) and back.
constexpr float echoTolerance = 1.0e-5f;
constexpr float nothingPending = std::numeric_limits<float>::quiet_NaN();
} // namespace

GainLink::GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag)
    : input (inputGain), output (outputGain), enabled (enabledFlag), pendingOutput (nothingPending)
{
    forgetAll();
}

GainLink::~GainLink()
{
    stopDeliveries();
}

void GainLink::setEnabled (bool shouldBeEnabled)
{
    enabled.set (shouldBeEnabled);
    dropPendingOutput();
    if (shouldBeEnabled)
    {
        forgetAll();
        rebase();
    }
}

void GainLink::rebase()
{
    dropPendingOutput();
    const float value = output.getValue();
    rememberBase (value); // a host's lane holding this value is no move
    sum.store (input.getValue() + value);
}

float GainLink::linkedOutput() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, sum.load() - input.getValue());
}

std::optional<float> GainLink::linkedOutputFor (float inputNormalised) const noexcept
{
    if (! isLinking())
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, sum.load() - inputNormalised);
}

void GainLink::dropPendingOutput() noexcept
{
    pendingOutput.store (nothingPending);
}

void GainLink::setPendingOutput (float value) noexcept
{
    pendingOutput.store (value);
    requestAsyncUpdate(); // an atomic flag the message thread polls
}

void GainLink::remember (float value) noexcept
{
    // A value announced again (the linked value restored after echoes) takes no second entry,
    // which would push older ones out.
    if (! isKnown (value))
        announced[nextAnnounced.fetch_add (1) % announcedCapacity].store (value);
}

// Bases have slots of their own: announcements never push them out, so whether a lane's earlier
// value counts as a move does not depend on how far the input travelled since.
void GainLink::rememberBase (float value) noexcept
{
    bases[nextBase.fetch_add (1) % basesKept].store (value);
}

bool GainLink::isKnown (float value) const noexcept
{
    const auto holds = [value] (const auto& entries)
    {
        for (const auto& k : entries)
            if (std::abs (k.load() - value) <= echoTolerance) // false for an empty (NaN) entry
                return true;
        return false;
    };
    return holds (bases) || holds (announced);
}

void GainLink::forgetAll() noexcept
{
    for (auto& k : announced)
        k.store (nothingPending);
    for (auto& k : bases)
        k.store (nothingPending);
}

void GainLink::inputGainChanged() noexcept
{
    if (isLinking())
        setPendingOutput (linkedOutput());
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

    // Announced even when the parameter holds it already: a value the host handed back may
    // have put it there, and the host still has to hear it.
    if (isLinking())
    {
        // Known before the host can hand it back.
        remember (value);
        announcingThread.store (std::this_thread::get_id());
        output.setValueNotifyingHost (value);
        announcingThread.store ({});
    }

    // A newer value stored meanwhile stays pending: its own flag brings it here again.
    pendingOutput.compare_exchange_strong (value, nothingPending);

    // A value the host handed back while this one was announced (on the audio thread) may have
    // taken the parameter after it, and its restoring request may have been taken above.
    if (const float now = output.getValue();
        isLinking() && ! getPendingOutput().has_value() && std::abs (now - linkedOutput()) > echoTolerance && isKnown (now))
        setPendingOutput (linkedOutput());
}

void GainLink::outputGainChanged() noexcept
{
    if (! isLinking())
        return;

    const float value = output.getValue();
    const float linked = linkedOutput();
    if (std::abs (value - linked) <= echoTolerance)
        return; // the link's own value, announced or handed back

    if (isKnown (value))
    {
        // A value the host hands back after the link has moved on, or its automation repeating
        // the value it moved to: the output takes the linked value again.
        setPendingOutput (linked);
        return;
    }

    // The output was moved by itself: the link re-bases on the new pair once, and a linked
    // value still on its way would undo that move. The move before may still come back.
    rememberBase (value);
    dropPendingOutput();
    sum.store (input.getValue() + value);
}

} // namespace plugin_core
