/*
 * Checks a vertical slider's geometry, painting, colours, mouse handling and repaint requests. The
 * tests build a slider, often from a changed style, then read its areas and colours, render it
 * into an image or drive it with synthetic mouse gestures. Tables of cases make a new slider for
 * each case, so no state passes from one to the next. Repaint counters go on after the setup, so
 * that they see the change under test. The closing test paints just the requested areas over an
 * old picture and holds it against a fresh one.
 */
#include "ui_core/VerticalSlider.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::VerticalSlider;
using ui_core::VerticalSliderStyle;
using Rect = juce::Rectangle<float>;

// The expected areas derive from one another: the track is the bounds less `inset` on each side,
// the inner area is the track less the outline and the fill inset, and the fill stands on the
// bottom of the inner area. `effective`, when set, replaces `value` in the fill's height.
struct GeometryCase
{
    const char* what;
    int width, height;
    int inset;
    float outline, fillInset;
    double value;
    std::optional<double> effective;
    Rect track, inner, fill;
};

TEST (VerticalSlider, TrackInnerAreaAndFillFollowStyleAndValue)
{
    // At 20 x 100 with inset 2 the track is 16 x 96, and 1 + 3 more per side leaves 8 x 88, from y
    // 6 to 94. An effective amount of 0.8 fills 0.8 x 88 = 70.4, so the fill starts at 94 - 70.4 =
    // 23.6. In the 6 x 6 slider the track is 2 x 2: the inner size stops at 0 while its corner
    // still moves to 6, 6.
    const GeometryCase cases[] = {
        { "default style, half", 20, 100, 2, 1.0f, 3.0f, 0.5, {}, { 2, 2, 16, 96 }, { 6, 6, 8, 88 }, { 6, 50, 8, 44 } },
        { "empty", 20, 100, 2, 1.0f, 3.0f, 0.0, {}, { 2, 2, 16, 96 }, { 6, 6, 8, 88 }, { 6, 94, 8, 0 } },
        { "full", 20, 100, 2, 1.0f, 3.0f, 1.0, {}, { 2, 2, 16, 96 }, { 6, 6, 8, 88 }, { 6, 6, 8, 88 } },
        { "effective amount shown", 20, 100, 2, 1.0f, 3.0f, 0.3, 0.8, { 2, 2, 16, 96 }, { 6, 6, 8, 88 }, { 6, 23.6f, 8, 70.4f } },
        { "effective amount clamped", 20, 100, 2, 1.0f, 3.0f, 0.3, 1.5, { 2, 2, 16, 96 }, { 6, 6, 8, 88 }, { 6, 6, 8, 88 } },
        { "no insets, thick outline", 30, 50, 0, 2.0f, 0.0f, 0.5, {}, { 0, 0, 30, 50 }, { 2, 2, 26, 46 }, { 2, 25, 26, 23 } },
        { "negative fill inset counts as 0", 30, 50, 0, 1.0f, -4.0f, 1.0, {}, { 0, 0, 30, 50 }, { 1, 1, 28, 48 }, { 1, 1, 28, 48 } },
        { "too small for the insets", 6, 6, 2, 1.0f, 3.0f, 1.0, {}, { 2, 2, 2, 2 }, { 6, 6, 0, 0 }, { 6, 6, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VerticalSliderStyle style;
        style.inset = c.inset;
        style.outlineThickness = c.outline;
        style.fillInset = c.fillInset;
        VerticalSlider slider (style);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value);
        slider.setEffectiveAmount (c.effective);
        slider.setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (slider.getTrackBounds(), c.track);
        EXPECT_EQ (slider.innerArea(), c.inner);
        const auto fill = slider.fillArea();
        // Fractional heights such as 70.4 are rounded in float, so top and height get a tolerance;
        // left and width are whole pixels and must match exactly.
        EXPECT_NEAR (fill.getY(), c.fill.getY(), 1.0e-3f);
        EXPECT_NEAR (fill.getHeight(), c.fill.getHeight(), 1.0e-3f);
        EXPECT_EQ (fill.getX(), c.fill.getX());
        EXPECT_EQ (fill.getWidth(), c.fill.getWidth());
    }
}

TEST (VerticalSlider, PaintsFillBelowTheValueAndOutlineAroundTheTrack)
{
    VerticalSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);
    // With the default style at 0.5 the fill spans x 6 to 14 and y 50 to 94, and x 2 is the column
    // of the one-pixel outline. Alpha 0 above the fill shows that the slider paints no background
    // of its own.
    const auto image = halvo_test::renderComponent (slider, 20, 100);

    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (10, 90), juce::Colour (0xFFD3D3D3), 6)) << "fill near its bottom";
    EXPECT_GT (image.getPixelAt (10, 52).getBrightness(), image.getPixelAt (10, 90).getBrightness()) << "brighter top";
    EXPECT_EQ (image.getPixelAt (10, 40).getAlpha(), 0) << "above the fill";
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (2, 50), juce::Colours::grey)) << "outline";
    EXPECT_EQ (image.getPixelAt (0, 50).getAlpha(), 0) << "outside the inset";
}

