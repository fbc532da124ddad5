#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace test_support
{

/** How two images of one size differ, channel by channel in their stored (premultiplied) bytes,
    so a faint pixel differs only as much as it shows. */
struct ImageDifference
{
    int largest = 0;             // the largest difference of any channel of any pixel
    double meanOverAll = 0.0;    // each pixel's largest channel difference, averaged over the image
    double meanOverDrawn = 0.0;  // the same over the pixels either image draws (any byte not 0)
    double totalRatio = 1.0;     // sum of all bytes of the first over that of the second
};

inline ImageDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    ImageDifference result;
    int drawn = 0;
    double total = 0.0, totalDrawn = 0.0, firstSum = 0.0, secondSum = 0.0;
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = first.getPixelPointer (x, y);
            const auto* q = second.getPixelPointer (x, y);
            int d = 0;
            bool any = false;
            for (int channel = 0; channel < first.pixelStride; ++channel)
            {
                d = std::max (d, std::abs ((int) p[channel] - (int) q[channel]));
                firstSum += p[channel];
                secondSum += q[channel];
                any = any || p[channel] != 0 || q[channel] != 0;
            }
            result.largest = std::max (result.largest, d);
            total += d;
            if (! any)
                continue;
            totalDrawn += d;
            ++drawn;
        }
    const double pixels = (double) a.getWidth() * a.getHeight();
    result.meanOverAll = pixels > 0.0 ? total / pixels : 0.0;
    result.meanOverDrawn = drawn > 0 ? totalDrawn / drawn : 0.0;
    result.totalRatio = secondSum > 0.0 ? firstSum / secondSum : 1.0;
    return result;
}

} // namespace test_support
