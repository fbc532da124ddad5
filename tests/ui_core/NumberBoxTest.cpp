/*
 * Drives a numeric entry box through its mouse handlers, its text editor's callbacks and its style
 * setter, then reads back the value, the notifications and rendered pixels. A fixture plays the
 * pointer: it remembers where the press was and how long it has lasted, and puts both into the
 * events it sends. A press turns either into a vertical drag that changes the value or into a
 * click that opens the text editor, which then ends by commit or cancel. A closed editor is
 * deleted later from the message queue, so tests that check for the deletion pump messages first.
 */
#include "ui_core/NumberBox.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ui_core::NumberBox;
using widget_test::mouseEvent;

// Runs the message loop for 5 ms so that posted work, such as the deletion of a closed editor,
// gets done. Must be called on the message thread.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// A "Harmonic" box as the harmonic tool uses it: 1 to 200 in whole steps.
struct HarmonicBox
{
    // The starting value is set silently and before the callbacks, so `values` and the counters
    // hold nothing but what a test causes. The callbacks capture `this`, so the fixture must stay
    // where it was built.
    HarmonicBox()
    {
        box.setRange (1.0, 200.0, 1.0);
        box.setValue (100.0, juce::dontSendNotification);
        box.onValueChange = [this] (int v) { values.push_back (v); };
        box.onDragStart = [this] { ++dragStarts; };
        box.onDragEnd = [this] { ++dragEnds; };
    }

    // A press on the box's centre column; each drag comes one 16 ms mouse tick after the last event.
    void press (float y, bool shift = false)
    {
        // Position and time are reset before the event is built, because at() reads both.
        downY = y;
        heldMs = 0;
        box.mouseDown (at (y, shift));
    }
    void drag (float y, bool shift = false, float x = 40.0f)
    {
        heldMs += 16;
        box.mouseDrag (at (y, shift, x));
    }
    // Lets time pass without an event; the next drag or release carries the longer time.
    void hold (int milliseconds) { heldMs += milliseconds; }
    void release (float y, float x = 40.0f) { box.mouseUp (at (y, false, x)); }

    // The press position has a fixed x of 40, so a drag to x 46 counts as 6 px sideways. Events go
    // straight to the handlers, which is why the box needs no window.
    juce::MouseEvent at (float y, bool shift, float x = 40.0f)
    {
        return mouseEvent (box, { x, y }, shift ? juce::ModifierKeys::shiftModifier : 0,
                           juce::Point<float> { 40.0f, downY }, heldMs);
    }

    float downY = 0.0f;
    int heldMs = 0;
    NumberBox box { "Harmonic" };
    std::vector<int> values;
    int dragStarts = 0, dragEnds = 0;
};

TEST (NumberBox, DraggingMovesOnePercentOfTheRangePerFourPixelsTenTimesFinerWithShift)
{
    struct Case { float travel; bool shift; double expected; };
    // Travel becomes value before snapping: 4 px up is +1.99, and 101.99 snaps to 102. With Shift
    // the same 4 px are +0.199, and 100.199 snaps back to 100. 400 px up would reach 299 and stops
    // at 200.
    const Case cases[] = {
        { -4.0f, false, 102.0 },   // 4 px up: 1 % of 199, snapped
        { 4.0f, false, 98.0 },
        { -40.0f, true, 102.0 },   // the same with Shift takes 40 px
        { -4.0f, true, 100.0 },
        { -400.0f, false, 200.0 }, // clamped at the ends
        { 1000.0f, false, 1.0 },
    };
    for (const auto& c : cases)
    {
        HarmonicBox h;
        h.press (20.0f, c.shift);
        h.drag (20.0f + c.travel, c.shift);
        EXPECT_EQ (h.box.getValue(), c.expected) << c.travel << " shift " << c.shift;
    }
}

