/*
 * Draws a mix curve and a lane curve with optional glows over a grid, and puts the cursor, the
 * selection and the anchor handles on top. Setters store new state, mark cached images stale and
 * ask for a repaint; the rendering itself waits until paintPicture. There the backdrop comes
 * first, then the lane curve over a copy of it, then the mix curve as colourless coverage, and
 * bakeFlat merges them into `flat`, which is what reaches the screen. Stale flags and per-row
 * spans limit how much is redone, and a level band can recolour the mix curve without drawing it
 * again. After a change, a limited run of timed steps renders the glow further.
 */
#include "ui_core/WaveformVisualizer.h"

#include "ui_core/DeferredDeletion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ui_core
{
namespace
{
// The budget of follow-up renders after a change: scheduleSettleRepaint spends one at a time and
// stops at 0.
constexpr int settleRepaints = 30;
// The lane glow's steps after its curve, the size or the style changed: the render of the change
// and each settle repaint after it.
constexpr int laneGlowSteps = settleRepaints + 1;
// In view pixels; it rounds the corners between samples and also widens the column search in
// mixRowsBetween.
constexpr float curveCornerRadius = 4.0f;
// How far the stroked curve may stray from its exact rounded shape, in pixels.
constexpr float curveTolerance = 0.1f;
// Counted on lines that get past the edge test in paintValueGridLines, separately for the vertical
// and the horizontal set.
constexpr int maximumValueGridLines = 100;
// Beyond this many cells the plain grid is a solid fill; the cap keeps a wild style value from
// stalling the paint.
constexpr int maximumGridDivisions = 4096;
// A value-grid step so fine that this many steps do not get past the skipped lines near 0 draws
// nothing rather than spinning in paint.
constexpr long long maximumValueGridSteps = 100000;
// In units of the 0..1 axis. Grid positions are built by repeated addition, so they are compared
// with this slack rather than exactly.
constexpr double gridValueTolerance = 0.001;

// Largest slope of the "Log" display warp (at the centre): 0.5 * 15 * 2 / ln 16.
constexpr double steepestWarpSlope = 15.0 / 2.772588722239781;
// A curve whose every point moves by less than this many pixels is not drawn again.
constexpr double unseenCurveChange = 0.125;

// A value that is not a number is shown as 0 (the middle): paths are drawn from finite points only.
float normalised (const juce::Point<double>& p) noexcept
{
    // Maps -1..1 to 0..1, so 0.2 becomes 0.6. Values outside that range are kept as they are here
    // and clamped when the curve's points are placed.
    return std::isnan (p.y) ? 0.5f : (float) ((p.y + 1.0) / 2.0);
}

// A cleared image of the given size and format, reusing `image` when it already fits.
void makeFresh (juce::Image& image, juce::Image::PixelFormat format, int width, int height)
{
    // Reuse needs the clear, because callers draw on the result as if it were blank; a newly
    // created image is cleared by its constructor argument.
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height && image.getFormat() == format)
        image.clear (image.getBounds());
    else
        image = juce::Image (format, width, height, true, juce::SoftwareImageType());
}
} // namespace

// Paints the opaque area of its owner. Being opaque, it keeps every component behind the view
// from painting there; it takes no clicks and is not an accessible element of its own.
class WaveformVisualizer::OpaqueSurface final : public juce::Component
{
public:
    explicit OpaqueSurface (WaveformVisualizer& ownerToPaint) : owner (ownerToPaint)
    {
        // A promise to JUCE that this component fills its whole bounds with opaque pixels, which
        // holds because updateOpaqueArea gives it bounds inside the opaque background.
        setOpaque (true);
        setInterceptsMouseClicks (false, false);
        setAccessible (false);
    }

    void paint (juce::Graphics& g) override
    {
        // Lets the owner paint in its own coordinates: with this child at (10, 8), the owner's
        // point (10, 8) lands on the child's (0, 0).
        g.setOrigin (-getPosition());
        owner.paintPicture (g);
    }

private:
    WaveformVisualizer& owner;
};

WaveformVisualizer::WaveformVisualizer()
{
    // Brings the plot, the band and the stale flags into agreement for a view that has no size
    // yet.
    updateLayout();
}

WaveformVisualizer::~WaveformVisualizer() = default;

// ------------------------------------------------------------------------------------------------
// Layout and mapping

void WaveformVisualizer::updateLayout()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The rounded background's area: the view less the padding of each side.
    bounds = { style.paddingLeft, style.paddingTop, width - style.paddingLeft - style.paddingRight,
               height - style.paddingTop - style.paddingBottom };
    // The plot is drawn in by the corner radius so that curves clear the rounded corners, but by
    // no more than half the shorter side. Bounds of 200 x 100 with a radius of 12 give a plot of
    // 176 x 76.
    const float inset = std::min (std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f,
                                  std::max (style.cornerRadius, 0.0f));
    plotBounds = { bounds.getX() + inset, bounds.getY() + inset, std::max (bounds.getWidth() - 2.0f * inset, 0.0f),
                   std::max (bounds.getHeight() - 2.0f * inset, 0.0f) };
    // A new layout repaints everything: the band follows the last fed level exactly.
    shownBand = LevelBandColumns::of (inputLevel, plotBounds.getX(), plotBounds.getWidth());
    shownLevel = shownBand.visible ? inputLevel : 0.0;
    // Needs the new bounds, so it comes after them.
    updateOpaqueArea();
    backdropChanged();
}

void WaveformVisualizer::updateOpaqueArea()
{
    // Inside the rounded background, kept clear of its corners (a corner of radius r leaves a
    // square of r (1 - 1/sqrt 2) at each end of the diagonal uncovered) and of its soft edge.
    opaqueArea = {};
    // A translucent background lets components behind show through, so no opaque child may be
    // placed for it.
    if (style.backgroundColour.isOpaque() && ! bounds.isEmpty())
    {
        const float radius = std::min (std::max (style.cornerRadius, 0.0f), std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f);
        // A radius of 10 gives 10 * 0.293 + 2, about 4.9 pixels on each side.
        const auto inner = bounds.reduced (radius * (1.0f - juce::MathConstants<float>::sqrt2 / 2.0f) + 2.0f);
        // The edges are rounded inward, so the integer area does not reach past the inner
        // rectangle: a left edge of 4.9 becomes 5 and a right edge of 195.1 becomes 195.
        const int left = (int) std::ceil (inner.getX());
        const int top = (int) std::ceil (inner.getY());
        const int right = (int) std::floor (inner.getRight());
        const int bottom = (int) std::floor (inner.getBottom());
        if (right > left && bottom > top)
            opaqueArea = { left, top, right - left, bottom - top };
    }

    if (opaqueArea.isEmpty())
    {
        // Taken out of the child list before it is destroyed; with no child there, paint covers
        // the whole view by itself.
        if (opaqueSurface != nullptr)
            removeChildComponent (opaqueSurface.get());
        opaqueSurface.reset();
        return;
    }
    if (opaqueSurface == nullptr)
    {
        opaqueSurface = std::make_unique<OpaqueSurface> (*this);
        // Behind the anchor handles.
        addAndMakeVisible (*opaqueSurface, 0);
    }
    opaqueSurface->setBounds (opaqueArea);
}

void WaveformVisualizer::layersChanged()
{
    // Enough for a change of the mix curve alone: the backdrop and the lane curve's layer are
    // kept. The caller asks for the repaint.
    layersStale = true;
}

void WaveformVisualizer::backdropChanged()
{
    // The lane curve is drawn over a copy of the backdrop and the mix curve over that, so a new
    // backdrop makes everything above it stale too.
    backdropStale = true;
    layersStale = true;
    laneLayerStale = true;
}

void WaveformVisualizer::laneLayerChanged()
{
    layersStale = true;
    laneLayerStale = true;
    // Refills the lane's own step count, so that renderLayers keeps redrawing its glow for the
    // following renders and then leaves it alone.
    laneSettleSteps = laneGlowSteps;
}

float WaveformVisualizer::screenX (double x01) const noexcept
{
    // Takes a 0..1 position, warps it when the axis is logarithmic, and then spreads it over the
    // plot's width.
    return (float) (applyDisplayWarp (x01, style.logScaleX) * plotBounds.getWidth() + plotBounds.getX());
}

