#pragma once

namespace transfer_function_editor
{

// The editor's editing tools; the numbers are stored in snapshots and in the processor's
// editing mode.
enum class EditingTool : int
{
    Paint = 0,
    Harmonic = 1,
    Spline = 2,
    Equation = 3,
    Preset = 4
};

// The tool that owns a lane of the given content type (harmonic, painted, spline, equation,
// preset); unknown types fall back to Paint.
constexpr EditingTool toolForContentType (int contentType) noexcept
{
    switch (contentType)
    {
        case 0: return EditingTool::Harmonic;
        case 1: return EditingTool::Paint;
        case 2: return EditingTool::Spline;
        case 3: return EditingTool::Equation;
        case 4: return EditingTool::Preset;
        default: return EditingTool::Paint;
    }
}

} // namespace transfer_function_editor
