/*
 * Tests what the waveform view draws and how it maps positions, mostly by rendering it to an image
 * and reading single pixels. A test starts from probeStyle, changes the few settings it is about,
 * feeds curves, a level or a cursor, and renders at a size that puts the expected lines on known
 * pixels. Parts are given separate colour channels, so one channel shows whether a part was drawn
 * even where parts overlap. The remaining tests call the view directly, for its defaults, value
 * mapping, change reports and mouse hook.
 */
#include "VisualizerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace visualizer_test;
using halvo_test::coloursClose;
using halvo_test::renderComponent;
using ui_core::WaveformVisualizer;
using ui_core::WaveformVisualizerStyle;

TEST (WaveformVisualizer, StartsWithTheDocumentedGridAndNoSize)
{
    WaveformVisualizer visualizer;
    EXPECT_EQ (visualizer.getGridStep(), 0.1);
    EXPECT_EQ (visualizer.getGridStrength(), 1.0f);
    EXPECT_TRUE (visualizer.getBounds().isEmpty());
    EXPECT_TRUE (visualizer.getStyle() == WaveformVisualizerStyle {});
}

// The radius comes off all four sides, after being limited to the range from 0 to half the smaller
// side. A radius of 8 gives (18, 28, 180 - 16, 60 - 16). A radius of 100 is cut to 30, which
// leaves a plot 120 wide and 0 high, and -5 counts as 0.
TEST (WaveformVisualizer, PlotFollowsPaddingAndIsInsetByALimitedCornerRadius)
{
    struct Case { float corner; juce::Rectangle<float> plot; };
    // Bounds are (10, 20, 180, 60) after padding; half the smaller side is 30.
    for (const auto& c : { Case { 0.0f, { 10, 20, 180, 60 } }, Case { 8.0f, { 18, 28, 164, 44 } },
                           Case { 100.0f, { 40, 50, 120, 0 } }, Case { -5.0f, { 10, 20, 180, 60 } } })
    {
        WaveformVisualizer visualizer;
        auto style = probeStyle();
        style.paddingLeft = 10.0f;
        style.paddingRight = 10.0f;
        style.paddingTop = 20.0f;
        style.paddingBottom = 20.0f;
        style.cornerRadius = c.corner;
        visualizer.setStyle (style);
        visualizer.setBounds (0, 0, 200, 100);
        EXPECT_EQ (visualizer.getPlotBounds(), c.plot) << c.corner;
    }
}

// The plot's edges stand for -1 and 1 with the top at +1, and its centre for 0, whether or not the
// warp is on, since the warp keeps these three points in place. Ten pixels beyond an edge must
// give a value beyond the range, so a caller that needs a value within it has to clamp.
TEST (WaveformVisualizer, PositionsMapToValuesThroughTheWarpWithoutClamping)
{
    for (const bool log : { false, true })
    {
        WaveformVisualizer visualizer;
        auto style = probeStyle();
        style.paddingLeft = 12.0f;
        style.paddingTop = 7.0f;
        style.logScaleX = log;
        style.logScaleY = log;
        visualizer.setStyle (style);
        visualizer.setBounds (0, 0, 212, 107);
        const auto plot = visualizer.getPlotBounds();

        EXPECT_NEAR (visualizer.xToValue (plot.getX()), -1.0, 1e-12);
        EXPECT_NEAR (visualizer.xToValue (plot.getRight()), 1.0, 1e-12);
        EXPECT_NEAR (visualizer.xToValue (plot.getCentreX()), 0.0, 1e-12);
        EXPECT_NEAR (visualizer.yToValue (plot.getY()), 1.0, 1e-12);
        EXPECT_NEAR (visualizer.yToValue (plot.getBottom()), -1.0, 1e-12);
        EXPECT_LT (visualizer.xToValue (plot.getX() - 10.0), -1.0);
        EXPECT_GT (visualizer.yToValue (plot.getY() - 10.0), 1.0);
    }
    // The warp puts a quarter of the plot nearer the centre in value.
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.logScaleX = true;
    visualizer.setStyle (style);
    visualizer.setBounds (0, 0, 200, 200);
    // Pixel 150 of 200 is 0.75 of the width. Without the warp that would be 2 x 0.75 - 1 = 0.5;
    // undoing the warp first gives a smaller value.
    EXPECT_NEAR (visualizer.xToValue (150.0), 2.0 * ui_core::invertDisplayWarp (0.75, true) - 1.0, 1e-12);
    EXPECT_LT (visualizer.xToValue (150.0), 0.5);
}