float WaveformVisualizer::screenY (double y01) const noexcept
{
    // Screen y grows downwards, so 1 is the plot's top. On an unwarped plot 100 high starting at y
    // = 10, a height of 0.75 lands on 35.
    return (float) ((1.0 - applyDisplayWarp (y01, style.logScaleY)) * plotBounds.getHeight() + plotBounds.getY());
}

double WaveformVisualizer::xToValue (double x) const noexcept
{
    // A plot without width has no positions to invert; 0, the middle of the range, is returned
    // instead of dividing by zero.
    if (plotBounds.getWidth() == 0.0f)
        return 0.0;
    // The inverse of screenX, except that the result is spread to -1..1. With a plot 200 wide from
    // x = 10 and no warp, x = 160 gives u = 0.75 and a value of 0.5. Positions outside the plot
    // are not clamped here.
    const double u = invertDisplayWarp ((x - plotBounds.getX()) / plotBounds.getWidth(), style.logScaleX);
    return 2.0 * u - 1.0;
}

double WaveformVisualizer::yToValue (double y) const noexcept
{
    // The same guard as in xToValue, for a plot without height.
    if (plotBounds.getHeight() == 0.0f)
        return 0.0;
    // Undoes the flip in screenY before the warp is inverted, so the plot's top gives u = 1 and a
    // value of 1.
    const double u = invertDisplayWarp (1.0 - (y - plotBounds.getY()) / plotBounds.getHeight(), style.logScaleY);
    return 2.0 * u - 1.0;
}

// ------------------------------------------------------------------------------------------------
// Operations

void WaveformVisualizer::contentChanged()
{
    // Tells a listener that the picture will differ; callers reach this after storing the change
    // and asking for the repaint.
    if (onContentChanged)
        onContentChanged();
}

void WaveformVisualizer::setStyle (const WaveformVisualizerStyle& newStyle)
{
    // Saves a full rebuild of the layers when the same style is passed again.
    if (newStyle == style)
        return;
    style = newStyle;
    if (anchorOverlay != nullptr)
    {
        anchorOverlay->setStyle (style.anchorStyle);
        anchorOverlay->setLogScale (style.logScaleX, style.logScaleY);
    }
    updateLayout();
    // Must follow updateLayout, because padding and corner radius in the new style move the plot.
    if (anchorOverlay != nullptr)
        anchorOverlay->setPlotBounds (plotBounds);
    // Both glows get a full run of steps, since the style can change their width, colour and
    // strength.
    settleCount = settleRepaints;
    laneSettleSteps = laneGlowSteps;
    repaint();
    contentChanged();
}

// Compares new points with the samples on screen, in pixels of height. Since the stored samples
// are replaced just when this returns false, a slow drift adds up and is drawn once one point has
// moved an eighth of a pixel.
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
    // An upper bound on how far a height difference can move a point. On a linear plot 200 high
    // the limit is 0.125 / 200 = 0.000625; on a log axis the slope of about 5.4 lowers it to
    // roughly 0.00012.
    const double pixelsPerUnit = plotBounds.getHeight() * (style.logScaleY ? steepestWarpSlope : 1.0);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const double moved = std::abs ((double) normalised (points[i]) - (double) shown[i]) * pixelsPerUnit;
        // Written as a negation so that a result that is not a number, such as infinity minus
        // infinity, counts as a change.
        if (! (moved < unseenCurveChange))
            return false;
    }
    return true;
}

void WaveformVisualizer::setMixCurve (const std::vector<juce::Point<double>>& points)
{
    if (looksTheSame (mixSamples, points))
        return;
    // The points' x values are dropped here: samples are spread evenly over the plot's width when
    // drawn.
    mixSamples.resize (points.size());
    std::transform (points.begin(), points.end(), mixSamples.begin(),
                    normalised);
    if (mixSamples.empty())
        mixGlow.clearImage();
    // Asked after the new samples are stored and before the next render replaces the spans, so the
    // area covers both the rows of the old curve and those of the new one.
    const auto changing = mixRenderArea();
    layersChanged();
    // Restarts the run of settle steps, so the glow goes on developing from the latest curve.
    settleCount = settleRepaints;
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
    // Decides in renderLayers whether a separate lane layer exists at all.
    hasLaneCurve = ! laneSamples.empty();
    if (! hasLaneCurve)
    {
        // Nothing rebuilds the path while there is no lane curve, so the old one is dropped here
        // along with its glow.
        lanePath.clear();
        laneGlow.clearImage();
    }
    laneLayerChanged();
    settleCount = settleRepaints;
    // The lane layer lies under the mix curve and is rendered whole, so the entire view is
    // repainted rather than a range of rows.
    repaint();
    contentChanged();
}

void WaveformVisualizer::setReferenceRendering (bool strokesOneByOne, bool bakeWhole)
{
    // Forces whole bakes with the fades drawn directly instead of blended from strips. This marks
    // nothing stale, so it takes effect with the next bake.
    bakeWholeAlways = bakeWhole;
    mixGlow.setStrokesOneByOne (strokesOneByOne);
    laneGlow.setStrokesOneByOne (strokesOneByOne);
}

void WaveformVisualizer::setSettleIntervalMs (int milliseconds)
{
    // Kept at 1 ms or more, as the value goes straight to the timer.
    settleInterval = std::max (milliseconds, 1);
}

void WaveformVisualizer::setInputLevel (double level)
{
    if (level == inputLevel)
        return;
    // The exact level is kept even when no change is visible, because updateLayout measures the
    // band from it again after a resize.
    inputLevel = level;
    setShownLevel (level);
}

// Updates the band as quarter-pixel columns. shownLevel changes together with them, so the
// gradient's colours belong to the same level as the columns being compared.
void WaveformVisualizer::setShownLevel (double level)
{
    // Compared as drawn: a change that moves no stop of the band by a quarter pixel is not shown.
    const auto columns = LevelBandColumns::of (level, plotBounds.getX(), plotBounds.getWidth());
    if (columns == shownBand)
        return;
    const auto before = shownBand;
    shownBand = columns;
    shownLevel = columns.visible ? level : 0.0;
    // With the highlight off or no mix curve the new band is still remembered, but nothing on
    // screen depends on it.
    if (levelHighlightEnabled && ! mixSamples.empty())
        repaintBandChange (before, columns);
}

// Separate repaints keep the unchanged middle of the band out of the request.
void WaveformVisualizer::repaintBandChange (const LevelBandColumns& before, const LevelBandColumns& after)
{
    for (const auto& area : bandChangeAreas (before, after))
        repaint (area);
}

// Gives the view areas whose colour differs between two bands. setShownLevel uses it to ask for
// repaints and paintPicture to find what `flat` no longer shows correctly.
juce::RectangleList<int> WaveformVisualizer::bandChangeAreas (const LevelBandColumns& before,
                                                              const LevelBandColumns& after) const
{
    // Outside both bands and inside both fill regions the colour stays; a band that comes or goes
    // changes all of itself. Only the rows in which the mix curve is drawn take the band's colour.
    juce::RectangleList<int> areas;
    if (before == after)
        return areas;
    const auto addColumns = [this, &areas] (int leftQuarters, int rightQuarters) {
        // Quarter pixels become whole ones, rounded outward with one to spare: quarters 41 to 50
        // are 10.25 to 12.5 pixels and give columns 9 to 14.
        const int left = (int) std::floor (leftQuarters / 4.0) - 1;
        const int right = (int) std::ceil (rightQuarters / 4.0) + 1;
        const auto rows = mixRowsBetween ((float) left, (float) right);
        // The mix curve does not pass through these columns, so no pixel there takes the band's
        // colour.
        if (rows.isEmpty())
            return;
        const int top = (int) std::floor (rows.getStart());
        const int bottom = (int) std::ceil (rows.getEnd());
        areas.addWithoutMerging (juce::Rectangle<int> (left, top, right - left, bottom - top).getIntersection (getLocalBounds()));
    };
    if (! before.visible || ! after.visible)
    {
        // Where one band is hidden, the other one's whole width from first to last stop changes.
        const auto& band = before.visible ? before : after;
        addColumns (band.quarterPixels[0], band.quarterPixels[5]);
        return areas;
    }
    const auto& b = before.quarterPixels;
    const auto& a = after.quarterPixels;
    // Stops 0 to 2 are the band's left ramp and 3 to 5 its right ramp. If stop 0 moves from
    // quarter 40 to 36 and stop 2 from 60 to 56, quarters 36 to 60 are redrawn.
    addColumns (std::min (b[0], a[0]), std::max (b[2], a[2]));
    addColumns (std::min (b[3], a[3]), std::max (b[5], a[5]));
    return areas;
}

