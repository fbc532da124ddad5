#pragma once

#include "ui_core/IconButton.h"

#include <memory>

namespace transfer_function_editor
{

// The up and down arrows with which the preset and harmonic tools step through their lists,
// styled as tool buttons.
std::unique_ptr<ui_core::IconButton> makePreviousPresetButton();
std::unique_ptr<ui_core::IconButton> makeNextPresetButton();

// The chevron drawings, exposed for tests.
extern const char* const previousPresetChevronSvg;
extern const char* const nextPresetChevronSvg;

} // namespace transfer_function_editor