TEST (VerticalSlider, ValueLineSitsOnTheFillTop)
{
    VerticalSliderStyle style;
    style.valueLineThickness = 2.0f;
    style.fillColour = juce::Colour (0xFF0000FF);
    style.fillHighlight = 0.0f;
    style.outlineColour = juce::Colour (0xFFFF0000);
    style.valueLineMix = 0.0f;
    VerticalSlider slider (style);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);
    const auto image = halvo_test::renderComponent (slider, 20, 100);

    // Fill top at y 50: the line covers 49 to 51 in the outline's colour, the fill below stays blue.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (10, 49), juce::Colour (0xFFFF0000)));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (10, 50), juce::Colour (0xFFFF0000)));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (10, 60), juce::Colour (0xFF0000FF)));
}

struct StateCase
{
    const char* what;
    bool enabled, hovered, dragging;
    juce::uint32 outline, fill;
};

TEST (VerticalSlider, StateColoursFollowTheRules)
{
    // Disabled wins over hover and drag, and a drag wins over hover: "dragged while hovered"
    // expects the same colours as a plain drag.
    const StateCase cases[] = {
        { "normal", true, false, false, 0xFF808080, 0xFFD3D3D3 },
        { "hovered", true, true, false, 0xFFD3D3D3, 0xFFFFFFFF },
        { "dragged", true, false, true, 0xFFFFFFFF, 0xFFFFFFFF },
        { "dragged while hovered", true, true, true, 0xFFFFFFFF, 0xFFFFFFFF },
        { "disabled while hovered", false, true, false, 0xFF555555, 0xFF808080 },
        { "disabled while dragged", false, false, true, 0xFF555555, 0xFF808080 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VerticalSlider slider;
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 20, 100);
        if (c.hovered)
            halvo_test::hover (slider, { 10, 50 });
        // Held in an optional since just some cases press. The gesture has to stay open while the
        // colours are read, because they belong to a drag in progress.
        std::optional<halvo_test::MouseGesture> drag;
        if (c.dragging)
            drag.emplace (slider, juce::Point<float> (10, 50));
        // Disabling comes after the hover and the press, so the slider has already entered those
        // states when it is disabled.
        slider.setEnabled (c.enabled);

        EXPECT_EQ (slider.currentOutlineColour(), juce::Colour (c.outline));
        EXPECT_EQ (slider.currentFillColour(), juce::Colour (c.fill));
        if (drag)
            drag->release();
    }

    // A transparent drag colour falls back to the normal colour, not the hover colour.
    VerticalSliderStyle style;
    // The slider is hovered as well, so a fallback to the hover colour would show 0xFFD3D3D3
    // instead of grey. The caption keeps its own drag colour, as the outline's fallback does not
    // touch it.
    style.outlineDragColour = {};
    VerticalSlider slider (style);
    slider.setBounds (0, 0, 20, 100);
    halvo_test::hover (slider, { 10, 50 });
    halvo_test::MouseGesture drag (slider, { 10, 50 });
    EXPECT_EQ (slider.currentOutlineColour(), juce::Colours::grey);
    EXPECT_EQ (slider.currentCaptionColour(), style.captionDragColour);
    drag.release();
}

struct DragCase
{
    const char* what;
    bool ctrl;
    float movedDown;
    double start;
    double expected;
};

