/*
 * Checks a small two-part pill, with "N" for auto-normalise on the left and "L" for gain link on
 * the right. A click asks for a change through a callback but leaves the state alone; the owner is
 * expected to answer with setAutoNormalizeActive or setGainLinkActive. Those setters and the style
 * decide what is drawn, and a call that changes nothing must not repaint. Clicks are made with
 * synthetic gestures, drawing is checked on rendered pixels.
 */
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
    // Glyphs of 9.2 ("N") and 8.1 ("L") px with padding 4: round (2 x 15.2) + 8 = 38.
    EXPECT_EQ (MixerIndicatorPillbox::widthForGlyph (9.2f, 4), 38);
    // The same 30.4 rounds to 30 and no padding is added, which shows that padding counts once on
    // each side of the pill and not once per letter.
    EXPECT_EQ (MixerIndicatorPillbox::widthForGlyph (9.2f, 0), 30);
    // Halves go to the even neighbour.
    EXPECT_EQ (MixerIndicatorPillbox::widthForGlyph (9.25f, 4), 38); // 30.5
    EXPECT_EQ (MixerIndicatorPillbox::widthForGlyph (9.75f, 4), 40); // 31.5

    // The widest of the two letters in the style's font decides.
    for (const auto& [height, padding] : { std::pair { 14.0f, 4 }, std::pair { 11.0f, 6 }, std::pair { 20.0f, 0 } })
    {
        ui_core::MixerIndicatorPillboxStyle style;
        style.font = juce::Font (height);
        style.paddingX = padding;
        MixerIndicatorPillbox pill;
        pill.setStyle (style);
        // Measured here with the same glyph function instead of fixed numbers, so the check does
        // not depend on the metrics of the font the machine supplies.
        const auto n = ui_core::painting::glyphWidth (style.font, "N");
        const auto l = ui_core::painting::glyphWidth (style.font, "L");
        EXPECT_EQ (pill.getPreferredWidth(), MixerIndicatorPillbox::widthForGlyph (std::max (n, l), padding)) << height;
    }

    // A new pill sizes itself to its preferred width. Later style changes do not resize it, as the
    // last test in this group shows.
    MixerIndicatorPillbox pill;
    EXPECT_EQ (pill.getWidth(), pill.getPreferredWidth());
    EXPECT_EQ (pill.getHeight(), 14);
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// A press on a half that does not move asks for that half's toggle however long it is held (JUCE
// calls a press held 300 ms "dragged"); a press that moves asks for nothing.
TEST (MixerIndicatorPillbox, AClickOnAHalfRequestsItsToggleAndADragNothing)
{
    // At a width of 40 the halves meet at x = 20. Gain link starts on and auto-normalise off, so a
    // request for "L" carries false and one for "N" carries true: the value sent is the opposite
    // of the current state.
    MixerIndicatorPillbox pill;
    pill.setSize (40, 14);
    pill.setGainLinkActive (true);
    std::vector<std::pair<char, bool>> requests;
    pill.onAutoNormalizeToggled = [&] (bool on) { requests.emplace_back ('N', on); };
    pill.onGainLinkToggled = [&] (bool on) { requests.emplace_back ('L', on); };

    struct Case { const char* name; float x; int heldMs; float moveBy; std::vector<std::pair<char, bool>> expected; };
    // 19.4 and 20.0 pin the border: the middle itself belongs to the right half. Since the pill
    // does not change its own state, each row starts from the same one and repeated clicks on a
    // half keep asking for the same value.
    const Case cases[] = {
        { "quick tap on N", 3.0f, 0, 0.0f, { { 'N', true } } },
        { "quick tap left of the middle", 19.4f, 0, 0.0f, { { 'N', true } } },
        { "quick tap on the middle", 20.0f, 0, 0.0f, { { 'L', false } } },
        { "quick tap on L", 39.0f, 0, 0.0f, { { 'L', false } } },
        { "slow click on N", 5.0f, 400, 0.0f, { { 'N', true } } },
        { "slow click on L", 30.0f, 1200, 0.0f, { { 'L', false } } },
        { "slow click with a 2 px wobble", 30.0f, 400, 2.0f, { { 'L', false } } },
        { "drag on N", 5.0f, 0, 6.0f, {} },
        { "slow drag on L", 30.0f, 500, 5.0f, {} },
    };
    for (const auto& c : cases)
    {
        requests.clear();
        // Creating the gesture already presses the button at that point; the hold, the moves and
        // the release then follow in order.
        halvo_test::MouseGesture gesture (pill, { c.x, 7.0f });
        gesture.hold (c.heldMs);
        if (c.moveBy != 0.0f)
            gesture.dragTo ({ c.x + c.moveBy, 7.0f });
        // Moves under 4 px are the wobble row: 30 to 32 and back to 30 before the release, which
        // must still count as a click. The 5 and 6 px moves are released where they ended.
        if (c.moveBy != 0.0f && c.moveBy < 4.0f)
            gesture.dragTo ({ c.x, 7.0f }); // and back
        gesture.release();
        EXPECT_EQ (requests, c.expected) << c.name;
    }
    // The pill never switches itself.
    EXPECT_FALSE (pill.isAutoNormalizeActive());
    EXPECT_TRUE (pill.isGainLinkActive());

    // A drag that comes back to where it started is still a drag.
    requests.clear();
    // Goes 6 px away and returns, so the release point equals the press point. Comparing those two
    // alone would take this for a click; the furthest move has to be remembered.
    halvo_test::MouseGesture outAndBack (pill, { 10.0f, 7.0f });
    outAndBack.dragTo ({ 16.0f, 7.0f });
    outAndBack.dragTo ({ 10.0f, 7.0f });
    outAndBack.release();
    EXPECT_TRUE (requests.empty());

    // A click on a half without a callback must pass quietly, and the other half's callback must
    // not be called in its place.
    pill.onAutoNormalizeToggled = nullptr;
    halvo_test::click (pill, { 3.0f, 7.0f });
    EXPECT_TRUE (requests.empty());
}