juce::Range<float> WaveformVisualizer::mixRowsBetween (float left, float right) const
{
    // Finds the rows in which the mix curve may have coloured pixels between two columns. An empty
    // range means there are none.
    const float thickness = style.curveThickness;
    if (style.glowEnabled)
    {
        // Before the first paint there is no glow to measure: every row may change.
        if (! mixGlow.getImage().isValid())
            return { 0.0f, (float) getHeight() };
        // The core line reaches past what the glow image holds.
        const float reach = glowReach (style);
        const auto rows = mixGlow.rowsCovering (left - reach, right + reach);
        // An empty range is passed on unwidened; adding the reach to it would turn "nothing" into
        // a strip.
        return rows.isEmpty() ? rows : juce::Range<float> (rows.getStart() - reach, rows.getEnd() + reach);
    }
    // The plain stroke: the segments that cross these columns, widened by the stroke.
    const float reach = thickness + curveCornerRadius + 2.0f;
    const auto count = mixSamples.size();
    float top = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::lowest();
    // Places a sample just as buildCurvePath does, clamped to the plot, so the measured rows match
    // the drawn line before its corners are rounded.
    const auto pointAt = [this, count] (std::size_t i) {
        return juce::Point<float> (screenX (count > 1 ? (double) i / (double) (count - 1) : 0.0),
                                   screenY (std::clamp (mixSamples[i], 0.0f, 1.0f)));
    };
    // Starting at the first point makes the first pass a segment of no length, so a curve of one
    // sample is measured too.
    auto previous = count > 0 ? pointAt (0) : juce::Point<float>();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto point = pointAt (i);
        const float segmentLeft = std::min (previous.x, point.x);
        const float segmentRight = std::max (previous.x, point.x);
        // The segment counts if it overlaps the widened columns even when neither of its ends lies
        // inside them.
        if (segmentRight >= left - reach && segmentLeft <= right + reach)
        {
            top = std::min ({ top, previous.y, point.y });
            bottom = std::max ({ bottom, previous.y, point.y });
        }
        previous = point;
    }
    // The limits keep their starting order when no segment crossed the columns.
    if (top > bottom)
        return {};
    return { top - reach, bottom + reach };
}

void WaveformVisualizer::setLevelHighlightEnabled (bool enabled)
{
    // No layer is marked stale: paintPicture compares the band that should be shown with the one
    // baked into `flat` and recolours the columns that differ.
    if (enabled == levelHighlightEnabled)
        return;
    levelHighlightEnabled = enabled;
    repaint();
}

void WaveformVisualizer::showPaintCursor (double x01, double y01)
{
    // Every mouse move over the plot lands here: only the old and the new cursor are redrawn.
    if (cursorVisible)
        repaintCursorArea();
    // The position is replaced after the old area was requested, because repaintCursorArea reads
    // these same fields.
    cursorVisible = true;
    cursorX01 = x01;
    cursorY01 = y01;
    repaintCursorArea();
}

void WaveformVisualizer::hidePaintCursor()
{
    if (! cursorVisible)
        return;
    // The last position is kept; it is just not drawn while the flag is off.
    repaintCursorArea();
    cursorVisible = false;
}

void WaveformVisualizer::setBrushOutlineVisible (bool visible)
{
    // The area is asked for on both sides of the change: repaintCursorArea includes the circle
    // just while the flag is set, so one call covers the circle that goes and the other the circle
    // that comes.
    if (visible == brushOutlineVisible)
        return;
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
    // Covers the wider of the crosshair and the circle's 1.5 pixel stroke plus 2 pixels for soft
    // edges. A crosshair 1 pixel thick gives 3.5, so its strips are 7 pixels across.
    const float pad = std::max (style.crosshairThickness, 1.5f) + 2.0f;
    if (style.showCrosshair)
    {
        // Two thin strips along the crosshair's lines instead of the whole plot, which the
        // crosshair spans in both directions.
        repaint (juce::Rectangle<float> (x - pad, bounds.getY(), 2.0f * pad, bounds.getHeight()).getSmallestIntegerContainer());
        repaint (juce::Rectangle<float> (bounds.getX(), y - pad, bounds.getWidth(), 2.0f * pad).getSmallestIntegerContainer());
    }
    // The same condition as in paintPaintCursor: a radius below 1 draws no circle.
    if (brushOutlineVisible && brushOutlineRadius >= 1)
    {
        const float r = (float) brushOutlineRadius + pad;
        repaint (juce::Rectangle<float> (x - r, y - r, 2.0f * r, 2.0f * r).getSmallestIntegerContainer());
    }
}

void WaveformVisualizer::setBrushOutlineRadius (int pixels)
{
    if (pixels == brushOutlineRadius)
        return;
    brushOutlineRadius = pixels;
    // The whole view is repainted, which covers both the old and the new circle wherever the
    // cursor is.
    if (brushOutlineVisible)
        repaint();
}

void WaveformVisualizer::setSelectionRect (juce::Rectangle<float> rectangle)
{
    // In view coordinates, drawn as given by paintMarquee. It is painted over the baked picture,
    // so no layer becomes stale.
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
    // The step is a fraction of the 0..1 axis: 0.125 gives eight cells. At 0 or below,
    // renderBackdrop leaves the value grid out.
    if (step01 == gridStep)
        return;
    gridStep = step01;
    backdropChanged();
    repaint();
}

void WaveformVisualizer::setGridStrength (float strength)
{
    if (strength == gridStrength)
        return;
    gridStrength = strength;
    // The grid's lines are part of the backdrop image, so a new strength needs that image drawn
    // again.
    backdropChanged();
    repaint();
}

// ------------------------------------------------------------------------------------------------
// Component

void WaveformVisualizer::resized()
{
    // Runs before the overlay is told, so that the anchors are placed on the new plot rather than
    // the old one.
    updateLayout();
    if (anchorOverlay != nullptr)
    {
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
    // Mode 0 has no anchors, 1 shows them without interaction and 2 makes them interactive. Other
    // numbers are ignored and leave the current mode in place.
    if (mode < 0 || mode > 2)
        return;
    anchorMode = mode;

    if (mode == 0)
    {
        // Handed over rather than destroyed on the spot: the anchor callbacks run the host's code,
        // which may call this method while a handle's own mouse handler is still on the call
        // stack.
        if (anchorOverlay != nullptr)
            deleteWhenIdle (std::move (anchorOverlay));
        // These entries hold plain pointers to the overlay's handles, so they must go when the
        // overlay does.
        anchorIds.clear();
        return;
    }

    if (anchorOverlay == nullptr)
    {
        anchorOverlay = std::make_unique<SplineAnchorCollection>();
        // A new overlay has to be given the style, scales and bounds that setStyle and resized
        // pass on just to an existing one.
        anchorOverlay->setStyle (style.anchorStyle);
        anchorOverlay->setLogScale (style.logScaleX, style.logScaleY);
        anchorOverlay->setBounds (getLocalBounds());
        anchorOverlay->setPlotBounds (plotBounds);
        setupAnchorCallbacks (*anchorOverlay);
        addAndMakeVisible (*anchorOverlay);
    }
    // Covers a switch between modes 1 and 2, in which the overlay and its handles are kept.
    for (int i = 0; i < anchorOverlay->getNumAnchors(); ++i)
        anchorOverlay->getAnchor (i)->interactive = (mode == 2);
}

void WaveformVisualizer::setAnchors (const std::vector<transfer_function_editor::SplineAnchorMarker>& markers)
{
    // Markers passed in mode 0 are dropped, not stored; after the overlay is created they must be
    // set again.
    if (anchorOverlay == nullptr)
        return;

    // The number of markers alone decides between a rebuild and an update in place.
    if ((int) markers.size() != anchorOverlay->getNumAnchors())
    {
        // A new set of anchors: fresh handles, with no hover, press or selection carried over.
        anchorOverlay->clearAnchors();
        // Emptied together with the handles, so that no id still leads to a removed one.
        anchorIds.clear();
        for (const auto& marker : markers)
        {
            // The handle stays with the overlay; anchorIds keeps a plain pointer for lookups in
            // both directions.
            auto* anchor = anchorOverlay->createAnchor ({ marker.x01, marker.y01 }, marker.isEndpoint);
            anchorIds.emplace_back (anchor, marker.anchorId);
            anchorOverlay->registerAnchor (anchor, marker.anchorId);
            anchor->interactive = (anchorMode == 2);
            anchor->setHasGesture (marker.hasGesture);
            anchor->setMorphHighlighted (marker.morphHighlighted);
        }
        return;
    }

    // Same count: handles are matched by index and moved, so a handle being hovered or dragged
    // keeps that state while its position is updated.
    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto& marker = markers[i];
        auto* anchor = anchorOverlay->getAnchor ((int) i);
        anchor->position = { marker.x01, marker.y01 };
        // Called after the position is assigned, so that the overlay places the handle from the
        // new one.
        anchorOverlay->placeAnchor (anchor);
        // The id at an index may change while the count stays the same, so the pair is written
        // again.
        anchorIds[i] = { anchor, marker.anchorId };
        anchorOverlay->registerAnchor (anchor, marker.anchorId);
        anchor->isEndpoint = marker.isEndpoint;
        anchor->setHasGesture (marker.hasGesture);
        anchor->setMorphHighlighted (marker.morphHighlighted);
    }
}

