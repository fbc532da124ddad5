/*
 * Shows spline points as round handles and turns the mouse gestures on them into reports of curve
 * positions. A handle records where the mouse is on screen and calls the overlay that owns it. On
 * a drag the overlay maps that point back into curve space, moves the handle there and passes the
 * gesture on. Placing goes through the display warp and dragging through its inverse, with the
 * same plot bounds and log flags, so the two must stay a matching pair. Ids live in a separate
 * map, so selection finds a handle only once it has been registered.
 */
#include "ui_core/visualizer/SplineAnchor.h"

#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/DeferredDeletion.h"
#include "ui_core/visualizer/DisplayWarp.h"

#include <algorithm>
#include <cmath>

namespace ui_core
{

// ------------------------------------------------------------------------------------------------
// SplineAnchor

SplineAnchor::SplineAnchor()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const int side = sideFor (style.hitRadius);
    setSize (side, side);
}

int SplineAnchor::sideFor (float hitRadius) noexcept
{
    // The cast truncates: a hit radius of 8 gives 18, and 8.3 gives 18.6 and so 18 as well.
    // placeAnchor repeats this formula, so the two must change together.
    return (int) (2.0f * hitRadius + 2.0f);
}

void SplineAnchor::setStyle (const SplineAnchorStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    const int side = sideFor (style.hitRadius);
    // The top left corner stays, so a new hit radius moves the handle's centre off its point until
    // placeAnchor runs again.
    setBounds (getX(), getY(), side, side);
    repaint();
}

void SplineAnchor::setFlag (bool& flag, bool value)
{
    // Keeps a state that is set again and again, as during a hover, from repainting each time.
    if (flag == value)
        return;
    flag = value;
    repaint();
}

void SplineAnchor::setHovered (bool shouldBeHovered) { setFlag (hovered, shouldBeHovered); }
void SplineAnchor::setPressed (bool shouldBePressed) { setFlag (pressed, shouldBePressed); }
void SplineAnchor::setSelected (bool shouldBeSelected) { setFlag (selected, shouldBeSelected); }
void SplineAnchor::setHasGesture (bool gesture) { setFlag (hasGesture, gesture); }
void SplineAnchor::setMorphHighlighted (bool highlighted) { setFlag (morphHighlighted, highlighted); }

bool SplineAnchor::hitTest (int x, int y)
{
    // Only the disc takes the mouse. With a side of 18 the centre is 9: (17, 9) is 8 away and
    // still hits at a hit radius of 8, while the corner (0, 0) is about 12.7 away and misses.
    const int dx = x - getWidth() / 2;
    const int dy = y - getHeight() / 2;
    return std::sqrt ((double) (dx * dx + dy * dy)) <= (double) style.hitRadius;
}

void SplineAnchor::paint (juce::Graphics& g)
{
    const auto centre = juce::Point<float> ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f);
    const auto circle = [centre] (float radius)
    {
        return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    };

    // Drawn first, so the disc covers the halo's middle. Selection decides the alpha even while
    // the handle is hovered or pressed.
    if (pressed || hovered || selected)
    {
        g.setColour (withAlphaReplaced (style.haloColour, selected ? style.haloAlphaSelected : style.haloAlpha));
        g.fillEllipse (circle (style.haloRadius));
    }

    const bool gestureShown = (hasGesture || morphHighlighted) && style.gestureColour.getAlpha() != 0;
    g.setColour (gestureShown ? style.gestureColour : style.fillColour);
    g.fillEllipse (circle (style.radius));

    if (style.outlineThickness > 0.0f)
    {
        g.setColour (style.outlineColour);
        g.drawEllipse (circle (style.radius), style.outlineThickness);
    }
}

void SplineAnchor::report (const Callback& callback)
{
    // The flag silences only the report: hover, press and mouse position are still recorded.
    if (interactive && callback)
        callback (this, position);
}

void SplineAnchor::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SplineAnchor::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SplineAnchor::mouseDown (const juce::MouseEvent& e)
{
    lastMouseScreenPosition = e.getScreenPosition();
    pressed = true;
    repaint();
    report (onPressed);
}

void SplineAnchor::mouseDrag (const juce::MouseEvent& e)
{
    // Stored before the report, because dragAnchor reads it back. Screen coordinates keep their
    // meaning while the handle itself moves under the mouse.
    lastMouseScreenPosition = e.getScreenPosition();
    report (onDragged);
}

void SplineAnchor::mouseUp (const juce::MouseEvent& e)
{
    lastMouseScreenPosition = e.getScreenPosition();
    pressed = false;
    repaint();
    report (onReleased);
}

// ------------------------------------------------------------------------------------------------
// SplineAnchorCollection

SplineAnchorCollection::SplineAnchorCollection()
{
    setInterceptsMouseClicks (false, true);
}

SplineAnchorCollection::~SplineAnchorCollection() = default;

SplineAnchor* SplineAnchorCollection::createAnchor (juce::Point<double> position01, bool isEndpoint)
{
    auto anchor = std::make_unique<SplineAnchor>();
    // The style must be set before placeAnchor, which takes the handle's size from its hit radius.
    anchor->setStyle (style);
    anchor->position = position01;
    anchor->isEndpoint = isEndpoint;
    setupAnchorCallbacks (*anchor);
    addAndMakeVisible (*anchor);
    placeAnchor (anchor.get());
    // The vector holds pointers, so growing it does not move the handles, and the returned pointer
    // lasts until clearAnchors.
    anchors.push_back (std::move (anchor));
    return anchors.back().get();
}

