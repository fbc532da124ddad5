#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ui_core
{

// In-place box blur of an image: two rounds of a horizontal then a vertical pass, each pixel
// byte becoming the integer mean of the 2 * radius + 1 bytes around it along the pass (positions
// clamped to the row or column). Premultiplied bytes are averaged as they are. Nothing happens
// when radius < 1 or the image has no pixels.
void boxBlur (juce::Image& image, int radius);

// The same blur with its working memory kept between calls, so a view that blurs on every paint
// allocates only when the image size or radius changes.
class BoxBlurBuffer
{
public:
    // `rounds` horizontal-then-vertical pass pairs (boxBlur runs two).
    void blur (juce::Image& image, int radius, int rounds);
    // The same over the pixels `data` covers (a part of an image is blurred as if it were all).
    void blur (juce::Image::BitmapData& data, int radius, int rounds);

private:
    void prepareDivision (int taps);

    std::vector<std::uint8_t> rows;        // result of the horizontal pass
    std::vector<std::uint8_t> padded;      // one row with its edge pixels repeated past both ends
    std::vector<std::uint32_t> columnSums; // running sums of the vertical pass
    std::vector<std::uint8_t> quotients;   // sum -> sum / taps, where no multiplier is exact
    // sum / taps as (sum * reciprocal) >> reciprocalShift, exact for every sum of `taps` bytes.
    std::uint32_t reciprocal = 0;
    int divisionTaps = 0;
};

} // namespace ui_core
