#pragma once

#include "dsp_core/EventDrivenRenderer.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/MorphLaneDrawing.h"
#include "dsp_core/TransferTableSet.h"
#include "dsp_core/VisualizerUpdateDispatcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dsp_core
{

// Carries the transfer function from the lane mixer, which the message thread edits, to the
// audio thread, which never waits for it, and to the editor's display.
//
// The renderer re-mixes the lanes when the mixer's counters move and publishes the table through
// the triple buffer; the audio thread takes it at the start of a block and crossfades to it over
// 5 ms. The dispatcher keeps two 1024-point display curves for the editor, which reads them
// from its callback.
//
// Large (three 16384-sample tables and 100 lanes): allocate it on the heap.
class SeamlessTransferFunction
{
public:
    static constexpr int displayPoints = VisualizerUpdateDispatcher::displayPoints;

    SeamlessTransferFunction();
    ~SeamlessTransferFunction();

    SeamlessTransferFunction (const SeamlessTransferFunction&) = delete;
    SeamlessTransferFunction& operator= (const SeamlessTransferFunction&) = delete;

    // ---- message thread ------------------------------------------------------------------------

    // Creates the renderer and the dispatcher, hooks them to the mixer's change listener and
    // renders the first table. Called once by the owner, before audio runs.
    void startSeamlessUpdates();

    // Mixes and publishes now, refreshes both display curves and calls the editor's callback.
    // Leaves the renderer's recorded counters alone, so it renders the same content once more.
    void renderSynchronously();

    // The editor's feed; an empty callable detaches it.
    void setVisualizerCallback (std::function<void()> callback);
    void setSelectedLane (int laneIndex); // -1: none
    void refreshVisualizer();

    EventDrivenRenderer* getRenderer() const noexcept { return renderer.get(); }
    VisualizerUpdateDispatcher* getVisualizerDispatcher() const noexcept { return visualizerDispatcher.get(); }

    // ---- audio thread --------------------------------------------------------------------------

    // Value of the audible curve at x, crossfade included; does not advance the fade.
    double evaluate (double x) const noexcept { return tables.evaluate (x); }

    // Whether the host processes offline, from whoever learns it (any thread, realtime-safe): the
    // processor when the host changes it, prepares or resets, and prepareBlock. Leaving offline
    // processing has the message thread render the latest state at once, without a further block.
    void setOffline (bool offline) noexcept;

    // Before each block, once the block's mixer setters ran, with the block's Morph. Offline (the
    // host renders faster or slower than real time), the processing thread copies the lanes,
    // draws those whose shape follows Morph for it and renders a change since the last block here
    // and now, so the block plays the table of its own automation whatever the message thread
    // does; it may wait for an edit in progress. In real time it only notes that (the editor
    // redraws those lanes and the renderer, woken by the setters, renders on the message thread).
    void prepareBlock (bool offline, double morph);

    // Opens a window of the renderer's requests (see EventDrivenRenderer::openRequestWindow).
    void openRenderRequestWindow() noexcept
    {
        if (auto* r = renderer.get())
            r->openRequestWindow();
    }

    // Replaces every sample of every channel by the audible curve's value.
    void processBlock (juce::AudioBuffer<double>& buffer) noexcept;

    // ---- state ---------------------------------------------------------------------------------

    LaneMixer laneMixer;
    TransferTableSet tables;
    // Offline processing's own lanes; the editor's Morph redraws go through it.
    MorphLaneDrawing morphLanes { laneMixer };

private:
    std::unique_ptr<EventDrivenRenderer> renderer;
    std::unique_ptr<VisualizerUpdateDispatcher> visualizerDispatcher;

public:
    // Read by the editor's callback on the message thread.
    std::array<double, displayPoints> visualizerMixCurve {};
    std::array<double, displayPoints> selectedLaneCurve {};
    int selectedLaneIndex = -1;

private:
    void attachDispatcherTargets();
    void onMixerChanged();

    std::function<void()> visualizerCallback;
    std::vector<double> syncMixBuffer;
};

} // namespace dsp_core
