#pragma once

#include "ui_core/visualizer/SplineAnchorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ui_core
{

// One spline control point shown over the visualizer as a small round handle. It only displays
// and reports gestures; the spline tool does the editing.
class SplineAnchor : public juce::Component
{
public:
    using Callback = std::function<void (SplineAnchor*, juce::Point<double>)>;

    SplineAnchor();

    Callback onPressed, onDragged, onReleased;

    // Side of the square handle for a hit radius: 2 + trunc (2 * hitRadius).
    static int sideFor (float hitRadius) noexcept;

    void setStyle (const SplineAnchorStyle& newStyle);
    const SplineAnchorStyle& getStyle() const noexcept { return style; }

    // The anchor in normalised curve space, each coordinate in [0, 1].
    juce::Point<double> position;
    // Gestures are reported only while true.
    bool interactive = true;
    bool isEndpoint = false;

    // Display states; each setter repaints only when the flag changes.
    void setHovered (bool shouldBeHovered);
    void setPressed (bool shouldBePressed);
    void setSelected (bool shouldBeSelected);
    void setHasGesture (bool gesture);
    void setMorphHighlighted (bool highlighted);
    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }
    bool isSelected() const noexcept { return selected; }
    bool hasMorphGesture() const noexcept { return hasGesture; }
    bool isMorphHighlighted() const noexcept { return morphHighlighted; }

    // Where the mouse was at the last press, drag or release, in screen coordinates.
    juce::Point<int> getLastMouseScreenPosition() const noexcept { return lastMouseScreenPosition; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void setFlag (bool& flag, bool value);
    void report (const Callback& callback);

    SplineAnchorStyle style;
    bool hovered = false;
    bool pressed = false;
    bool selected = false;
    bool hasGesture = false;
    bool morphHighlighted = false;
    juce::Point<int> lastMouseScreenPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplineAnchor)
};

// The transparent overlay that owns the handles and keeps each one centred on the visualizer's
// drawing of its point. It takes no clicks itself; its handles do.
class SplineAnchorCollection : public juce::Component
{
public:
    using AnchorCallback = SplineAnchor::Callback;

    SplineAnchorCollection();
    ~SplineAnchorCollection() override;

    AnchorCallback onAnchorPressed, onAnchorDragged, onAnchorReleased;

    // A new visible handle at the position, styled and placed, appended to the list.
    SplineAnchor* createAnchor (juce::Point<double> position01, bool isEndpoint);
    // Removes every handle (they are deleted once the current event is over) and forgets the ids.
    void clearAnchors();
    void registerAnchor (SplineAnchor* anchor, int anchorId);

    void setStyle (const SplineAnchorStyle& newStyle);
    const SplineAnchorStyle& getStyle() const noexcept { return style; }

    // Marks the handles of these ids selected and the others not; ids without a handle are dropped.
    void setSelectedAnchors (const std::set<int>& anchorIds);
    const std::set<int>& getSelectedAnchors() const noexcept { return selectedIds; }

    // The visualizer's plot bounds and display warp; both re-place the handles when they change.
    void setPlotBounds (juce::Rectangle<float> newPlotBounds);
    void setLogScale (bool logX, bool logY);
    juce::Rectangle<float> getPlotBounds() const noexcept { return plotBounds; }

    int getNumAnchors() const noexcept { return (int) anchors.size(); }
    SplineAnchor* getAnchor (int index) const noexcept;
    SplineAnchor* findAnchor (int anchorId) const noexcept;

    void placeAnchor (SplineAnchor* anchor);
    void resized() override;

private:
    void placeAllAnchors();
    void setupAnchorCallbacks (SplineAnchor& anchor);
    void dragAnchor (SplineAnchor* anchor);

    std::vector<std::unique_ptr<SplineAnchor>> anchors;
    SplineAnchorStyle style;
    juce::Rectangle<float> plotBounds;
    bool logScaleX = false;
    bool logScaleY = false;
    std::set<int> selectedIds;
    std::map<int, SplineAnchor*> registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplineAnchorCollection)
};

} // namespace ui_core
