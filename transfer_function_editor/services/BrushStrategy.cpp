/*
 * Works out which table indices a brush may touch and how its weight fades with distance from the
 * pointer.
 */
#include "transfer_function_editor/services/BrushStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace transfer_function_editor::Services
{

BrushRange brushRange (int centre, int radius, int tableSize, std::optional<int> boundary) noexcept
{
    // Widened so extreme radii cannot overflow.
    const long long c = centre;
    long long lo = std::max (c - radius, 0LL);
    long long hi = std::min (c + radius, static_cast<long long> (tableSize) - 1);

    // With centre 100, radius 10 and boundary 105, hi drops from 110 to 104. A centre exactly on
    // the boundary is not restricted and may paint both sides.
    if (boundary.has_value())
    {
        const long long b = *boundary;
        if (c < b)
            hi = std::min (hi, b - 1);
        else if (c > b)
            lo = std::max (lo, b + 1);
    }

    return { static_cast<int> (lo), static_cast<int> (hi) };
}

double brushFalloffGaussian (int distance, int radius, double sigma) noexcept
{
    if (radius == 0)
        return distance == 0 ? 1.0 : 0.0;

    const double u = std::abs (static_cast<double> (distance)) / static_cast<double> (radius);
    return std::exp (-(u * u) / (2.0 * sigma * sigma));
}

} // namespace transfer_function_editor::Services
