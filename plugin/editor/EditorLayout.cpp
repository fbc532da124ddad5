/*
 * Splits a window size into the editor's regions by plain arithmetic, with no state kept. The top
 * bar takes its height first, the bottom area next, and the middle panel gets what remains.
 */
#include "plugin/editor/EditorLayout.h"

#include <algorithm>

namespace editor_layout
{

Regions compute (int width, int height, int pillWidth)
{
    const int w = std::max (0, width);
    const int h = std::max (0, height);
    Regions r;

    const int topH = std::min (h, topBarHeight);
    r.topBar = { 0, 0, w, topH };

    const int rest = h - topH;
    const int bottomH = std::min (rest, bottomAreaHeight);
    // At a height of 615 this is 615 - 32 - 58 = 525, so the bottom area starts at 557.
    const int middleH = rest - bottomH;
    const int bottomY = topH + middleH;

    const int logoW = std::min (w, sideColumnWidth);
    r.logo = { 0, bottomY, logoW, bottomH };

    const int stripH = std::min (bottomH, settingsStripHeight);
    r.settingsStrip = { logoW, bottomY, w - logoW, stripH };

    const int below = bottomH - stripH;
    const int statusH = below - std::min (below, statusBottomMargin);
    const int statusY = bottomY + stripH;
    // At width 530 the column starts at 472: a 40 wide pill lands at 472 + 6 + (46 - 40) / 2 =
    // 481, a 60 wide one at 471.
    const int pillColumnW = std::min (w - logoW, sideColumnWidth);

    // Integer division truncates toward zero, also when the pill is wider than its column.
    const int pillX = (w - pillColumnW) + 6 + (std::max (0, pillColumnW - 12) - pillWidth) / 2;
    r.pill = { pillX, statusY + 1, std::max (0, pillWidth), std::max (0, statusH - 2) };

    r.statusLine = { logoW + 4, statusY, std::max (0, w - logoW - pillColumnW - 8), std::max (0, statusH) };
    r.transferFunctionPanel = { 0, topH, w, middleH };
    return r;
}

// Measured from the full height without first taking off the top bar, so it matches the bottom
// area of compute from a height of 90 up.
juce::Rectangle<int> bottomBand (int width, int height)
{
    const int band = std::min (std::max (0, height), bottomAreaHeight);
    return { 0, height - band, std::max (0, width), band };
}

} // namespace editor_layout
