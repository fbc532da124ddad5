/*
 * Paints the parts of the display that stay the same while the curves move, and maps curve
 * positions to pixels. paintUnder fills the background and lays the plain and then the value grid
 * over it; paintFades puts the inner and then the outer fade on top. Grid lines take their
 * positions from the plot but run across the whole of the bounds that surround it. The style is
 * held by reference, so it must outlive the object.
 */
#include "ui_core/visualizer/VisualizerBackdrop.h"

#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/visualizer/DisplayWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui_core
{
namespace backdrop_detail
{
// Counts drawn lines in one direction: with a step of 0.005 the loop ends after the 100th line, at
// 0.5.
constexpr int maximumValueGridLines = 100;
// Beyond this many cells the plain grid is a solid fill; the cap keeps a wild style value from
// stalling the paint.
constexpr int maximumGridDivisions = 4096;
// A value-grid step so fine that this many steps do not get past the skipped lines near 0 draws
// nothing rather than spinning in paint.
constexpr long long maximumValueGridSteps = 100000;
// Absorbs the rounding that builds up while the step is added again and again, so a line at
// 0.4999999 still counts as the centre.
constexpr double gridValueTolerance = 0.001;
} // namespace backdrop_detail

using namespace backdrop_detail;

float plotX (juce::Rectangle<float> plot, double x01, bool logScale) noexcept
{
    // Without the warp, 0.75 on a plot 200 wide starting at 10 lands on 160.
    return (float) (applyDisplayWarp (x01, logScale) * plot.getWidth() + plot.getX());
}

float plotY (juce::Rectangle<float> plot, double y01, bool logScale) noexcept
{
    // Pixel rows grow downwards, hence the flip: without the warp, 0.75 on a plot 100 high
    // starting at 10 lands on row 35.
    return (float) ((1.0 - applyDisplayWarp (y01, logScale)) * plot.getHeight() + plot.getY());
}

void VisualizerBackdrop::paintUnder (juce::Graphics& g) const
{
    g.setColour (style.backgroundColour);
    fillBoundsShape (g);
    if (style.showGrid)
        paintPlainGrid (g);
    // A step of 0 would be divided by and would never advance the loop, so it means no value grid.
    if (style.showValueGrid && gridStep > 0.0)
        paintValueGrid (g);
}

void VisualizerBackdrop::fillBoundsShape (juce::Graphics& g) const
{
    if (style.cornerRadius > 0.0f)
        g.fillRoundedRectangle (bounds, style.cornerRadius);
    else
        g.fillRect (bounds);
}


// Narrows the clip for good, so callers wrap it in a ScopedSaveState.
void VisualizerBackdrop::clipToBounds (juce::Graphics& g) const
{
    if (style.cornerRadius <= 0.0f)
        return;
    juce::Path shape;
    shape.addRoundedRectangle (bounds, style.cornerRadius);
    g.reduceClipRegion (shape);
}


void VisualizerBackdrop::paintPlainGrid (juce::Graphics& g) const
{
    const float thickness = style.gridThickness;
    g.setColour (style.gridColour);
    const int cells = std::min (style.gridDivisions, maximumGridDivisions);
    // With no cells the lines are left out, but the border below is still drawn.
    if (cells >= 1)
    {
        juce::Graphics::ScopedSaveState state (g);
        clipToBounds (g);
        for (int i = 0; i <= cells; ++i)
        {
            // Spaced evenly in pixels, without the warp: 4 cells on a plot 200 high starting at 10
            // give rows 10, 60, 110, 160 and 210.
            const float y = plot.getY() + (float) i * plot.getHeight() / (float) cells;
            g.drawLine (bounds.getX(), y, bounds.getRight(), y, thickness);
        }
        for (int i = 0; i <= cells; ++i)
        {
            const float x = plot.getX() + (float) i * plot.getWidth() / (float) cells;
            g.drawLine (x, bounds.getY(), x, bounds.getBottom(), thickness);
        }
    }

    // A path stroke is centred on its outline, so it is moved inwards by half its thickness to
    // stay within the bounds: thickness 2 and radius 8 give an inset of 1 and a radius of 7.
    if (style.cornerRadius > 0.0f)
        g.drawRoundedRectangle (bounds.reduced (thickness / 2.0f), std::max (style.cornerRadius - thickness / 2.0f, 0.0f),
                                thickness);
    else
        g.drawRect (bounds, thickness);
}


void VisualizerBackdrop::paintValueGrid (juce::Graphics& g) const
{
    {
        juce::Graphics::ScopedSaveState state (g);
        clipToBounds (g);
        paintValueGridLines (g, true);
        paintValueGridLines (g, false);
    }

    const float thickness = style.valueGridBorderThickness;
    // The cap is needed because the strength may exceed 1: 0.8 at strength 1.5 would give 1.2.
    g.setColour (withAlphaReplaced (style.valueGridBorderColour, std::min (gridStrength * style.valueGridBorderAlpha, 1.0f)));
    g.drawRoundedRectangle (bounds.reduced (thickness / 2.0f),
                            std::max (std::max (style.cornerRadius, 0.0f) - thickness / 2.0f, 0.0f), thickness);
}


// The cap on the quotient keeps a tiny step within what llround can return.
void VisualizerBackdrop::paintValueGridLines (juce::Graphics& g, bool vertical) const
{
    // Lines are counted from the centre, so "every n-th is major" is symmetric about curve value 0.
    const long long stepsToCentre = std::llround (std::min (0.5 / gridStep, 1.0e15));
    // With a step of 0.125 the index runs from -4 at 0 through 0 at 0.5 to 4 at 1, so "every 2nd"
    // makes 0.25 and 0.75 major.
    long long index = -stepsToCentre;
    double v = 0.0;
    int drawn = 0;
    for (long long step = 0; v <= 1.0 && step < maximumValueGridSteps; ++step, v += gridStep, ++index)
    {
        if (drawn == maximumValueGridLines)
            break;
        if (v < 0.0 || std::abs (v) < gridValueTolerance || std::abs (v - 1.0) < gridValueTolerance)
            continue;

        juce::Colour colour = style.valueGridMinorColour;
        float alpha = style.valueGridMinorAlpha;
        // A step that does not divide 0.5 puts index 0 beside the centre: 0.3 puts it on 0.6,
        // which stays minor because a major line needs a distance of at least 1.
        const long long distance = std::llabs (index);
        if (std::abs (v - 0.5) < gridValueTolerance)
        {
            colour = style.valueGridCentreColour;
            alpha = style.valueGridCentreAlpha;
        }
        else if (style.valueGridMajorEvery >= 1 && distance >= 1 && distance % style.valueGridMajorEvery == 0)
        {
            colour = style.valueGridMajorColour;
            alpha = style.valueGridMajorAlpha;
        }
        g.setColour (withAlphaReplaced (colour, std::min (alpha * gridStrength, 1.0f)));

        // The cast to int puts the line on a whole pixel, so it is not blurred over two.
        if (vertical && bounds.getHeight() > 0.0f)
            g.fillRect (juce::Rectangle<float> ((float) (int) plotX (plot, v, style.logScaleX), bounds.getY(), 1.0f, bounds.getHeight()));
        else if (! vertical && bounds.getWidth() > 0.0f)
            g.fillRect (juce::Rectangle<float> (bounds.getX(), (float) (int) plotY (plot, v, style.logScaleY), bounds.getWidth(), 1.0f));
        ++drawn;
    }
}


void VisualizerBackdrop::paintInnerFade (juce::Graphics& g) const
{
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;
    // One ring per whole pixel, at most half the shorter side: a 300 by 200 area with a fade width
    // of 24.6 gets 24 rings.
    const int depth = (int) std::floor (std::min (std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f, style.innerFadeWidth));
    if (depth < 1 || style.innerFadeStrength <= 0.0f)
        return;
    // A clip inside the faded ring needs none of its strokes.
    if (bounds.reduced ((float) depth + 1.0f).contains (g.getClipBounds().toFloat()))
        return;
    for (int i = 0; i < depth; ++i)
    {
        // Taken at the middle of the ring and eased at both ends: 4 rings at strength 1 get alphas
        // of about 0.96, 0.68, 0.32 and 0.04 from the edge inwards.
        const float f = ((float) i + 0.5f) / (float) depth;
        const float alpha = (1.0f - (3.0f - 2.0f * f) * f * f) * style.innerFadeStrength;
        g.setColour (withAlphaReplaced (style.backgroundColour, alpha));
        // The half pixel centres each stroke on its own ring, and the radius shrinks with the
        // inset until the corners are square.
        g.drawRoundedRectangle (bounds.reduced ((float) i + 0.5f), std::max (style.cornerRadius - (float) i, 0.0f), 1.0f);
    }
}


void VisualizerBackdrop::paintOuterFade (juce::Graphics& g) const
{
    const auto width = size.x;
    const auto height = size.y;
    // Nothing to do when no padding surrounds the bounds or when the clip lies wholly inside them.
    if (bounds == juce::Rectangle<float> (0.0f, 0.0f, width, height) || bounds.contains (g.getClipBounds().toFloat()))
        return;
    const auto edge = style.outerFadeColour;
    const auto clear = edge.withAlpha ((juce::uint8) 0);
    const auto fill = [&g] (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                            juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
        g.fillRect (area);
    };
    // The top and bottom strips span the full width and take the corners; the side strips cover
    // only the height of the bounds, so no strip overlaps another and doubles the colour.
    if (bounds.getY() > 0.0f)
        fill (edge, { 0.0f, 0.0f }, clear, { 0.0f, bounds.getY() }, { 0.0f, 0.0f, width, bounds.getY() });
    if (height > bounds.getBottom())
        fill (clear, { 0.0f, bounds.getBottom() }, edge, { 0.0f, height },
              { 0.0f, bounds.getBottom(), width, height - bounds.getBottom() });
    if (bounds.getX() > 0.0f)
        fill (edge, { 0.0f, 0.0f }, clear, { bounds.getX(), 0.0f }, { 0.0f, bounds.getY(), bounds.getX(), bounds.getHeight() });
    if (width > bounds.getRight())
        fill (clear, { bounds.getRight(), 0.0f }, edge, { width, 0.0f },
              { bounds.getRight(), bounds.getY(), width - bounds.getRight(), bounds.getHeight() });
}


void VisualizerBackdrop::paintFades (juce::Graphics& g) const
{
    if (style.showInnerFade)
        paintInnerFade (g);
    if (style.showOuterFade)
        paintOuterFade (g);
}


} // namespace ui_core
