/*
 * Presents one weight of a mixer lane to the host as a parameter, and keeps a value of its own
 * while no lane is bound. Host writes enter through setValue and reach the lane in writeField;
 * changes made on the plugin's side go out through pushValueToHost, with feedbackGuard stopping
 * them from coming back as writes. During a restore, restoreWord stands in for the lane: reads
 * show its value and host writes collect in it until finishRestore or cancelRestore. State shared
 * between threads is held in atomics, the bound name under nameLock.
 */
#include "plugin/AutomationSlot.h"

#include "dsp_core/EventDrivenRenderer.h"
#include "plugin/ParameterValueTexts.h"

#include <cmath>

namespace
{
using Mixer = dsp_core::LaneMixer;

struct KindInfo
{
    const char* idPrefix;
    const char* nameSuffix;
    // The upper end is 1 for every kind, see rangeFor.
    float minimum;
    Mixer::LaneWeight weight;
};

// Indexed by Kind, so the rows have to stay in the order of its enumerators.
constexpr KindInfo kindInfo[AutomationSlot::numKinds] = {
    { "auto_slot_", " Amount", 0.0f, Mixer::Amplitude },
    { "auto_mod1_slot_", " Mod 1 Depth", -1.0f, Mixer::ModulationDepth0 },
    { "auto_mod2_slot_", " Mod 2 Depth", -1.0f, Mixer::ModulationDepth1 },
    { "auto_morph_slot_", " Morph Depth", -1.0f, Mixer::BlendDepth },
};

// Version hint 1: the slots came after the first release of the parameter tree.
constexpr int slotVersionHint = 1;

// A lane value is a share of the lane's curve in the mix: shown as a percentage with four
// significant digits, so that small depths keep their size (0.0039 reads "0.39 %", 0.5 "50 %").
juce::String percentText (double value)
{
    constexpr int significantDigits = 4, maxDecimals = 6;
    const double percent = value * 100.0;
    int decimals = 0;
    // For 0.39 the logarithm rounds down to -1, giving 3 + 1 = 4 decimals and "0.3900"; for 50 it
    // is 1, giving 2 decimals and "50.00". Zero has no logarithm and keeps 0 decimals.
    if (const double magnitude = std::abs (percent); magnitude > 0.0)
        decimals = juce::jlimit (0, maxDecimals, significantDigits - 1 - static_cast<int> (std::floor (std::log10 (magnitude))));

    auto text = plugin_core::value_text::fixed (percent, decimals);
    // Zeros are trimmed only behind a decimal point; without this check a plain "0" would end up
    // empty.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " %";
}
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
    // Index 3 of the Amount kind gives "auto_slot_3". Hosts and saved sessions find the parameter
    // by this text, so changing it breaks existing automation.
    return juce::String (kindInfo[slotKind].idPrefix) + juce::String (index);
}

juce::String AutomationSlot::makeDefaultName (int index, Kind slotKind)
{
    return "Lane " + juce::String (index).paddedLeft ('0', 2) + kindInfo[slotKind].nameSuffix;
}

juce::NormalisableRange<float> AutomationSlot::rangeFor (Kind slotKind)
{
    // An interval of 0 and a skew of 1 make the mapping continuous and linear: for the depth
    // kinds, a field value of 0 sits at 0.5 on the host's scale.
    return { kindInfo[slotKind].minimum, 1.0f, 0.0f, 1.0f };
}

dsp_core::LaneMixer::LaneWeight AutomationSlot::weightOf (Kind slotKind) noexcept
{
    // A kind outside the table falls back to Amount instead of reading past its end.
    return kindInfo[slotKind < numKinds ? slotKind : Amount].weight;
}

double AutomationSlot::laneValue (const dsp_core::LaneMixer::Lane& lane, Kind slotKind) noexcept
{
    return Mixer::readWeight (lane, weightOf (slotKind));
}

//==============================================================================
void AutomationSlot::bind (dsp_core::LaneMixer::Lane& lane,
                           const juce::String& name,
                           dsp_core::LaneMixer* mixer,
                           dsp_core::EventDrivenRenderer* renderer)
{
    {
        const juce::SpinLock::ScopedLockType lock (nameLock);
        boundName = name;
    }
    boundLaneId.store (lane.laneId);
    boundMixer.store (mixer);
    rendererToTrigger.store (renderer);
    // Stored last: writeField loads the lane first, so once it sees this lane, the mixer and
    // renderer that belong to it are already in place.
    boundLane.store (&lane);
}

void AutomationSlot::unbind()
{
    // Cleared first, so that writes starting from here on go to storedValue. One that loaded the
    // lane earlier may find no mixer and then stores the weight directly.
    boundLane.store (nullptr);
    boundMixer.store (nullptr);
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
    // Mixer, renderer and lane id stay as bind set them, so this suits only a lane that keeps all
    // three, such as one whose object has moved.
    boundLane.store (&lane);
}

float AutomationSlot::toHostValue (double fieldValue) const noexcept
{
    // On a depth slot 0.5 becomes 0.75, and -1.5 is held at -1 and becomes 0.
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (fieldValue)));
}

void AutomationSlot::pushValueToHost (double fieldValue)
{
    if (! std::isfinite (fieldValue) || hostHolds (fieldValue))
        return;

    const float value = toHostValue (fieldValue);
    // Noted first: whatever the host's answer sets off that pushes this value again stays quiet.
    hostValue.store (value);
    // setValueNotifyingHost calls setValue on this object. The guard makes that call return early,
    // so the value rounded to float isn't written back over the lane's field.
    feedbackGuard.store (true);
    setValueNotifyingHost (value);
    feedbackGuard.store (false);
}

