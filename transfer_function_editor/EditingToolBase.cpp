#include "transfer_function_editor/EditingToolBase.h"

#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ControlStyleBuilders.h"

namespace transfer_function_editor
{

namespace
{
std::unique_ptr<ui_core::IconButton> makeStepperButton (const char* name, const char* iconFile, const char* tooltip)
{
    auto button = std::make_unique<ui_core::IconButton> (name);
    button->setStyle (ui_core::theme::makeToolIconButtonStyle());
    button->setIconSvg (ui_core::embeddedSvg (iconFile).toRawUTF8());
    button->setTooltip (tooltip);
    return button;
}
} // namespace

std::unique_ptr<ui_core::IconButton> makePreviousPresetButton()
{
    return makeStepperButton ("previous preset", "chevron-up.svg", "Previous preset");
}

std::unique_ptr<ui_core::IconButton> makeNextPresetButton()
{
    return makeStepperButton ("next preset", "chevron-down.svg", "Next preset");
}

} // namespace transfer_function_editor