// Returns null for an unknown id or without an overlay; setAnchorHovered and setAnchorDragged then
// do nothing.
SplineAnchor* WaveformVisualizer::anchorWithId (int anchorId) const noexcept
{
    if (anchorOverlay == nullptr)
        return nullptr;
    for (const auto& [anchor, id] : anchorIds)
        if (id == anchorId)
            return anchor;
    return nullptr;
}

// Returns false and leaves anchorId untouched when the handle is not in the list.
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
    // Builds a handler around a pointer to one of the view's hook members. The hook is looked up
    // when the event happens, so a hook assigned or replaced after the overlay was made is still
    // called.
    const auto forward = [this] (std::function<void (int, juce::Point<double>)> WaveformVisualizer::*hook)
    {
        return [this, hook] (SplineAnchor* anchor, juce::Point<double> position)
        {
            int anchorId = 0;
            // An event from a handle without an id is dropped rather than reported under id 0.
            if ((this->*hook) && findAnchorId (anchor, anchorId))
                (this->*hook) (anchorId, position);
        };
    };
    overlay.onAnchorPressed = forward (&WaveformVisualizer::onAnchorPressed);
    overlay.onAnchorDragged = forward (&WaveformVisualizer::onAnchorDragged);
    overlay.onAnchorReleased = forward (&WaveformVisualizer::onAnchorReleased);
}

// Passes the event on with the handler's name as text, so one hook can tell the kinds of mouse
// event apart.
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

void WaveformVisualizer::paint (juce::Graphics& g)
{
    // Where the opaque child is shown, the clip leaves that area out.
    paintPicture (g);
}

// Brings the layers up to date in order and puts the picture on screen. Both paint and the opaque
// child call it, each with its own clip; the first call renders what is stale and a later one
// finds it ready.
void WaveformVisualizer::paintPicture (juce::Graphics& g)
{
    // The layers are held in physical pixels, so moving to a display with another scale makes them
    // all anew.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Comes before the test of layersStale below because renderBackdrop sets that flag.
    if (backdropStale || scale != layers.scale)
        renderBackdrop (scale);
    // Drawing the curves afresh is timed (their render and putting them on screen), so whoever
    // feeds moving curves can pace them to what they cost.
    const double curvesStartMs = layersStale ? juce::Time::getMillisecondCounterHiRes() : -1.0;
    if (layersStale)
        renderLayers();

    if (layers.flat.isValid())
    {
        // The band as it should look now against the band baked into `flat`: the columns that
        // differ are composited afresh, unless they have grown to a good part of the view, when
        // the band is baked again.
        const auto band = drawnBand();
        // Empty while the baked band is still right, which leaves a single draw of `flat` below.
        auto differing = bandChangeAreas (layers.flatBand, band);
        std::int64_t differingPixels = 0;
        for (const auto& area : differing)
            differingPixels += (std::int64_t) area.getWidth() * area.getHeight();
        // The limit is a quarter of the view: at 400 x 200 that is 20000 pixels. Below it,
        // recolouring the few columns leaves `flat` untouched.
        if (differingPixels * 4 > (std::int64_t) getWidth() * getHeight())
        {
            // The band colours only the mix curve: that is all that is baked again.
            bakeFlat (layers.flatComplete && ! bakeWholeAlways ? &layers.maskSpans : nullptr);
            // The bake has just taken on the current band, so no column needs separate treatment.
            differing.clear();
        }
        {
            juce::Graphics::ScopedSaveState state (g);
            // The differing columns are cut out of the draw of `flat` and composited afterwards,
            // so a translucent picture is not laid over itself there.
            for (const auto& area : differing)
                g.excludeClipRegion (area);
            if (! g.isClipEmpty())
                drawFlat (g);
        }
        for (const auto& area : differing)
            paintBandColumns (g, area, band);
    }

    if (curvesStartMs >= 0.0)
        lastCurveDrawMs = juce::Time::getMillisecondCounterHiRes() - curvesStartMs;
    // Drawn live over the baked picture, so a moving cursor causes no rendering of layers.
    if (cursorVisible)
        paintPaintCursor (g);
    if (selectionVisible)
        paintMarquee (g);
}

void WaveformVisualizer::renderBackdrop (float scale)
{
    // Draws the background and grids into a new backdrop and marks everything built on it stale.
    // paintPicture runs renderLayers straight after.
    backdropStale = false;
    layersStale = true;
    laneLayerStale = true; // the lane layer is drawn over the backdrop
    layers.scale = scale;
    // Rounded up so that the last partly covered pixel has a place: 301 units at a scale of 1.5
    // need 452 pixels.
    const int width = (int) std::ceil ((float) getWidth() * scale);
    const int height = (int) std::ceil ((float) getHeight() * scale);
    if (width <= 0 || height <= 0)
    {
        layers = {};
        // Set again because the reset above wiped it; otherwise the scales would differ at the
        // next paint and bring it back here.
        layers.scale = scale;
        return;
    }
    makeFresh (layers.backdrop, juce::Image::ARGB, width, height);
    // The opaque area in layer pixels. Only at a whole-number scale do the layers' pixels fall on
    // the display's; at another scale every draw is resampled, reading across the area's edge, so
    // the picture is drawn from `flat` alone.
    const bool wholeScale = scale == std::floor (scale);
    layers.opaquePixels = opaqueSurface != nullptr && wholeScale
                              ? (opaqueArea.toFloat() * scale).getSmallestIntegerContainer().getIntersection (layers.backdrop.getBounds())
                              : juce::Rectangle<int>();
    // The old picture shows the old backdrop throughout, so the next bake may not keep any part of
    // it.
    layers.flatComplete = false;
    {
        juce::Graphics g (layers.backdrop);
        // The rest is drawn in view units, which this turns into layer pixels.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (style.backgroundColour);
        fillBoundsShape (g);
        if (style.showGrid)
            paintPlainGrid (g);
        // The step must be positive here, since paintValueGridLines divides by it.
        if (style.showValueGrid && gridStep > 0.0)
            paintValueGrid (g);
    }
    renderFades (width, height);
}

