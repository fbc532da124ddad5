/*
 * Draws and edits an offset added to a base value within a range. Painting and hit testing share
 * the same mapping: the sum becomes a proportion of the range, and that becomes a height on the
 * track. A press on the thumb opens a drag, pointer moves turn height back into an offset, and
 * release closes it. The drag reports its changes through callbacks, while setting the depth from
 * code reports nothing.
 */
#include "ui_core/DepthThumb.h"

#include <cmath>

namespace ui_core
{

namespace
{
// Depths this close to zero count as none, so rounding residue draws no segment.
constexpr double zeroDepth = 1.0e-9;
// Added on all four sides: a 9 pixel thumb can be grabbed within a 17 pixel square.
constexpr float grabMargin = 4.0f;
} // namespace

DepthThumb::DepthThumb() = default;
DepthThumb::~DepthThumb() = default;

void DepthThumb::setDepth (double newDepth)
{
    newDepth = juce::jlimit (-1.0, 1.0, newDepth);
    if (newDepth == depth)
        return;
    depth = newDepth;
    repaint();
}

void DepthThumb::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    // An inactive thumb cannot be hovered, so the listener is told now instead of at the next
    // mouse move.
    if (! active && hovered)
    {
        hovered = false;
        if (onHoverChange)
            onHoverChange (false);
    }
    repaint();
}

double DepthThumb::proportionOf (double value) const
{
    // The inner maximum keeps the limits in order if the range is reversed, and the tiny divisor
    // floor below makes an empty range give 0 instead of dividing by zero.
    value = juce::jlimit (minimum, juce::jmax (minimum, maximum), value);
    return juce::jlimit (0.0, 1.0, (value - minimum) / juce::jmax (maximum - minimum, 1.0e-12));
}

double DepthThumb::modulatedProportion() const
{
    return proportionOf (baseValue + depth);
}

juce::Rectangle<float> DepthThumb::thumbBounds() const
{
    const float side = thumbSide();
    const float q = (float) modulatedProportion();
    // The thumb is centred on the value: with the track's bottom at 110, height 100, proportion
    // 0.25 and side 9, its top is 110 - 25 - 4.5 = 80.5 and its centre 85.
    return { trackBounds.getRight() - side, trackBounds.getBottom() - q * trackBounds.getHeight() - side / 2.0f, side, side };
}

bool DepthThumb::hitThumb (juce::Point<float> position) const
{
    // This tests the unclamped sum, so a thumb drawn at the track's end because base plus depth
    // overshoots the range does not respond.
    const double modulated = baseValue + depth;
    if (modulated < minimum || modulated > maximum)
        return false;
    return thumbBounds().expanded (grabMargin).contains (position);
}

void DepthThumb::paint (juce::Graphics& g)
{
    if (trackBounds.getWidth() <= 0.0f || trackBounds.getHeight() <= 0.0f)
        return;
    if (style.lineColour.isTransparent() && style.depthColour.isTransparent())
        return;

    const float lw = lineWidth();
    const float x = lineCentreX() - lw / 2.0f;

    if (active && ! style.lineColour.isTransparent())
    {
        g.setColour (style.lineColour);
        g.fillRoundedRectangle (x, trackBounds.getY(), lw, trackBounds.getHeight(), lw / 2.0f);
    }

    const bool hasDepth = std::abs (depth) > zeroDepth;
    if (hasDepth && ! style.depthColour.isTransparent())
    {
        const float bottom = trackBounds.getBottom();
        const float height = trackBounds.getHeight();
        // Both ends are clamped to the track, and taking the smaller y as the top lets a negative
        // depth draw downwards from the base.
        const float yBase = bottom - (float) proportionOf (baseValue) * height;
        const float yTip = bottom - (float) modulatedProportion() * height;
        g.setColour (style.depthColour);
        g.fillRoundedRectangle (x, juce::jmin (yBase, yTip), lw, std::abs (yBase - yTip), lw / 2.0f);
    }

    if (active && (hasDepth || shown) && ! style.depthColour.isTransparent())
    {
        g.setColour (style.depthColour);
        g.fillEllipse (thumbBounds());
    }
}

bool DepthThumb::updateHover (juce::Point<float> position)
{
    // The return value says whether the state changed, which lets mouseMove skip needless
    // repaints.
    const bool nowHovered = active && hitThumb (position);
    if (nowHovered == hovered)
        return false;
    hovered = nowHovered;
    if (onHoverChange)
        onHoverChange (hovered);
    return true;
}

void DepthThumb::mouseMove (const juce::MouseEvent& e)
{
    if (updateHover (e.position))
        repaint();
}

void DepthThumb::mouseEnter (const juce::MouseEvent& e)
{
    updateHover (e.position);
    repaint();
}

void DepthThumb::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        if (onHoverChange)
            onHoverChange (false);
    }
    repaint();
}

void DepthThumb::mouseDown (const juce::MouseEvent& e)
{
    // A press that misses the thumb leaves the drag flag unset, so the drag and release that
    // follow it are ignored.
    if (! active || ! hitThumb (e.position))
        return;
    dragging = true;
    if (onDragStart)
        onDragStart();
    repaint();
}

void DepthThumb::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || trackBounds.getHeight() <= 0.0f)
        return;

    // The thumb follows the pointer's absolute height, not a relative drag.
    const double t = ((double) e.position.y - (double) trackBounds.getY()) / (double) trackBounds.getHeight();
    const double q = juce::jlimit (0.0, 1.0, 1.0 - t);
    const double target = minimum + q * (maximum - minimum);
    // Limiting the offset keeps base plus depth inside the range. With range 0 to 1, base 0.7 and
    // the pointer a quarter of the way down, the target is 0.75 and the depth 0.05.
    const double newDepth = juce::jlimit (minimum - baseValue, maximum - baseValue, target - baseValue);
    if (newDepth == depth)
        return;
    depth = newDepth;
    if (onDepthChange)
        onDepthChange (depth);
    repaint();
}

void DepthThumb::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    if (onDragEnd)
        onDragEnd();
    repaint();
}

void DepthThumb::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! active || ! hitThumb (e.position))
        return;
    // The plain callback takes precedence; the one that receives the depth runs only when the
    // plain one is not set.
    if (onDoubleClick)
        onDoubleClick();
    else if (onDoubleClickDepth)
        onDoubleClickDepth (depth);
}

} // namespace ui_core
