#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Painting shared by the floating panels and the bar containers.
namespace ui_panels
{

// A black drop shadow of `shape` at `alpha`; nothing when the alpha is 0 or less.
void paintDropShadow (juce::Graphics& g, const juce::Path& shape, float alpha, int radius, int offsetY);

// paintDropShadow for a shape that seldom changes: the blurred shape is kept and only coloured in
// by a paint, and blurred again when the shape, the radius or the offset changes.
class CachedDropShadow
{
public:
    void paint (juce::Graphics& g, const juce::Path& shape, float alpha, int radius, int offsetY);

private:
    juce::Image blurred;
    juce::Point<int> position;
    juce::Path shapeBlurred;
    int radiusBlurred = -1;
    int offsetBlurred = 0;
};

// The outline stroke of the panels: mitred joints, flat ends.
juce::PathStrokeType outlineStroke (float width);

// A rectangle with only its two top corners rounded (each radius capped at half the side it
// bends), the bottom corners square: the shape of the panels that float above the settings strip.
juce::Path roundedTopShape (float width, float height, float cornerRadius);

} // namespace ui_panels
