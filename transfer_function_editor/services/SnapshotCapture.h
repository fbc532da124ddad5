#pragma once

#include "transfer_function_editor/Snapshot.h"
#include "transfer_function_editor/services/BrushParameters.h"
#include "transfer_function_editor/services/ContentStore.h"

#include <juce_core/juce_core.h>

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor::Services
{

// The editing state that lives outside the lane mixer, as the controller holds it at capture.
struct EditingContext
{
    double gridSize = 0.25;
    bool snapEnabled = false;
    BrushParameters brushParameters;
    juce::String presetSourcePath;
    int selectedLane = -1;
    int activeTool = 0; // EditingTool; Paint without a tool coordinator
    int mixerMode = 0;  // dsp_core::LaneMixer::MixerMode as the controller reports it
};

// Captures the whole editing state, interning every lane curve that cannot be regenerated
// (all but harmonic lanes with a harmonic number) into the store.
Snapshot captureEditingSnapshot (const dsp_core::LaneMixer& mixer, ContentStore& store, const EditingContext& context);

} // namespace transfer_function_editor::Services
