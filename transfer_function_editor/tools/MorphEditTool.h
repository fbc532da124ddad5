#pragma once

#include "dsp_core/AnchorPoint.h"
#include "transfer_function_editor/EditingToolBase.h"

#include <functional>
#include <vector>

namespace transfer_function_editor
{

// Records a morph gesture for one anchor of a spline lane: the user presses an anchor and drags
// it along a path; on release the path (resampled to 64 points) becomes the anchor's gesture and
// the press position its home, so Morph 0..1 moves the anchor along it. On an odd-symmetric lane
// the mirrored partner gets the negated path and home. One recording is one undo step.
//
// The panel lays it over the visualizer while the spline tool and morph-edit mode are on; it is
// shown and hidden, never activated.
class MorphEditTool : public EditingToolBase
{
public:
    static constexpr int maxRawSamples = 256;
    static constexpr juce::uint32 maxRecordingMs = 5000;
    static constexpr double neighbourGap = 0.001;

    explicit MorphEditTool (Controllers::CurveEditorController& controllerToUse);
    ~MorphEditTool() override;

    std::function<void (const juce::MouseEvent&, int anchorIndex)> onContextMenu;
    std::function<void (int lane, int anchor, int partner)> onRecordingTargetChanged;
    std::function<void (int anchorIndex)> onHoverChanged;
    std::function<void (int anchorIndex)> onActiveAnchorChanged;

    // The millisecond counter the recording window is measured with (it wraps; only differences
    // are used). Replaceable so tests control time.
    std::function<juce::uint32()> millisecondCounter;

    void setPlotArea (juce::Rectangle<float> area) noexcept { plotArea = area; }
    void setLogScale (bool logScaleX, bool logScaleY) noexcept { logX = logScaleX; logY = logScaleY; }
    bool usesLogScaleX() const noexcept { return logX; }
    bool usesLogScaleY() const noexcept { return logY; }
    void setHitRadius (float radius) noexcept { hitRadius = radius; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // The nearest anchor of the selected lane within the hit radius (the lower index on a tie).
    int findAnchorAt (juce::Point<float> pixel) const;
    void notifyRecordingTarget();
    void setHoveredIndex (int index);

    bool isRecording() const noexcept { return recording; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    const std::vector<dsp_core::GestureSample>& getRecordedSamples() const noexcept { return samples; }

private:
    const std::vector<dsp_core::AnchorPoint>* selectedLaneAnchors() const;
    const std::vector<dsp_core::AnchorPoint>* recordedLaneAnchors() const;
    juce::Point<double> pixelToCurve (juce::Point<float> pixel) const;
    void sampleOffset (juce::Point<double> position);
    void finishRecording();
    void resetRecording();
    void restoreCursorAndHover (juce::Point<float> pixel);

    juce::Rectangle<float> plotArea;
    bool logX = false;
    bool logY = false;
    float hitRadius = 8.0f;
    bool recording = false;
    int anchorIndex = -1;
    int partnerIndex = -1;
    int laneIndex = -1;
    int hoveredIndex = -1;
    int activeIndex = -1;
    juce::Point<double> startPosition;
    juce::uint32 startTime = 0;
    std::vector<dsp_core::GestureSample> samples;
    bool samplingStopped = false;
};

} // namespace transfer_function_editor
