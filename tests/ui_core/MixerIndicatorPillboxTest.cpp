#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::MixerIndicatorPillbox;

TEST (MixerIndicatorPillbox, PreferredWidthComesFromTheWiderLetter)
{
    for (const auto& [height, padding] : { std::pair { 14.0f, 4 }, std::pair { 11.0f, 6 }, std::pair { 20.0f, 0 } })
    {
        ui_core::MixerIndicatorPillboxStyle style;
        style.font = juce::Font (height);
        style.paddingX = padding;
        MixerIndicatorPillbox pill;
        pill.setStyle (style);
        const auto widest = std::max (ui_core::painting::glyphWidth (style.font, "N"), ui_core::painting::glyphWidth (style.font, "L"));
        EXPECT_EQ (pill.getPreferredWidth(), juce::roundToInt (2.0f * (widest + 6.0f)) + 2 * padding) << height;
    }

    MixerIndicatorPillbox pill;
    EXPECT_EQ (pill.getWidth(), pill.getPreferredWidth());
    EXPECT_EQ (pill.getHeight(), 14);
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (MixerIndicatorPillbox, AClickOnAHalfRequestsItsToggleAndADragNothing)
{
    MixerIndicatorPillbox pill;
    pill.setSize (40, 14);
    pill.setGainLinkActive (true);
    std::vector<std::pair<char, bool>> requests;
    pill.onAutoNormalizeToggled = [&] (bool on) { requests.emplace_back ('N', on); };
    pill.onGainLinkToggled = [&] (bool on) { requests.emplace_back ('L', on); };

    struct Case { float x; bool dragged; };
    for (const auto& c : { Case { 3.0f, false }, Case { 19.4f, false }, Case { 20.0f, false }, Case { 39.0f, false },
                           Case { 5.0f, true }, Case { 30.0f, true } })
        pill.mouseUp (widget_test::mouseEvent (pill, { c.x, 7.0f }, {}, c.dragged));

    const std::vector<std::pair<char, bool>> expected { { 'N', true }, { 'N', true }, { 'L', false }, { 'L', false } };
    EXPECT_EQ (requests, expected);
    // The pill never switches itself.
    EXPECT_FALSE (pill.isAutoNormalizeActive());
    EXPECT_TRUE (pill.isGainLinkActive());

    pill.onAutoNormalizeToggled = nullptr;
    pill.mouseUp (widget_test::mouseEvent (pill, { 3.0f, 7.0f }));
}

TEST (MixerIndicatorPillbox, SegmentsFillTheirHalvesDividerOnlyWhenNotBothOn)
{
    ui_core::MixerIndicatorPillboxStyle style;
    style.activeFillColour = juce::Colour (0xFF00FF00);
    style.dividerColour = juce::Colour (0xFFFF0000);
    style.borderColour = juce::Colour (0xFF0000FF);
    style.activeBorderColour = juce::Colour (0xFFFFFF00);
    style.textColour = style.activeTextColour = juce::Colours::transparentBlack; // letters out of the way

    struct Case { bool n; bool l; bool leftFilled; bool rightFilled; bool divider; juce::Colour outline; };
    const Case cases[] = {
        { false, false, false, false, true, style.borderColour },
        { true, false, true, false, true, style.activeBorderColour },
        { false, true, false, true, true, style.activeBorderColour },
        { true, true, true, true, false, style.activeBorderColour },
    };
    for (const auto& c : cases)
    {
        MixerIndicatorPillbox pill;
        pill.setStyle (style);
        pill.setAutoNormalizeActive (c.n);
        pill.setGainLinkActive (c.l);
        const auto image = halvo_test::renderComponent (pill, 40, 14);
        const auto fill = [&] (int x) { return halvo_test::coloursClose (image.getPixelAt (x, 7), style.activeFillColour, 4); };
        EXPECT_EQ (fill (8), c.leftFilled) << c.n << c.l;
        EXPECT_EQ (fill (31), c.rightFilled) << c.n << c.l;
        EXPECT_EQ (widget_test::countPixelsNear (image, { 19, 3, 2, 8 }, style.dividerColour, 100, 60) > 0, c.divider) << c.n << c.l;
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (20, 0), c.outline, 40)) << c.n << c.l;
    }
}

TEST (MixerIndicatorPillbox, LettersTakeTheActiveColourOfTheirSegment)
{
    ui_core::MixerIndicatorPillboxStyle style;
    style.textColour = juce::Colour (0xFFFF0000);
    style.activeTextColour = juce::Colour (0xFF0000FF);
    style.activeFillColour = juce::Colour (0xFFFFFFFF);
    MixerIndicatorPillbox pill;
    pill.setStyle (style);
    pill.setGainLinkActive (true);
    const auto image = halvo_test::renderComponent (pill, 40, 14);
    EXPECT_GT (widget_test::countPixelsNear (image, { 0, 0, 20, 14 }, style.textColour, 150, 60), 3);
    EXPECT_GT (widget_test::countPixelsNear (image, { 20, 0, 20, 14 }, style.activeTextColour, 150, 60), 3);
    EXPECT_EQ (widget_test::countPixelsNear (image, { 20, 0, 20, 14 }, style.textColour, 150, 60), 0);
}

TEST (MixerIndicatorPillbox, RepaintsOnlyWhenSomethingChanged)
{
    MixerIndicatorPillbox pill;
    auto& repaints = widget_test::RepaintCounter::attach (pill);
    pill.setAutoNormalizeActive (false);
    pill.setStyle (pill.getStyle());
    EXPECT_EQ (repaints.count(), 0);
    pill.setAutoNormalizeActive (true);
    pill.setGainLinkActive (true);
    EXPECT_EQ (repaints.count(), 2);
    const auto width = pill.getWidth();
    auto style = pill.getStyle();
    style.paddingX = 20;
    pill.setStyle (style);
    EXPECT_EQ (repaints.count(), 3);
    EXPECT_EQ (pill.getWidth(), width); // the owner lays it out
}

} // namespace
