/*
 * Keeps the state of the curve display and works out what must be redrawn when it changes. Setters
 * store the new value, mark the cached layers it affects as stale and ask for a repaint, often
 * returning early when nothing visible changed. The layout derives the padded bounds and the inset
 * plot from size and style, and the mappings between pixels and curve space rest on that plot. In
 * the anchor modes an overlay of handles lies on top, and its gestures are translated from handles
 * to ids before they are passed on.
 */
#include "ui_core/visualizer/WaveformVisualizer.h"

#include "ui_core/DeferredDeletion.h"
#include "ui_core/visualizer/VisualizerBackdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ui_core
{
namespace
{
// Largest slope of the "Log" display warp (at the centre): 0.5 * 15 * 2 / ln 16.
constexpr double steepestWarpSlope = 15.0 / 2.772588722239781;
// A curve whose every point moves by less than this many pixels is not drawn again.
constexpr double unseenCurveChange = 0.125;

// A value that is not a number is shown as 0 (the middle): paths are drawn from finite points only.
float normalised (const juce::Point<double>& p) noexcept
{
    // Maps a value from -1..1 to 0..1, so 0.5 becomes 0.75. Values outside that range are not
    // clamped: 3 becomes 2.
    return std::isnan (p.y) ? 0.5f : (float) ((p.y + 1.0) / 2.0);
}
} // namespace

// ------------------------------------------------------------------------------------------------
// Layout and mapping

void WaveformVisualizer::updateLayout()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    bounds = { style.paddingLeft, style.paddingTop, width - style.paddingLeft - style.paddingRight,
               height - style.paddingTop - style.paddingBottom };
    // The inset keeps the plot clear of the rounded corners, up to half the shorter side: bounds
    // of 300 by 100 with radius 12 give a plot of 276 by 76, with radius 60 one of 200 by 0.
    const float inset = std::min (std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f,
                                  std::max (style.cornerRadius, 0.0f));
    // Padding can exceed the component's size. Holding the plot at 0 or more lets the inverse
    // mappings test for exactly 0.
    plotBounds = { bounds.getX() + inset, bounds.getY() + inset, std::max (bounds.getWidth() - 2.0f * inset, 0.0f),
                   std::max (bounds.getHeight() - 2.0f * inset, 0.0f) };
    // A new layout repaints everything: the band follows the last fed level exactly.
    shownBand = LevelBandColumns::of (inputLevel, plotBounds.getX(), plotBounds.getWidth());
    // A level too low to draw is kept as 0.
    shownLevel = shownBand.visible ? inputLevel : 0.0;
    updateOpaqueArea();
    backdropChanged();
}

void WaveformVisualizer::layersChanged()
{
    // The lightest of the three marks: the backdrop and the lane layer keep their own flags as
    // they are.
    layersStale = true;
}

void WaveformVisualizer::backdropChanged()
{
    // Sets all three flags, since the grid, the style and the layout show through in each layer.
    backdropStale = true;
    layersStale = true;
    laneLayerStale = true;
}

void WaveformVisualizer::laneLayerChanged()
{
    layersStale = true;
    laneLayerStale = true;
    // backdropChanged does not reset these steps, so setStyle and resized do it themselves.
    laneSettleSteps = laneGlowSteps;
}

float WaveformVisualizer::screenX (double x01) const noexcept
{
    return plotX (plotBounds, x01, style.logScaleX);
}

float WaveformVisualizer::screenY (double y01) const noexcept
{
    return plotY (plotBounds, y01, style.logScaleY);
}

VisualizerBackdrop WaveformVisualizer::backdrop() const noexcept
{
    // Made afresh for each call from the current layout. It refers to this object's style, so use
    // it at once rather than keep it.
    return { style, bounds, plotBounds, { (float) getWidth(), (float) getHeight() }, gridStep, gridStrength };
}

