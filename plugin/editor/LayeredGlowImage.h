#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Lays glow images of the same size over one another, in their colours and opacities, into one
    colour image, so that a view stretching them to the screen resamples one image instead of
    each layer. A coverage (single-channel) layer is filled with its colour, fully opaque; a colour
    layer keeps its own. The working memory is kept from one use to the next.
*/
class LayeredGlowImage
{
public:
    // Starts an empty (transparent) picture of the given size.
    void begin (int width, int height);
    // Lays `layer` (at least the picture's size; its top left corner is used) over what is there.
    void layOver (const juce::Image& layer, juce::Colour colour, float opacity);
    // The picture as premultiplied ARGB.
    juce::Image result();

private:
    int width = 0;
    int height = 0;
    std::vector<float> premultiplied;  // red, green, blue, alpha per pixel, 0..1
    juce::Image picture;
};
