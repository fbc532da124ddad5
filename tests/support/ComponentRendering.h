#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

// Headless rendering for view tests: lay a component out, paint it into an image off-screen and
// probe pixels and geometry. Never compare whole images against stored files.
namespace halvo_test
{

inline juce::Image renderComponent (juce::Component& component, int width, int height, float scale = 1.0f)
{
    component.setBounds (0, 0, width, height);
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// Renders a component at its current bounds.
inline juce::Image renderComponent (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// True when the two colours differ by at most `tolerance` in every channel (0-255 scale).
inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue())
        && near (a.getAlpha(), b.getAlpha());
}

// The largest difference of any channel (0-255 scale) between two images of the same size.
inline int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return largest;
}

// True when the two images are the same size and differ in at least one pixel.
inline bool imagesDiffer (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

// Number of pixels whose alpha exceeds `minimumAlpha` inside `area`.
inline int countOpaquePixels (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha = 0)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > minimumAlpha)
                ++count;
    return count;
}

/** The smallest rectangle holding every inked pixel of `image` (alpha above 40): what a view
    that draws no background of its own (the status line) put down. */
inline juce::Rectangle<int> inkedBounds (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

} // namespace halvo_test
