/*
 * Paints a panel body back to front from one style record: the shadow lies beneath, the fill
 * covers its inner part and the outline comes last, so that the fill cannot hide it.
 */
#include "ui_panels/ControlPanelStyle.h"

#include "ui_core/PaintHelpers.h"
#include "ui_panels/PanelPainting.h"

namespace ui_panels
{

void paintControlPanelBody (juce::Graphics& g, const ControlPanelStyle& style, float width, float height)
{
    const auto shape = roundedTopShape (width, height, style.cornerRadius);
    paintDropShadow (g, shape, style.shadowAlpha, style.shadowRadius, style.shadowOffsetY);
    g.setColour (ui_core::withStyleAlpha (style.backgroundColour, style.backgroundAlpha));
    g.fillPath (shape);
    g.setColour (ui_core::withStyleAlpha (style.borderColour, style.borderAlpha));
    g.strokePath (shape, outlineStroke (style.borderWidth));
}

} // namespace ui_panels
