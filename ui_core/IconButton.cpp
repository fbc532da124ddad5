/*
 * Draws a button from an SVG icon that is parsed once and then copied into one recoloured drawable
 * per state. Setting the icon or the style rebuilds the copies and then the transform that fits
 * them, while a resize recomputes just the transform. Painting picks a copy and draws it with the
 * stored transform, so the rebuild has to come before the repaint.
 */
#include "ui_core/IconButton.h"

namespace ui_core
{

std::unique_ptr<juce::Drawable> parseSvg (const char* svgText)
{
    if (svgText == nullptr)
        return {};
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svgText));
    // Well-formed XML with another root element is refused too, so the caller gets null for both
    // kinds of bad text.
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return {};
    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable* source, juce::Colour colour)
{
    if (source == nullptr)
        return {};
    // The source keeps its black parts for the next style change; a copy that has already been
    // recoloured would have none left to replace.
    auto copy = source->createCopy();
    copy->replaceColour (juce::Colour (0xFF000000), colour);
    return copy;
}

IconButton::IconButton (const juce::String& componentName) : juce::Button (componentName)
{
    setWantsKeyboardFocus (true);
}

IconButton::~IconButton() = default;

void IconButton::setIconSvg (const char* svgText)
{
    baseIcon = parseSvg (svgText);
    rebuildIcons();
    repaint();
}

void IconButton::setStyle (const IconButtonStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    rebuildIcons();
    repaint();
}

void IconButton::rebuildIcons()
{
    // A null base makes all five copies null, and paintButton then draws just the background and
    // borders.
    normalIcon = recoloured (baseIcon.get(), style.iconColour);
    hoverIcon = recoloured (baseIcon.get(), style.iconHoverColour);
    downIcon = recoloured (baseIcon.get(), style.iconDownColour);
    disabledIcon = recoloured (baseIcon.get(), style.iconDisabledColour);
    onIcon = recoloured (baseIcon.get(), style.iconOnColour);
    layOutIcons();
}

void IconButton::layOutIcons()
{
    const auto margin = (float) style.margin;
    const auto innerWidth = std::max ((float) getWidth() - 2.0f * margin, 0.0f);
    const auto innerHeight = std::max ((float) getHeight() - 2.0f * margin, 0.0f);
    const auto size = (float) style.iconSize;
    // The margin places the icon but does not shrink it. In a 40 x 30 button with margin 6 the
    // inner area is 28 x 18 and its centre (20, 15), so a 24 px icon starts at (8, 3), inside the
    // margin at the top.
    iconTarget = juce::Rectangle<float> (size, size).withCentre ({ innerWidth * 0.5f + margin, innerHeight * 0.5f + margin });

    iconTransform = {};
    if (style.iconSize > 0 && baseIcon != nullptr)
        iconTransform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                            .getTransformToFit (baseIcon->getDrawableBounds(), iconTarget);
}

void IconButton::resized()
{
    layOutIcons();
}

void IconButton::focusGained (FocusChangeType)
{
    repaint();
}

void IconButton::focusLost (FocusChangeType)
{
    repaint();
}

const juce::Drawable* IconButton::iconFor (bool isHighlighted, bool isDown) const
{
    // The order is the priority: disabled beats toggled on, which beats pressed, which beats
    // hovered.
    if (! isEnabled())
        return disabledIcon.get();
    if (getToggleState())
        return onIcon != nullptr ? onIcon.get() : hoverIcon.get();
    if (isDown)
        return downIcon.get();
    if (isHighlighted)
        return hoverIcon.get();
    return normalIcon.get();
}

void IconButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto bounds = getLocalBounds().toFloat();

    auto background = style.backgroundColour;
    // withAlpha replaces the colour's own alpha, so with the default alphas of 0 a hover or press
    // shows no background, even over an opaque backgroundColour.
    if (! isEnabled())
        background = juce::Colours::transparentBlack;
    else if (isDown)
        background = style.backgroundDownColour.withAlpha (style.downAlpha);
    else if (isHighlighted)
        background = style.backgroundHoverColour.withAlpha (style.hoverAlpha);
    g.setColour (background);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    if (const auto* icon = iconFor (isHighlighted, isDown))
        icon->draw (g, 1.0f, iconTransform);

    // A 1 px line is centred on its path, so the half-pixel inset puts it on whole pixels: at
    // width 40 the path runs from 0.5 to 39.5 and the line fills the outermost columns.
    const juce::Rectangle<float> edge (0.5f, 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f),
                                       std::max (bounds.getHeight() - 1.0f, 0.0f));
    if (style.showFocusRing && hasKeyboardFocus (true))
    {
        g.setColour (style.focusColour);
        g.drawRoundedRectangle (edge, style.cornerRadius, 1.0f);
    }
    // Drawn last and on the same path as the focus ring, so an opaque on-border hides the ring.
    if (getToggleState())
    {
        g.setColour (style.borderOnColour);
        g.drawRoundedRectangle (edge, style.cornerRadius, 1.0f);
    }
}

} // namespace ui_core