bool AutomationSlot::hostHolds (double fieldValue) const noexcept
{
    // Compares on the host's scale after clamping, so two field values beyond the same end count
    // as equal.
    return std::isfinite (fieldValue) && hostValue.load() == toHostValue (fieldValue);
}

void AutomationSlot::forgetHostValue() noexcept
{
    // NaN equals nothing, itself included, so the next finite value is pushed even if the host
    // already has it.
    hostValue.store (std::numeric_limits<float>::quiet_NaN());
}

//==============================================================================
void AutomationSlot::showRestored (int laneIndex, double fieldValue)
{
    // Stored before the word, so a reader that sees the restoring state also finds the lane index
    // set for it. A negative index means the slot has no lane.
    restoredLaneIndex.store (laneIndex);
    restoreWord.store (pack (showingRestored, static_cast<float> (fieldValue)));
}

void AutomationSlot::finishRestore()
{
    auto word = restoreWord.load();
    for (;;)
    {
        const auto state = stateOf (word);
        if (state == notRestoring)
            return;

        // The host's write goes where it belongs before the slot stops showing it; should
        // another write arrive meanwhile, the exchange fails and that one is written too.
        if (state == hostWroteDuringRestore)
            writeField (valueOf (word));

        // A failed exchange loads the current word and the loop decides anew. The weak form may
        // also fail without a change, which merely repeats the same field write.
        if (restoreWord.compare_exchange_weak (word, pack (notRestoring, 0.0f)))
            return;
    }
}

void AutomationSlot::cancelRestore() noexcept
{
    // Unlike finishRestore, this drops a host write that is still waiting in the word.
    restoreWord.store (pack (notRestoring, 0.0f));
}

AutomationSlot::SavedValue AutomationSlot::readForSave() const noexcept
{
    SavedValue saved;
    if (const auto word = restoreWord.load(); stateOf (word) != notRestoring)
    {
        // State and value come from one load of the word, so they belong together even if the host
        // writes meanwhile.
        saved.value = valueOf (word);
        saved.shownLaneIndex = restoredLaneIndex.load();
        saved.bound = saved.shownLaneIndex >= 0;
        saved.pendingHostWrite = stateOf (word) == hostWroteDuringRestore;
        return saved;
    }

    auto* lane = boundLane.load();
    saved.bound = lane != nullptr;
    saved.value = lane != nullptr ? static_cast<float> (laneValue (*lane, kind)) : storedValue.load();
    return saved;
}

void AutomationSlot::writeField (float value) noexcept
{
    auto* lane = boundLane.load();

    if (lane == nullptr)
    {
        storedValue.store (value);
        return;
    }

    // With a mixer the weight goes through setLaneWeight; without one it is stored in the lane
    // alone.
    if (auto* mixer = boundMixer.load())
        mixer->setLaneWeight (*lane, weightOf (kind), static_cast<double> (value));
    else
        Mixer::storeWeight (*lane, weightOf (kind), static_cast<double> (value));

    if (auto* renderer = rendererToTrigger.load())
        renderer->requestRender();
}

//==============================================================================
float AutomationSlot::getValue() const
{
    float value = 0.0f;
    if (const auto word = restoreWord.load(); stateOf (word) != notRestoring)
    {
        value = valueOf (word);
    }
    else
    {
        auto* lane = boundLane.load();
        value = lane != nullptr ? static_cast<float> (laneValue (*lane, kind)) : storedValue.load();
    }

    // A lane field the editor left outside the group's range reads as the nearest end; a
    // non-finite one as the default, so a host never receives NaN.
    if (! std::isfinite (value))
        return getDefaultValue();
    // Returns the host's 0 to 1 scale, while the lane, storedValue and restoreWord hold values in
    // the slot's own range.
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
}

void AutomationSlot::setValue (float newValue)
{
    if (feedbackGuard.load() || ! std::isfinite (newValue))
        return;

    // Noted so that pushing this same value back later finds that the host holds it and stays
    // silent.
    hostValue.store (juce::jlimit (0.0f, 1.0f, newValue));
    const float value = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newValue));

    // While a restore from a host thread waits for the message thread, the write is kept with
    // the shown value; the restore's end puts it where it belongs.
    for (auto word = restoreWord.load(); stateOf (word) != notRestoring;)
        if (restoreWord.compare_exchange_weak (word, pack (hostWroteDuringRestore, value)))
            return;

    // Reached only when no restore is running, including one that ended while the loop above was
    // retrying.
    writeField (value);
}

float AutomationSlot::getDefaultValue() const
{
    // The default is a field value of 0: the bottom of the scale for Amount, but 0.5 for the three
    // depth kinds.
    return range.convertTo0to1 (0.0f);
}

juce::String AutomationSlot::getName (int maximumStringLength) const
{
    juce::String name;
    if (isShowingRestore())
    {
        const int laneIndex = restoredLaneIndex.load();
        // The lane may not be bound yet, so the name is built from the restored index, or from the
        // slot's own when there is none.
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
    // A limit of 0 or less means the full name.
    return maximumStringLength > 0 ? name.substring (0, maximumStringLength) : name;
}

juce::String AutomationSlot::getText (float normalisedValue, int maximumStringLength) const
{
    const auto value = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));
    const auto text = percentText (static_cast<double> (value));
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float AutomationSlot::getValueForText (const juce::String& text) const
{
    // The factor 0.01 undoes the multiplication by 100 in percentText.
    const auto value = plugin_core::value_text::readNumber (text, { { "%", 0.01 } });
    // Text without a readable number gives the default, which on a depth slot is the middle and
    // not the lowest value.
    if (! value.has_value())
        return getDefaultValue();
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (*value)));
}