TEST (VerticalSlider, DragsMoveByTheDistanceOverTheTrackHeight)
{
    // The divisor is the track height, 100 - 2 x 2 = 96, not the 88 of the inner area: 48 / 96 =
    // 0.5, and 24 / 96 = 0.25 taken from 0.5 leaves 0.25. Moving by 47.6 counts as 48 whole
    // pixels; unrounded it would give about 0.4958, well outside the tolerance.
    const DragCase cases[] = {
        { "48 up adds half the range", false, -48.0f, 0.0, 0.5 },
        { "with Ctrl a tenth of that", true, -48.0f, 0.0, 0.05 },
        { "down subtracts", false, 24.0f, 0.5, 0.25 },
        { "clamped at the top", false, -200.0f, 0.5, 1.0 },
        { "clamped at the bottom", false, 200.0f, 0.5, 0.0 },
        { "rounded to whole pixels", false, -47.6f, 0.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VerticalSlider slider;
        slider.setRange (0.0, 1.0);
        slider.setValue (c.start, juce::dontSendNotification);
        slider.setBounds (0, 0, 20, 100);
        int starts = 0, ends = 0;
        slider.onDragStart = [&] { ++starts; };
        slider.onDragEnd = [&] { ++ends; };

        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        // The press at y 70 lies away from the fill top of each start value (94 for 0.0, 50 for
        // 0.5), so a slider that jumped to the pointer would change its value at once.
        halvo_test::MouseGesture drag (slider, { 10, 70 }, mods);
        EXPECT_DOUBLE_EQ (slider.getValue(), c.start) << "the value never jumps to the pointer";
        EXPECT_TRUE (slider.isDragging());
        drag.dragTo ({ 10, 70 + c.movedDown });
        drag.release();

        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-9);
        EXPECT_EQ (starts, 1);
        EXPECT_EQ (ends, 1);
        EXPECT_FALSE (slider.isDragging());
    }
}

TEST (VerticalSlider, DragStartsFromTheValueNotTheEffectiveAmount)
{
    VerticalSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.3, juce::dontSendNotification);
    slider.setEffectiveAmount (0.8);
    slider.setBounds (0, 0, 20, 100);
    int changes = 0;
    slider.onValueChange = [&] { ++changes; };

    halvo_test::MouseGesture drag (slider, { 10, 50 });
    // 24 pixels up is 24 / 96 = 0.25, so 0.3 becomes 0.55; from the effective amount of 0.8 it
    // would have run into the top at 1.0. The single move gives one change notification and the
    // release adds none.
    drag.dragTo ({ 10, 26 });
    drag.release();
    EXPECT_NEAR (slider.getValue(), 0.55, 1.0e-9);
    EXPECT_EQ (changes, 1);
}

TEST (VerticalSlider, DoubleClickPrefersTheOwnersCallback)
{
    VerticalSlider slider;
    slider.setBounds (0, 0, 20, 100);
    int calls = 0;
    slider.onDoubleClick = [&] { ++calls; };
    halvo_test::doubleClick (slider, { 10, 50 });
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (slider.getTextEntry().isActive());

    // With the callback gone, the same gesture falls through to the built-in text entry, which
    // then stays open for the checks below.
    slider.onDoubleClick = nullptr;
    halvo_test::doubleClick (slider, { 10, 50 });
    EXPECT_TRUE (slider.getTextEntry().isActive());

    // While the entry is open, presses and drags leave the value alone.
    slider.setValue (0.0, juce::dontSendNotification);
    halvo_test::MouseGesture drag (slider, { 10, 50 });
    drag.dragTo ({ 10, 0 });
    EXPECT_FALSE (slider.isDragging());
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    drag.release();
    slider.getTextEntry().finish (false);
}

TEST (VerticalSlider, EqualInputsCauseNoRepaint)
{
    VerticalSliderStyle style;
    style.caption = "A";
    VerticalSlider slider (style);
    slider.setBounds (0, 0, 20, 100);
    halvo_test::RepaintCounter probe (slider);

    auto same = style;
    same.caption = juce::String ("A"); // another string, the same text
    slider.setStyle (same);
    slider.setEffectiveAmount (std::nullopt);
    EXPECT_EQ (probe.count(), 0);

    slider.setEffectiveAmount (0.4);
    slider.setEffectiveAmount (0.4);
    EXPECT_EQ (probe.count(), 1);

    probe.reset();
    same.caption = "B";
    slider.setStyle (same);
    EXPECT_EQ (probe.count(), 1);
}

