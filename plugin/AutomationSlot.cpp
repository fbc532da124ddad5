#include "plugin/AutomationSlot.h"

#include "dsp_core/EventDrivenRenderer.h"

#include <cmath>

namespace
{
struct KindInfo
{
    const char* idPrefix;
    const char* nameSuffix;
    float minimum;
};

constexpr KindInfo kindInfo[AutomationSlot::numKinds] = {
    { "auto_slot_", " Amount", 0.0f },
    { "auto_mod1_slot_", " Mod 1 Depth", -1.0f },
    { "auto_mod2_slot_", " Mod 2 Depth", -1.0f },
    { "auto_morph_slot_", " Morph Depth", -1.0f },
};

// Version hint 1: the slots came after the first release of the parameter tree.
constexpr int slotVersionHint = 1;
} // namespace

AutomationSlot::AutomationSlot (int index, Kind slotKind)
    : juce::RangedAudioParameter (juce::ParameterID (makeParameterId (index, slotKind), slotVersionHint),
                                  makeDefaultName (index, slotKind)),
      slotIndex (index),
      kind (slotKind),
      range (rangeFor (slotKind))
{
}

AutomationSlot::~AutomationSlot() = default;

juce::String AutomationSlot::makeParameterId (int index, Kind slotKind)
{
    return juce::String (kindInfo[slotKind].idPrefix) + juce::String (index);
}

juce::String AutomationSlot::makeDefaultName (int index, Kind slotKind)
{
    return "Lane " + juce::String (index).paddedLeft ('0', 2) + kindInfo[slotKind].nameSuffix;
}

juce::NormalisableRange<float> AutomationSlot::rangeFor (Kind slotKind)
{
    return { kindInfo[slotKind].minimum, 1.0f, 0.0f, 1.0f };
}

std::atomic<double>& AutomationSlot::laneField (dsp_core::LaneMixer::Lane& lane, Kind slotKind) noexcept
{
    switch (slotKind)
    {
        case Mod1Depth:  return lane.modulationDepth[0];
        case Mod2Depth:  return lane.modulationDepth[1];
        case MorphDepth: return lane.blendDepth;
        case Amount:
        default:         return lane.amplitude;
    }
}

//==============================================================================
void AutomationSlot::bind (dsp_core::LaneMixer::Lane& lane,
                           const juce::String& name,
                           std::atomic<std::uint64_t>* versionCounter,
                           std::atomic<std::uint64_t>* parameterVersionCounter,
                           dsp_core::EventDrivenRenderer* renderer)
{
    {
        const juce::SpinLock::ScopedLockType lock (nameLock);
        boundName = name;
    }
    boundLaneId.store (lane.laneId);
    version.store (versionCounter);
    parameterVersion.store (parameterVersionCounter);
    rendererToTrigger.store (renderer);
    boundLane.store (&lane);
}

void AutomationSlot::unbind()
{
    boundLane.store (nullptr);
    version.store (nullptr);
    parameterVersion.store (nullptr);
    rendererToTrigger.store (nullptr);
    boundLaneId.store (0);
    storedValue.store (0.0f);

    const juce::SpinLock::ScopedLockType lock (nameLock);
    boundName = {};
}

void AutomationSlot::rebind (dsp_core::LaneMixer::Lane& lane, const juce::String& name)
{
    {
        const juce::SpinLock::ScopedLockType lock (nameLock);
        boundName = name;
    }
    boundLane.store (&lane);
}

void AutomationSlot::pushValueToHost (double fieldValue)
{
    if (! std::isfinite (fieldValue))
        return;

    feedbackGuard.store (true);
    setValueNotifyingHost (range.convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (fieldValue))));
    feedbackGuard.store (false);
}

//==============================================================================
void AutomationSlot::showRestored (int laneIndex, double fieldValue)
{
    restoredLaneIndex.store (laneIndex);
    restoredValue.store (static_cast<float> (fieldValue));
    restoreState.store (showingRestored);
}

void AutomationSlot::finishRestore()
{
    if (restoreState.exchange (notRestoring) != hostWroteDuringRestore)
        return;

    const float value = restoredValue.load();
    if (auto* lane = boundLane.load())
        laneField (*lane, kind).store (static_cast<double> (value));
    else
        storedValue.store (value);
}

//==============================================================================
float AutomationSlot::getValue() const
{
    auto* lane = boundLane.load();
    float value = lane != nullptr ? static_cast<float> (laneField (*lane, kind).load()) : storedValue.load();
    if (restoreState.load() != notRestoring)
        value = restoredValue.load();

    // A lane field the editor left outside the group's range reads as the nearest end; a
    // non-finite one as the default, so a host never receives NaN.
    if (! std::isfinite (value))
        return getDefaultValue();
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
}

void AutomationSlot::setValue (float newValue)
{
    if (feedbackGuard.load() || ! std::isfinite (newValue))
        return;

    const float value = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newValue));

    if (restoreState.load() != notRestoring)
    {
        // Kept until the restore has bound the slot; should that finish meanwhile, the write
        // goes to the lane below instead.
        restoredValue.store (value);
        int expected = showingRestored;
        if (restoreState.compare_exchange_strong (expected, hostWroteDuringRestore) || expected == hostWroteDuringRestore)
            return;
    }

    auto* lane = boundLane.load();

    if (lane == nullptr)
    {
        storedValue.store (value);
        return;
    }

    laneField (*lane, kind).store (static_cast<double> (value));

    if (auto* counter = version.load())
        counter->fetch_add (1);
    if (auto* counter = parameterVersion.load())
        counter->fetch_add (1);
    if (auto* renderer = rendererToTrigger.load())
        renderer->triggerAsyncUpdate();
}

float AutomationSlot::getDefaultValue() const
{
    return range.convertTo0to1 (0.0f);
}

juce::String AutomationSlot::getName (int maximumStringLength) const
{
    juce::String name;
    if (restoreState.load() != notRestoring)
    {
        const int laneIndex = restoredLaneIndex.load();
        name = makeDefaultName (laneIndex >= 0 ? laneIndex : slotIndex, kind);
    }
    else if (isBound())
    {
        const juce::SpinLock::ScopedLockType lock (nameLock);
        name = boundName;
    }
    else
    {
        name = makeDefaultName (slotIndex, kind);
    }
    return maximumStringLength > 0 ? name.substring (0, maximumStringLength) : name;
}

float AutomationSlot::getValueForText (const juce::String& text) const
{
    const auto value = static_cast<float> (text.getDoubleValue());
    if (! std::isfinite (value))
        return getDefaultValue();
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
}
