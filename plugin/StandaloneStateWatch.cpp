/*
 * A timer drives poll(), which turns a cheap change count into a rare read and record of the whole
 * state. The second class supplies such a count: it listens to one processor at a time and, when
 * asked, also compares values that send no message. Any bump, whatever its source, moves the one
 * counter that poll() compares.
 */
#include "plugin/StandaloneStateWatch.h"

#include "plugin/PluginAudioProcessor.h"

StandaloneStateWatch::StandaloneStateWatch (std::function<std::uint64_t()> count, std::function<bool (juce::MemoryBlock&)> r,
                                            std::function<void (const juce::MemoryBlock&)> rec)
    : changeCount (std::move (count)), read (std::move (r)), record (std::move (rec))
{
    // Taken before the timer starts, so that what the first count itself adds (a processor newly
    // followed) isn't mistaken for a change.
    if (changeCount)
        lastCount = changeCount();
    startTimer (pollIntervalMs);
}

StandaloneStateWatch::~StandaloneStateWatch()
{
    stopTimer();
}

void StandaloneStateWatch::poll()
{
    if (! changeCount)
        return;

    const auto count = changeCount();
    const bool moved = count != lastCount;
    lastCount = count;

    if (moved)
        ++pollsUnrecorded;
    else if (pollsUnrecorded == 0)
        return; // idle: nothing is read

    const bool heldStill = ! moved;
    // Only polls that saw movement add to pollsUnrecorded: with the count moving at each, the
    // tenth (10 * 500 = 5000 ms) records without waiting for stillness.
    const bool waitedLongEnough = pollsUnrecorded * pollIntervalMs >= longestUnrecordedMs;
    if (! heldStill && ! waitedLongEnough)
        return;

    juce::MemoryBlock state;
    if (! read || ! read (state))
        return; // no plug-in now: tried again at the next poll

    if (record)
        record (state);
    // Reached only after a successful read; a failed one leaves the number above zero, which keeps
    // the change pending.
    pollsUnrecorded = 0;
}

//==============================================================================
PluginStateChanges::~PluginStateChanges()
{
    follow (nullptr);
}

std::uint64_t PluginStateChanges::count (PluginAudioProcessor* processor)
{
    // A deleted processor reads as null here, just like none. `following` tells the two apart, so
    // its removal still counts as a change.
    if (processor != followed.get() || following != (processor != nullptr))
    {
        follow (processor);
        bump();
    }

    if (processor != nullptr)
    {
        const auto content = processor->transferFunction != nullptr ? processor->transferFunction->laneMixer.contentVersion.load() : 0;
        const juce::String unsavedName = processor->pluginPresets != nullptr ? processor->pluginPresets->unsavedName : juce::String();
        if (content != laneContent || processor->editingMode != editingMode || processor->currentPresetPath != presetPath
            || unsavedName != unsavedPresetName)
        {
            laneContent = content;
            editingMode = processor->editingMode;
            presetPath = processor->currentPresetPath;
            unsavedPresetName = unsavedName;
            bump();
        }
    }

    return announced.load (std::memory_order_relaxed);
}

void PluginStateChanges::follow (PluginAudioProcessor* processor)
{
    // A processor deleted meanwhile took its listener lists with it.
    if (auto* old = followed.get())
    {
        old->removeListener (this);
        old->changeBroadcaster.removeChangeListener (this);
        if (old->undoCoordinator != nullptr)
            old->undoCoordinator->getUndoManager().removeChangeListener (this);
    }

    followed = processor;
    following = processor != nullptr;
    if (processor == nullptr)
        return;

    processor->addListener (this);
    processor->changeBroadcaster.addChangeListener (this);
    if (processor->undoCoordinator != nullptr)
        processor->undoCoordinator->getUndoManager().addChangeListener (this);
}
