/*
 * Drives the anchor handles that a visualizer lays over its plot, from single handles up to the
 * whole overlay. Markers go in through setAnchors, the mode decides whether an overlay exists and
 * whether its handles are interactive, and gestures come back through three hooks as an id and a
 * position from 0 to 1 with y pointing up. Mouse events are made by hand in the handle's own
 * coordinates, so expected values depend on where the handle sits at that moment.
 */
#include "VisualizerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace visualizer_test;
using halvo_test::renderComponent;
using transfer_function_editor::SplineAnchorMarker;
using ui_core::SplineAnchor;
using ui_core::WaveformVisualizer;

std::vector<SplineAnchorMarker> threeMarkers()
{
    // The last point lies off the diagonal, so swapping x and y would show.
    return { { 10, 0.0, 0.0, true }, { 11, 0.5, 0.5 }, { 12, 1.0, 0.75, true } };
}

// A 200 x 200 visualizer (plot = whole component) showing three anchors in the given mode.
struct Overlay
{
    explicit Overlay (int mode, bool log = false)
    {
        auto style = probeStyle();
        style.logScaleX = style.logScaleY = log;
        visualizer.setStyle (style);
        visualizer.setBounds (0, 0, 200, 200);
        // The mode has to be set before the anchors, because setAnchors creates no overlay by
        // itself.
        visualizer.setAnchorMode (mode);
        visualizer.setAnchors (threeMarkers());
        // The hooks hold this object's address, so an Overlay must stay where it was built and not
        // be copied or moved.
        visualizer.onAnchorPressed = [this] (int id, juce::Point<double> p) { events.push_back ({ "pressed", id, p }); };
        visualizer.onAnchorDragged = [this] (int id, juce::Point<double> p) { events.push_back ({ "dragged", id, p }); };
        visualizer.onAnchorReleased = [this] (int id, juce::Point<double> p) { events.push_back ({ "released", id, p }); };
    }

    // The reference lasts only while the handles do: a setAnchors call with another count replaces
    // them, so fetch it again afterwards. There is no null check, so an overlay and a valid index
    // are required.
    SplineAnchor& anchor (int index) { return *visualizer.getAnchorCollection()->getAnchor (index); }

    struct Event { juce::String name; int id; juce::Point<double> position; };
    WaveformVisualizer visualizer;
    std::vector<Event> events;
};

