#pragma once

#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dsp_core
{

// The lanes whose shape follows Morph, drawn for one Morph value: spline lanes whose anchors
// carry morph gestures (the anchors moved along them) and equation lanes (evaluated with m at
// that value, granted the work of one draw in lane order as every other drawer of them grants
// it: an equation beyond it reads as silence).
//
// In real time the editor redraws the mixer's own lanes on the message thread as Morph moves,
// paced to the display. Offline (the host renders faster or slower than real time and need not
// run its message loop meanwhile) the processing thread mixes lanes of its own instead: before
// each block it copies the mixer's under the mixer's content lock and draws them for the block's
// Morph, so a block plays the shape of its own Morph whatever the message thread does, and no
// other thread changes or frees what the processing thread reads. The editor's redraws write the
// mixer's lanes under the same lock.
class MorphLaneDrawing
{
public:
    explicit MorphLaneDrawing (LaneMixer& mixer);
    ~MorphLaneDrawing();

    MorphLaneDrawing (const MorphLaneDrawing&) = delete;
    MorphLaneDrawing& operator= (const MorphLaneDrawing&) = delete;

    // The lanes an offline block mixes, and what they stand for.
    struct OfflineLanes
    {
        const LaneMixer& lanes;
        std::uint64_t version;  // the mixer's version, read before the copy was taken
        bool redrawn;           // drawn afresh for this block (its Morph or the content moved)
    };

    // Processing thread, before each offline block, once the block's Morph is known: brings the
    // copy up to the mixer (waiting for an edit that holds the content lock) and draws it for
    // `morph` unless it was drawn for that value and its content did not change since. May
    // allocate (the first copy, a spline's moved anchors, an equation's first compile and curve).
    OfflineLanes prepareOfflineBlock (double morph);

    // Message thread: runs the editor's Morph redraw of the mixer's lanes under the content lock.
    void runEditorRedraw (const std::function<void()>& redraw);

private:
    void drawFor (double morph);
    bool drawSpline (LaneMixer::Lane& lane, double morph);
    bool drawEquations (double morph);

    LaneMixer& mixer;

    // Processing thread only.
    std::unique_ptr<LaneMixer> own; // made by the first offline block
    bool drawn = false;             // `own` stands for drawnMorph
    double drawnMorph = 0.0;
    std::array<std::unique_ptr<EquationSlot>, LaneMixer::maxLanes> equations;
    std::vector<double> curve; // swapped with a lane's table, so each keeps its memory
    std::vector<AnchorPoint> movedAnchors;
};

} // namespace dsp_core
