/*
 * Paints scroll bars from a style read afresh on every call, so a changed value shows at the next
 * repaint without anything to rebuild.
 */
#include "ui_core/CustomScrollBarLookAndFeel.h"

namespace ui_core
{

CustomScrollBarLookAndFeel::CustomScrollBarLookAndFeel() = default;
CustomScrollBarLookAndFeel::~CustomScrollBarLookAndFeel() = default;

void CustomScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                                bool isMouseOver, bool isMouseDown)
{
    const auto track = isMouseOver ? style.trackHoverColour : style.trackColour;
    if (! track.isTransparent())
    {
        g.setColour (track);
        g.fillRect (x, y, width, height);
    }

    // Down is tested before over, so a thumb that is both pressed and hovered takes the down
    // colour.
    g.setColour (isMouseDown ? style.thumbDownColour : isMouseOver ? style.thumbHoverColour : style.thumbColour);
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, y + thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (x + thumbStartPosition, y, thumbSize, height);
    g.fillRoundedRectangle (thumb.toFloat(), style.thumbCornerRadius);
}

int CustomScrollBarLookAndFeel::getDefaultScrollbarWidth()
{
    // The fraction is dropped: a style width of 8.9 asks for 8 pixels.
    return static_cast<int> (style.width);
}

} // namespace ui_core
