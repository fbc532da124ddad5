#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

namespace plugin_core
{

/**
    Counts what the user changed, in the plug-in or through the host: each step recorded in, taken
    back from or redone in the undo history (every edit of the editor, a load, a drop, a preview,
    an undo, a redo), each parameter gesture begun, and each parameter value a host sets while its
    transport stands still (the user moving the host's own control). A value the host sets while it
    plays is its automation playing, which the user did not do now: it is not counted. A preset
    file that was picked lands only while this count stands where it stood at the pick, so what
    the user did after the pick wins over it.

    Listens to the processor's parameters (any thread, atomics only) and to the undo history
    (message thread).
*/
class UserChanges final : public juce::AudioProcessorListener,
                          private juce::ChangeListener
{
public:
    UserChanges (juce::UndoManager& history, const std::atomic<bool>& hostPlaying);
    ~UserChanges() override;

    /** The count now, with a change of the undo history still on its way to its listeners taken
        in. Message thread. */
    std::uint64_t count();

    /** Something else the user did (a load of any kind). Any thread. */
    void note() noexcept { changes.fetch_add (1, std::memory_order_relaxed); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { note(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { note(); }

    juce::UndoManager& history;
    const std::atomic<bool>& hostPlaying;
    std::atomic<std::uint64_t> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE (UserChanges)
};

} // namespace plugin_core