TEST (NumberBox, TwoPixelsAreStillAClickThreeStartADrag)
{
    HarmonicBox h;
    h.press (20.0f);
    // Travel is measured from the press at 20, not from event to event: the 4 px between these two
    // drags do not add up to a start.
    h.drag (18.0f);
    h.drag (22.0f);
    EXPECT_FALSE (h.box.isDragging());
    EXPECT_EQ (h.dragStarts, 0);
    EXPECT_TRUE (h.values.empty());

    // The pixels spent on reaching the threshold count as well: 3 px are 3 / 4 x 1.99 = 1.49,
    // which gives 101, and the fourth gives 102.
    h.drag (17.0f);
    EXPECT_TRUE (h.box.isDragging());
    EXPECT_EQ (h.dragStarts, 1);
    h.drag (16.0f);
    h.release (16.0f);
    EXPECT_EQ (h.dragEnds, 1);
    EXPECT_FALSE (h.box.isEditing());
    EXPECT_EQ (h.box.getValue(), 102.0);
    // Each drag event notifies synchronously, with the value truncated.
    EXPECT_EQ (h.values, (std::vector<int> { 101, 102 }));
}

TEST (NumberBox, PressingShiftMidDragContinuesWithoutAJump)
{
    HarmonicBox h;
    h.press (100.0f);
    h.drag (80.0f); // 20 px up: +10
    ASSERT_EQ (h.box.getValue(), 110.0);
    // Measured from the press in fine steps, 20 px would be just +0.995, and the value would fall
    // from 110 to 101. A change of the modifier therefore starts again from the current value and
    // position.
    h.drag (80.0f, true); // Shift pressed: new measure from here
    EXPECT_EQ (h.box.getValue(), 110.0);
    h.drag (40.0f, true); // 40 px fine: +2
    EXPECT_EQ (h.box.getValue(), 112.0);
    // Without a new measure the 40 px made with Shift would now count in full, 10 x 1.99 = 19.9,
    // and the value would leap to about 130.
    h.drag (40.0f); // released: again no jump
    EXPECT_EQ (h.box.getValue(), 112.0);
}

TEST (NumberBox, ClickOpensTheEntryWithEverythingSelected)
{
    HarmonicBox h;
    h.box.setSize (80, 40);
    h.press (20.0f);
    h.release (20.0f);
    ASSERT_TRUE (h.box.isEditing());
    auto* editor = h.box.getTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "100");
    // With all three characters selected, the first key typed replaces the old value.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 3));
    // In an 80 x 40 box the editor is inset by 10 px at the sides and 6 px at the top and bottom.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 6, 60, 28));
    EXPECT_TRUE (editor->isVisible());

    // Presses on the box are ignored while editing.
    h.press (20.0f);
    // Taken as a drag, these 20 px would move the value to 110.
    h.drag (0.0f);
    EXPECT_EQ (h.box.getValue(), 100.0);
}

// JUCE calls any press held 300 ms or longer "dragged"; only movement cancels the box's click.
TEST (NumberBox, APressThatDoesNotMoveOpensTheEntryHoweverLongItIsHeld)
{
    struct Case { const char* name; int heldMs; std::vector<juce::Point<float>> path; bool opens; bool drags; };
    // Losing the click and starting a drag are separate outcomes: 6 px sideways cancels the click
    // but starts no drag, since the value follows vertical travel.
    const Case cases[] = {
        { "quick tap", 0, {}, true, false },
        { "slow click", 400, {}, true, false },
        { "click held a second", 1000, {}, true, false },
        { "slow click with a 2 px wobble", 400, { { 40.0f, 18.0f }, { 40.0f, 20.0f } }, true, false },
        { "6 px sideways", 0, { { 46.0f, 20.0f } }, false, false },
        { "3 px up", 0, { { 40.0f, 17.0f } }, false, true },
    };
    for (const auto& c : cases)
    {
        HarmonicBox h;
        h.box.setSize (80, 40);
        h.press (20.0f);
        h.hold (c.heldMs);
        for (auto p : c.path)
            h.drag (p.y, false, p.x);
        const auto end = c.path.empty() ? juce::Point<float> { 40.0f, 20.0f } : c.path.back();
        h.release (end.y, end.x);
        EXPECT_EQ (h.box.isEditing(), c.opens) << c.name;
        EXPECT_EQ (h.dragStarts, c.drags ? 1 : 0) << c.name;
        pumpMessages();
    }
}