double WaveformVisualizer::xToValue (double x) const noexcept
{
    // A plot without width has no positions to invert, so the centre value 0 stands in and the
    // division by zero is avoided.
    if (plotBounds.getWidth() == 0.0f)
        return 0.0;
    // Undoes screenX, then stretches 0..1 to -1..1: without the warp, pixel 160 on a plot 200 wide
    // starting at 10 gives u = 0.75 and the value 0.5. The result is not clamped.
    const double u = invertDisplayWarp ((x - plotBounds.getX()) / plotBounds.getWidth(), style.logScaleX);
    return 2.0 * u - 1.0;
}

double WaveformVisualizer::yToValue (double y) const noexcept
{
    if (plotBounds.getHeight() == 0.0f)
        return 0.0;
    // The same for rows, flipped because pixel rows grow downwards: the top of the plot is 1 and
    // the bottom -1.
    const double u = invertDisplayWarp (1.0 - (y - plotBounds.getY()) / plotBounds.getHeight(), style.logScaleY);
    return 2.0 * u - 1.0;
}

// ------------------------------------------------------------------------------------------------
// Operations

void WaveformVisualizer::contentChanged()
{
    if (onContentChanged)
        onContentChanged();
}

void WaveformVisualizer::setStyle (const WaveformVisualizerStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // The overlay takes the style and the log flags first and the plot bounds only after
    // updateLayout has computed them. That last call also centres the handles again for a new hit
    // radius.
    if (anchorOverlay != nullptr)
    {
        anchorOverlay->setStyle (style.anchorStyle);
        anchorOverlay->setLogScale (style.logScaleX, style.logScaleY);
    }
    updateLayout();
    if (anchorOverlay != nullptr)
        anchorOverlay->setPlotBounds (plotBounds);
    settleCount = settleRepaints;
    laneSettleSteps = laneGlowSteps;
    repaint();
    contentChanged();
}

bool WaveformVisualizer::looksTheSame (const std::vector<float>& shown,
                                      const std::vector<juce::Point<double>>& points) const noexcept
{
    // No curve in place of no curve: the display refreshes pass an empty lane curve while no lane
    // is selected, many times a second under modulation.
    if (shown.empty() && points.empty())
        return true;
    // Only a curve already shown on a laid-out plot can be compared; the samples are spread evenly
    // over x, so only their heights matter.
    if (shown.empty() || shown.size() != points.size() || ! (plotBounds.getHeight() > 0.0f))
        return false;
    // On a plot 200 high without the warp, a sample may move by just under 0.000625 of the height
    // unseen. With the warp the steepest slope is used for every sample, which errs towards
    // redrawing.
    const double pixelsPerUnit = plotBounds.getHeight() * (style.logScaleY ? steepestWarpSlope : 1.0);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const double moved = std::abs ((double) normalised (points[i]) - (double) shown[i]) * pixelsPerUnit;
        // Negated so that a NaN, as from infinity minus infinity, counts as a change.
        if (! (moved < unseenCurveChange))
            return false;
    }
    return true;
}

void WaveformVisualizer::setMixCurve (const std::vector<juce::Point<double>>& points)
{
    // The comparison is with the samples last accepted, and an ignored curve is not stored. Small
    // changes in one direction therefore add up until they are drawn.
    if (looksTheSame (mixSamples, points))
        return;
    mixSamples.resize (points.size());
    std::transform (points.begin(), points.end(), mixSamples.begin(),
                    normalised);
    if (mixSamples.empty())
        mixGlow.clearImage();
    const auto changing = mixRenderArea();
    layersChanged();
    settleCount = settleRepaints;
    // Repaints the mix curve's area alone, while setLaneCurve repaints the whole component.
    repaint (changing);
    contentChanged();
}

void WaveformVisualizer::setLaneCurve (const std::vector<juce::Point<double>>& points)
{
    if (looksTheSame (laneSamples, points))
        return;
    laneSamples.resize (points.size());
    std::transform (points.begin(), points.end(), laneSamples.begin(),
                    normalised);
    // An empty curve is valid and means that no lane is shown, so the path and the glow image of
    // the last one are dropped.
    hasLaneCurve = ! laneSamples.empty();
    if (! hasLaneCurve)
    {
        lanePath.clear();
        laneGlow.clearImage();
    }
    laneLayerChanged();
    settleCount = settleRepaints;
    repaint();
    contentChanged();
}

