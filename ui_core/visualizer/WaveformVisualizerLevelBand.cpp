// The input-level band of the waveform visualizer: the level it is drawn at, the gradient that
// colours the mix curve, and the parts of the view a move of the band changes.

#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui_core
{

void WaveformVisualizer::setInputLevel (double level)
{
    if (level == inputLevel)
        return;
    inputLevel = level;
    setShownLevel (level);
}


void WaveformVisualizer::setShownLevel (double level)
{
    // Compared as drawn: a change that moves no stop of the band by a quarter pixel is not shown.
    const auto columns = LevelBandColumns::of (level, plotBounds.getX(), plotBounds.getWidth());
    if (columns == shownBand)
        return;
    const auto before = shownBand;
    shownBand = columns;
    shownLevel = columns.visible ? level : 0.0;
    if (levelHighlightEnabled && ! mixSamples.empty())
        repaintBandChange (before, columns);
}


void WaveformVisualizer::repaintBandChange (const LevelBandColumns& before, const LevelBandColumns& after)
{
    for (const auto& area : bandChangeAreas (before, after))
        repaint (area);
}


juce::RectangleList<int> WaveformVisualizer::bandChangeAreas (const LevelBandColumns& before,
                                                              const LevelBandColumns& after) const
{
    // Outside both bands and inside both fill regions the colour stays; a band that comes or goes
    // changes all of itself. Only the rows in which the mix curve is drawn take the band's colour.
    juce::RectangleList<int> areas;
    if (before == after)
        return areas;
    const auto addColumns = [this, &areas] (int leftQuarters, int rightQuarters) {
        const int left = (int) std::floor (leftQuarters / 4.0) - 1;
        const int right = (int) std::ceil (rightQuarters / 4.0) + 1;
        const auto rows = mixRowsBetween ((float) left, (float) right);
        if (rows.isEmpty())
            return;
        const int top = (int) std::floor (rows.getStart());
        const int bottom = (int) std::ceil (rows.getEnd());
        areas.addWithoutMerging (juce::Rectangle<int> (left, top, right - left, bottom - top).getIntersection (getLocalBounds()));
    };
    if (! before.visible || ! after.visible)
    {
        const auto& band = before.visible ? before : after;
        addColumns (band.quarterPixels[0], band.quarterPixels[5]);
        return areas;
    }
    const auto& b = before.quarterPixels;
    const auto& a = after.quarterPixels;
    addColumns (std::min (b[0], a[0]), std::max (b[2], a[2]));
    addColumns (std::min (b[3], a[3]), std::max (b[5], a[5]));
    return areas;
}


juce::Range<float> WaveformVisualizer::mixRowsBetween (float left, float right) const
{
    const float thickness = style.curveThickness;
    if (style.glowEnabled)
    {
        // Before the first paint there is no glow to measure: every row may change.
        if (! mixGlow.getImage().isValid())
            return { 0.0f, (float) getHeight() };
        // The core line reaches past what the glow image holds.
        const float reach = glowReach (style);
        const auto rows = mixGlow.rowsCovering (left - reach, right + reach);
        return rows.isEmpty() ? rows : juce::Range<float> (rows.getStart() - reach, rows.getEnd() + reach);
    }
    // The plain stroke: the segments that cross these columns, widened by the stroke.
    const float reach = thickness + curveCornerRadius + 2.0f;
    const auto count = mixSamples.size();
    float top = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::lowest();
    const auto pointAt = [this, count] (std::size_t i) {
        return juce::Point<float> (screenX (count > 1 ? (double) i / (double) (count - 1) : 0.0),
                                   screenY (std::clamp (mixSamples[i], 0.0f, 1.0f)));
    };
    auto previous = count > 0 ? pointAt (0) : juce::Point<float>();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto point = pointAt (i);
        const float segmentLeft = std::min (previous.x, point.x);
        const float segmentRight = std::max (previous.x, point.x);
        if (segmentRight >= left - reach && segmentLeft <= right + reach)
        {
            top = std::min ({ top, previous.y, point.y });
            bottom = std::max ({ bottom, previous.y, point.y });
        }
        previous = point;
    }
    if (top > bottom)
        return {};
    return { top - reach, bottom + reach };
}


void WaveformVisualizer::setLevelHighlightEnabled (bool enabled)
{
    if (enabled == levelHighlightEnabled)
        return;
    levelHighlightEnabled = enabled;
    repaint();
}


juce::ColourGradient WaveformVisualizer::levelGradient() const
{
    const float y = plotBounds.getY() + plotBounds.getHeight() / 2.0f;
    juce::ColourGradient gradient (style.curveColour, plotBounds.getX(), y, style.curveColour, plotBounds.getRight(), y,
                                   false);
    if (LevelBand::isVisible (shownLevel))
    {
        const auto stops = LevelBand::stops (shownLevel);
        const juce::Colour colours[] = { style.curveColour, style.levelEdgeColour, style.levelFillColour,
                                         style.levelFillColour, style.levelEdgeColour, style.curveColour };
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.addColour (stops[i], colours[i]);
    }
    return gradient;
}


LevelBandColumns WaveformVisualizer::drawnBand() const noexcept
{
    const bool shown = levelHighlightEnabled && ! mixSamples.empty() && plotBounds.getWidth() > 0.0f;
    return shown ? shownBand : LevelBandColumns {};
}


} // namespace ui_core