TEST (WaveformVisualizer, AZeroSizedPlotMapsEverythingToZero)
{
    WaveformVisualizer visualizer;
    // The view has no bounds yet, so there is no width or height to divide by. The answer is a
    // plain 0, which keeps callers free of NaN before the first layout.
    EXPECT_EQ (visualizer.xToValue (5.0), 0.0);
    EXPECT_EQ (visualizer.yToValue (5.0), 0.0);
}

TEST (WaveformVisualizer, DrawsTheCurveWhereItBelongsAndClampsItToThePlot)
{
    struct Case { const char* name; std::vector<juce::Point<double>> curve; bool log; int x, y; };
    const auto warped = [] (double u) { return ui_core::applyDisplayWarp (u, true); };
    // For the identity, column 50 of 200 is x = -0.5, and y = -0.5 lies at row 150. In the log
    // case, value 0.5 is 0.75 of the axis before the warp; the same warp acts on both axes, so the
    // point stays on the diagonal.
    const Case cases[] = {
        { "identity centre", identityLine(), false, 100, 100 },
        { "identity quarter", identityLine(), false, 50, 150 },
        { "above one sits on the top edge", sampledCurve ([] (double) { return 3.0; }), false, 100, 0 },
        { "below minus one sits on the bottom edge", sampledCurve ([] (double) { return -3.0; }), false, 100, 199 },
        { "log identity quarter", identityLine(), true, (int) (warped (0.75) * 200), (int) ((1.0 - warped (0.75)) * 200) },
    };
    for (const auto& c : cases)
    {
        WaveformVisualizer visualizer;
        auto style = probeStyle();
        style.logScaleX = c.log;
        style.logScaleY = c.log;
        visualizer.setStyle (style);
        visualizer.setMixCurve (c.curve);
        const auto image = renderComponent (visualizer, 200, 200);
        EXPECT_GT (greenNear (image, c.x, c.y), 200) << c.name;
        // Thirty rows away, towards the middle of the image, there must be no green at all. This
        // catches a curve drawn at the wrong place as well as one smeared over the plot.
        EXPECT_EQ (greenNear (image, c.x, c.y < 100 ? c.y + 30 : c.y - 30, 2), 0) << c.name;
    }
}

TEST (WaveformVisualizer, LaneCurveIsDrawnUnderTheMixAtItsOpacity)
{
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.laneCurveColour = juce::Colour (0xFFFF0000);
    style.laneCurveThickness = 3.0f;
    visualizer.setStyle (style);
    visualizer.setLaneCurve (sampledCurve ([] (double) { return 0.5; }));  // y01 0.75: row 50
    auto image = renderComponent (visualizer, 200, 200);
    // Over black, a red line at opacity 0.7 reads 0.7 x 255 = 178.5. Taking the strongest pixel
    // nearby finds one that the 3 px stroke covers fully, rather than its softened edge.
    const int red = strongestNear (image, 100, 50, 1, &juce::Colour::getRed);
    EXPECT_NEAR (red, 0.7 * 255, 6);

    visualizer.setLaneCurve ({});
    image = renderComponent (visualizer, 200, 200);
    EXPECT_EQ (strongestNear (image, 100, 50, 2, &juce::Colour::getRed), 0);
}

TEST (WaveformVisualizer, NothingIsDrawnOutsideTheBounds)
{
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = 20.0f;
    style.showGrid = 1;
    style.showValueGrid = 1;
    visualizer.setStyle (style);
    visualizer.setMixCurve (identityLine());
    visualizer.setLaneCurve (sampledCurve ([] (double x) { return x * x; }));
    const auto image = renderComponent (visualizer, 240, 240);

    // The padding is 20 on each side, so the content covers 20 to 220. The strips stop at 18 and
    // start at 222, which leaves two pixels for anti-aliasing.
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 0, 240, 18 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 222, 240, 18 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 0, 18, 240 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 222, 0, 18, 240 }), 0);
    EXPECT_EQ (image.getPixelAt (120, 120).getAlpha(), 255);
}

TEST (WaveformVisualizer, RoundedBackgroundLeavesTheCornersClear)
{
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.cornerRadius = 20.0f;
    style.showGrid = 1;
    visualizer.setStyle (style);
    const auto image = renderComponent (visualizer, 200, 200);
    // The centre of this pixel is about 26 px from the corner arc's centre at (20, 20), so it lies
    // outside the radius of 20.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (198, 198).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 255);
}

// Columns of one image row whose colour differs from the background.
std::vector<int> markedColumns (const juce::Image& image, int row, int from, int to)
{
    // The range takes in `from` but not `to`, which lets callers leave out the border columns. The
    // tolerance of 8 ignores faint traces that are not lines.
    std::vector<int> columns;
    for (int x = from; x < to; ++x)
        if (! coloursClose (image.getPixelAt (x, row), juce::Colours::black, 8))
            columns.push_back (x);
    return columns;
}