void WaveformVisualizer::setReferenceRendering (bool strokesOneByOne, bool bakeWhole)
{
    // Marks no layer stale and asks for no repaint itself, so a caller who wants the difference on
    // screen at once must trigger that.
    bakeWholeAlways = bakeWhole;
    mixGlow.setStrokesOneByOne (strokesOneByOne);
    laneGlow.setStrokesOneByOne (strokesOneByOne);
}

void WaveformVisualizer::setSettleIntervalMs (int milliseconds)
{
    // Zero and negative intervals become 1 ms.
    settleInterval = std::max (milliseconds, 1);
}

void WaveformVisualizer::showPaintCursor (double x01, double y01)
{
    // Every mouse move over the plot lands here: only the old and the new cursor are redrawn.
    if (cursorVisible)
        repaintCursorArea();
    // repaintCursorArea works from these fields, so the old area must be requested before they are
    // overwritten and the new one after.
    cursorVisible = true;
    cursorX01 = x01;
    cursorY01 = y01;
    repaintCursorArea();
}

void WaveformVisualizer::hidePaintCursor()
{
    if (! cursorVisible)
        return;
    // The stored position is still the drawn one. The helper does not check cursorVisible, which
    // is left to its callers.
    repaintCursorArea();
    cursorVisible = false;
}

void WaveformVisualizer::setBrushOutlineVisible (bool visible)
{
    if (visible == brushOutlineVisible)
        return;
    // The area depends on brushOutlineVisible. When the outline goes away this first call covers
    // the circle to erase; when it appears the second call covers the one to draw.
    if (cursorVisible)
        repaintCursorArea();
    brushOutlineVisible = visible;
    if (cursorVisible)
        repaintCursorArea();
}

void WaveformVisualizer::repaintCursorArea()
{
    const float x = screenX (cursorX01);
    const float y = screenY (cursorY01);
    // Must cover what paintPaintCursor draws: 1.5 is the stroke width of its circle, and 2 more
    // pixels leave room for soft edges. A crosshair of thickness 1 gets a pad of 3.5.
    const float pad = std::max (style.crosshairThickness, 1.5f) + 2.0f;
    if (style.showCrosshair)
    {
        // Two thin strips rather than one rectangle, since a rectangle around both lines would
        // take in the whole drawing area.
        repaint (juce::Rectangle<float> (x - pad, bounds.getY(), 2.0f * pad, bounds.getHeight()).getSmallestIntegerContainer());
        repaint (juce::Rectangle<float> (bounds.getX(), y - pad, bounds.getWidth(), 2.0f * pad).getSmallestIntegerContainer());
    }
    if (brushOutlineVisible && brushOutlineRadius >= 1)
    {
        // A radius of 20 with a pad of 3.5 gives a square 47 pixels wide around the cursor.
        const float r = (float) brushOutlineRadius + pad;
        repaint (juce::Rectangle<float> (x - r, y - r, 2.0f * r, 2.0f * r).getSmallestIntegerContainer());
    }
}

void WaveformVisualizer::setBrushOutlineRadius (int pixels)
{
    if (pixels == brushOutlineRadius)
        return;
    brushOutlineRadius = pixels;
    // The old radius is already gone here, so the whole component is repainted rather than the two
    // circles.
    if (brushOutlineVisible)
        repaint();
}

void WaveformVisualizer::setSelectionRect (juce::Rectangle<float> rectangle)
{
    // In component pixels: paintMarquee draws it as it is, without the display warp.
    selectionRect = rectangle;
    selectionVisible = true;
    repaint();
}

void WaveformVisualizer::clearSelectionRect()
{
    if (! selectionVisible)
        return;
    selectionVisible = false;
    repaint();
}

void WaveformVisualizer::setGridStep (double step01)
{
    if (step01 == gridStep)
        return;
    // A step of 0 or less is accepted and hides the value grid, because the backdrop draws it only
    // for positive steps.
    gridStep = step01;
    backdropChanged();
    repaint();
}

