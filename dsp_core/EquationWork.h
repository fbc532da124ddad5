#pragma once

#include "dsp_core/EquationLane.h"

#include <cstdint>

namespace dsp_core
{

/**
    The evaluation work that the equation lanes drawn together (by one state read, or by one
    re-render for a new Morph value) may cost, in evaluator steps times points: about 100 ms of
    one core here (a step of one point takes 2 to 3 ns), and room for a hundred equation lanes of
    twenty steps ("sin(pi*x*3)*0.5 + x^3" is fifteen). An equation beyond what is left is not
    drawn: its lane reads as silence, as one that does not compile. Work is granted in lane
    order, so every drawer of the same lanes draws the same ones, however many threads draw.
*/
struct EquationWork
{
    static constexpr std::int64_t perDraw = 40'000'000;

    std::int64_t remaining = perDraw;

    /** What drawing the compiled slot once costs. */
    static std::int64_t costOf (const EquationSlot& slot) noexcept
    {
        if (slot.evaluator == nullptr)
            return 0;
        const auto points = slot.harmonicForm ? equationMaxHarmonic : equationLaneSize;
        return static_cast<std::int64_t> (slot.evaluator->getEvaluationCost()) * points;
    }

    bool grant (const EquationSlot& slot) noexcept
    {
        const auto cost = costOf (slot);
        if (cost > remaining)
            return false;
        remaining -= cost;
        return true;
    }
};

} // namespace dsp_core