// Row 10 lies between the horizontal lines at 0 and 20, so red there comes from vertical lines
// alone. Running the same positions with the warp on and off shows that this grid does not follow
// it.
TEST (WaveformVisualizer, PlainGridDrawsDivisionsPlusOneLinesIgnoringTheWarp)
{
    for (const bool log : { false, true })
    {
        WaveformVisualizer visualizer;
        auto style = probeStyle();
        style.showGrid = 1;
        style.gridColour = juce::Colour (0xFFFF0000);
        style.logScaleX = style.logScaleY = log;
        visualizer.setStyle (style);
        const auto image = renderComponent (visualizer, 161, 161);
        // Cells are 20 pixels; lines at x = 0, 20, ..., 160 (anti-aliased over x - 1 and x).
        for (int i = 0; i <= 8; ++i)
            EXPECT_GT (strongestNear (image, i * 20, 10, 1, &juce::Colour::getRed), 100) << "line " << i << " log " << log;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (image.getPixelAt (i * 20 + 10, 10), juce::Colours::black) << "cell " << i;
        EXPECT_GT (strongestNear (image, 10, 100, 1, &juce::Colour::getRed), 100) << "horizontal line";
    }
}

WaveformVisualizerStyle valueGridStyle (bool log)
{
    auto style = probeStyle();
    style.showValueGrid = 1;
    // Full alpha and one distinct colour for each kind of line let the tests compare pixels with
    // the exact colour.
    style.valueGridMinorColour = juce::Colour (0xFFFF0000);
    style.valueGridMinorAlpha = 1.0f;
    style.valueGridMajorColour = juce::Colour (0xFF0000FF);
    style.valueGridMajorAlpha = 1.0f;
    style.valueGridCentreColour = juce::Colour (0xFFFFFF00);
    style.logScaleX = style.logScaleY = log;
    return style;
}

TEST (WaveformVisualizer, ValueGridSkipsTheEdgesColoursCentreAndMajorsAndFollowsTheWarp)
{
    for (const bool log : { false, true })
    {
        WaveformVisualizer visualizer;
        visualizer.setStyle (valueGridStyle (log));
        visualizer.setGridStep (0.125);
        const auto image = renderComponent (visualizer, 400, 400);
        const auto columnOf = [log] (double v) { return (int) (ui_core::applyDisplayWarp (v, log) * 400.0); };
        // 0.0625 is half of the first step, so this row runs between the bottom edge and the first
        // horizontal line and meets only vertical ones. Without the warp it is row 375.
        const int row = (int) ((1.0 - ui_core::applyDisplayWarp (0.0625, log)) * 400.0);

        const auto columns = markedColumns (image, row, 2, 398);
        // A step of 0.125 gives lines at 0.125 to 0.875. Seven marked columns therefore mean that
        // each line is one pixel wide and that the edges have none; columns 0, 1, 398 and 399 are
        // left out because of the border.
        ASSERT_EQ (columns.size(), 7u) << "log " << log;
        struct Line { double v; juce::Colour colour; };
        for (const auto& line : { Line { 0.125, juce::Colour (0xFFFF0000) }, Line { 0.25, juce::Colour (0xFF0000FF) },
                                  Line { 0.375, juce::Colour (0xFFFF0000) }, Line { 0.5, juce::Colour (0xFFFFFF00) },
                                  Line { 0.75, juce::Colour (0xFF0000FF) }, Line { 0.875, juce::Colour (0xFFFF0000) } })
            EXPECT_EQ (image.getPixelAt (columnOf (line.v), row), line.colour) << line.v << " log " << log;
    }
}

TEST (WaveformVisualizer, ValueGridStrengthScalesAlphaAndZeroStepHidesLinesAndBorder)
{
    WaveformVisualizer visualizer;
    auto style = valueGridStyle (false);
    style.valueGridMinorAlpha = 0.25f;
    visualizer.setStyle (style);
    visualizer.setGridStep (0.125);
    auto image = renderComponent (visualizer, 400, 400);
    // Column 50 is the minor line at 0.125 x 400. Its alpha of 0.25 gives 64 of 255, and strength
    // 3 raises it to 0.75, or 191.
    EXPECT_NEAR (image.getPixelAt (50, 25).getRed(), 64, 2);
    visualizer.setGridStrength (3.0f);
    image = renderComponent (visualizer, 400, 400);
    EXPECT_NEAR (image.getPixelAt (50, 25).getRed(), 191, 2);
    EXPECT_EQ (image.getPixelAt (0, 200), juce::Colours::white) << "border";

    visualizer.setGridStep (0.0);
    image = renderComponent (visualizer, 400, 400);
    // The search starts at column 0 here, so it also proves that the border is gone.
    EXPECT_TRUE (markedColumns (image, 25, 0, 400).empty());
}