// Fills layers.fadeStrips for bakeFlat, in layer pixels. With neither fade switched on the list
// stays empty and the bake has nothing to blend.
void WaveformVisualizer::renderFades (int width, int height)
{
    // The fades lie over the curves but change only with the size and the style: drawn once here,
    // into strips along the four edges (nothing of them lies further in than the inner fade's
    // depth past the corner radius), and blended over the curve wherever it is baked again.
    layers.fadeStrips.clear();
    if (! style.showInnerFade && ! style.showOuterFade)
        return;
    const float scale = layers.scale;
    const float reach = (style.showInnerFade ? std::max (style.innerFadeWidth, 0.0f) : 0.0f)
                        + std::max (style.cornerRadius, 0.0f) + 2.0f;
    // The right and bottom edges are clamped to at least the left and top ones, so a small view
    // yields empty strips rather than negative sizes.
    const int left = std::clamp ((int) std::ceil ((bounds.getX() + reach) * scale), 0, width);
    const int right = std::clamp ((int) std::floor ((bounds.getRight() - reach) * scale), left, width);
    const int top = std::clamp ((int) std::ceil ((bounds.getY() + reach) * scale), 0, height);
    const int bottom = std::clamp ((int) std::floor ((bounds.getBottom() - reach) * scale), top, height);
    // The top and bottom strips span the full width and the side strips fit between them, so no
    // pixel is faded twice. A 300 x 200 view with a reach of 30 has two strips of 300 x 30 and two
    // of 30 x 140.
    const juce::Rectangle<int> strips[] = { { 0, 0, width, top }, { 0, bottom, width, height - bottom },
                                            { 0, top, left, bottom - top }, { right, top, width - right, bottom - top } };
    for (const auto& area : strips)
    {
        if (area.isEmpty())
            continue;
        FadeStrip strip { area, juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType()) };
        {
            juce::Graphics g (strip.image);
            // The shift comes after the scale and is in layer pixels; it brings the strip's corner
            // to its image's origin.
            g.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
            paintFades (g);
        }
        layers.fadeStrips.push_back (std::move (strip));
    }
}

void WaveformVisualizer::paintFades (juce::Graphics& g) const
{
    if (style.showInnerFade)
        paintInnerFade (g);
    if (style.showOuterFade)
        paintOuterFade (g);
}

// Renders whatever curve layers are stale and bakes the result. The lane layer is settled first,
// because the mix curve's bake copies from it.
void WaveformVisualizer::renderLayers()
{
    layersStale = false;
    ++layerRenderCount;
    settleTimer.stopTimer(); // this render takes the step the one before scheduled
    if (! layers.backdrop.isValid())
    {
        // With no backdrop there is nothing to show; an invalid `flat` makes paintPicture skip its
        // drawing.
        layers.flat = {};
        return;
    }
    const int width = layers.backdrop.getWidth();
    const int height = layers.backdrop.getHeight();
    const auto toLayer = juce::AffineTransform::scale (layers.scale);

    if (! hasLaneCurve)
    {
        // A lane curve that was there until now has left its pixels in `flat` outside the mix
        // curve's spans, so a partial bake would not remove them.
        if (layers.under.isValid())
            layers.flatComplete = false;
        layers.under = {};
    }
    else if (laneLayerStale || (laneSettleSteps > 0 && style.glowEnabled) || layers.under.getBounds() != layers.backdrop.getBounds())
    {
        // Only the mix moved (modulation does that continuously): the lane curve and its glow,
        // once settled, are kept as they are.
        laneLayerStale = false;
        // One glow step is used up per render of the lane layer and stops at 0, after which the
        // layer is reused unchanged.
        laneSettleSteps = std::max (laneSettleSteps - 1, 0);
        ++laneLayerRenderCount;
        // The lane curve and its glow may have changed pixels anywhere, and no spans are kept for
        // them.
        layers.flatComplete = false;
        makeFresh (layers.under, juce::Image::ARGB, width, height);
        {
            juce::Graphics g (layers.under);
            g.drawImageAt (layers.backdrop, 0, 0);
        }
        paintLaneCurve (layers.under, toLayer);
    }

    // The mix curve's coverage is cleared where it was drawn, and drawn again; the picture
    // changes only where either lies.
    layers.changedSpans = layers.maskSpans;
    if (layers.mixMask.isValid() && layers.mixMask.getBounds() == layers.backdrop.getBounds()
        && layers.coreMask.getBounds() == layers.backdrop.getBounds() && layers.maskSpans.size() == (std::size_t) height)
    {
        // One set of spans serves both masks, since paintMixCoverage widens the spans for the glow
        // and for the core line alike.
        for (auto* mask : { &layers.mixMask, &layers.coreMask })
        {
            juce::Image::BitmapData data (*mask, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < height; ++y)
                if (const auto span = layers.maskSpans[(std::size_t) y]; ! span.isEmpty())
                    std::memset (data.getLinePointer (y) + span.begin * data.pixelStride, 0,
                                 (std::size_t) ((span.end - span.begin) * data.pixelStride));
        }
    }
    else
    {
        makeFresh (layers.mixMask, juce::Image::SingleChannel, width, height);
        makeFresh (layers.coreMask, juce::Image::SingleChannel, width, height);
        layers.flatComplete = false;
    }
    // On a first render or after a change of size the old spans may have another length; missing
    // rows are filled with empty spans.
    layers.changedSpans.resize ((std::size_t) height);
    layers.maskSpans.assign ((std::size_t) height, RowSpan {});
    paintMixCoverage (layers.mixMask, toLayer, layers.maskSpans);
    // Joined with the new spans, the list covers both what was erased and what was drawn.
    for (int y = 0; y < height; ++y)
        layers.changedSpans[(std::size_t) y] = layers.changedSpans[(std::size_t) y].unitedWith (layers.maskSpans[(std::size_t) y]);
    // A partial bake needs an earlier complete one in the same band colours; otherwise the entire
    // picture is made again.
    const bool keepBake = layers.flatComplete && layers.flatBand == drawnBand() && ! bakeWholeAlways;
    bakeFlat (keepBake ? &layers.changedSpans : nullptr);

    // Without a glow the picture is final after one render, so no further steps are asked for.
    if (style.glowEnabled && ! mixSamples.empty())
        scheduleSettleRepaint();
}