void WaveformVisualizer::setGridStrength (float strength)
{
    if (strength == gridStrength)
        return;
    // Scales the alphas of the value grid and its border; the plain grid does not use it.
    gridStrength = strength;
    backdropChanged();
    repaint();
}

// ------------------------------------------------------------------------------------------------
// Component

void WaveformVisualizer::resized()
{
    // Must come first, because the overlay is given the plot bounds computed here.
    updateLayout();
    if (anchorOverlay != nullptr)
    {
        // The overlay covers the whole component, so both share one pixel space and the plot
        // bounds need no conversion.
        anchorOverlay->setBounds (getLocalBounds());
        anchorOverlay->setPlotBounds (plotBounds);
    }
    settleCount = settleRepaints;
    laneSettleSteps = laneGlowSteps;
}

// ------------------------------------------------------------------------------------------------
// Anchor overlay

void WaveformVisualizer::setAnchorMode (int mode)
{
    // Mode 0 removes the overlay, 1 shows handles that report nothing and 2 lets them report.
    // Other values leave the current mode in place.
    if (mode < 0 || mode > 2)
        return;
    anchorMode = mode;

    if (mode == 0)
    {
        // The mode may change from within a handle's own callback, so the overlay must survive
        // until that event is over.
        if (anchorOverlay != nullptr)
            deleteWhenIdle (std::move (anchorOverlay));
        // These entries point to handles of the overlay just given up.
        anchorIds.clear();
        return;
    }

    if (anchorOverlay == nullptr)
    {
        // A new overlay has no handles; they appear with the next setAnchors.
        anchorOverlay = std::make_unique<SplineAnchorCollection>();
        anchorOverlay->setStyle (style.anchorStyle);
        anchorOverlay->setLogScale (style.logScaleX, style.logScaleY);
        anchorOverlay->setBounds (getLocalBounds());
        anchorOverlay->setPlotBounds (plotBounds);
        setupAnchorCallbacks (*anchorOverlay);
        addAndMakeVisible (*anchorOverlay);
    }
    for (int i = 0; i < anchorOverlay->getNumAnchors(); ++i)
        anchorOverlay->getAnchor (i)->interactive = (mode == 2);
}

void WaveformVisualizer::setAnchors (const std::vector<transfer_function_editor::SplineAnchorMarker>& markers)
{
    if (anchorOverlay == nullptr)
        return;

    // The count alone decides. Going from 4 to 5 markers rebuilds everything, while 5 for 5 moves
    // the existing handles, so one that is being dragged stays alive under the mouse.
    if ((int) markers.size() != anchorOverlay->getNumAnchors())
    {
        // A new set of anchors: fresh handles, with no hover, press or selection carried over.
        anchorOverlay->clearAnchors();
        anchorIds.clear();
        for (const auto& marker : markers)
        {
            auto* anchor = anchorOverlay->createAnchor ({ marker.x01, marker.y01 }, marker.isEndpoint);
            anchorIds.emplace_back (anchor, marker.anchorId);
            anchorOverlay->registerAnchor (anchor, marker.anchorId);
            // A new handle starts out interactive, so mode 1 has to switch it off here.
            anchor->interactive = (anchorMode == 2);
            anchor->setHasGesture (marker.hasGesture);
            anchor->setMorphHighlighted (marker.morphHighlighted);
        }
        return;
    }

    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto& marker = markers[i];
        auto* anchor = anchorOverlay->getAnchor ((int) i);
        // Set before placeAnchor, which reads the position from the handle.
        anchor->position = { marker.x01, marker.y01 };
        anchorOverlay->placeAnchor (anchor);
        // anchorIds runs parallel to the overlay's handles: both are filled in marker order and
        // emptied together, so index i exists in both.
        anchorIds[i] = { anchor, marker.anchorId };
        anchorOverlay->registerAnchor (anchor, marker.anchorId);
        anchor->isEndpoint = marker.isEndpoint;
        anchor->setHasGesture (marker.hasGesture);
        anchor->setMorphHighlighted (marker.morphHighlighted);
    }
}