TEST (WaveformVisualizer, ValueGridDrawsAtMostAHundredLines)
{
    WaveformVisualizer visualizer;
    visualizer.setStyle (valueGridStyle (false));
    // At 1000 px this step is one pixel a line. The lines are counted from the left edge, so the
    // hundredth falls near column 100 and the rest of the width stays empty. Row 25 is clear of
    // the horizontal lines, which at this step reach only 5 rows up from the bottom.
    visualizer.setGridStep (0.001);
    const auto image = renderComponent (visualizer, 1000, 50);
    const auto columns = markedColumns (image, 25, 1, 999);
    ASSERT_FALSE (columns.empty());
    EXPECT_LE (columns.size(), 100u);
    EXPECT_LE (columns.back(), 101);

    visualizer.setGridStep (1.0e-9);  // far too fine to show: paints nothing rather than spinning
    const auto fine = renderComponent (visualizer, 1000, 50);
    EXPECT_TRUE (markedColumns (fine, 25, 1, 999).size() <= 100u);
}

// Width in pixels of the level band along a flat curve at the middle row.
int bandWidth (double level)
{
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.levelFillColour = juce::Colour (0xFFFF0000);
    style.levelEdgeColour = juce::Colour (0xFF0000FF);
    visualizer.setStyle (style);
    visualizer.setLevelHighlightEnabled (true);
    visualizer.setInputLevel (level);
    visualizer.setMixCurve (sampledCurve ([] (double) { return 0.0; }));
    const auto image = renderComponent (visualizer, 400, 100);
    int width = 0;
    for (int x = 0; x < 400; ++x)
    {
        const auto pixel = image.getPixelAt (x, 50);
        // The band recolours the green curve in red and blue, so a pixel counts once these two
        // outweigh the green. Black background gives 0 > 0 and is not counted.
        width += (pixel.getRed() + pixel.getBlue() > pixel.getGreen()) ? 1 : 0;
    }
    return width;
}

TEST (WaveformVisualizer, LevelBandSpansTheInputLevelClampedToTheWholeWidth)
{
    // At 0.5 the count may lie within 20 columns of half the width, which leaves room for the soft
    // edges. At 1.5 the band must fill nearly all 400 columns without passing them. At 0 there is
    // no band at all.
    struct Case { double level; int low, high; };
    for (const auto& c : { Case { 0.0, 0, 0 }, Case { 0.5, 180, 220 }, Case { 1.5, 390, 400 } })
    {
        const int width = bandWidth (c.level);
        EXPECT_GE (width, c.low) << c.level;
        EXPECT_LE (width, c.high) << c.level;
    }
}

TEST (WaveformVisualizer, PaintCursorShowsBrushCircleAndOptionalCrosshair)
{
    struct Case { int radius; bool crosshair; bool circleShown; bool crosshairShown; };
    for (const auto& c : { Case { 20, false, true, false }, Case { 0, true, false, true }, Case { 20, true, true, true } })
    {
        WaveformVisualizer visualizer;
        auto style = probeStyle();
        style.showCrosshair = c.crosshair;
        style.crosshairColour = juce::Colour (0xFF0000FF);
        visualizer.setStyle (style);
        visualizer.setBrushOutlineVisible (true);
        visualizer.setBrushOutlineRadius (c.radius);
        // The position is a fraction of the plot, given before the view has a size: 0.5, 0.5 lands
        // on (100, 100) once it is rendered at 200 x 200.
        visualizer.showPaintCursor (0.5, 0.5);
        const auto image = renderComponent (visualizer, 200, 200);
        // The top of a circle of radius 20 crosses (100, 80), and so does the vertical crosshair
        // line. That line is pure blue, so the red channel answers for the circle alone. The
        // crosshair is read at (10, 100), far from the circle.
        const int circleGrey = strongestNear (image, 100, 80, 1, &juce::Colour::getRed);
        EXPECT_EQ (circleGrey > 80, c.circleShown) << c.radius << c.crosshair;
        EXPECT_EQ (strongestNear (image, 10, 100, 1, &juce::Colour::getBlue) > 100, c.crosshairShown);
    }

    WaveformVisualizer hidden;
    hidden.setStyle (probeStyle());
    hidden.setBrushOutlineVisible (true);
    hidden.setBrushOutlineRadius (20);
    hidden.showPaintCursor (0.5, 0.5);
    hidden.hidePaintCursor();
    EXPECT_EQ (strongestNear (renderComponent (hidden, 200, 200), 100, 80, 1, &juce::Colour::getRed), 0);
}

