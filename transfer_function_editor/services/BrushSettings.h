#pragma once

#include "transfer_function_editor/services/BrushParameters.h"
#include "transfer_function_editor/services/BrushStrategy.h"

#include <memory>

namespace transfer_function_editor::Services
{

// The chosen brush, its size, the strategy object that paints and the parameter block every
// stroke reads. The controller owns one; the paint handler and the editor panel share it.
//
// Selecting a brush: store brushType, createStrategy(), applySizePreset(brushSize).
// Changing only the size: applySizePreset(size); the strategy and its stroke state stay.
struct BrushSettings
{
    BrushSettings();

    // Writes the size's preset values of the current brush type into the parameter block;
    // fields the brush does not use keep their values. An unknown size only stores brushSize.
    void applySizePreset (BrushSize size);

    // Replaces the strategy by a new one for brushType; an unknown type keeps the current one.
    void createStrategy();

    BrushType brushType = BrushType::Standard;
    BrushSize brushSize = BrushSize::Medium;
    std::unique_ptr<IBrushStrategy> strategy;
    BrushParameters parameters;
};

// A new strategy for the type, or null for a type that does not exist.
std::unique_ptr<IBrushStrategy> makeBrushStrategy (BrushType type);

} // namespace transfer_function_editor::Services