TEST (SplineAnchor, HandleSizeAndReachFollowTheHitRadius)
{
    struct Case { float hitRadius; int side; };
    // The side is twice the hit radius plus 2: 8 gives 18, 7 gives 16 and 2.5 gives 7.
    for (const auto& c : { Case { 8.0f, 18 }, Case { 7.0f, 16 }, Case { 2.5f, 7 } })
    {
        SplineAnchor anchor;
        ui_core::SplineAnchorStyle style;
        style.hitRadius = c.hitRadius;
        anchor.setStyle (style);
        EXPECT_EQ (anchor.getWidth(), c.side) << c.hitRadius;
        EXPECT_EQ (anchor.getHeight(), c.side);
        const int centre = c.side / 2;
        EXPECT_TRUE (anchor.hitTest (centre + (int) c.hitRadius, centre)) << c.hitRadius;
        // Two pixels further down leaves the circle: for radius 8 the distance is sqrt (64 + 4),
        // about 8.25. For 2.5 the offset is cut to 2, and (2, 2) is about 2.83 away.
        EXPECT_FALSE (anchor.hitTest (centre + (int) c.hitRadius, centre + 2)) << c.hitRadius;
    }
    SplineAnchor anchor;
    EXPECT_EQ (anchor.getWidth(), 18);
    EXPECT_TRUE (anchor.interactive);
    EXPECT_EQ (anchor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (SplineAnchorOverlay, ModeCreatesConfiguresAndRemovesTheOverlay)
{
    WaveformVisualizer visualizer;
    visualizer.setBounds (0, 0, 200, 200);
    visualizer.setAnchors (threeMarkers());  // no overlay: nothing happens
    EXPECT_EQ (visualizer.getAnchorCollection(), nullptr);

    visualizer.setAnchorMode (1);
    auto* overlay = visualizer.getAnchorCollection();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), visualizer.getLocalBounds());
    EXPECT_EQ (visualizer.getIndexOfChildComponent (overlay), visualizer.getNumChildComponents() - 1) << "over the picture";
    // Both flags start as the opposite of what is expected, so a call that wrote nothing would
    // fail the test.
    bool clicksOnOverlay = true, clicksOnHandles = false;
    overlay->getInterceptsMouseClicks (clicksOnOverlay, clicksOnHandles);
    EXPECT_FALSE (clicksOnOverlay);
    EXPECT_TRUE (clicksOnHandles);
    visualizer.setAnchors (threeMarkers());
    EXPECT_EQ (overlay->getNumAnchors(), 3);
    EXPECT_FALSE (overlay->getAnchor (0)->interactive);

    // No new setAnchors call follows, so the mode change itself must update the handles already
    // there.
    visualizer.setAnchorMode (2);
    EXPECT_EQ (visualizer.getAnchorCollection(), overlay) << "kept, only reconfigured";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (overlay->getAnchor (i)->interactive);

    // A mode that is not known is ignored, and the previous one stays.
    visualizer.setAnchorMode (7);
    EXPECT_EQ (visualizer.getAnchorMode(), 2);

    visualizer.setAnchorMode (0);
    EXPECT_EQ (visualizer.getAnchorCollection(), nullptr);
    // A null getter alone would not reveal an overlay still attached as a child, so the children
    // are searched as well.
    for (auto* child : visualizer.getChildren())
        EXPECT_EQ (dynamic_cast<ui_core::SplineAnchorCollection*> (child), nullptr) << "no overlay left";
    visualizer.setAnchorHovered (11, true);  // no overlay: ignored
}

TEST (SplineAnchorOverlay, HandlesSitOnTheDrawnPointsAndFollowTheWarp)
{
    Overlay overlay (1);
    // Anchor 2 at (1.0, 0.75) is drawn at (200, 50), as y is flipped, which puts its corner at
    // (191, 41). Handles on the border reach outside the plot, as -9 shows.
    struct Case { int index; int x, y; };
    // Centre minus half the 18-pixel square, truncated.
    for (const auto& c : { Case { 0, -9, 191 }, Case { 1, 91, 91 }, Case { 2, 191, 41 } })
        EXPECT_EQ (overlay.anchor (c.index).getBounds(), juce::Rectangle<int> (c.x, c.y, 18, 18)) << c.index;

    auto style = overlay.visualizer.getStyle();
    style.logScaleX = style.logScaleY = true;
    overlay.visualizer.setStyle (style);
    const double warped = ui_core::applyDisplayWarp (0.75, true);
    // The warp takes 0.75 to about 0.8859, so y is 200 - 177.18 - 9 = 13.82, cut to 13. The ends
    // and the centre are fixed points, so x and anchor 1 stay put.
    EXPECT_EQ (overlay.anchor (2).getBounds(), juce::Rectangle<int> (191, (int) (200.0 - warped * 200.0 - 9.0), 18, 18));
    EXPECT_EQ (overlay.anchor (1).getBounds().getPosition(), juce::Point<int> (91, 91));

    // Resizing alone must move the handles: 0.5 * 400 - 9 = 191.
    overlay.visualizer.setBounds (0, 0, 400, 200);
    EXPECT_EQ (overlay.anchor (1).getBounds().getPosition(), juce::Point<int> (191, 91));
}