TEST (WaveformVisualizer, MarqueeIsFilledAndOutlinedUntilCleared)
{
    WaveformVisualizer visualizer;
    visualizer.setStyle (probeStyle());
    // The rectangle covers columns 50 to 150 and rows 50 to 110 in view pixels. The three probes
    // are its faintly tinted inside, its brighter left outline and a point 20 px outside.
    visualizer.setSelectionRect ({ 50.0f, 50.0f, 100.0f, 60.0f });
    auto image = renderComponent (visualizer, 200, 200);
    EXPECT_NEAR (image.getPixelAt (100, 80).getRed(), 0x1A, 2);
    EXPECT_GT (image.getPixelAt (50, 80).getRed(), 0x50);
    EXPECT_EQ (image.getPixelAt (30, 80), juce::Colours::black);

    visualizer.clearSelectionRect();
    image = renderComponent (visualizer, 200, 200);
    EXPECT_EQ (image.getPixelAt (100, 80), juce::Colours::black);
}

TEST (WaveformVisualizer, FadesDarkenTheContentEdgeAndColourThePadding)
{
    WaveformVisualizer visualizer;
    auto style = probeStyle();
    style.paddingTop = 10.0f;
    style.showOuterFade = 1;
    style.outerFadeColour = juce::Colour (0xFF0000FF);
    visualizer.setStyle (style);
    visualizer.setMixCurve (sampledCurve ([] (double) { return 3.0; }));  // along the top edge of the plot
    auto image = renderComponent (visualizer, 200, 110);
    // Value 3 is clamped, so the curve runs along row 10, just below the top padding, where an
    // inner fade is strongest. The green is read here before that fade is switched on, as the
    // figure the second picture must fall below by more than 40.
    const int plainEdge = greenNear (image, 100, 10, 0);
    EXPECT_GT (image.getPixelAt (100, 0).getBlue(), 200);
    EXPECT_LT (image.getPixelAt (100, 9).getBlue(), 40);

    style.showInnerFade = 1;
    visualizer.setStyle (style);
    image = renderComponent (visualizer, 200, 110);
    EXPECT_LT (greenNear (image, 100, 10, 0), plainEdge - 40);
}

TEST (WaveformVisualizer, EqualStyleChangesNothingWhileContentChangesAreReported)
{
    WaveformVisualizer visualizer;
    int changes = 0;
    visualizer.onContentChanged = [&changes] { ++changes; };
    visualizer.setStyle (visualizer.getStyle());
    EXPECT_EQ (changes, 0);

    auto style = visualizer.getStyle();
    style.curveThickness = 3.0f;
    visualizer.setStyle (style);
    visualizer.setMixCurve (identityLine());
    visualizer.setLaneCurve (identityLine());
    // One report each for the style, the mix curve and the lane curve.
    EXPECT_EQ (changes, 3);
    EXPECT_EQ (visualizer.getSettleCount(), 30);
    visualizer.setMixCurve ({});
    visualizer.setMixCurve ({});
    EXPECT_EQ (changes, 4) << "no curve in place of no curve is no change";
}

TEST (WaveformVisualizer, MouseHookReportsEachEventByName)
{
    WaveformVisualizer visualizer;
    visualizer.setBounds (0, 0, 100, 100);
    std::vector<juce::String> names;
    visualizer.onMouseEvent = [&names] (const juce::MouseEvent&, const juce::String& name) { names.push_back (name); };

    const auto event = mouseEventAt (visualizer, { 10.0f, 10.0f });
    visualizer.mouseMove (event);
    visualizer.mouseExit (event);
    visualizer.mouseDown (event);
    visualizer.mouseDrag (event);
    visualizer.mouseUp (event);
    visualizer.mouseDoubleClick (event);
    // Entering is sent too but has no entry in the expected list: the hook is not told of it.
    visualizer.mouseEnter (event);
    const std::vector<juce::String> expected { "mouseMove", "mouseExit", "mouseDown", "mouseDrag", "mouseUp", "mouseDoubleClick" };
    EXPECT_EQ (names, expected);

    // The hook may be cleared at any time, so the view has to check it before each call; calling
    // an empty std::function would throw.
    visualizer.onMouseEvent = nullptr;
    visualizer.mouseDown (event);  // unset hook: skipped
}

} // namespace
