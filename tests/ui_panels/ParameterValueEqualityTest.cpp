/*
 * Checks the comparison of parameter values against a table of pairs, each tried in both orders,
 * from exact matches to infinities and NaN.
 */
#include "ui_panels/ParameterValueEquality.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST (ParameterValueEquality, TableOfCloseAndDistinctValues)
{
    constexpr auto eps = std::numeric_limits<float>::epsilon();
    constexpr auto tiny = std::numeric_limits<float>::min();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float a, b;
        bool equal;
    };
    // Two equal infinities need an exact comparison, since their difference is NaN. Near zero the
    // relative tolerance shrinks to nothing, so the absolute one decides: a difference of tiny
    // passes and twice that does not. One float step at -100 is 64 * eps, which counts as equal.
    const Case cases[] = {
        { 0.5f, 0.5f, true },
        { 0.5f, 0.5f + 0.5f * eps, true },           // within the relative tolerance
        { 0.0f, 0.5f / 6.0f, false },
        { 4.0f / 6.0f, 4.0f / 6.0f, true },
        { -0.5f, -0.5f - 0.5f * eps, true },         // negative values use their magnitude
        { -100.0f, std::nextafter (-100.0f, 0.0f), true },
        { 0.0f, tiny, true },                        // a difference of exactly the absolute tolerance
        { 0.0f, 2.0f * tiny, false },
        { 1.0f, 1.0f + 4.0f * eps, false },
        { inf, inf, true },
        { inf, 1.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (plugin_core::parameterValuesEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ (plugin_core::parameterValuesEqual (c.b, c.a), c.equal) << "symmetric";
    }
}

} // namespace