TEST (MixerIndicatorPillbox, SegmentsFillTheirHalvesDividerOnlyWhenNotBothOn)
{
    ui_core::MixerIndicatorPillboxStyle style;
    style.activeFillColour = juce::Colour (0xFF00FF00);
    style.dividerColour = juce::Colour (0xFFFF0000);
    style.borderColour = juce::Colour (0xFF0000FF);
    style.activeBorderColour = juce::Colour (0xFFFFFF00);
    style.textColour = style.activeTextColour = juce::Colours::transparentBlack; // letters out of the way

    // One active half is enough for the active border colour. The divider separates the halves in
    // every state but the one where both are filled.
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
        // Samples at half height, x = 8 for the left half and x = 31 for the right, well away from
        // the border and the middle.
        const auto fill = [&] (int x) { return halvo_test::coloursClose (image.getPixelAt (x, 7), style.activeFillColour, 4); };
        EXPECT_EQ (fill (8), c.leftFilled) << c.n << c.l;
        EXPECT_EQ (fill (31), c.rightFilled) << c.n << c.l;
        // The strip is 2 px wide around the middle and leaves out 3 px at top and bottom, so the
        // border cannot be mistaken for the divider. Any matching pixel counts, since a thin line
        // may be blended over two columns.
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
    // Only "L" is on, so one image shows both letter colours: red in the left 20 px and blue in
    // the right. The last check makes sure that the inactive colour is gone from the active half.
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
    // Both calls hand over what the pill already has, its default off state and its own style, so
    // nothing may be repainted. Afterwards each real change adds exactly one.
    pill.setAutoNormalizeActive (false);
    pill.setStyle (pill.getStyle());
    EXPECT_EQ (repaints.count(), 0);
    pill.setAutoNormalizeActive (true);
    pill.setGainLinkActive (true);
    EXPECT_EQ (repaints.count(), 2);
    // More padding raises the preferred width, but the bounds have to stay as they are: applying a
    // style must not disturb a layout the owner has made.
    const auto width = pill.getWidth();
    auto style = pill.getStyle();
    style.paddingX = 20;
    pill.setStyle (style);
    EXPECT_EQ (repaints.count(), 3);
    EXPECT_EQ (pill.getWidth(), width); // the owner lays it out
}

} // namespace
