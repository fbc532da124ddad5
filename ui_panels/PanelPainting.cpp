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

juce::PathStrokeType outlineStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

juce::Path roundedTopShape (float width, float height, float cornerRadius)
{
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
