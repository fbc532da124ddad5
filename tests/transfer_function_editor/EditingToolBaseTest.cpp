/*
 * Checks small parts of the transfer function editor: the do-nothing defaults of the tool base
 * class, the flag test of a spline update, and the two preset stepper buttons with their chevron
 * drawings. Each test builds its own objects and shares no state with the others. The chevrons are
 * judged by rendering them and comparing pixels, so their path data may change as long as they
 * still point the right way.
 */
#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/PresetStepperButtons.h"
#include "transfer_function_editor/SplineStateUpdate.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "ui_core/theme/ControlStyleBuilders.h"

#include <gtest/gtest.h>

namespace
{
using namespace transfer_function_editor;

// Overrides nothing, so the calls in the test reach the base class's own versions.
struct PlainTool : EditingToolBase
{
    using EditingToolBase::EditingToolBase;
};

TEST (EditingToolBase, DefaultOperationsChangeNothing)
{
    // Declared first, so the mixer is destroyed after the controller and the tool built on it.
    dsp_core::LaneMixer mixer;
    Controllers::CurveEditorController controller (mixer, nullptr);
    PlainTool tool (controller);

    const auto before = controller.captureSnapshot();
    tool.activate (before);
    tool.refreshTheme();
    tool.deactivate();

    // Going through a whole activation must leave no status text, no open transaction and no undo
    // step.
    EXPECT_TRUE (tool.getStatusText().isEmpty());
    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (controller.canUndo());
}

TEST (SplineStateUpdate, FlagsNameTheCarriedParts)
{
    SplineStateUpdate update;
    // Two flags are combined to show that each is found on its own and that a third, unset one is
    // not reported.
    update.flags = SplineStateUpdate::selectionFlag | SplineStateUpdate::marqueeFlag;
    EXPECT_TRUE (update.has (SplineStateUpdate::selectionFlag));
    EXPECT_TRUE (update.has (SplineStateUpdate::marqueeFlag));
    EXPECT_FALSE (update.has (SplineStateUpdate::hoveredFlag));
    EXPECT_FALSE (SplineStateUpdate {}.has (SplineStateUpdate::primaryFlag));
}

TEST (PresetStepperButtons, NamedTooltippedAndStyledAsToolButtons)
{
    struct Case
    {
        std::unique_ptr<ui_core::IconButton> button;
        const char* name;
        const char* tooltip;
    };

    Case cases[] = { { makePreviousPresetButton(), "previous preset", "Previous preset" },
                     { makeNextPresetButton(), "next preset", "Next preset" } };

    // By reference, because each case owns its button through a unique_ptr and cannot be copied.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.button->getName(), c.name);
        EXPECT_EQ (c.button->getTooltip(), c.tooltip);
        EXPECT_TRUE (c.button->hasIcon());
        EXPECT_TRUE (c.button->getStyle() == ui_core::theme::makeToolIconButtonStyle());
    }
}

TEST (PresetStepperButtons, ChevronsPointUpAndDown)
{
    // The up chevron's apex is at the top of its box, the down chevron's at the bottom.
    const auto up = ui_core::parseSvg (previousPresetChevronSvg);
    const auto down = ui_core::parseSvg (nextPresetChevronSvg);
    ASSERT_NE (up, nullptr);
    ASSERT_NE (down, nullptr);

    // The image starts transparent, so alpha comes from the drawing alone. Stretching to fit fills
    // the 26 by 14 box in both directions, which puts the apex at an edge whatever the drawing's
    // proportions.
    const auto render = [] (const juce::Drawable& d)
    {
        juce::Image image (juce::Image::ARGB, 26, 14, true);
        juce::Graphics g (image);
        d.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
        return image;
    };

    // Sums the alpha of the three middle columns, 12 to 14 at a width of 26, so a row gives 0 to
    // 765.
    const auto inkAt = [] (const juce::Image& image, int row)
    {
        int ink = 0;
        for (int x = image.getWidth() / 2 - 1; x <= image.getWidth() / 2 + 1; ++x)
            ink += image.getPixelAt (x, row).getAlpha();
        return ink;
    };

    const auto upImage = render (*up);
    const auto downImage = render (*down);
    // Rows 1 and 12 lie one pixel in from the top and bottom of 14 rows. The arms meet in the
    // middle at the apex and are far apart at the open end, so the apex row has more ink there.
    EXPECT_GT (inkAt (upImage, 1), inkAt (upImage, 12));
    EXPECT_GT (inkAt (downImage, 12), inkAt (downImage, 1));
}

} // namespace
