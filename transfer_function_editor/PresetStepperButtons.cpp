/*
 * Builds the two stepper buttons through one shared helper, so they differ just in name, drawing
 * and tooltip; the caller owns the returned button, which has no click action set here.
 */
#include "transfer_function_editor/PresetStepperButtons.h"

#include "ui_core/theme/ControlStyleBuilders.h"

namespace transfer_function_editor
{

// SVG y grows downwards, so the tip at 12,9 points up. The round stroke adds 0.5 on each side of
// the path, which is why the view box starts at 5.5,8.5 and measures 13 by 7; a tighter box would
// cut the line's ends.
const char* const previousPresetChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="6" viewBox="5.5 8.5 13 7" fill="none" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round"><path d="M6 15 L12 9 L18 15"/></svg>)";

const char* const nextPresetChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="6" viewBox="5.5 8.5 13 7" fill="none" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round"><path d="M6 9 L12 15 L18 9"/></svg>)";

namespace
{
    std::unique_ptr<ui_core::IconButton> makeStepperButton (const char* name, const char* svg, const char* tooltip)
    {
        auto button = std::make_unique<ui_core::IconButton> (name);
        button->setIconSvg (svg);
        button->setStyle (ui_core::theme::makeToolIconButtonStyle());
        button->setTooltip (tooltip);
        return button;
    }
} // namespace

std::unique_ptr<ui_core::IconButton> makePreviousPresetButton()
{
    return makeStepperButton ("previous preset", previousPresetChevronSvg, "Previous preset");
}

std::unique_ptr<ui_core::IconButton> makeNextPresetButton()
{
    return makeStepperButton ("next preset", nextPresetChevronSvg, "Next preset");
}

} // namespace transfer_function_editor
