#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

namespace transfer_function_editor::Services
{

// The "Magic Commands" of the curve editor: one-shot operations on the selected lane's curve,
// each one undo step with a fixed name, recorded only when it changed the editing state. With
// no live lane selected every command leaves everything as it is.
class MagicCommands
{
public:
    explicit MagicCommands (Controllers::CurveEditorController& target) noexcept : controller (&target) {}

    void invertVertical();        // "Invert"
    void removeDcInstantaneous(); // "Remove DC (Instantaneous)": the curve at x = 0 becomes 0
    void removeDcSteadyState();   // "Remove DC (Steady State)": the mean becomes 0
    void shiftToZeroCrossing();   // "Shift to Zero Crossing": the crossing nearest the centre moves to x = 0
    void renderMix();             // "Render Mix": the whole mix baked into the selected lane, the others silenced

private:
    // Opens a transaction, lets change edit the selected lane's table, marks the lane painted
    // and commits under name.
    void runOnSelectedLane (const juce::String& name, const std::function<void (std::vector<double>&)>& change);

    Controllers::CurveEditorController* controller;
};

} // namespace transfer_function_editor::Services
