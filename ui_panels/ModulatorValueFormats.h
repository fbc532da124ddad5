#pragma once

#include <juce_core/juce_core.h>

// How the modulator slot controls show their values.
namespace ui_panels::formats
{

// "5 ms" below 1000 (whole, halves away from zero), else seconds with one decimal: "1.0 s".
juce::String time (double milliseconds);
// "Off" below 1, else "120 Hz" (whole, halves away from zero).
juce::String highPass (double hertz);
// "0.050 Hz" below 0.1, "1.00 Hz" below 10, else "12.3 Hz".
juce::String rate (double hertz);
// Whole degrees with a "+" from 1 on: "+90°", "0°", "-45°".
juce::String phase (double degrees);

} // namespace ui_panels::formats
