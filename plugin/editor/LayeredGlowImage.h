#pragma once

#include <juce_graphics/juce_graphics.h>

#include <span>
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
    struct Layer
    {
        juce::Image image;  // at least the picture's size; its top left corner is used
        juce::Colour colour;
        float opacity = 1.0f;
    };

    /** The picture of the given size with `layers` laid over one another, the first at the
        bottom, as premultiplied ARGB. Layers smaller than the picture are left out. */
    juce::Image compose (int width, int height, std::span<const Layer> layers);

private:
    // A layer drawn, with where its rows lie (a software image's pixels stay where they are while
    // the image is held).
    struct Source
    {
        juce::Image image;
        const juce::uint8* pixels;
        int lineStride;
        bool coverage;
        float rgb[3];
        float opacity;
    };
    std::vector<Source> sources;
    std::vector<float> row;  // red, green, blue, alpha per pixel of one row, 0..1
    juce::Image picture;
};
