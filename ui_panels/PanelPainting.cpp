/*
 * Draws soft shadows and builds the outline shapes for panels. One shadow function blurs on every
 * call; the cached one blurs only when shape, radius or offset changes and otherwise redraws a
 * stored mask. Radius and opacity are limited the same way in both.
 */
#include "ui_panels/PanelPainting.h"

namespace ui_panels
{

void paintDropShadow (juce::Graphics& g, const juce::Path& shape, float alpha, int radius, int offsetY)
{
    if (alpha <= 0.0f)
        return;
    const juce::DropShadow shadow (juce::Colours::black.withAlpha (juce::jmin (alpha, 1.0f)), juce::jmax (0, radius),
                                   { 0, offsetY });
    shadow.drawForPath (g, shape);
}

void CachedDropShadow::paint (juce::Graphics& g, const juce::Path& shape, float alpha, int radius, int offsetY)
{
    if (alpha <= 0.0f)
        return;
    radius = juce::jmax (0, radius);
    // Alpha is not compared because the mask holds coverage only and the opacity is applied when
    // drawing, so a fade reuses the same blur.
    if (radius != radiusBlurred || offsetY != offsetBlurred || shape != shapeBlurred)
    {
        // What juce::DropShadow draws over a clip that takes in the whole shadow.
        radiusBlurred = radius;
        offsetBlurred = offsetY;
        shapeBlurred = shape;
        blurred = {};
        // Room for the blur plus 1 px on each side: a 100 x 50 shape at (10, 10) with radius 8 and
        // offset 4 gives a 118 x 68 mask at (1, 5).
        const auto area = (shape.getBounds().getSmallestIntegerContainer() + juce::Point<int> (0, offsetY)).expanded (radius + 1);
        position = area.getPosition();
        if (area.getWidth() > 2 && area.getHeight() > 2)
        {
            // The shadow in white over nothing leaves the blurred coverage in the mask.
            blurred = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
            juce::Graphics mask (blurred);
            mask.setOrigin (-area.getPosition());
            juce::DropShadow (juce::Colours::white, radius, { 0, offsetY }).drawForPath (mask, shape);
        }
    }
    if (! blurred.isValid())
        return;
    g.setColour (juce::Colours::black.withAlpha (juce::jmin (alpha, 1.0f)));
    g.drawImageAt (blurred, position.x, position.y, true);
}

juce::PathStrokeType outlineStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

juce::Path roundedTopShape (float width, float height, float cornerRadius)
{
    // Limits the radius to half of each side: width 20 with radius 12 gives rx 10, so the two
    // corners meet without crossing.
    const auto rx = juce::jmin (width / 2.0f, cornerRadius);
    const auto ry = juce::jmin (height / 2.0f, cornerRadius);
    // 0.45 of the radius as the handle length gives the slightly squarer bend of the panel corners.
    juce::Path path;
    path.startNewSubPath (0.0f, ry);
    path.cubicTo (0.0f, 0.45f * ry, 0.45f * rx, 0.0f, rx, 0.0f);
    path.lineTo (width - rx, 0.0f);
    path.cubicTo (width - 0.45f * rx, 0.0f, width, 0.45f * ry, width, ry);
    path.lineTo (width, height);
    path.lineTo (0.0f, height);
    path.closeSubPath();
    return path;
}

} // namespace ui_panels