TEST (VerticalSlider, CaptionIsDrawnAtTheTopInItsStateColour)
{
    VerticalSliderStyle style;
    // Transparent fill and outline leave the caption as the source of opaque pixels in the normal
    // state; the plain picture proves that the sampled top area is empty without it.
    style.fillColour = {};
    style.outlineColour = {};
    VerticalSlider slider (style);
    slider.setBounds (0, 0, 30, 100);
    const auto plain = halvo_test::renderComponent (slider);

    style.caption = "M";
    slider.setStyle (style);
    const auto captioned = halvo_test::renderComponent (slider);
    EXPECT_GT (halvo_test::countOpaquePixels (captioned, { 2, 5, 26, 14 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (captioned, { 0, 25, 30, 75 }), 0) << "only at the top";
    EXPECT_EQ (halvo_test::countOpaquePixels (plain, { 2, 5, 26, 14 }), 0);

    halvo_test::hover (slider, { 15, 50 });
    const auto hovered = halvo_test::renderComponent (slider);
    EXPECT_TRUE (halvo_test::imagesDiffer (captioned, hovered));
}

} // namespace

TEST (VerticalSlider, AnEffectiveAmountRepaintsOnlyTheRowsItsFillTopMoves)
{
    struct Case { const char* name; double from, to; int repaints; };
    // The inner area is 88 pixels high: 0.001 moves the fill top by 0.088 pixel, which asks for
    // nothing, while 0.1 moves it by 8.8 pixels, far less than the limit of 40 rows.
    const Case cases[] = {
        { "a tenth of a pixel", 0.5, 0.501, 0 },
        { "ten pixels", 0.5, 0.6, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VerticalSliderStyle style;
        // With a flat fill, only the rows the top passes over change colour.
        style.fillHighlight = 0.0f;
        VerticalSlider slider (style);
        slider.setRange (0.0, 1.0);
        slider.setEffectiveAmount (c.from);
        halvo_test::renderComponent (slider, 20, 100);
        halvo_test::RepaintCounter probe (slider);
        slider.setEffectiveAmount (c.to);
        EXPECT_EQ (probe.count(), c.repaints);
        for (const auto& area : probe.areas())
            EXPECT_LT (area.getHeight(), 40) << "not the whole slider";
        ASSERT_TRUE (slider.getEffectiveAmount().has_value());
        EXPECT_DOUBLE_EQ (*slider.getEffectiveAmount(), c.to);
    }
}

namespace
{
// The slider on an opaque backdrop, painted whole or only through `clip`, over `image`.
void paintOnBackdrop (VerticalSlider& slider, juce::Image& image, const juce::RectangleList<int>* clip = nullptr)
{
    juce::Graphics g (image);
    if (clip != nullptr)
        g.reduceClipRegion (*clip);
    // Laid down anew before each paint of the slider, within the same clip: the fill used below is
    // translucent and would otherwise build up over its old pixels.
    g.fillAll (juce::Colour (0xff202024));
    slider.paintEntireComponent (g, true);
}
} // namespace

// What an effective amount repaints stays inside the inner area (the outline keeps its pixels),
// and the picture renewed only there equals the slider painted afresh: with a gradient fill,
// rounded corners and a value line, and with an outline the fill comes close to.
TEST (VerticalSlider, AnEffectiveAmountsRepaintRenewsThePictureExactly)
{
    struct Case { const char* name; float corner, outline, fillInset, valueLine, highlight; double from, to; };
    // In each case inset, outline and fill inset come to 4 pixels a side, leaving an inner area 82
    // high, from y 4 to 86. The first case thus lifts the fill top from 86 - 28.7 = 57.3 to 86 -
    // 50.84 = 35.16.
    const Case cases[] = {
        { "rounded, gradient", 6.0f, 1.0f, 2.0f, 0.0f, 0.1f, 0.35, 0.62 },
        { "value line, falling", 6.0f, 1.0f, 2.0f, 2.0f, 0.1f, 0.8, 0.3 },
        { "thick outline, no inset", 8.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.1, 0.97 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VerticalSliderStyle style;
        style.inset = 1;
        style.cornerRadius = c.corner;
        style.outlineThickness = c.outline;
        style.fillInset = c.fillInset;
        style.valueLineThickness = c.valueLine;
        style.fillHighlight = c.highlight;
        style.fillColour = juce::Colour (0xb8e05a4a);
        VerticalSlider slider (style);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 24, 90);
        slider.setEffectiveAmount (c.from);

        juce::Image renewed (juce::Image::ARGB, 24, 90, true);
        // Starts as the whole picture at the old amount. The clipped paint later goes over this
        // same image, so a pixel that needed repainting but was not asked for keeps its old
        // colour.
        paintOnBackdrop (slider, renewed);
        juce::RectangleList<int> asked;
        {
            halvo_test::RepaintCounter probe (slider);
            slider.setEffectiveAmount (c.to);
            asked = probe.areas();
        }
        ASSERT_FALSE (asked.isEmpty());
        const auto inner = slider.innerArea().getSmallestIntegerContainer();
        for (const auto& area : asked)
            EXPECT_TRUE (inner.contains (area)) << area.toString() << " outside " << inner.toString();

        paintOnBackdrop (slider, renewed, &asked);
        juce::Image fresh (juce::Image::ARGB, 24, 90, true);
        paintOnBackdrop (slider, fresh);
        // JUCE lays an anti-aliased rim a level or three differently when a shape is filled through
        // a clip that starts inside it: that much is allowed, nothing more.
        EXPECT_LE (halvo_test::largestChannelDifference (renewed, fresh), 3);
    }
}