SplineAnchor* WaveformVisualizer::anchorWithId (int anchorId) const noexcept
{
    if (anchorOverlay == nullptr)
        return nullptr;
    // When ids repeat, as -1 can, the first handle in marker order is returned.
    for (const auto& [anchor, id] : anchorIds)
        if (id == anchorId)
            return anchor;
    return nullptr;
}

// Success is returned separately because no id value is reserved for "not found". On failure
// anchorId keeps what the caller put there.
bool WaveformVisualizer::findAnchorId (const SplineAnchor* anchor, int& anchorId) const noexcept
{
    for (const auto& [handle, id] : anchorIds)
    {
        if (handle == anchor)
        {
            anchorId = id;
            return true;
        }
    }
    return false;
}

void WaveformVisualizer::setAnchorHovered (int anchorId, bool hovered)
{
    if (auto* anchor = anchorWithId (anchorId))
        anchor->setHovered (hovered);
}

void WaveformVisualizer::setAnchorDragged (int anchorId, bool dragged)
{
    if (auto* anchor = anchorWithId (anchorId))
        anchor->setPressed (dragged);
}

void WaveformVisualizer::setupAnchorCallbacks (SplineAnchorCollection& overlay)
{
    // Takes a pointer to the member rather than the function in it, so a hook assigned or replaced
    // after the overlay was built is still the one called. A gesture on a handle that is not in
    // anchorIds is dropped.
    const auto forward = [this] (std::function<void (int, juce::Point<double>)> WaveformVisualizer::*hook)
    {
        return [this, hook] (SplineAnchor* anchor, juce::Point<double> position)
        {
            int anchorId = 0;
            if ((this->*hook) && findAnchorId (anchor, anchorId))
                (this->*hook) (anchorId, position);
        };
    };
    overlay.onAnchorPressed = forward (&WaveformVisualizer::onAnchorPressed);
    overlay.onAnchorDragged = forward (&WaveformVisualizer::onAnchorDragged);
    overlay.onAnchorReleased = forward (&WaveformVisualizer::onAnchorReleased);
}

void WaveformVisualizer::reportMouse (const juce::MouseEvent& e, const char* name)
{
    if (onMouseEvent)
        onMouseEvent (e, juce::String (name));
}

void WaveformVisualizer::mouseMove (const juce::MouseEvent& e) { reportMouse (e, "mouseMove"); }
void WaveformVisualizer::mouseExit (const juce::MouseEvent& e) { reportMouse (e, "mouseExit"); }
void WaveformVisualizer::mouseDown (const juce::MouseEvent& e) { reportMouse (e, "mouseDown"); }
void WaveformVisualizer::mouseDrag (const juce::MouseEvent& e) { reportMouse (e, "mouseDrag"); }
void WaveformVisualizer::mouseUp (const juce::MouseEvent& e) { reportMouse (e, "mouseUp"); }
void WaveformVisualizer::mouseDoubleClick (const juce::MouseEvent& e) { reportMouse (e, "mouseDoubleClick"); }

// ------------------------------------------------------------------------------------------------
// Painting

void WaveformVisualizer::paintPaintCursor (juce::Graphics& g) const
{
    const float x = screenX (cursorX01);
    const float y = screenY (cursorY01);
    // The conditions here and below must match those in repaintCursorArea, or parts of an old
    // cursor would stay on screen.
    if (style.showCrosshair)
    {
        g.setColour (style.crosshairColour);
        g.drawLine (x, bounds.getY(), x, bounds.getBottom(), style.crosshairThickness);
        g.drawLine (bounds.getX(), y, bounds.getRight(), y, style.crosshairThickness);
    }
    if (brushOutlineVisible && brushOutlineRadius >= 1)
    {
        // The radius is in pixels and does not go through the warp, so the outline stays a circle
        // on a log scale.
        const auto r = (float) brushOutlineRadius;
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.5f);
    }
}

void WaveformVisualizer::paintMarquee (juce::Graphics& g) const
{
    g.setColour (style.selectionFillColour);
    g.fillRect (selectionRect);
    // The border follows the fill, so that the fill does not tint it.
    g.setColour (style.selectionBorderColour);
    g.drawRect (selectionRect, 1.0f);
}

} // namespace ui_core