TEST (SplineAnchorOverlay, GesturesReachTheHooksOnlyInInteractiveMode)
{
    Overlay passive (1);
    auto& shown = passive.anchor (1);
    // A passive handle still tracks its pressed state; only the hooks stay silent.
    shown.mouseDown (mouseEventAt (shown, { 9.0f, 9.0f }));
    EXPECT_TRUE (shown.isPressed());
    shown.mouseUp (mouseEventAt (shown, { 9.0f, 9.0f }));
    EXPECT_FALSE (shown.isPressed());
    EXPECT_TRUE (passive.events.empty());

    Overlay active (2);
    auto& handle = active.anchor (1);
    handle.mouseDown (mouseEventAt (handle, { 9.0f, 9.0f }));
    // Dragged 50 pixels right and up: (150, 50) in the plot is (0.75, 0.75).
    handle.mouseDrag (mouseEventAt (handle, { 59.0f, -41.0f }));
    handle.mouseUp (mouseEventAt (handle, { 59.0f, -41.0f }));
    ASSERT_EQ (active.events.size(), 3u);
    EXPECT_EQ (active.events[0].name, "pressed");
    EXPECT_EQ (active.events[0].id, 11);
    EXPECT_EQ (active.events[0].position, juce::Point<double> (0.5, 0.5));
    EXPECT_EQ (active.events[1].name, "dragged");
    EXPECT_NEAR (active.events[1].position.x, 0.75, 1e-9);
    EXPECT_NEAR (active.events[1].position.y, 0.75, 1e-9);
    EXPECT_EQ (handle.getBounds().getPosition(), juce::Point<int> (141, 41)) << "the handle follows";
    // The release position is left unchecked: the drag has moved the handle to (141, 41), so the
    // same local point now lies at (200, 0) in the plot.
    EXPECT_EQ (active.events[2].name, "released");
    EXPECT_EQ (active.events[2].id, 11);
}

TEST (SplineAnchorOverlay, DraggingPastThePlotEdgeStopsAtZeroOrOne)
{
    struct Case { juce::Point<float> to; juce::Point<double> expected; };
    for (const auto& c : { Case { { -500.0f, 9.0f }, { 0.0, 0.5 } }, Case { { 9.0f, 900.0f }, { 0.5, 0.0 } },
                           Case { { 500.0f, -500.0f }, { 1.0, 1.0 } } })
    {
        // A fresh overlay per case puts the handle back at (91, 91) and empties the event list.
        // The warp is on, but 0, 0.5 and 1 map to themselves, so the expected values need no
        // conversion.
        Overlay overlay (2, true);
        auto& handle = overlay.anchor (1);
        // A drag reports its position even without a mouseDown before it.
        handle.mouseDrag (mouseEventAt (handle, c.to));
        ASSERT_EQ (overlay.events.size(), 1u);
        EXPECT_NEAR (overlay.events[0].position.x, c.expected.x, 1e-9);
        EXPECT_NEAR (overlay.events[0].position.y, c.expected.y, 1e-9);
    }
}

TEST (SplineAnchorOverlay, SameCountMovesHandlesAndKeepsSelectionAnotherCountRebuildsThem)
{
    Overlay overlay (2);
    auto* collection = overlay.visualizer.getAnchorCollection();
    collection->setSelectedAnchors ({ 11, 12, 99 });
    EXPECT_EQ (collection->getSelectedAnchors(), (std::set<int> { 11, 12 })) << "99 has no handle";
    auto* middle = &overlay.anchor (1);
    EXPECT_TRUE (middle->isSelected());

    auto moved = threeMarkers();
    moved[1].x01 = 0.25;
    moved[1].hasGesture = true;
    overlay.visualizer.setAnchors (moved);
    // The same address proves that the handle was moved and not rebuilt, which is why its
    // selection survives.
    EXPECT_EQ (&overlay.anchor (1), middle);
    EXPECT_TRUE (middle->isSelected());
    EXPECT_TRUE (middle->hasMorphGesture());
    EXPECT_EQ (middle->getX(), 41);

    moved.pop_back();
    overlay.visualizer.setAnchors (moved);
    ASSERT_EQ (collection->getNumAnchors(), 2);
    EXPECT_EQ (collection->getNumChildComponents(), 2);
    // Index 1 still has id 11, but it is a new handle: selection is lost, while the gesture flag
    // comes from the marker and interactivity from the mode.
    EXPECT_FALSE (overlay.anchor (1).isSelected());
    EXPECT_TRUE (overlay.anchor (1).hasMorphGesture());
    EXPECT_TRUE (overlay.anchor (1).interactive);
}

