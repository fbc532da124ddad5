#include "plugin/GainLink.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace plugin_core
{

namespace
{
// A normalised value goes through the parameter's range (and a host's double) and back.
constexpr float echoTolerance = 1.0e-5f;
constexpr float nothingPending = std::numeric_limits<float>::quiet_NaN();

bool near (float a, float b) noexcept { return std::abs (a - b) <= echoTolerance; } // false with a NaN

std::uint64_t packTold (std::uint32_t order, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return (static_cast<std::uint64_t> (order) << 32) | bits;
}

std::uint32_t orderOf (std::uint64_t entry) noexcept { return static_cast<std::uint32_t> (entry >> 32); }

float valueOf (std::uint64_t entry) noexcept
{
    const auto bits = static_cast<std::uint32_t> (entry);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// True when order a was told after order b (the orders wrap after 2^32 values).
bool isLater (std::uint32_t a, std::uint32_t b) noexcept { return static_cast<std::int32_t> (a - b) > 0; }
} // namespace

std::uint32_t GainLink::steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return static_cast<std::uint32_t> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
}

GainLink::GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag,
                    Clock clockToUse)
    : input (inputGain), output (outputGain), clock (clockToUse), enabled (enabledFlag), pendingOutput (nothingPending),
      lastProcessValue (nothingPending), laneHolds (nothingPending)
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
    rememberLaneValue (value); // a host's lane holding this value, or re-sending it, is no move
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

//==============================================================================
void GainLink::tell (float value) noexcept
{
    auto order = lastOrder.fetch_add (1) + 1;
    if (order == 0) // 0 marks an empty slot
        order = lastOrder.fetch_add (1) + 1;
    auto& slot = told[order % toldCapacity];
    slot.toldAtMs.store (clock());
    slot.entry.store (packTold (order, value));
}

bool GainLink::hasExpired (std::uint32_t toldAtMs, std::uint32_t nowMs) const noexcept
{
    const auto age = nowMs - toldAtMs;
    if (age >= toldValueMaximumAgeMs)
        return true;
    if (age < toldValueMinimumAgeMs)
        return false;

    // The oldest of the last few block ends came after the value was told: that many blocks passed.
    const auto ended = blocksEnded.load();
    if (ended < toldValueMinimumBlocks)
        return false;
    const auto oldestEnd = blockEndsMs[ended % toldValueMinimumBlocks].load();
    return static_cast<std::int32_t> (oldestEnd - toldAtMs) >= 0;
}

std::uint32_t GainLink::oldestTold (float value, std::uint32_t notBefore) const noexcept
{
    const auto now = clock();
    std::uint32_t oldest = 0;
    for (const auto& slot : told)
    {
        const auto entry = slot.entry.load();
        const auto toldAt = slot.toldAtMs.load();
        if (entry == 0 || slot.entry.load() != entry) // empty, or told again meanwhile
            continue;
        if (notBefore != 0 && isLater (notBefore, orderOf (entry))) // retired for the path asking
            continue;
        if (near (valueOf (entry), value) && ! hasExpired (toldAt, now) && (oldest == 0 || isLater (oldest, orderOf (entry))))
            oldest = orderOf (entry);
    }
    return oldest;
}

bool GainLink::isTold (float value) const noexcept
{
    return oldestTold (value) != 0;
}

bool GainLink::takeHandedBack (float value, HostSource path) noexcept
{
    // The same value may have been told more than once (the input went back and forth): a host
    // hands values back in the order it heard them, so the earliest not yet passed is the one
    // coming back.
    auto& upTo = handedBackUpToOf (path);
    const auto order = oldestTold (value, upTo.load());
    if (order == 0)
        return false;

    // The ones told before it will not come back this way (a host that hands back only the latest
    // skips them). This one stays until it expires: the host may hand it to both its controller
    // and its process call, and the other path may still bring the earlier ones.
    for (auto seen = upTo.load(); seen == 0 || isLater (order, seen);)
        if (upTo.compare_exchange_weak (seen, order))
            break;
    return true;
}

void GainLink::hostBlockEnded() noexcept
{
    const auto ended = blocksEnded.load();
    blockEndsMs[ended % toldValueMinimumBlocks].store (clock());
    blocksEnded.store (ended + 1);
}

void GainLink::rememberLaneValue (float value) noexcept
{
    laneValues[nextLaneValue.fetch_add (1) % laneValuesKept].store (value);
    laneHolds.store (value);
}

