#pragma once

#include "ui_core/raster/CoverageRasteriser.h"
#include "ui_core/visualizer/CurveGlow.h"
#include "ui_core/visualizer/DisplayWarp.h"
#include "ui_core/visualizer/LevelBand.h"
#include "ui_core/raster/PathSimplifier.h"
#include "ui_core/visualizer/SplineAnchor.h"
#include "ui_core/visualizer/VisualizerBackdrop.h"
#include "ui_core/visualizer/WaveformVisualizerStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_core/visualizer/SplineAnchorMarker.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui_core
{

// The large curve view of the transfer-function editor: the mixed curve over the input range
// [-1, 1], the selected lane's curve under it, the grids, a persistent glow, the input-level band,
// the paint cursor with its brush circle and the marquee. It holds no editing logic: its owner
// pushes every value in, and every mouse event goes out through `onMouseEvent`. Curve values are
// kept normalised, u = (v + 1) / 2. While the spline tool is active it hosts the anchor overlay.
class WaveformVisualizer : public juce::Component
{
public:
    WaveformVisualizer();
    ~WaveformVisualizer() override;
    using juce::Component::repaint;

    // Gestures on the anchor handles (anchor mode 2): the anchor id and its normalised position.
    std::function<void (int, juce::Point<double>)> onAnchorPressed, onAnchorDragged, onAnchorReleased;
    // Every mouse event with its name ("mouseMove", "mouseExit", "mouseDown", "mouseDrag",
    // "mouseUp", "mouseDoubleClick").
    std::function<void (const juce::MouseEvent&, const juce::String&)> onMouseEvent;
    // Fired after the shown content changed, and on each settle repaint of the glow.
    std::function<void()> onContentChanged;

    void setStyle (const WaveformVisualizerStyle& newStyle);
    const WaveformVisualizerStyle& getStyle() const noexcept { return style; }

    // Curves as points in [-1, 1]; only their y values are kept, spread evenly over x. A curve
    // drawn within an eighth of a pixel of the one shown changes nothing (no repaint, no report).
    void setMixCurve (const std::vector<juce::Point<double>>& points);
    void setLaneCurve (const std::vector<juce::Point<double>>& points);

    void setInputLevel (double level);
    void setLevelHighlightEnabled (bool enabled);
    double getInputLevel() const noexcept { return inputLevel; }
    bool isLevelHighlightEnabled() const noexcept { return levelHighlightEnabled; }

    void showPaintCursor (double x01, double y01);
    void hidePaintCursor();
    void setBrushOutlineVisible (bool visible);
    void setBrushOutlineRadius (int pixels);

    void setSelectionRect (juce::Rectangle<float> rectangle);
    void clearSelectionRect();

    // Value-grid spacing in normalised units; 0 hides the value grid.
    void setGridStep (double step01);
    void setGridStrength (float strength);
    double getGridStep() const noexcept { return gridStep; }
    float getGridStrength() const noexcept { return gridStrength; }

    juce::Rectangle<float> getPlotBounds() const noexcept { return plotBounds; }

    // 0: no anchor overlay; 1: handles shown; 2: handles shown and reporting gestures. Other
    // values change nothing.
    void setAnchorMode (int mode);
    int getAnchorMode() const noexcept { return anchorMode; }
    // Shows the markers: handles are rebuilt (unselected) when the count changes, else moved.
    void setAnchors (const std::vector<transfer_function_editor::SplineAnchorMarker>& markers);
    void setAnchorHovered (int anchorId, bool hovered);
    void setAnchorDragged (int anchorId, bool dragged);
    // The overlay while the anchor mode is 1 or 2, else null.
    SplineAnchorCollection* getAnchorCollection() const noexcept { return anchorOverlay.get(); }

    // Component position to curve value, through the display warp and without clamping; 0 while
    // the plot has no width (or height).
    double xToValue (double x) const noexcept;
    double yToValue (double y) const noexcept;

    // The delay between the glow's follow-up repaints (16 ms unless set). A curve that keeps moving
    // more often than this is shown by its own renders alone: a render takes the pending step.
    void setSettleIntervalMs (int milliseconds);
    int getSettleIntervalMs() const noexcept { return settleInterval; }

    // Remaining follow-up repaints while the glow converges.
    int getSettleCount() const noexcept { return settleCount; }
    // The persistent glow images (for inspection).
    const juce::Image& getMixGlowImage() const noexcept { return mixGlow.getImage(); }
    const juce::Image& getLaneGlowImage() const noexcept { return laneGlow.getImage(); }
    // The glow layers, for what draws their images past this view's edges (their lit rows).
    const CurveGlowLayer& getMixGlowLayer() const noexcept { return mixGlow; }
    const CurveGlowLayer& getLaneGlowLayer() const noexcept { return laneGlow; }
    // Where both glow images are drawn, in this component's coordinates (it reaches past the
    // plot, and past the component's edges, by the glow margin).
    juce::Rectangle<float> getGlowArea() const { return glowGeometryFor (plotBounds, style).area; }
    // Whether the selected lane's curve is drawn under the mix curve.
    bool isLaneCurveShown() const noexcept { return hasLaneCurve; }
    // The level the band is drawn at: the last fed level that moved the band by a quarter pixel
    // or more (0 while no band is drawn).
    double getShownInputLevel() const noexcept { return shownLevel; }
    // How many times the cached layers were rendered again (curve, style, size, grid or display
    // scale changed, or a glow settle step); a paint without such a change only composites them.
    int getLayerRenderCount() const noexcept { return layerRenderCount; }
    // How long the last paint that rendered the layers again took over them (milliseconds).
    double getLastCurveDrawMs() const noexcept { return lastCurveDrawMs; }
    // The clock that times that drawing (milliseconds); an empty one restores the high-resolution
    // millisecond counter. Tests give it a fixed cost.
    void setDrawClock (std::function<double()> clock) { drawClock = std::move (clock); }
    // Whether the next paint renders the layers again (a change or a glow settle step is pending).
    bool isLayerRenderPending() const noexcept { return layersStale; }
    // How many times the layer under the mix curve (the lane curve with its glow) was rendered
    // again: when the lane curve, the backdrop or the size changed, and for the lane glow's own
    // settle steps, never for a change of the mix curve alone.
    int getLaneLayerRenderCount() const noexcept { return laneLayerRenderCount; }
    // The part of the view that is always fully covered (inside the rounded background, when that
    // is opaque), in this component's coordinates; empty when there is none. An opaque child
    // paints it, so that nothing behind the view is painted there.
    juce::Rectangle<int> getOpaqueArea() const noexcept { return opaqueArea; }

    // For tests, the plain rendering the faster one is held against: every stroke drawn through
    // the graphics' rasteriser one by one, and the whole picture baked again at every render.
    void setReferenceRendering (bool strokesOneByOne, bool bakeWhole);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    static constexpr int settleRepaints = 30;
    // The lane glow's steps after its curve, the size or the style changed: the render of the
    // change and each settle repaint after it.
    static constexpr int laneGlowSteps = settleRepaints + 1;
    static constexpr float curveCornerRadius = 4.0f;
    // How far the stroked curve may stray from its exact rounded shape, in pixels.
    static constexpr float curveTolerance = 0.1f;

    class OpaqueSurface;

    void updateLayout();
    void updateOpaqueArea();
    // The whole picture, where `g` is clipped: this component paints around the opaque area, its
    // opaque child inside it.
    void paintPicture (juce::Graphics& g);
    // A curve that would be drawn within an eighth of a pixel of the one shown is not taken.
    bool looksTheSame (const std::vector<float>& shown, const std::vector<juce::Point<double>>& points) const noexcept;
    void contentChanged();
    // Marks only what the paint cursor covers (its crosshair strips and brush circle) for repaint.
    void repaintCursorArea();
    void reportMouse (const juce::MouseEvent& e, const char* name);

    float screenX (double x01) const noexcept;
    float screenY (double y01) const noexcept;
    VisualizerBackdrop backdrop() const noexcept;
    void buildCurvePath (juce::Path& path, const std::vector<float>& samples);
    juce::ColourGradient levelGradient() const;

    void paintLaneCurve (juce::Image& target, const juce::AffineTransform& toTarget);
    void paintMixCoverage (juce::Image& target, const juce::AffineTransform& toTarget, std::vector<RowSpan>& drawn);
    void renderBackdrop (float scale);
    void renderFades (int width, int height);
    void renderLayers();
    // Bakes `flat` again: where `changed` marks a row's columns, or all of it when `changed` is
    // null.
    void bakeFlat (const std::vector<RowSpan>* changed);
    // Bakes `flat` again in `bakeAreas` (layer pixels), for the band drawn now.
    void bakeFlatAreas();
    const juce::Image& underLayer() const noexcept;
    struct FadeStrip;
    // Blends the fade strip's part of row `y`, columns [left, right), over `row` (indexed by column).
    void blendFadeRow (juce::PixelARGB* row, const FadeStrip& strip, int y, int left, int right) const;
    void drawLayer (juce::Graphics& g, const juce::Image& image, bool alphaOnly = false) const;
    void layersChanged();
    void backdropChanged();
    // The lane curve changed: its layer is rendered again and its glow takes its settle steps.
    void laneLayerChanged();
    // The band as it is to be drawn now (none while the highlight is off or no mix is shown).
    LevelBandColumns drawnBand() const noexcept;
    void setShownLevel (double level);
    // Where two bands draw differently: the columns between their stops, in the rows the mix
    // curve crosses there.
    juce::RectangleList<int> bandChangeAreas (const LevelBandColumns& before, const LevelBandColumns& after) const;
    void repaintBandChange (const LevelBandColumns& before, const LevelBandColumns& after);
    // The rows in which the mix curve, its glow and its halo are drawn between two columns.
    juce::Range<float> mixRowsBetween (float left, float right) const;
    void paintPaintCursor (juce::Graphics& g) const;
    void paintMarquee (juce::Graphics& g) const;
    // The part of the view that rendering the layers again can change when only the mix curve
    // (or its glow) moved: the rows its coverage was drawn in and those the new curve is drawn
    // in, each grown by what a glow step spreads; all of it while another layer waits too. Left
    // and right of the opaque inside only the rows where either reaches that far.
    juce::RectangleList<int> mixRenderArea() const;
    // Marks each of `areas` for repaint.
    void repaint (const juce::RectangleList<int>& areas);
    void scheduleSettleRepaint();
    void takeSettleStep();
    void setupAnchorCallbacks (SplineAnchorCollection& overlay);
    SplineAnchor* anchorWithId (int anchorId) const noexcept;
    bool findAnchorId (const SplineAnchor* anchor, int& anchorId) const noexcept;

    WaveformVisualizerStyle style;
    std::vector<float> mixSamples;
    std::vector<float> laneSamples;
    bool hasLaneCurve = false;
    juce::Rectangle<float> plotBounds;
    juce::Rectangle<float> bounds;
    juce::Path mixPath;
    juce::Path lanePath;
    PathSimplifier pathSimplifier;
    std::vector<juce::Point<float>> curveCorners;  // working memory of buildCurvePath
    // Draws the mix curve's sharp line within a few levels of JUCE's coverage, without JUCE's whole-image edge table.
    CoverageRasteriser lineRasteriser;
    CurveGlowLayer mixGlow;
    CurveGlowLayer laneGlow;
    int settleCount = 0;
    int settleInterval = 16;
    // Takes the glow's next settle step. A member, so a pending step ends with the view instead of
    // outliving it as a posted one-shot would.
    struct SettleTimer final : juce::Timer
    {
        explicit SettleTimer (WaveformVisualizer& v) : visualizer (v) {}
        void timerCallback() override { visualizer.takeSettleStep(); }
        WaveformVisualizer& visualizer;
    };
    SettleTimer settleTimer { *this };
    int anchorMode = 0;
    std::unique_ptr<SplineAnchorCollection> anchorOverlay;
    std::vector<std::pair<SplineAnchor*, int>> anchorIds;  // in handle order
    bool cursorVisible = false;
    double cursorX01 = 0.0;
    double cursorY01 = 0.0;
    bool brushOutlineVisible = false;
    int brushOutlineRadius = 0;
    juce::Rectangle<float> selectionRect;
    bool selectionVisible = false;
    bool levelHighlightEnabled = false;
    double inputLevel = 0.0;
    double shownLevel = 0.0;
    LevelBandColumns shownBand;

    // What changes rarely, rendered at the display's scale and only composited by a paint:
    // `backdrop` holds the background and the grids; `under` adds the lane curve (empty without
    // one); `mixMask` is the coverage of the mix curve with its glow and halo; `flat` all of it
    // with the mix curve coloured for the band baked into it (`flatBand`), its core line and the
    // fades. Where the band drawn now differs from the baked one, those columns are baked again.
    // Inside `opaquePixels` (the opaque area in layer pixels) the picture is baked into and drawn
    // from `flatOpaque` alone, without alpha (an opaque image is copied, not blended); `flat` is
    // left stale there.
    // `coreMask` is the coverage of the mix curve's core line. `fadeStrips` hold the inner and
    // outer fades (drawn over the curves), in strips along the edges, in layer pixels. `coreSpans`
    // are the columns per row where the core line was drawn into `coreMask`; `maskSpans`
    // are the columns per row where `mixMask` (or the core line) may be drawn, `changedSpans`
    // those of the last render together with the ones before; `flatComplete` is false until
    // `flat` has been baked whole for the current backdrop and lane layer, after which a bake
    // redoes only what changed.
    struct FadeStrip
    {
        juce::Rectangle<int> area;
        juce::Image image;
    };
    struct Layers
    {
        juce::Image backdrop, under, mixMask, coreMask, flat, flatOpaque;
        juce::Rectangle<int> opaquePixels;
        std::vector<FadeStrip> fadeStrips;
        LevelBandColumns flatBand;
        std::vector<RowSpan> maskSpans, coreSpans, changedSpans;
        bool flatComplete = false;
        float scale = 0.0f;
    };
    Layers layers;
    juce::Rectangle<int> opaqueArea;
    std::unique_ptr<OpaqueSurface> opaqueSurface;
    // The mix curve's colour in each pixel column (packed pixels), for the band drawn at the
    // level in the key (when it is visible); cleared when the backdrop is rendered again.
    struct ColumnColoursKey
    {
        bool bandVisible = false;
        double level = 0.0;
        bool operator== (const ColumnColoursKey&) const = default;
    };
    std::vector<juce::uint32> columnPixels;
    ColumnColoursKey columnColoursKey;
    std::vector<juce::uint32> bakeRow;           // one composed row of bakeFlat
    std::vector<juce::Rectangle<int>> bakeAreas;  // working memory of bakeFlat (may overlap)
    bool bakeWholeAlways = false;
    bool backdropStale = true;
    bool layersStale = true;
    int layerRenderCount = 0;
    double lastCurveDrawMs = 0.0;
    std::function<double()> drawClock;
    bool laneLayerStale = true;
    int laneSettleSteps = 0;  // layer renders in which the lane glow still takes a step
    int laneLayerRenderCount = 0;
    double gridStep = 0.1;
    float gridStrength = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformVisualizer)
};

} // namespace ui_core