TEST (NumberBox, TypedTextIsSnappedAndClamped)
{
    struct Case { const char* typed; bool commit; double expected; };
    // Text without a number, "." or empty, ends at the minimum of 1, as a typed zero would. 42.6
    // snaps to the whole step 43. The last row leaves by Escape, so 150 is dropped and 100 stays.
    const Case cases[] = {
        { "150", true, 150.0 }, { "999", true, 200.0 }, { ".", true, 1.0 }, { "", true, 1.0 },
        { "42.6", true, 43.0 }, { "150", false, 100.0 },
    };
    for (const auto& c : cases)
    {
        HarmonicBox h;
        h.box.startTextEditing();
        auto* editor = h.box.getTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed);
        (c.commit ? editor->onReturnKey : editor->onEscapeKey)();
        EXPECT_EQ (h.box.getValue(), c.expected) << c.typed;
        EXPECT_FALSE (h.box.isEditing());
        pumpMessages();
    }
}

// A committed typed value is an edit like a drag: one drag notification around its change, so a
// parameter attachment makes it one host gesture. No change, no notification.
TEST (NumberBox, ACommittedTypedValueIsReportedAsOneDragAroundItsChange)
{
    struct Case { const char* typed; bool commit; int drags; };
    for (const auto& c : { Case { "150", true, 1 }, Case { "100", true, 0 }, Case { "150", false, 0 } })
    {
        HarmonicBox h;
        std::vector<std::string> heard;
        // These replace the fixture's callbacks and share one list, so the order is checked too:
        // the start must still see the old value 100 and the end the new 150.
        h.box.onDragStart = [&] { heard.push_back ("start " + std::to_string ((int) h.box.getValue())); };
        h.box.onValueChange = [&] (int v) { heard.push_back ("value " + std::to_string (v)); };
        h.box.onDragEnd = [&] { heard.push_back ("end " + std::to_string ((int) h.box.getValue())); };

        h.box.startTextEditing();
        auto* editor = h.box.getTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed);
        (c.commit ? editor->onReturnKey : editor->onEscapeKey)();
        // Pumped before the comparison, so a notification posted for later would show up in the
        // list as well.
        pumpMessages();

        const std::vector<std::string> expected = c.drags == 0 ? std::vector<std::string> {}
                                                               : std::vector<std::string> { "start 100", "value 150", "end 150" };
        EXPECT_EQ (heard, expected) << c.typed << (c.commit ? " committed" : " cancelled");
    }
}

TEST (NumberBox, EditorEndsThroughItsOwnCallbacksAndIsDeletedLater)
{
    struct Case { const char* name; bool commit; bool viaFocusLoss; };
    for (const auto& c : { Case { "return", true, false }, Case { "focus loss", true, true }, Case { "escape", false, false } })
    {
        HarmonicBox h;
        h.box.startTextEditing();
        // A SafePointer turns null when its component is deleted, which lets the test tell a
        // hidden editor from a deleted one.
        juce::Component::SafePointer<juce::TextEditor> editor (h.box.getTextEditor());
        editor->setText ("7");

        // The editor runs these from inside its own message handler: it must survive the call.
        if (c.viaFocusLoss)
            editor->onFocusLost();
        else if (c.commit)
            editor->onReturnKey();
        else
            editor->onEscapeKey();

        ASSERT_NE (editor.getComponent(), nullptr) << c.name;
        EXPECT_FALSE (editor->isVisible()) << c.name;
        // The box lets go of the editor at once, although the component still exists until the
        // messages run.
        EXPECT_EQ (h.box.getTextEditor(), nullptr);
        EXPECT_EQ (h.box.getValue(), c.commit ? 7.0 : 100.0) << c.name;

        pumpMessages();
        EXPECT_EQ (editor.getComponent(), nullptr) << c.name;
        EXPECT_EQ (h.box.getNumChildComponents(), 0);
    }
}

