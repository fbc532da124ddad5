#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <atomic>
#include <functional>

namespace plugin_core
{

/**
    Passes each change of the "morph" parameter on to what follows it (the lane mixer and the
    curve editor's Morph), given as `apply`.

    JUCE announces a change under the parameter's listener lock, which the audio thread takes for
    every value the host sends. On the message thread (an undo or redo, a drag, a load) the mixer's
    change would post the render's and the editor's updates from inside that lock, so there the
    change is only stored and flagged, and `apply` runs from the shared poll, outside every lock,
    with the latest value. On any other thread `apply` runs at once, as the processor's own block
    does it: atomic stores, a wake and flags, and the same point of the stream on every render.
*/
class MorphParameterFollower final : private dsp_core::RealtimeAsyncUpdater
{
public:
    explicit MorphParameterFollower (std::function<void (double morph)> applyChange);
    ~MorphParameterFollower() override;

    /** Any thread, under JUCE's listener lock: no lock, allocation or wait on any thread. */
    void follow (float morph) noexcept;

    /** No `apply` after this returns; a change on its way is dropped. */
    void stop() noexcept { stopDeliveries(); }

private:
    void handleAsyncUpdate() override;

    const std::function<void (double)> apply;
    std::atomic<float> latest { 0.0f };
};

} // namespace plugin_core