bool GainLink::isHeldLaneValue (float value) const noexcept
{
    // A playing host plays its lane as it stands: only the value it holds now is no move. Stopped,
    // it may re-send any value it delivered lately, or the one the output was based on.
    if (hostPlaying.load())
        return near (laneHolds.load(), value);
    return isEarlierLaneValue (value);
}

void GainLink::hostTransport (bool playing) noexcept
{
    // Where the transport starts, the lane stands where the output does, as far as the link knows:
    // the value the host's lane sends there, an earlier one included, re-bases the link, so a pass
    // replays from the same sum it was heard from.
    if (playing && ! hostPlaying.exchange (true))
        laneHolds.store (getPendingOutput().value_or (output.getValue()));
    else if (! playing)
        hostPlaying.store (false);
}

bool GainLink::isEarlierLaneValue (float value) const noexcept
{
    for (const auto& k : laneValues)
        if (near (k.load(), value))
            return true;
    return false;
}

void GainLink::forgetAll() noexcept
{
    for (auto& slot : told)
        slot.entry.store (0);
    for (auto& upTo : handedBackUpTo)
        upTo.store (0);
    for (auto& k : laneValues)
        k.store (nothingPending);
    laneHolds.store (nothingPending);
    lastProcessValue.store (nothingPending);
}

//==============================================================================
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
        // Told before the host can hand it back.
        tell (value);
        announcingThread.store (std::this_thread::get_id());
        output.setValueNotifyingHost (value);
        announcingThread.store ({});
    }

    // A newer value stored meanwhile stays pending: its own flag brings it here again.
    pendingOutput.compare_exchange_strong (value, nothingPending);

    // A value the host handed back while this one was announced (on the audio thread) may have
    // taken the parameter after it, and its restoring request may have been taken above.
    if (const float now = output.getValue();
        isLinking() && ! getPendingOutput().has_value() && ! near (now, linkedOutput()) && (isTold (now) || isHeldLaneValue (now)))
        setPendingOutput (linkedOutput());
}

void GainLink::moveTo (float value) noexcept
{
    // The link re-bases on the new pair once, and a linked value still on its way would undo that
    // move. The host hears the move and may hand it back; a playing host records the user's move
    // in its lane or plays its lane over it, so the lane holds it from now.
    tell (value);
    laneHolds.store (value);
    dropPendingOutput();
    sum.store (input.getValue() + value);
}

void GainLink::outputGainSet (float value) noexcept
{
    const auto self = std::this_thread::get_id();
    if (self == processThread.load())
    {
        outputGainChanged (value);
    }
    else if (self == controllerThread.load())
    {
        // Told apart when the controller took it (hostControllerTakes): a move has re-based the
        // link on it, a value handed back gives way to the linked one.
        if (isLinking() && ! near (value, linkedOutput()))
            setPendingOutput (linkedOutput());
    }
    else
    {
        outputGainMovedByUser (value);
    }
}

void GainLink::outputGainMovedByUser (float value) noexcept
{
    if (isLinking() && ! isAnnouncingOnThisThread())
        moveTo (value);
}

void GainLink::outputGainChanged (float value) noexcept
{
    if (! isLinking() || isAnnouncingOnThisThread())
        return;

    lastProcessValue.store (value);
    const float linked = linkedOutput();
    if (near (value, linked))
    {
        takeHandedBack (value, HostSource::process); // the link's own value, announced or handed back
        return;
    }

    // A value the host hands back after the link has moved on, or its lane holding (or, stopped,
    // re-sending a value it delivered before): the output takes the linked value again.
    if (takeHandedBack (value, HostSource::process) || isHeldLaneValue (value))
    {
        setPendingOutput (linked);
        return;
    }

    // A new value of the host's lane.
    rememberLaneValue (value);
    moveTo (value);
}

void GainLink::hostControllerTakes (float value) noexcept
{
    if (! isLinking())
        return;

    // The link's own value, a value handed back, or the value the host's process call just
    // delivered, which its UI shows.
    if (near (value, linkedOutput()))
    {
        takeHandedBack (value, HostSource::controller);
        return;
    }
    if (takeHandedBack (value, HostSource::controller) || near (value, lastProcessValue.load()))
        return;

    // The user's move from the host's own control. The parameter takes it from the controller, or
    // (while the host plays) from the next process call, whose copy is then a value told.
    moveTo (value);
}

} // namespace plugin_core