void SplineAnchorCollection::clearAnchors()
{
    // The handle whose own callback led here may still be on the stack: take them all out now,
    // delete them once the event is over.
    for (auto& anchor : anchors)
        deleteWhenIdle (std::move (anchor));
    anchors.clear();
    // The map holds bare pointers to the handles just given up, so it must be emptied with the
    // list.
    registry.clear();
}

void SplineAnchorCollection::registerAnchor (SplineAnchor* anchor, int anchorId)
{
    // A repeated id replaces the earlier entry: of several handles registered as -1, findAnchor
    // returns the last.
    if (anchor != nullptr)
        registry[anchorId] = anchor;
}

SplineAnchor* SplineAnchorCollection::getAnchor (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, anchors.size()) ? anchors[(size_t) index].get() : nullptr;
}

SplineAnchor* SplineAnchorCollection::findAnchor (int anchorId) const noexcept
{
    const auto found = registry.find (anchorId);
    return found != registry.end() ? found->second : nullptr;
}

void SplineAnchorCollection::setStyle (const SplineAnchorStyle& newStyle)
{
    style = newStyle;
    for (auto& anchor : anchors)
        anchor->setStyle (style);
}

void SplineAnchorCollection::setSelectedAnchors (const std::set<int>& anchorIds)
{
    // An id selected earlier may have lost its handle to clearAnchors, hence the check on each
    // lookup.
    for (const int id : selectedIds)
        if (auto* anchor = findAnchor (id))
            anchor->setSelected (false);

    selectedIds.clear();
    for (const int id : anchorIds)
        if (findAnchor (id) != nullptr)
            selectedIds.insert (id);

    // The loop above kept only ids that have a handle, so this lookup cannot be null.
    for (const int id : selectedIds)
        findAnchor (id)->setSelected (true);
}

void SplineAnchorCollection::setPlotBounds (juce::Rectangle<float> newPlotBounds)
{
    // Places the handles even when the bounds are equal, which also centres them again after a
    // style change.
    plotBounds = newPlotBounds;
    placeAllAnchors();
}

void SplineAnchorCollection::setLogScale (bool logX, bool logY)
{
    if (logX == logScaleX && logY == logScaleY)
        return;
    logScaleX = logX;
    logScaleY = logY;
    placeAllAnchors();
}

void SplineAnchorCollection::placeAnchor (SplineAnchor* anchor)
{
    if (anchor == nullptr)
        return;
    // Centred on the visualizer's drawing of the point.
    const float span = 2.0f * anchor->getStyle().hitRadius + 2.0f;
    const int side = (int) span;
    const float half = span / 2.0f;
    // With hitRadius 8, half is 9: x = 0.5 on a plot 200 wide starting at 10 gives 110 - 9 = 101,
    // warped or not.
    const auto x = (int) (applyDisplayWarp (anchor->position.x, logScaleX) * plotBounds.getWidth() + plotBounds.getX() - half);
    const auto y = (int) (plotBounds.getY() + plotBounds.getHeight()
                          - applyDisplayWarp (anchor->position.y, logScaleY) * plotBounds.getHeight() - half);
    anchor->setBounds (x, y, side, side);
}

void SplineAnchorCollection::placeAllAnchors()
{
    for (auto& anchor : anchors)
        placeAnchor (anchor.get());
}

void SplineAnchorCollection::resized()
{
    placeAllAnchors();
}

void SplineAnchorCollection::setupAnchorCallbacks (SplineAnchor& anchor)
{
    anchor.onPressed = [this] (SplineAnchor* pressed, juce::Point<double> position)
    {
        if (onAnchorPressed)
            onAnchorPressed (pressed, position);
    };
    // The position reported with a drag is the one from before the move, so it is ignored here.
    anchor.onDragged = [this] (SplineAnchor* dragged, juce::Point<double>) { dragAnchor (dragged); };
    anchor.onReleased = [this] (SplineAnchor* released, juce::Point<double> position)
    {
        if (onAnchorReleased)
            onAnchorReleased (released, position);
    };
}

void SplineAnchorCollection::dragAnchor (SplineAnchor* anchor)
{
    // The handle follows the mouse, not its own reported position, and stays inside the plot. An
    // axis the plot has no extent on keeps its coordinate rather than becoming NaN.
    const auto mouse = getLocalPoint (nullptr, anchor->getLastMouseScreenPosition()).toDouble();
    // Without the warp, a mouse 150 pixels into a plot 200 wide gives 0.75, and one at 250 gives
    // 1.25, clamped to 1. Endpoints move like any other handle.
    if (plotBounds.getWidth() > 0.0f)
        anchor->position.x = std::clamp (invertDisplayWarp ((mouse.x - plotBounds.getX()) / plotBounds.getWidth(), logScaleX),
                                         0.0, 1.0);
    if (plotBounds.getHeight() > 0.0f)
        anchor->position.y = std::clamp (invertDisplayWarp (1.0 - (mouse.y - plotBounds.getY()) / plotBounds.getHeight(), logScaleY),
                                         0.0, 1.0);
    // The handle is moved before the listener hears of it, and is not touched again after the
    // callback.
    placeAnchor (anchor);
    if (onAnchorDragged)
        onAnchorDragged (anchor, anchor->position);
}

} // namespace ui_core
