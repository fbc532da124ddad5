#pragma once

namespace transfer_function_editor
{

// Geometry of a lane curve: tableSize samples spread evenly over [xMin, xMax], ends included.
struct TableConfig
{
    int tableSize = 16384;
    double xMin = -1.0;
    double xMax = 1.0;

    double xAt (int index) const noexcept
    {
        return xMin + (xMax - xMin) * static_cast<double> (index) / static_cast<double> (tableSize - 1);
    }
};

} // namespace transfer_function_editor
