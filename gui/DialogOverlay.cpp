/*
 * Centres a dialog in its overlay: 420 by 280 in 800 by 600 lands at x 190, y 160.
 */
#include "gui/DialogOverlay.h"

namespace Gui
{

void centreDialogIn (juce::Component& dialog, const juce::Component& overlay, int defaultWidth, int defaultHeight)
{
    // If either side is still zero, both defaults apply.
    const bool hasSize = dialog.getWidth() >= 1 && dialog.getHeight() > 0;
    const auto width = hasSize ? dialog.getWidth() : defaultWidth;
    const auto height = hasSize ? dialog.getHeight() : defaultHeight;
    dialog.setBounds ((overlay.getWidth() - width) / 2, (overlay.getHeight() - height) / 2, width, height);
}

} // namespace Gui
