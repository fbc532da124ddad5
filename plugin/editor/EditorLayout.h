#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor's fixed regions go for a window size. Every cut is limited to what is left, so
// a host that forces a size below the limits shrinks regions to zero rather than negative.
namespace editor_layout
{

inline constexpr int initialWidth = 530;
inline constexpr int initialHeight = 615;
inline constexpr int minimumWidth = 510;
inline constexpr int minimumHeight = 500;
inline constexpr int maximumWidth = 1600;
inline constexpr int maximumHeight = 2000;

inline constexpr int topBarHeight = 32;
inline constexpr int bottomAreaHeight = 58;  // settings strip, status row, 4 px below it
inline constexpr int settingsStripHeight = 40;
inline constexpr int statusBottomMargin = 4;
inline constexpr int sideColumnWidth = 58;   // the logo column and the pill column

struct Regions
{
    juce::Rectangle<int> topBar;
    juce::Rectangle<int> transferFunctionPanel;
    juce::Rectangle<int> logo;
    juce::Rectangle<int> settingsStrip;
    juce::Rectangle<int> statusLine;
    juce::Rectangle<int> pill;
};

// `pillWidth` is the indicator pill's preferred width.
Regions compute (int width, int height, int pillWidth);

// The bottom band painted behind the logo, settings strip and status row.
juce::Rectangle<int> bottomBand (int width, int height);

} // namespace editor_layout
