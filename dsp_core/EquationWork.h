#pragma once

#include "dsp_core/EquationLane.h"

#include <cstdint>
#include <vector>

namespace dsp_core
{

/**
    The evaluation work that the equation lanes drawn together (by one state read, or by one
    re-render for a new Morph value) may cost, in evaluator steps times points (a step of one
    point takes 2 to 3 ns here, a function call about eight steps).

    One lane may cost up to perLane, about 100 ms of one core: a lane beyond it is one whose
    evaluation a read or a Morph change cannot wait for (a text thousands of characters long of
    nested functions), and is not drawn at all. The lanes of one draw share perDraw, room for a
    hundred lanes of a dozen functions each (ordinary two- and three-function expressions take a
    fifth of it), drawn on several threads. A lane not granted reads as silence and is named to
    the user. Work is granted in lane order, so every drawer of the same lanes draws the same
    ones, however many threads draw; a drawer may copy a granted lane's curve from an earlier
    granted lane of the same equation (a duplicated lane) instead of evaluating it again.
*/
class EquationWork
{
public:
    static constexpr std::int64_t perLane = 40'000'000;
    static constexpr std::int64_t perDraw = 160'000'000;

    EquationWork() { granted.reserve (100); }

    /** What drawing the compiled slot once costs. */
    static std::int64_t costOf (const EquationSlot& slot) noexcept
    {
        if (slot.evaluator == nullptr)
            return 0;
        const auto points = slot.harmonicForm ? equationMaxHarmonic : equationLaneSize;
        return static_cast<std::int64_t> (slot.evaluator->getEvaluationCost()) * points;
    }

    /** Whether the lane's slot may be drawn. The slot must outlive this object. May allocate. */
    bool grant (const EquationSlot& slot, int lane)
    {
        const auto cost = costOf (slot);
        if (cost > perLane || cost > remaining)
            return false;
        remaining -= cost;
        granted.push_back ({ &slot, lane });
        return true;
    }

    /** The first lane granted in this draw whose slot (another one) draws the same curve as this
        one (the same text, flag and form), or -1. */
    int sameCurveAs (const EquationSlot& slot) const noexcept
    {
        for (const auto& g : granted)
            if (g.slot != &slot && g.slot->sourceText == slot.sourceText && g.slot->normalize == slot.normalize
                && g.slot->harmonicForm == slot.harmonicForm)
                return g.lane;
        return -1;
    }

private:
    struct Granted
    {
        const EquationSlot* slot;
        int lane;
    };

    std::int64_t remaining = perDraw;
    std::vector<Granted> granted;
};

} // namespace dsp_core
