#include "plugin/UserChanges.h"

namespace plugin_core
{

UserChanges::UserChanges (juce::UndoManager& h, const std::atomic<bool>& playing) : history (h), hostPlaying (playing)
{
    history.addChangeListener (this);
}

UserChanges::~UserChanges()
{
    history.removeChangeListener (this);
}

std::uint64_t UserChanges::count()
{
    // The history tells its listeners through a posted message: one not delivered yet is a
    // change made before now all the same.
    history.dispatchPendingMessages();
    return changes.load (std::memory_order_relaxed);
}

void UserChanges::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    if (! hostPlaying.load (std::memory_order_relaxed))
        note();
}

} // namespace plugin_core
