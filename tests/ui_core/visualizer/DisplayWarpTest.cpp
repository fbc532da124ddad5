/*
 * Checks the display warp against its formula and against its inverse, with the flag on and off.
 */
#include "ui_core/visualizer/DisplayWarp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ui_core::applyDisplayWarp;
using ui_core::invertDisplayWarp;

TEST (DisplayWarp, LogWarpKeepsEndsAndCentreAndSpreadsTheMiddle)
{
    struct Case { double u; double expected; };
    // At 0.75 the distance from the centre, doubled, is 0.5; log (1 + 15 * 0.5) / log (16) is
    // about 0.7719, and half of that above 0.5 gives 0.8859.
    const double threeQuarters = 0.5 + 0.5 * std::log (8.5) / std::log (16.0);
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 0.5, 0.5 }, Case { 1.0, 1.0 }, Case { 0.75, threeQuarters },
                           Case { 0.25, 1.0 - threeQuarters } })
        EXPECT_NEAR (applyDisplayWarp (c.u, true), c.expected, 1e-12) << c.u;
    EXPECT_NEAR (applyDisplayWarp (0.75, true), 0.8859, 1e-4);
}

TEST (DisplayWarp, InverseUndoesTheWarpAndTheFlagOffIsIdentity)
{
    // The range runs past 0 and 1, so the round trip must hold there too.
    for (double u = -0.25; u <= 1.25; u += 0.03125)
    {
        EXPECT_NEAR (invertDisplayWarp (applyDisplayWarp (u, true), true), u, 1e-12) << u;
        EXPECT_NEAR (applyDisplayWarp (invertDisplayWarp (u, true), true), u, 1e-12) << u;
        EXPECT_EQ (applyDisplayWarp (u, false), u);
        EXPECT_EQ (invertDisplayWarp (u, false), u);
    }
}

} // namespace
