/*
 * Checks a button that shows a title line and a value line or level meter, used to pick a
 * modulation source. It keeps separate looks for its active and inactive states and repaints only
 * when a change can be seen. The tests count repaints around state, style and level changes, and
 * compare rendered images to catch drawing that was kept from an earlier text or size. Mouse
 * events are passed in directly to tell right clicks from normal ones and to produce the hover
 * look.
 */
#include "ui_core/ModSourceChip.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

using ui_core::ModSourceChip;

TEST (ModSourceChip, LinesSplitTheInnerArea)
{
    struct Case
    {
        int width, height, lineGap;
        juce::Rectangle<float> title, value;
    };
    // The chip keeps 6 px free at the sides and 4 px at top and bottom. 60 x 40 leaves 48 x 32;
    // less the gap of 2 that is 15 px per line, and the second starts at 4 + 15 + 2 = 21. At 10 x
    // 6 nothing is left, so both lines collapse to empty at (6, 4) instead of getting negative
    // sizes.
    const Case cases[] = {
        { 60, 40, 2, { 6, 4, 48, 15 }, { 6, 21, 48, 15 } },
        { 80, 33, 3, { 6, 4, 68, 11 }, { 6, 18, 68, 11 } },
        { 10, 6, 2, { 6, 4, 0, 0 }, { 6, 4, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        ModSourceChip chip ("lfo 1");
        // A new chip is not active, so currentStyle returns the inactive look; that is why the
        // changed copy goes back through setInactiveStyle.
        auto style = chip.currentStyle();
        style.lineGap = c.lineGap;
        chip.setInactiveStyle (style);
        chip.setBounds (0, 0, c.width, c.height);
        const auto lines = chip.computeLines();
        EXPECT_EQ (lines.title, c.title) << c.width << "x" << c.height;
        EXPECT_EQ (lines.value, c.value) << c.width << "x" << c.height;
    }
}

TEST (ModSourceChip, TitleIsUpperCasedAndValueStartsOff)
{
    ModSourceChip chip ("lfo 1");
    chip.setBounds (0, 0, 60, 40);
    // Only the shown title is upper-cased. The button text stays as given, so code that reads it
    // back gets the original spelling.
    EXPECT_EQ (chip.getButtonText(), "lfo 1");
    EXPECT_EQ (chip.getValueText(), "Off");
    EXPECT_EQ (chip.shownValue(), "Off");
    EXPECT_EQ (chip.shownTitle(), "LFO 1");
}

TEST (ModSourceChip, APaintedChipShowsANewButtonTextAndItsMeterFollowsANewSize)
{
    // Paints keep the title's layout and the meter's outline while nothing they depend on changes.
    ui_core::ModSourceChipStyle style;
    style.showMeter = true;
    ModSourceChip chip ("lfo 1");
    chip.setInactiveStyle (style);
    chip.setLevel (0.5f);
    chip.setBounds (0, 0, 60, 40);
    // This first paint fills whatever the chip keeps between paints. Without it, the rename and
    // the resize below would have nothing outdated to show.
    const auto first = halvo_test::renderComponent (chip);

    chip.setButtonText ("env 2");
    const auto renamed = halvo_test::renderComponent (chip);
    EXPECT_EQ (chip.shownTitle(), "ENV 2");
    EXPECT_TRUE (halvo_test::imagesDiffer (first, renamed));

    chip.setSize (90, 34);
    // A chip that was never painted at the old size serves as the reference. It gets the same
    // text, style, level and bounds, so any difference in the images comes from something the
    // resized chip kept.
    ModSourceChip fresh ("env 2");
    fresh.setInactiveStyle (style);
    fresh.setLevel (0.5f);
    fresh.setBounds (0, 0, 90, 34);
    EXPECT_FALSE (halvo_test::imagesDiffer (halvo_test::renderComponent (fresh), halvo_test::renderComponent (chip)));
}

TEST (ModSourceChip, LevelIsClampedAndTinyChangesIgnored)
{
    ModSourceChip chip ("env");
    auto style = chip.currentStyle();
    style.showMeter = true;
    chip.setInactiveStyle (style);
    // Size and style are set before the counter is attached, so the repaints they cause are not
    // counted.
    chip.setSize (60, 40);
    halvo_test::RepaintCounter repaints (chip);
    // From 0, a step this small is dropped entirely: the level itself stays at 0. The following
    // 2.0 is held at the upper limit of 1 and repaints once.
    chip.setLevel (0.00005f);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_FLOAT_EQ (chip.getLevel(), 0.0f);
    chip.setLevel (2.0f);
    EXPECT_FLOAT_EQ (chip.getLevel(), 1.0f);
    EXPECT_EQ (repaints.count(), 1);
}

TEST (ModSourceChip, ALevelThatMovesNoPixelOfTheMeterRepaintsNothing)
{
    // The meter's fill spans the value line's width less the track's insets (some 40 px here):
    // a change moving its edge by less than a quarter pixel is not shown, however it is reached.
    struct Case { const char* name; bool meter; float to; int steps; int fewest, most; };
    // With some 40 px of fill, 0.003 of level is 0.12 px and 0.02 is 0.8 px. The long creep covers
    // 4 px, about 16 quarter pixels, so it must repaint now and then although each single step is
    // far too small to show; comparing only with the previous level would repaint never.
    const Case cases[] = {
        { "creeping 0.12 px", true, 0.503f, 10, 0, 0 },
        { "one jump of 0.8 px", true, 0.52f, 1, 1, 1 },
        { "creeping 4 px in 0.04 px steps", true, 0.6f, 100, 8, 20 },
        { "meter hidden", false, 0.9f, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModSourceChip chip ("env");
        auto style = chip.currentStyle();
        style.showMeter = c.meter;
        chip.setInactiveStyle (style);
        chip.setSize (60, 40);
        chip.setLevel (0.5f);
        // Painted once before counting, so the level on show is 0.5 and later levels are measured
        // against a meter that has really been drawn.
        halvo_test::renderComponent (chip);
        halvo_test::RepaintCounter repaints (chip);
        for (int step = 1; step <= c.steps; ++step)
            chip.setLevel (0.5f + (c.to - 0.5f) * (float) step / (float) c.steps);
        EXPECT_GE (repaints.count(), c.fewest);
        EXPECT_LE (repaints.count(), c.most);
        EXPECT_NEAR (chip.getLevel(), c.to, 1.0e-6f) << "the level itself is kept";
    }
}

TEST (ModSourceChip, ActiveStyleRepaintsOnlyWhileActive)
{
    ModSourceChip chip ("env");
    chip.setSize (60, 40);
    halvo_test::RepaintCounter repaints (chip);

    ui_core::ModSourceChipStyle activeLook;
    activeLook.backgroundColour = juce::Colours::red;
    // setStyle stores the look for the active state, while setInactiveStyle holds the other one.
    // The look becomes visible, and costs its repaint, when the chip is made active.
    chip.setStyle (activeLook);
    EXPECT_EQ (repaints.count(), 0) << "not active: stored only";

    chip.setActive (true);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (chip.currentStyle().backgroundColour, juce::Colours::red);

    activeLook.backgroundColour = juce::Colours::green;
    // The second call hands over an equal style and must be ignored, which leaves the total at 2.
    chip.setStyle (activeLook);
    chip.setStyle (activeLook);
    EXPECT_EQ (repaints.count(), 2);

    chip.setOn (true);
    // Switching on twice counts once; together with the selection that makes two more, 4 in all.
    chip.setOn (true);
    chip.setSelected (true);
    EXPECT_EQ (repaints.count(), 4);
}

TEST (ModSourceChip, RightClickGoesToItsCallbackOnly)
{
    ModSourceChip chip ("lfo");
    chip.setBounds (0, 0, 60, 40);
    int clicks = 0;
    chip.onClick = [&clicks] { ++clicks; };

    const auto rightClick = halvo_test::mouseEventAt (chip, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    chip.mouseDown (rightClick); // no callback set: nothing at all
    // juce::Button keeps mouseUp protected, so the call goes through juce::Component, where it is
    // public. It is virtual and still reaches the chip's own handling.
    static_cast<juce::Component&> (chip).mouseUp (rightClick);
    EXPECT_FALSE (chip.isDown());

    int rightClicks = 0;
    chip.onRightClick = [&rightClicks] (const juce::MouseEvent&) { ++rightClicks; };
    chip.mouseDown (rightClick);
    static_cast<juce::Component&> (chip).mouseUp (rightClick);
    // Button clicks may be delivered through the message loop. Running it for 20 ms gives a
    // wrongly triggered onClick the chance to show up before the counts are compared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
}

TEST (ModSourceChip, MeterShowsTheLevelInTheStateColour)
{
    ModSourceChip chip ("env");
    ui_core::ModSourceChipStyle style;
    style.showMeter = true;
    style.meterFillOnColour = juce::Colours::lime;
    style.meterFillColour = juce::Colours::red;
    chip.setInactiveStyle (style);
    // A full meter reaches past the middle of the line, so the pixel at x = 30 is sure to lie in
    // the fill. Its colour then depends on the on state alone.
    chip.setLevel (1.0f);
    chip.setBounds (0, 0, 60, 40); // second line (6, 21, 48, 15): meter centred at y 28.5

    const auto off = halvo_test::renderComponent (chip);
    EXPECT_TRUE (halvo_test::coloursClose (off.getPixelAt (30, 28), juce::Colours::red));
    chip.setOn (true);
    const auto on = halvo_test::renderComponent (chip);
    EXPECT_TRUE (halvo_test::coloursClose (on.getPixelAt (30, 28), juce::Colours::lime));

    chip.setLevel (0.0f);
    // At level 0 the fill is gone, and the pixel has to be fully transparent, with nothing else
    // drawn at that spot.
    EXPECT_EQ (halvo_test::renderComponent (chip).getPixelAt (30, 28).getAlpha(), 0);
}

TEST (ModSourceChip, HoverAndSelectedDrawTheHighlight)
{
    ModSourceChip chip ("env");
    chip.setBounds (0, 0, 60, 40);
    const auto plain = halvo_test::renderComponent (chip);
    // x = 3 lies in the 6 px side margin, outside both text lines, so any ink found there comes
    // from the highlight and not from a letter.
    EXPECT_EQ (plain.getPixelAt (3, 30).getAlpha(), 0);

    chip.setSelected (true);
    const auto selected = halvo_test::renderComponent (chip);
    EXPECT_GT (selected.getPixelAt (3, 30).getAlpha(), 0);

    chip.setSelected (false);
    chip.mouseEnter (halvo_test::mouseEventAt (chip));
    EXPECT_TRUE (chip.isHovered());
    // Hovering and being selected must give the same picture, pixel for pixel. The selection is
    // cleared first so that the hover alone produces it.
    EXPECT_FALSE (halvo_test::imagesDiffer (selected, halvo_test::renderComponent (chip)));
}