// Merges the layers into `flat` and its opaque copy. `changed` gives the columns to redo for each
// layer row; null means the whole picture.
void WaveformVisualizer::bakeFlat (const std::vector<RowSpan>* changed)
{
    // Remembered as the band the picture was baked with, for comparison in paintPicture and
    // renderLayers.
    layers.flatBand = drawnBand();
    if (! layers.backdrop.isValid())
        return;
    const int width = layers.backdrop.getWidth();
    const int height = layers.backdrop.getHeight();
    if (! layers.flat.isValid() || layers.flat.getWidth() != width || layers.flat.getHeight() != height)
    {
        layers.flat = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        // The new image's pixels are not cleared, so every one has to be written: the partial
        // request is dropped.
        changed = nullptr;
    }
    // `flat` holds the whole picture (a scaled draw reads past the edge of the part it shows),
    // `flatOpaque` a copy of its opaque part without the alpha.
    const auto opaquePart = layers.opaquePixels;
    // Without an opaque part the copy is released, and drawFlat then uses `flat` for everything.
    if (opaquePart.isEmpty())
        layers.flatOpaque = {};
    else if (! layers.flatOpaque.isValid() || layers.flatOpaque.getBounds() != opaquePart.withZeroOrigin())
    {
        layers.flatOpaque = juce::Image (juce::Image::RGB, opaquePart.getWidth(), opaquePart.getHeight(), false,
                                         juce::SoftwareImageType());
        // The copy is filled just where the picture is baked, so a new copy calls for a whole bake
        // as well.
        changed = nullptr;
    }

    // The areas baked again: bands of rows, each as wide as what changed in its rows (all of the
    // picture when no earlier bake can be kept).
    constexpr int bandRows = 8;
    bakeAreas.clear();
    for (int top = 0; top < height; top += bandRows)
    {
        const int bottom = std::min (top + bandRows, height);
        RowSpan columns { 0, width };
        if (changed != nullptr)
        {
            columns = {};
            // Eight rows share one column range: rows with spans 40 to 60 and 50 to 90 are baked
            // from 40 to 90, with a margin of one pixel added below.
            for (int y = top; y < bottom; ++y)
                columns = columns.unitedWith ((*changed)[(std::size_t) y]);
            columns = columns.grownBy (1, width);
        }
        if (! columns.isEmpty())
            bakeAreas.add ({ columns.begin, top, columns.end - columns.begin, bottom - top });
    }
    // Reached when none of the rows changed; the earlier bake stands as it is.
    if (bakeAreas.isEmpty())
        return;

    // The mix curve's colour for each pixel column: the band's gradient or the curve colour.
    columnColours.resize ((std::size_t) width);
    const auto gradient = levelGradient();
    for (int x = 0; x < width; ++x)
    {
        // The pixel's centre in view units: column 99 at a scale of 2 is 49.75.
        const float position = ((float) x + 0.5f) / layers.scale;
        // Columns outside the plot are clamped to its ends below; a plot without width uses its
        // left end throughout.
        const double along = plotBounds.getWidth() > 0.0f ? (position - plotBounds.getX()) / plotBounds.getWidth() : 0.0;
        const auto colour = layers.flatBand.visible ? gradient.getColourAtPosition (std::clamp (along, 0.0, 1.0))
                                                    : style.curveColour;
        // Converted once per column to the premultiplied form that the blending loop works with.
        columnColours[(std::size_t) x] = colour.getPixelARGB();
    }
    // What lies under the curve, with the curve's coverage in those colours over it: the same
    // arithmetic the renderer uses for a fill through an alpha mask, done in one pass.
    {
        juce::Image::BitmapData out (layers.flat, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData below (underLayer(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData cover (layers.mixMask, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData core (layers.coreMask, juce::Image::BitmapData::readOnly);
        const auto coreColour = style.coreColour.getPixelARGB();
        for (const auto& area : bakeAreas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                auto* target = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
                // Replaces the old pixels instead of blending over them, which is what allows an
                // area to be baked again and again. Copying whole runs relies on both images being
                // ARGB.
                std::memcpy (target + area.getX(), below.getLinePointer (y) + area.getX() * below.pixelStride,
                             (std::size_t) area.getWidth() * sizeof (juce::PixelARGB));
                const auto* coverage = cover.getLinePointer (y);
                const auto* coreCoverage = core.getLinePointer (y);
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    // The coverage, 0 to 255, scales the column's colour before it is blended;
                    // uncovered pixels keep what was copied.
                    if (const auto m = coverage[x * cover.pixelStride]; m != 0)
                        target[x].blend (columnColours[(std::size_t) x], (juce::uint32) m);
                    // Blended second, so the core line lies over the glow and the stroke.
                    if (const auto c = coreCoverage[x * core.pixelStride]; c != 0)
                        target[x].blend (coreColour, (juce::uint32) c);
                }
            }
    }
    if (bakeWholeAlways)
    {
        // The reference: the fades drawn over the whole picture.
        juce::Graphics g (layers.flat);
        g.addTransform (juce::AffineTransform::scale (layers.scale));
        paintFades (g);
    }
    else
    {
        juce::Image::BitmapData out (layers.flat, juce::Image::BitmapData::readWrite);
        for (const auto& strip : layers.fadeStrips)
        {
            const juce::Image::BitmapData over (strip.image, juce::Image::BitmapData::readOnly);
            for (const auto& area : bakeAreas)
            {
                // Limited to the pixels just copied from below: the ones outside the baked areas
                // already contain their fade.
                const auto part = area.getIntersection (strip.area);
                for (int y = part.getY(); y < part.getBottom(); ++y)
                {
                    auto* target = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
                    // Shifted so that `source` can be indexed by the layer's column, like
                    // `target`: in a strip starting at column 270, source[270] is its first pixel.
                    const auto* source = reinterpret_cast<const juce::PixelARGB*> (over.getLinePointer (y - strip.area.getY()))
                                         - strip.area.getX();
                    for (int x = part.getX(); x < part.getRight(); ++x)
                        if (source[x].getAlpha() != 0)
                            target[x].blend (source[x]);
                }
            }
        }
    }
    if (layers.flatOpaque.isValid())
    {
        const juce::Image::BitmapData in (layers.flat, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (layers.flatOpaque, juce::Image::BitmapData::writeOnly);
        for (const auto& area : bakeAreas)
        {
            const auto part = area.getIntersection (opaquePart);
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                const auto* source = reinterpret_cast<const juce::PixelARGB*> (in.getLinePointer (y));
                // The copy starts at the opaque part's corner, so layer positions are moved by
                // that corner.
                auto* target = out.getPixelPointer (part.getX() - opaquePart.getX(), y - opaquePart.getY());
                for (int x = part.getX(); x < part.getRight(); ++x, target += out.pixelStride)
                    reinterpret_cast<juce::PixelRGB*> (target)->set (source[x]);
            }
        }
    }
    // From now on a bake may keep the parts that did not change.
    layers.flatComplete = true;
}

void WaveformVisualizer::paintFlatOverlays (juce::Graphics& g) const
{
    // The same order as in bakeFlat, core line below the fades, so recoloured columns match the
    // baked ones beside them.
    paintMixCore (g);
    paintFades (g);
}

// Draws the opaque part from its copy without alpha and the surroundings from `flat`. It leaves
// the clip reduced, so the caller has to save and restore the graphics state.
void WaveformVisualizer::drawFlat (juce::Graphics& g) const
{
    if (layers.flatOpaque.isValid())
    {
        const auto part = layers.opaquePixels;
        g.drawImageTransformed (layers.flatOpaque, juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                                       .scaled (1.0f / layers.scale));
        // The opaque pixels are on screen already; cutting them out spares blending the same
        // picture there again.
        g.excludeClipRegion (opaqueArea);
    }
    drawLayer (g, layers.flat);
}

// Builds the same picture as bakeFlat for one area, but straight on the screen, in the colours of
// the band passed in.
void WaveformVisualizer::paintComposite (juce::Graphics& g, juce::Rectangle<int> area, const LevelBandColumns& band) const
{
    // What lies under the mix curve, the curve's coverage in its colour (or the band's gradient),
    // then what lies over it.
    drawLayerPart (g, underLayer(), area);
    if (band.visible)
        g.setGradientFill (levelGradient());
    else
        g.setColour (style.curveColour);
    // With alphaOnly set, the mask lets through the colour or gradient chosen just above.
    drawLayerPart (g, layers.mixMask, area, true);
    paintFlatOverlays (g);
}

void WaveformVisualizer::paintBandColumns (juce::Graphics& g, juce::Rectangle<int> area, const LevelBandColumns& band) const
{
    juce::Graphics::ScopedSaveState state (g);
    // The overlays are drawn without regard to the area, so this clip is what keeps them inside
    // it.
    g.reduceClipRegion (area);
    if (! g.isClipEmpty())
        paintComposite (g, area, band);
}

const juce::Image& WaveformVisualizer::underLayer() const noexcept
{
    // Without a lane curve the backdrop itself is the layer below, which saves a copy of it.
    return layers.under.isValid() ? layers.under : layers.backdrop;
}

void WaveformVisualizer::drawLayer (juce::Graphics& g, const juce::Image& image, bool alphaOnly) const
{
    // The layer holds physical pixels, so it is shrunk by the scale to fit the view's units.
    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / layers.scale), alphaOnly);
}

void WaveformVisualizer::drawLayerPart (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                        bool alphaOnly) const
{
    if (! image.isValid())
        return;
    // Rounded outward to whole layer pixels: at a scale of 1.5, view columns 11 to 20 become 16.5
    // to 30 and then 16 to 30.
    const auto part = (area.toFloat() * layers.scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (part.isEmpty())
        return;
    // The clipped image shares the layer's pixels, and the translation puts it back where it was
    // cut from.
    g.drawImageTransformed (image.getClippedImage (part),
                            juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / layers.scale),
                            alphaOnly);
}

// The band as it should appear now. Whenever the highlight cannot show, it is the default band, so
// a change of level in that state compares as equal and causes no bake.
LevelBandColumns WaveformVisualizer::drawnBand() const noexcept
{
    const bool shown = levelHighlightEnabled && ! mixSamples.empty() && plotBounds.getWidth() > 0.0f;
    return shown ? shownBand : LevelBandColumns {};
}

void WaveformVisualizer::fillBoundsShape (juce::Graphics& g) const
{
    if (style.cornerRadius > 0.0f)
        g.fillRoundedRectangle (bounds, style.cornerRadius);
    else
        g.fillRect (bounds);
}

void WaveformVisualizer::clipToBounds (juce::Graphics& g) const
{
    // Square corners need no clip path. With rounded ones the clip stays reduced after this
    // returns, so callers wrap it in a saved state.
    if (style.cornerRadius <= 0.0f)
        return;
    juce::Path shape;
    shape.addRoundedRectangle (bounds, style.cornerRadius);
    g.reduceClipRegion (shape);
}

void WaveformVisualizer::paintPlainGrid (juce::Graphics& g) const
{
    const float thickness = style.gridThickness;
    g.setColour (style.gridColour);
    // With fewer than one division the lines are skipped, but the border below is still drawn.
    const int cells = std::min (style.gridDivisions, maximumGridDivisions);
    if (cells >= 1)
    {
        juce::Graphics::ScopedSaveState state (g);
        clipToBounds (g);
        // One line more than there are cells. Four cells on a plot 100 high from y = 10 put lines
        // at 10, 35, 60, 85 and 110; each runs across the full bounds, past the plot's inset.
        for (int i = 0; i <= cells; ++i)
        {
            const float y = plotBounds.getY() + (float) i * plotBounds.getHeight() / (float) cells;
            g.drawLine (bounds.getX(), y, bounds.getRight(), y, thickness);
        }
        for (int i = 0; i <= cells; ++i)
        {
            const float x = plotBounds.getX() + (float) i * plotBounds.getWidth() / (float) cells;
            g.drawLine (x, bounds.getY(), x, bounds.getBottom(), thickness);
        }
    }

    // Drawn after the clip is restored and half its thickness inside the bounds, so the outer edge
    // of the stroke meets the background's edge.
    if (style.cornerRadius > 0.0f)
        g.drawRoundedRectangle (bounds.reduced (thickness / 2.0f), std::max (style.cornerRadius - thickness / 2.0f, 0.0f),
                                thickness);
    else
        g.drawRect (bounds, thickness);
}

void WaveformVisualizer::paintValueGrid (juce::Graphics& g) const
{
    {
        // The clip applies to the lines alone; the border below follows the rounded shape by
        // itself.
        juce::Graphics::ScopedSaveState state (g);
        clipToBounds (g);
        paintValueGridLines (g, true);
        paintValueGridLines (g, false);
    }

    const float thickness = style.valueGridBorderThickness;
    // Strength multiplies the style's alpha and the product is capped at 1, so a strength above 1
    // can do no more than make the border opaque.
    g.setColour (withAlphaReplaced (style.valueGridBorderColour, std::min (gridStrength * style.valueGridBorderAlpha, 1.0f)));
    g.drawRoundedRectangle (bounds.reduced (thickness / 2.0f),
                            std::max (std::max (style.cornerRadius, 0.0f) - thickness / 2.0f, 0.0f), thickness);
}

void WaveformVisualizer::paintValueGridLines (juce::Graphics& g, bool vertical) const
{
    // Lines are counted from the centre, so "every n-th is major" is symmetric about curve value 0.
    const long long stepsToCentre = std::llround (std::min (0.5 / gridStep, 1.0e15));
    long long index = -stepsToCentre;
    double v = 0.0;
    int drawn = 0;
    for (long long step = 0; v <= 1.0 && step < maximumValueGridSteps; ++step, v += gridStep, ++index)
    {
        if (drawn == maximumValueGridLines)
            break;
        // The lines at 0 and 1 would fall on the plot's edges and are left out: a step of 0.125
        // draws seven lines, 0.125 to 0.875.
        if (v < 0.0 || std::abs (v) < gridValueTolerance || std::abs (v - 1.0) < gridValueTolerance)
            continue;

        juce::Colour colour = style.valueGridMinorColour;
        float alpha = style.valueGridMinorAlpha;
        const long long distance = std::llabs (index);
        // Tested before the major lines, so the centre has its own colour whatever the spacing of
        // the major ones.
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

        // The position is cut to a whole pixel, so that at a scale of 1 the line fills a single
        // pixel column instead of smearing over two.
        if (vertical && bounds.getHeight() > 0.0f)
            g.fillRect (juce::Rectangle<float> ((float) (int) screenX (v), bounds.getY(), 1.0f, bounds.getHeight()));
        else if (! vertical && bounds.getWidth() > 0.0f)
            g.fillRect (juce::Rectangle<float> (bounds.getX(), (float) (int) screenY (v), bounds.getWidth(), 1.0f));
        ++drawn;
    }
}

void WaveformVisualizer::buildCurvePath (juce::Path& path, const std::vector<float>& samples)
{
    // Turns samples in 0..1 into a line in view units; five samples land at 0, 0.25, 0.5, 0.75 and
    // 1 of the axis, before any warp.
    path.clear();
    const size_t count = samples.size();
    for (size_t i = 0; i < count; ++i)
    {
        const double x01 = count > 1 ? (double) i / (double) (count - 1) : 0.0;
        const auto point = juce::Point<float> (screenX (x01), screenY (std::clamp (samples[i], 0.0f, 1.0f)));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    // JUCE also calls a path empty when it has just a starting point, so a single sample draws
    // nothing; the callers make the same test.
    if (path.isEmpty())
        return;
    // The corners are rounded first and the result is then thinned out, so the tolerance applies
    // to the rounded shape.
    path = path.createPathWithRoundedCorners (curveCornerRadius);
    pathSimplifier.simplify (path, curveTolerance);
}

juce::ColourGradient WaveformVisualizer::levelGradient() const
{
    // Both ends share this height, so the gradient runs purely from left to right.
    const float y = plotBounds.getY() + plotBounds.getHeight() / 2.0f;
    juce::ColourGradient gradient (style.curveColour, plotBounds.getX(), y, style.curveColour, plotBounds.getRight(), y,
                                   false);
    // Without a visible band the gradient has the curve's colour at both ends and is therefore a
    // plain colour.
    if (LevelBand::isVisible (shownLevel))
    {
        const auto stops = LevelBand::stops (shownLevel);
        // Paired with the stops in order: up from the curve's colour through the edge colour to
        // the fill, flat between the two fill stops, and down again.
        const juce::Colour colours[] = { style.curveColour, style.levelEdgeColour, style.levelFillColour,
                                         style.levelFillColour, style.levelEdgeColour, style.curveColour };
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.addColour (stops[i], colours[i]);
    }
    return gradient;
}

// Draws straight into the layer that already holds the backdrop. Unlike the mix curve it is stored
// in colour, so a new lane colour needs the layer rendered again.
void WaveformVisualizer::paintLaneCurve (juce::Image& target, const juce::AffineTransform& toTarget)
{
    buildCurvePath (lanePath, laneSamples);
    if (lanePath.isEmpty())
        return;

    // Without a glow the opacity is applied to one plain stroke; with it, the opacity is passed on
    // to the glow's drawing.
    if (! style.glowEnabled)
    {
        juce::Graphics g (target);
        g.addTransform (toTarget);
        g.setColour (withAlphaReplaced (style.laneCurveColour, style.laneCurveOpacity));
        g.strokePath (lanePath, curveStroke (style.laneCurveThickness));
        return;
    }

    // The lane glow shares the mix glow's geometry, worked out from the layout so that it also
    // shows while no mix curve is drawn.
    laneGlow.ensure (glowGeometryFor (plotBounds, style), lanePath,
                     glowFeedWidth (std::max (style.glowIntensity, 0.01f), style.laneCurveThickness),
                     style.laneCurveColour);
    // Follows ensure, which is given the current geometry, feed width and colour for the glow.
    laneGlow.draw (target, toTarget, lanePath,
                   { style.laneCurveColour, withAlphaReplaced (style.laneCoreColour, style.laneCurveOpacity),
                     style.laneCurveThickness, style.laneCurveOpacity },
                   style);
}

void WaveformVisualizer::paintMixCoverage (juce::Image& target, const juce::AffineTransform& toTarget,
                                           std::vector<RowSpan>& drawn)
{
    // The mix curve's glow, halo and stroke as coverage only: its colour is added when the layer
    // is composited, so the level band can tint it without drawing the curve again. `drawn`
    // receives, per row, where the coverage or the core line may be.
    layers.mixCoreOutline.clear();
    // Leaves the spans empty, so renderLayers bakes again just where the earlier curve was.
    if (mixSamples.empty())
        return;
    buildCurvePath (mixPath, mixSamples);
    if (mixPath.isEmpty())
        return;

    const float scale = layers.scale;
    if (style.glowEnabled)
    {
        mixGlow.ensure (glowGeometryFor (plotBounds, style), mixPath,
                        glowFeedWidth (std::max (style.glowIntensity, 0.01f), style.curveThickness), style.curveColour);
        // Moves the glow on by one step per render of the layers; the settle repaints exist to
        // make these renders happen.
        mixGlow.advance (mixPath, { style.curveColour, style.coreColour, style.curveThickness, 1.0f }, style);
        // White serves for the halo because the target stores coverage alone; the real colour
        // comes in from columnColours.
        mixGlow.drawHalo (target, toTarget, mixPath, { juce::Colours::white, style.coreColour, style.curveThickness, 1.0f },
                          style, &drawn);
        // Kept as an outline in view units too, so that paintMixCore can draw the core line
        // directly when columns are recoloured on screen.
        curveStroke (style.coreThickness).createStrokedPath (layers.mixCoreOutline, mixPath);
        {
            // The core line's coverage, coloured when the picture is baked.
            juce::Graphics g (layers.coreMask);
            g.addTransform (toTarget);
            g.setColour (juce::Colours::white);
            g.fillPath (layers.mixCoreOutline);
        }
        // The core line's half width in layer pixels plus 2 to spare: a thickness of 1.5 at a
        // scale of 2 widens the path by 3.5. Pixels outside the spans would be neither cleared nor
        // baked next time.
        addPathSpans (mixPath, toTarget, 0.5f * std::max (style.coreThickness, 0.0f) * scale + 2.0f, target.getWidth(),
                      target.getHeight(), drawn);
        return;
    }
    {
        juce::Graphics g (target);
        g.addTransform (toTarget);
        g.setColour (juce::Colours::white);
        g.strokePath (mixPath, curveStroke (style.curveThickness));
    }
    // The same margin as for the core line, taken from the stroke, which is all that is drawn
    // without a glow.
    addPathSpans (mixPath, toTarget, 0.5f * std::max (style.curveThickness, 0.0f) * scale + 2.0f, target.getWidth(),
                  target.getHeight(), drawn);
}

void WaveformVisualizer::paintMixCore (juce::Graphics& g) const
{
    // The outline is empty when there is no curve or no glow; the plain stroke has no core line.
    if (layers.mixCoreOutline.isEmpty())
        return;
    g.setColour (style.coreColour);
    g.fillPath (layers.mixCoreOutline);
}

// Takes one step from the budget and starts the timer. With the budget spent nothing is started
// and the view comes to rest.
void WaveformVisualizer::scheduleSettleRepaint()
{
    if (settleCount < 1)
        return;
    --settleCount;
    settleTimer.startTimer (settleInterval);
}

void WaveformVisualizer::takeSettleStep()
{
    // Makes the timer fire once per step: the paint requested here renders the layers, and that
    // render starts the timer again while steps remain.
    settleTimer.stopTimer();
    // The next step of the glow: the layers are rendered again at the next paint.
    const auto changing = mixRenderArea();
    layersChanged();
    repaint (changing);
    contentChanged();
}

// Estimates the rows the next render of the mix curve can change, over the full width. It answers
// with the whole view whenever something besides the mix curve is due or the earlier spans cannot
// be relied on.
juce::Rectangle<int> WaveformVisualizer::mixRenderArea() const
{
    const auto everything = getLocalBounds();
    // The same condition under which renderLayers draws the lane layer again, which can change
    // pixels in any row.
    const bool laneStep = hasLaneCurve && (laneLayerStale || (laneSettleSteps > 0 && style.glowEnabled));
    const auto height = (std::size_t) layers.mixMask.getHeight();
    if (backdropStale || laneStep || ! layers.flatComplete || layers.scale <= 0.0f || layers.maskSpans.size() != height
        || layers.mixMask.getBounds() != layers.backdrop.getBounds())
        return everything;

    const float glowSpread = style.glowEnabled ? glowReach (style) : 0.0f;
    float top = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::lowest();
    for (std::size_t y = 0; y < height; ++y)
        if (! layers.maskSpans[y].isEmpty())
        {
            // Layer rows are converted to view units and widened by the glow: row 100 at a scale
            // of 2 is 50 units down.
            top = std::min (top, (float) y / layers.scale - glowSpread);
            bottom = std::max (bottom, (float) (y + 1) / layers.scale + glowSpread);
        }
    if (! mixSamples.empty())
    {
        // The new curve, its stroke and what its glow spreads to in one step.
        const float reach = 0.5f * std::max ({ style.curveThickness, style.coreThickness, 0.0f }) + glowSpread + 3.0f;
        const auto [lowest, highest] = std::minmax_element (mixSamples.begin(), mixSamples.end());
        // The highest sample gives the smallest y, so it sets the top, and the lowest sample sets
        // the bottom.
        top = std::min (top, screenY (std::clamp (*highest, 0.0f, 1.0f)) - reach);
        bottom = std::max (bottom, screenY (std::clamp (*lowest, 0.0f, 1.0f)) + reach);
    }
    // The negated comparison also catches limits that are not numbers.
    if (! (top < bottom) || ! std::isfinite (top) || ! std::isfinite (bottom))
        return everything;  // nothing measurable (samples that are not numbers): all of it
    const int first = std::max ((int) std::floor (top), 0);
    // Rounded outward and kept inside the view; the height is held at 0 or more in case the rows
    // lie outside it.
    const int last = std::min ((int) std::ceil (bottom), everything.getBottom());
    return { 0, first, everything.getWidth(), std::max (last - first, 0) };
}

// Fades the background's colour in from the edge as nested rings one unit wide, strongest at the
// outermost.
void WaveformVisualizer::paintInnerFade (juce::Graphics& g) const
{
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;
    // In whole rings and at most half the shorter side, so the rings do not pass the middle.
    const int depth = (int) std::floor (std::min (std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f, style.innerFadeWidth));
    if (depth < 1 || style.innerFadeStrength <= 0.0f)
        return;
    // A clip inside the faded ring needs none of its strokes.
    if (bounds.reduced ((float) depth + 1.0f).contains (g.getClipBounds().toFloat()))
        return;
    for (int i = 0; i < depth; ++i)
    {
        // Taken at the ring's middle. With a depth of 4 and full strength the smooth curve below
        // gives alphas of about 0.96, 0.68, 0.32 and 0.04 from the edge inward.
        const float f = ((float) i + 0.5f) / (float) depth;
        const float alpha = (1.0f - (3.0f - 2.0f * f) * f * f) * style.innerFadeStrength;
        g.setColour (withAlphaReplaced (style.backgroundColour, alpha));
        // The radius shrinks with the inset, so the rings stay concentric until their corners
        // become square.
        g.drawRoundedRectangle (bounds.reduced ((float) i + 0.5f), std::max (style.cornerRadius - (float) i, 0.0f), 1.0f);
    }
}

void WaveformVisualizer::paintOuterFade (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Nothing to do when the padding is zero on every side, or when the clip shows none of the
    // margin.
    if (bounds == juce::Rectangle<float> (0.0f, 0.0f, width, height) || bounds.contains (g.getClipBounds().toFloat()))
        return;
    const auto edge = style.outerFadeColour;
    // The same colour with no alpha, so the gradient changes its transparency and not its hue.
    const auto clear = edge.withAlpha ((juce::uint8) 0);
    const auto fill = [&g] (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                            juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
        g.fillRect (area);
    };
    // The top and bottom margins take in the corners; the side margins below span just the height
    // of the bounds, so the four do not overlap.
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

// What is drawn here has to stay within what repaintCursorArea asks for; a wider line or circle
// needs a larger padding there, or a moving cursor leaves traces.
void WaveformVisualizer::paintPaintCursor (juce::Graphics& g) const
{
    const float x = screenX (cursorX01);
    const float y = screenY (cursorY01);
    if (style.showCrosshair)
    {
        g.setColour (style.crosshairColour);
        g.drawLine (x, bounds.getY(), x, bounds.getBottom(), style.crosshairThickness);
        g.drawLine (bounds.getX(), y, bounds.getRight(), y, style.crosshairThickness);
    }
    if (brushOutlineVisible && brushOutlineRadius >= 1)
    {
        const auto r = (float) brushOutlineRadius;
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.5f);
    }
}

// The fill goes first so that a translucent fill does not tint the border.
void WaveformVisualizer::paintMarquee (juce::Graphics& g) const
{
    g.setColour (style.selectionFillColour);
    g.fillRect (selectionRect);
    g.setColour (style.selectionBorderColour);
    g.drawRect (selectionRect, 1.0f);
}

} // namespace ui_core
