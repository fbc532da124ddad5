#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

// An RGB image of four bytes a pixel, laid out like an ARGB one (blue, green, red, then a byte
// that is not used), drawn and read like any RGB image. The renderer copies its rows into an ARGB
// image (a Linux window's) word by word, where it unpacks those of a three-byte RGB image pixel
// by pixel, and ARGB pixels are written into it as they are. Cleared when made.
juce::Image makeWordRgbImage (int width, int height);

} // namespace ui_core