TEST (SplineAnchorOverlay, HoverAndDragStatesAreSetById)
{
    Overlay overlay (1);
    // These states are set from outside, so they work in the passive mode too; an id without a
    // handle, such as 77, is ignored.
    overlay.visualizer.setAnchorHovered (12, true);
    overlay.visualizer.setAnchorDragged (10, true);
    overlay.visualizer.setAnchorHovered (77, true);
    EXPECT_TRUE (overlay.anchor (2).isHovered());
    EXPECT_TRUE (overlay.anchor (0).isPressed());
    EXPECT_FALSE (overlay.anchor (1).isHovered());
    overlay.visualizer.setAnchorDragged (10, false);
    EXPECT_FALSE (overlay.anchor (0).isPressed());
}

TEST (SplineAnchorOverlay, HandlePaintsHaloDiscAndGestureColour)
{
    struct Case { const char* name; bool hovered, gesture; juce::Colour gestureColour; juce::Colour atHalo, atDisc; };
    // The halo and fill colours are never put into the style below, so they must match the
    // defaults of SplineAnchorStyle.
    const juce::Colour halo (0xFF0000FF), fill (0xFFD3D3D3), gesture (0xFFFF8000);
    // In the last row the gesture colour has zero alpha, which counts as unset, so the disc keeps
    // its normal fill.
    const Case cases[] = {
        { "plain", false, false, gesture, juce::Colours::transparentBlack, fill },
        { "hovered", true, false, gesture, halo, fill },
        { "gesture", false, true, gesture, juce::Colours::transparentBlack, gesture },
        { "gesture colour unset", false, true, juce::Colour (0x00FF8000), juce::Colours::transparentBlack, fill },
    };
    for (const auto& c : cases)
    {
        SplineAnchor anchor;
        ui_core::SplineAnchorStyle style;
        style.gestureColour = c.gestureColour;
        style.haloRadius = 8.0f;
        anchor.setStyle (style);
        anchor.setHovered (c.hovered);
        anchor.setHasGesture (c.gesture);
        const auto image = renderComponent (anchor, 18, 18);
        // Centre (9, 9): disc radius 4 (outline 1.5 around it), halo radius 8.
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (9, 9), c.atDisc, 3)) << c.name;
        // The middle of pixel (9, 2) is about 6.5 from the centre: beyond the disc and its
        // outline, yet inside the halo.
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (9, 2), c.atHalo, 3)) << c.name;
    }
}

TEST (SplineAnchorOverlay, ReplacingTheHandlesFromTheirOwnHookIsSafe)
{
    Overlay overlay (2);
    // The hook swaps three handles for one while the pressed handle's mouseDown is still running.
    // That handle must be detached at once but stay alive until the call returns, and the test
    // even reads its parent afterwards.
    overlay.visualizer.onAnchorPressed = [&overlay] (int, juce::Point<double>)
    {
        overlay.visualizer.setAnchors ({ { 1, 0.1, 0.1 } });
    };
    auto& handle = overlay.anchor (1);
    handle.mouseDown (mouseEventAt (handle, { 9.0f, 9.0f }));
    EXPECT_EQ (handle.getParentComponent(), nullptr);
    EXPECT_EQ (overlay.visualizer.getAnchorCollection()->getNumAnchors(), 1);
    // Runs the message loop briefly so that work posted during the press can finish before the
    // next one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Goes one step further: the hook removes the whole overlay, the parent of the handle whose
    // mouseDown is still running.
    overlay.visualizer.onAnchorPressed = [&overlay] (int, juce::Point<double>) { overlay.visualizer.setAnchorMode (0); };
    auto& last = overlay.anchor (0);
    last.mouseDown (mouseEventAt (last, { 9.0f, 9.0f }));
    EXPECT_EQ (overlay.visualizer.getAnchorCollection(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

} // namespace
