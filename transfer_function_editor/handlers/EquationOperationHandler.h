#pragma once

#include "dsp_core/EquationLane.h"
#include "dsp_core/HarmonicBasis.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor::Handlers
{

// Outcome of applying a typed expression; the message is what the equation tool shows.
struct UnifiedExpressionResult
{
    bool success = false;
    juce::String message;
};

// Makes the selected lane an equation lane from a typed text, and keeps every equation lane
// current when Morph (the variable m) moves. Compiled equations are cached per lane index and
// validated by text, so a Morph change re-renders without compiling again.
class EquationOperationHandler
{
public:
    static constexpr int maxCachedLanes = 100;
    static constexpr int basisMaxHarmonic = 40;

    // selectedLane gives the controller's selected lane; morph the Morph value last applied
    // (0.0 is used when it is empty).
    EquationOperationHandler (dsp_core::LaneMixer& mixer, std::function<int()> selectedLane, std::function<double()> morph);
    ~EquationOperationHandler();

    EquationOperationHandler (const EquationOperationHandler&) = delete;
    EquationOperationHandler& operator= (const EquationOperationHandler&) = delete;

    // Validates, compiles and renders the text into the selected lane. A failure changes
    // nothing and reports the reason in result.message.
    void applyExpression (UnifiedExpressionResult& result, const juce::String& typed, bool normalize);

    // Re-renders every equation lane at Morph value m; lanes that do not compile or render
    // keep their curves, and all of them do when one cannot get the memory to be drawn.
    void reevaluateEquationLanes (double m);

    // The compiled equation cached for a lane index, or null.
    const dsp_core::EquationSlot* cachedSlot (int laneIndex) const noexcept;

private:
    void storeCurve (int laneIndex, std::vector<double>& curve);

    dsp_core::LaneMixer& mixer;
    std::function<int()> selectedLane;
    std::function<double()> morph;
    std::array<std::unique_ptr<dsp_core::EquationSlot>, maxCachedLanes> slots;
    dsp_core::HarmonicBasis harmonicBasis { basisMaxHarmonic };
};

} // namespace transfer_function_editor::Handlers
