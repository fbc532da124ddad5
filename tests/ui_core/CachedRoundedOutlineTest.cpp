#include "ui_core/CachedRoundedOutline.h"

#include <gtest/gtest.h>

namespace
{
struct Outline
{
    juce::Rectangle<float> area;
    float corner, thickness, scale;
};

// One image of each outline in turn, drawn by `draw` into the same graphics context each time.
template <typename Draw>
std::vector<juce::Image> drawEach (const std::vector<Outline>& outlines, Draw&& draw)
{
    std::vector<juce::Image> images;
    for (const auto& o : outlines)
    {
        juce::Image image (juce::Image::ARGB, 80, 120, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (o.scale));
        g.setColour (juce::Colours::orange);
        draw (g, o);
        images.push_back (image);
    }
    return images;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (CachedRoundedOutline, DrawsWhatDrawRoundedRectangleDrawsAndFollowsEveryChangeOfItsArguments)
{
    // One outline kept over the sequence: each change of area, corner, thickness or pixel scale
    // (and a return to an earlier one) must be stroked afresh.
    const std::vector<Outline> outlines {
        { { 1.5f, 1.5f, 29.0f, 95.0f }, 4.0f, 1.0f, 1.0f },
        { { 1.5f, 1.5f, 29.0f, 95.0f }, 4.0f, 1.0f, 1.0f },
        { { 1.5f, 1.5f, 29.0f, 60.0f }, 4.0f, 1.0f, 1.0f },
        { { 1.5f, 1.5f, 29.0f, 60.0f }, 7.0f, 1.0f, 1.0f },
        { { 1.5f, 1.5f, 29.0f, 60.0f }, 7.0f, 2.5f, 1.0f },
        { { 1.5f, 1.5f, 29.0f, 60.0f }, 7.0f, 2.5f, 1.7f },
        { { 1.5f, 1.5f, 29.0f, 95.0f }, 4.0f, 1.0f, 1.0f },
    };
    ui_core::CachedRoundedOutline kept;
    const auto cached = drawEach (outlines, [&kept] (juce::Graphics& g, const Outline& o) { kept.draw (g, o.area, o.corner, o.thickness); });
    const auto stroked = drawEach (outlines, [] (juce::Graphics& g, const Outline& o) { g.drawRoundedRectangle (o.area, o.corner, o.thickness); });
    for (std::size_t i = 0; i < outlines.size(); ++i)
        EXPECT_TRUE (samePixels (cached[i], stroked[i])) << "outline " << i;
}