TEST (NumberBox, DestroyingTheBoxWhileEditingOrWithARetiredEditorIsSafe)
{
    auto box = std::make_unique<NumberBox> ("Strength");
    box->startTextEditing();
    juce::Component::SafePointer<juce::TextEditor> retired (box->getTextEditor());
    box->getTextEditor()->onReturnKey();
    ASSERT_NE (retired.getComponent(), nullptr) << "closed, awaiting deletion";
    // A second edit begins before the first editor is deleted, so the box now owns two: one
    // retired and one open.
    box->startTextEditing();
    juce::Component::SafePointer<juce::TextEditor> open (box->getTextEditor());
    ASSERT_NE (open.getComponent(), nullptr);

    box.reset();
    EXPECT_EQ (retired.getComponent(), nullptr) << "the retired editor goes with the box";
    EXPECT_EQ (open.getComponent(), nullptr) << "and so does the open one";
    pumpMessages(); // the pending deletion finds the box gone
}

TEST (NumberBox, EntryAcceptsOnlyAllowedCharactersUpToTheLimit)
{
    struct Case { double minimum; double interval; const char* typed; const char* kept; };
    // Whole steps from 0 allow 5 characters, a minimum below zero makes that 6 to fit the minus,
    // and steps of 0.01 from -100 allow 8. The minus is refused when the minimum is not negative.
    // The range is not applied while typing: 12345 stays although the maximum is 1000.
    const Case cases[] = {
        { 0.0, 1.0, "1234567", "12345" },
        { 0.0, 1.0, "-12", "12" },
        { -100.0, 0.01, "-123.4567", "-123.456" },
        { -100.0, 1.0, "-123456", "-12345" },
        { 0.0, 0.5, "12.5x", "12.5" },
    };
    for (const auto& c : cases)
    {
        NumberBox box ("Value");
        box.setRange (c.minimum, 1000.0, c.interval);
        box.startTextEditing();
        auto* editor = box.getTextEditor();
        // Selecting everything makes the new text replace the current value. insertTextAtCaret
        // passes through the editor's input filter, which setText would bypass.
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        EXPECT_EQ (editor->getText(), c.kept) << c.typed;
    }
}

TEST (NumberBox, ValueTextDecimalsAndSuffix)
{
    struct Case { double interval; double value; bool styled; const char* text; };
    // With a fine interval, smaller magnitudes get more decimals: 2.5 shows one, 0.5 two, 0.05
    // three and 0.0042 four, while zero shows one. The sign plays no part, so -0.25 gets two like
    // 0.5.
    const Case cases[] = {
        { 1.0, 512.0, false, "512" },           // never styled: no suffix
        { 1.0, 512.0, true, "512 smp" },
        { 0.0001, 0.0042, true, "0.0042 smp" },
        { 0.0001, 2.5, true, "2.5 smp" },
        { 0.0001, 0.5, true, "0.50 smp" },
        { 0.0001, 0.05, true, "0.050 smp" },
        { 0.0001, 0.0, true, "0.0 smp" },
        { 0.0001, -0.25, true, "-0.25 smp" },
    };
    for (const auto& c : cases)
    {
        NumberBox box ("Delay");
        // The range comes before the value, so that 512 lies inside it when it is set.
        box.setRange (-1.0, 1024.0, c.interval);
        box.setValue (c.value, juce::dontSendNotification);
        if (c.styled)
        {
            ui_core::NumberBoxStyle style;
            style.suffix = " smp";
            box.setStyle (style);
        }
        EXPECT_EQ (box.getValueText(), c.text) << c.value;
    }

    NumberBox percent ("Strength");
    percent.displaySuffix = "%";
    percent.setValue (40.0);
    EXPECT_EQ (percent.getValueText(), "40%");
    // A custom valueToText supplies the whole text: the "%" still held in displaySuffix is not
    // appended.
    percent.valueToText = [] (double v) { return "x" + juce::String (v, 0); };
    EXPECT_EQ (percent.getValueText(), "x40");
}

