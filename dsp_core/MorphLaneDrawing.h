#pragma once

#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dsp_core
{

// The lanes whose shape follows Morph, drawn for one Morph value: spline lanes whose anchors
// carry morph gestures (the anchors moved along them) and equation lanes (evaluated with m at
// that value, granted the work of one draw in lane order as every other drawer of them grants
// it: an equation beyond it reads as silence).
//
// In real time the editor redraws them on the message thread as Morph moves, paced to the
// display. Offline (the host renders faster or slower than real time and need not run its message
// loop meanwhile) the processing thread draws them itself before each block whose Morph or lane
// content moved, so a block plays the shape of its own Morph whatever the message thread does.
// The editor's redraws are skipped meanwhile (the lanes already stand for the Morph the blocks
// play); one running when offline processing begins is waited for. The processing thread takes
// the lock offline only.
class MorphLaneDrawing
{
public:
    explicit MorphLaneDrawing (LaneMixer& mixer);
    ~MorphLaneDrawing();

    MorphLaneDrawing (const MorphLaneDrawing&) = delete;
    MorphLaneDrawing& operator= (const MorphLaneDrawing&) = delete;

    // Processing thread, before each block, once the block's Morph is known. Offline it draws the
    // lanes for `morph` unless they were drawn here for that value and no content changed since;
    // it may then wait for the editor's redraw and allocate (a spline's moved anchors, an
    // equation's first compile and curve). In real time it only notes that it is not offline.
    void prepareBlock (bool offline, double morph);

    // Message thread: runs the editor's own Morph redraw unless offline processing draws the
    // lanes; false when it was skipped for that reason. `hostRendersOffline` is what the host
    // says now: once it has ended an offline render, the editor draws again even before the next
    // block (which may never come while the transport stands).
    bool runEditorRedraw (const std::function<void()>& redraw, bool hostRendersOffline);

    bool isOffline() const noexcept { return offlineProcessing.load (std::memory_order_acquire); }

private:
    void drawFor (double morph);
    bool drawSpline (LaneMixer::Lane& lane, double morph);
    bool drawEquations (double morph);

    LaneMixer& mixer;
    std::mutex drawingLock; // one drawer of the lanes at a time: the editor's or the offline one
    std::atomic<bool> offlineProcessing { false };

    // Processing thread only.
    bool drawnOffline = false; // the lanes stand for drawnMorph and drawnContentVersion
    double drawnMorph = 0.0;
    std::uint64_t drawnContentVersion = 0;
    std::array<std::unique_ptr<EquationSlot>, LaneMixer::maxLanes> equations;
    std::vector<double> curve; // swapped with a lane's table, so each keeps its memory
    std::vector<AnchorPoint> movedAnchors;
};

} // namespace dsp_core
