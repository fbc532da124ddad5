#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/SplineEditing.h"
#include "dsp_core/spline/SplineTypes.h"
#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/SplineStateUpdate.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/events/SubscriptionToken.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace transfer_function_editor
{

// Edits the selected lane as a spline of 2 to 64 control points laid over the visualizer:
// click, Ctrl, Shift and marquee selection; dragging with a fine mode (Alt) and grid snap;
// double-click to add or remove; Delete / Backspace; arrow nudges merged into one step. On an
// odd-symmetric lane every point off the origin keeps an exactly mirrored partner. Each gesture
// is one controller transaction; during it the whole anchor list goes to the controller, which
// computes tangents, renders the lane and announces the change.
//
// Mouse events reach the tool twice when its component lies over the visualizer and the
// coordinator also forwards the visualizer's events; each event is handled once, whichever path
// brings it first.
class SplineTool : public EditingToolBase,
                   public Controllers::CurveEditorController::SymmetrySettingsListener,
                   private juce::Timer
{
public:
    using Point = dsp_core::spline::SplinePoint;

    static constexpr int maxAnchors = 64;
    static constexpr int minAnchors = 2;
    static constexpr double minSpacing = 0.001;
    static constexpr double pairTolerance = 0.0001;
    static constexpr double dragIntervalMs = 8.3;
    static constexpr int nudgeCommitMs = 500;
    static constexpr double nudgeStep = 0.01;
    static constexpr double fineNudgeStep = 0.001;

    explicit SplineTool (Controllers::CurveEditorController& controllerToUse);
    ~SplineTool() override;

    // Hooks: the coordinator applies state updates to the visualizer; refusal messages go to
    // onMessage; a right press goes to onRightClick (the panel's context menu).
    std::function<void (const SplineStateUpdate&)> onStateUpdate;
    std::function<void (const juce::String&)> onMessage;
    std::function<void (const juce::MouseEvent&)> onRightClick;
    // Milliseconds for the drag throttle; a high-resolution counter unless replaced.
    std::function<double()> clock;

    // Layout given by the panel: the visualizer's plot area in this component's coordinates,
    // its display warp and the pick radius in pixels.
    void setPlotArea (juce::Rectangle<float> area) noexcept { plotArea = area; }
    void setLogScale (bool logScaleX, bool logScaleY) noexcept { logX = logScaleX; logY = logScaleY; }
    void setHitRadius (float radius) noexcept { hitRadius = radius; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

    void activate (const Snapshot& before) override;
    // Ends whatever gesture is open under its own name (a drag as "Drag Anchor(s)" or cancelled
    // when it never moved, a nudge run as "Nudge Anchors"), then clears the tool.
    void deactivate() override;
    juce::String getStatusText() const override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void symmetrySettingsChanged() override;

    // Index of the nearest anchor within radius pixels (hitRadius when negative), or -1.
    int findAnchorAt (juce::Point<float> pixel, float radius = -1.0f) const;
    void addAnchorAt (juce::Point<float> pixel);
    void removeAnchor (int index);
    void deleteSelectedAnchors();
    void setSelection (const std::set<int>& indices, int primary);
    void loadAnchorsFromLane();
    void enforceOddSymmetry();
    void updateMirrorPairs();
    int partnerOf (int index) const;
    int insertAnchor (Point position);
    int findAnchorNear (Point position, double distance) const;
    void applyDragTargets();

    // Commits a nudge run still open; the 500 ms timer calls it after the last arrow key.
    void commitPendingNudge();
    bool isNudgePending() const noexcept { return nudgeOpen; }
    bool isDragging() const noexcept { return dragging; }
    bool isMarqueeActive() const noexcept { return marqueeActive; }

    const std::vector<dsp_core::AnchorPoint>& getAnchors() const noexcept { return anchors; }
    const std::vector<int>& getAnchorIds() const noexcept { return anchorIds; }
    int idOf (int index) const noexcept;
    const std::set<int>& getSelectedIndices() const noexcept { return selectedIndices; }
    int getPrimaryIndex() const noexcept { return primaryIndex; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    const std::map<int, int>& getMirrorPairs() const noexcept { return mirrorPairs; }
    juce::Rectangle<float> getMarquee() const noexcept { return marqueeRect; }
    const dsp_core::spline::SplineSettings& getSplineSettings() const noexcept { return splineSettings; }

    juce::Point<float> anchorToPixel (Point anchor) const noexcept;
    Point pixelToAnchor (juce::Point<float> pixel) const noexcept;

private:
    // Events that arrive a second time by the other path are dropped.
    enum class MouseKind { down, drag, up, doubleClick, move, exit };
    bool isFirstDelivery (const juce::MouseEvent& e, MouseKind kind);
    juce::Point<float> localPosition (const juce::MouseEvent& e) const;

    void timerCallback() override;

    // Gestures
    void beginDrag (int index);
    void dragTo (juce::Point<float> pixel, const juce::ModifierKeys& mods);
    void finishDrag();
    void updateMarquee (juce::Point<float> pixel, const juce::ModifierKeys& mods);
    void finishMarquee();
    void finishOpenGestures();
    void updateHover (juce::Point<float> pixel);
    void setHovered (int index);
    bool nudge (double dx, double dy);
    void nudgeAnchor (int index, double dx, double dy);

    // Helpers
    bool laneIsOdd() const;
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < static_cast<int> (anchors.size()); }
    bool isPinned (int index) const;
    int sideOf (double x) const noexcept;
    void storeAnchors();
    void sendState (int flags);
    void alignIdsWithAnchors();
    void removeAnchorsAt (const std::set<int>& indices);
    void refuse (const juce::String& message);
    void clearAnchors();

    std::vector<dsp_core::AnchorPoint> anchors;
    std::vector<int> anchorIds;
    int nextAnchorId = 0;
    bool applyingSplineChanged = false;
    dsp_core::spline::SplineSettings splineSettings;

    juce::Rectangle<float> plotArea;
    bool logX = false;
    bool logY = false;
    float hitRadius = 8.0f;

    std::set<int> selectedIndices;
    int primaryIndex = -1;
    int hoveredIndex = -1;
    int dragIndex = -1;
    bool dragging = false;
    bool moved = false;
    bool nudgeOpen = false;
    double lastDragTime = 0.0;
    std::map<int, Point> dragStart;
    std::map<int, Point> homeStart;
    std::map<int, Point> dragTargets;
    std::map<int, int> dragSide;
    Point primaryPosition;
    int statusAnchorId = -1;
    Point statusPosition;

    bool marqueeActive = false;
    juce::Point<float> marqueeStart;
    juce::Rectangle<float> marqueeRect;

    std::map<int, int> mirrorPairs;
    bool listeningToSymmetry = false;

    struct DeliveredEvent
    {
        MouseKind kind = MouseKind::move;
        juce::int64 time = 0;
        juce::Point<float> screenPosition;
        int clicks = 0;
        int mods = 0;
        int source = -1;
        bool valid = false;

        bool operator== (const DeliveredEvent&) const = default;
    };
    DeliveredEvent lastDelivered;

    tfe::SubscriptionToken splineChangedToken, laneSelectionToken;

    JUCE_DECLARE_NON_COPYABLE (SplineTool)
};

} // namespace transfer_function_editor