TEST (NumberBox, DisabledBoxDimsItsTextsAndIgnoresTheMouse)
{
    ui_core::NumberBoxStyle style;
    style.labelColour = juce::Colour (0xFFFF0000);
    style.valueColour = juce::Colour (0xFF00FF00);
    style.hoverFillColour = juce::Colour (0xFF0000FF);
    style.hoverFillAlpha = 1.0f;

    for (const bool enabled : { true, false })
    {
        HarmonicBox h;
        h.box.setStyle (style);
        h.box.setEnabled (enabled);
        // The handlers are called directly, so the box itself has to turn the mouse away when
        // disabled.
        h.box.mouseEnter (h.at (20.0f, false));
        const auto image = halvo_test::renderComponent (h.box, 80, 40);
        // 102 is 40 % of 255, the opacity of the texts in a disabled box.
        const auto expectedAlpha = enabled ? 255 : 102;
        const auto captionInk = widget_test::boundsOfPixelsNear (image, style.labelColour, 1, 60);
        ASSERT_FALSE (captionInk.isEmpty());
        EXPECT_NEAR (widget_test::maximumAlpha (image, { 0, 6, 80, 13 }), expectedAlpha, 2) << enabled;
        // Hover fill only when enabled; a disabled box uses the rest colours.
        EXPECT_EQ (halvo_test::coloursClose (image.getPixelAt (3, 20), style.hoverFillColour, 4), enabled);

        // 20 px up are 5 x 1.99 = 9.95, which snaps to 110 in the enabled box.
        h.press (20.0f);
        h.drag (0.0f);
        h.release (0.0f);
        EXPECT_EQ (h.box.getValue(), enabled ? 110.0 : 100.0);
        EXPECT_EQ (h.dragEnds, enabled ? 1 : 0);
        h.press (20.0f);
        h.release (20.0f);
        EXPECT_EQ (h.box.isEditing(), enabled);
        // The enabled box is already editing after the click and must stay so; the disabled one
        // must not open its entry by this path either.
        h.box.mouseDoubleClick (h.at (20.0f, false));
        EXPECT_EQ (h.box.isEditing(), enabled);
    }
}

TEST (NumberBox, BackgroundFollowsTheInteractionState)
{
    ui_core::NumberBoxStyle style;
    style.fillColour = juce::Colour (0xFF101010);
    style.fillAlpha = 1.0f;
    style.hoverFillColour = juce::Colour (0xFF0000FF);
    style.hoverFillAlpha = 1.0f;
    style.dragFillColour = juce::Colour (0xFF00FF00);
    style.dragFillAlpha = 1.0f;
    style.editFillColour = juce::Colour (0xFFFF0000);
    style.editFillAlpha = 1.0f;

    HarmonicBox h;
    h.box.setStyle (style);
    // Samples a point near the left edge, where the fill shows and no text does.
    const auto plate = [&] { return halvo_test::renderComponent (h.box, 80, 40).getPixelAt (3, 20); };
    EXPECT_EQ (plate(), style.fillColour);
    h.box.mouseEnter (h.at (20.0f, false));
    EXPECT_EQ (plate(), style.hoverFillColour);
    // No mouseExit is ever sent, so the drag fill, and later the edit fill, must win over the
    // hover fill.
    h.press (20.0f);
    h.drag (10.0f);
    EXPECT_EQ (plate(), style.dragFillColour);
    h.release (10.0f);
    h.box.startTextEditing();
    EXPECT_EQ (plate(), style.editFillColour);
}

TEST (NumberBox, EqualStyleCostsNoRepaintAndSetsTheSuffixOnlyOnChange)
{
    NumberBox box ("Size");
    auto& repaints = widget_test::RepaintCounter::attach (box);
    ui_core::NumberBoxStyle style;
    style.suffix = " ms";
    box.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);
    // Set by hand to differ from the style's suffix: if the equal style were applied again, it
    // would turn back to " ms".
    box.displaySuffix = "%";
    box.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (box.displaySuffix, "%");
}

} // namespace
