/*
 * Checks an overlay panel whose centred card holds five sliders, a glow switch and three buttons,
 * all working on one set of theme values. Moving a control writes into that set and calls the
 * preview callback. OK hands the set to the apply callback, Cancel or a press outside the card
 * calls the cancel callback, and Reset restores the defaults with a single preview. Layout is
 * checked by integer arithmetic and appearance by pixels of a rendered panel.
 */
#include "ui_core/ThemeOverlayPanel.h"

#include "WidgetTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"
#include "theme/DefaultThemeFixture.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace theme_overlay_panel_test_cases {

using ui_core::ThemeOverlayPanel;
using ui_core::ThemeOverlayStyle;
using ui_core::ThemeOverlayValues;

namespace
{
struct PreviewCall
{
    ThemeOverlayValues values;
};

// A panel with every callback recorded.
struct RecordingPanel
{
    // The callbacks capture this, so a rig must stay where it was built; a copy or move would
    // leave them writing to the old object. The braces rely on the callback arguments having the
    // field order of ThemeOverlayValues: both hues, both saturations, glow, amount.
    RecordingPanel (int width = 530, int height = 615)
    {
        panel.setBounds (0, 0, width, height);
        panel.onPreview = [this] (float h1, float h2, float s1, float s2, bool glow, float amount)
        { previews.push_back ({ h1, h2, s1, s2, glow, amount }); };
        panel.onApply = [this] (float h1, float h2, float s1, float s2, bool glow, float amount)
        { applies.push_back ({ h1, h2, s1, s2, glow, amount }); };
        panel.onCancel = [this] { ++cancels; };
    }

    ThemeOverlayPanel panel;
    std::vector<ThemeOverlayValues> previews, applies;
    int cancels = 0;
};

// Runs the click handler directly, without a mouse event. A failed ASSERT leaves just this helper,
// so the calling test goes on.
void press (juce::Button& button)
{
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}

// Goes straight to the panel's mouseDown, past JUCE's hit testing, so a child control under the
// position does not intercept the press.
void pressPanelAt (ThemeOverlayPanel& panel, juce::Point<int> position)
{
    panel.mouseDown (halvo_test::mouseEventAt (panel, position.toFloat()));
}

// How far the pixels inside `area` are from `background`, summed over the colour channels.
int inkAgainst (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Channels are unsigned bytes that widen to int before the subtraction, so a difference can be
    // negative and needs abs. A pixel of E0E0E0 on 101010 adds 3 * (224 - 16) = 624.
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            ink += std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                 + std::abs (p.getBlue() - background.getBlue());
        }
    return ink;
}

// A style with strongly distinct colours so pixels tell the parts apart.
ThemeOverlayStyle probeStyle()
{
    ThemeOverlayStyle style;
    style.cardColour = juce::Colour (0xFF101010);
    style.borderColour = juce::Colour (0xFF202020);
    style.trackColour = juce::Colour (0xFF3060C0);
    style.thumbColour = juce::Colour (0xFFF0F0F0);
    style.labelColour = juce::Colour (0xFFE0E0E0);
    return style;
}
} // namespace

using ThemeOverlayPanelTest = DefaultThemeFixture;

TEST_F (ThemeOverlayPanelTest, CardIsSizedByTheStyleAndCentred)
{
    struct Case
    {
        const char* name;
        bool editorStyle;
        int width, height;
        juce::Rectangle<int> card;
    };
    // Half pixels are dropped: (615 - 454) / 2 = 80.5 gives 80, and (601 - 320) / 2 = 140.5 gives
    // 140. A panel smaller than its card gives a negative corner, (300 - 390) / 2 = -45; the card
    // is neither shrunk nor pushed back inside.
    const Case cases[] = {
        { "defaults in the editor's size", false, 530, 615, { 105, 80, 320, 454 } },
        { "defaults, odd size", false, 601, 455, { 140, 0, 320, 454 } },
        { "editor's style", true, 530, 615, { 105, 112, 320, 390 } },
        { "smaller than the card", true, 300, 300, { -10, -45, 320, 390 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThemeOverlayPanel panel;
        if (c.editorStyle)
            panel.setStyle (ui_core::theme::makeThemeOverlayStyle());
        panel.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (panel.getCardBounds(), c.card);
    }
}

TEST_F (ThemeOverlayPanelTest, RowsSlidersSwitchAndButtonsFollowTheRowArithmetic)
{
    ThemeOverlayPanel panel;
    panel.setStyle (ui_core::theme::makeThemeOverlayStyle()); // rowHeight 20, gap 8, padding 24
    panel.setBounds (0, 0, 530, 615);
    const auto content = panel.getCardBounds().reduced (24); // (129, 136, 272, 342)

    // Title 20 + gap 8, then label 22, slider 20, gap 8 per slider.
    const int sliderTops[] = { 186, 236, 286, 336 };
    // The first top is 136 + 28 + 22 = 186, and each further row adds 22 + 20 + 8 = 50. The fifth
    // slider is checked separately because the switch row comes before it.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ (panel.getSlider ((ThemeOverlayPanel::SliderRow) row).getBounds(),
                   juce::Rectangle<int> (content.getX(), sliderTops[row], content.getWidth(), 20))
            << "slider " << row;

    // The switch row starts at 336 + 20 + 8 = 364, and the amount slider at 364 + 20 + 8 + 22 =
    // 414, below its own label.
    EXPECT_EQ (panel.getGlowSwitch().getBounds(), juce::Rectangle<int> (content.getRight() - 20, 364, 20, 20));
    EXPECT_EQ (panel.getSlider (ThemeOverlayPanel::glowAmountRow).getBounds(),
               juce::Rectangle<int> (content.getX(), 414, content.getWidth(), 20));

    // The buttons end the content exactly: Reset and Cancel (272 - 8) / 3 = 88 wide, OK the rest.
    EXPECT_EQ (panel.getResetButton().getBounds(), juce::Rectangle<int> (129, 450, 88, 28));
    // With 4 pixels between buttons the left edges are 129, 129 + 88 + 4 = 221 and 313. The last
    // button ends at 401, the content's right edge, and 450 + 28 = 478 is its bottom.
    EXPECT_EQ (panel.getCancelButton().getBounds(), juce::Rectangle<int> (221, 450, 88, 28));
    EXPECT_EQ (panel.getOkButton().getBounds(), juce::Rectangle<int> (313, 450, 88, 28));
    EXPECT_EQ (panel.getOkButton().getBounds().getBottom(), content.getBottom());

    EXPECT_EQ (panel.getResetButton().getText(), "Reset");
    EXPECT_EQ (panel.getCancelButton().getName(), "cancelBtn");
    EXPECT_EQ (panel.getOkButton().getName(), "okBtn");
    EXPECT_TRUE (panel.getOkButton().getStyle() == ui_core::theme::makeTextButtonStyle());
}

TEST_F (ThemeOverlayPanelTest, DraggingTheHueSliderPreviewsEveryValue)
{
    RecordingPanel rig;
    auto& slider = rig.panel.getSlider (ThemeOverlayPanel::primaryHueRow);
    // The painted track starts 4 pixels in from each end of the slider. Positions are taken along
    // that track, so half of its width has to give a hue of 0.5.
    const auto track = slider.getLocalBounds().toFloat().reduced (4.0f, 0.0f);

    halvo_test::MouseGesture drag (slider, { track.getX() + track.getWidth() * 0.25f, track.getCentreY() });
    drag.dragTo ({ track.getX() + track.getWidth() * 0.5f, track.getCentreY() });
    drag.dragTo ({ track.getRight(), track.getCentreY() });
    drag.release();

    // The press and the two drags send one preview each, and the release adds none. ASSERT ends
    // the test here, before the loop could index past a shorter list.
    ASSERT_EQ (rig.previews.size(), 3u);
    const float expectedHues[] = { 0.25f, 0.5f, 1.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        ThemeOverlayValues expected;
        // Copying the moved hue into a default set lets one comparison show that the other five
        // fields kept their values.
        expected.primaryHue = rig.previews[i].primaryHue;
        EXPECT_EQ (rig.previews[i], expected) << "only the primary hue moves";
        EXPECT_NEAR (rig.previews[i].primaryHue, expectedHues[i], 0.002f) << "the mouse follows the painted track";
    }
    EXPECT_EQ (rig.panel.getWorkingValues(), rig.previews.back());
    EXPECT_TRUE (rig.applies.empty());
    EXPECT_EQ (rig.cancels, 0);
}

TEST_F (ThemeOverlayPanelTest, EachControlWritesItsOwnWorkingValue)
{
    RecordingPanel rig;
    using Row = ThemeOverlayPanel::SliderRow;
    rig.panel.getSlider (Row::secondaryHueRow).setValue (0.5, juce::sendNotificationSync);
    rig.panel.getSlider (Row::primarySaturationRow).setValue (1.5, juce::sendNotificationSync);
    rig.panel.getSlider (Row::secondarySaturationRow).setValue (0.25, juce::sendNotificationSync);
    rig.panel.getSlider (Row::glowAmountRow).setValue (0.3, juce::sendNotificationSync);
    rig.panel.getGlowSwitch().setToggleState (false, juce::sendNotificationSync);

    ASSERT_EQ (rig.previews.size(), 5u);
    // The primary hue was not touched and keeps its default of 0.011. A preview carries the whole
    // set, so the last one shows all five changes together.
    const ThemeOverlayValues expected { 0.011f, 0.5f, 1.5f, 0.25f, false, 0.3f };
    EXPECT_EQ (rig.previews.back(), expected);

    press (rig.panel.getOkButton());
    ASSERT_EQ (rig.applies.size(), 1u);
    EXPECT_EQ (rig.applies.front(), expected);
    EXPECT_EQ (rig.cancels, 0);

    // Cancel still reports after OK, so the panel does not latch once a button has been pressed.
    press (rig.panel.getCancelButton());
    EXPECT_EQ (rig.cancels, 1);
    EXPECT_EQ (rig.previews.size(), 5u) << "OK and Cancel preview nothing";
}

TEST_F (ThemeOverlayPanelTest, ResetPreviewsTheDefaultsAndKeepsThePanelOpen)
{
    RecordingPanel rig;
    // Each field differs from its default, so Reset has something to restore everywhere. Turning
    // glow off also disables the amount slider.
    rig.panel.setWorkingValues ({ 0.4f, 0.9f, 2.0f, 0.5f, false, 0.1f });
    EXPECT_TRUE (rig.previews.empty()) << "the owner's values are set without notification";
    EXPECT_FALSE (rig.panel.getSlider (ThemeOverlayPanel::glowAmountRow).isEnabled());

    press (rig.panel.getResetButton());

    ASSERT_EQ (rig.previews.size(), 1u);
    EXPECT_EQ (rig.previews.front(), (ThemeOverlayValues { 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f }));
    EXPECT_TRUE (rig.applies.empty());
    EXPECT_EQ (rig.cancels, 0);

    const double expectedSliderValues[] = { 0.011, 0.086, 1.0, 1.0, 0.716 };
    // 0.716f widened to double is about 2e-8 away from 0.716, more than the tolerance allows, so
    // the slider has to hold the decimal value and not the widened float.
    for (int row = 0; row < ThemeOverlayPanel::sliderRowCount; ++row)
        EXPECT_NEAR (rig.panel.getSlider ((ThemeOverlayPanel::SliderRow) row).getValue(), expectedSliderValues[row], 1.0e-9)
            << "slider " << row;
    EXPECT_TRUE (rig.panel.getGlowSwitch().getToggleState());
    EXPECT_TRUE (rig.panel.getSlider (ThemeOverlayPanel::glowAmountRow).isEnabled());
    EXPECT_EQ (rig.previews.size(), 1u) << "moving the controls back sends no further preview";
}

TEST_F (ThemeOverlayPanelTest, APressOutsideTheCardCancelsOnce)
{
    struct Case
    {
        const char* name;
        juce::Point<int> position;
        int cancels;
    };
    // Default card at (105, 80, 320, 454): right edge x = 425, bottom y = 534.
    const Case cases[] = {
        { "backdrop, top left", { 5, 5 }, 1 },
        { "right edge column", { 425, 300 }, 1 },
        { "bottom edge row", { 200, 534 }, 1 },
        { "last column inside", { 424, 300 }, 0 },
        { "card's top left pixel", { 105, 80 }, 0 },
        { "card centre", { 265, 307 }, 0 },
    };
    // Rectangles exclude their right and bottom edges, so x = 425 and y = 534 are already outside,
    // while x = 424 and the corner (105, 80) are inside.
    for (const auto& c : cases)
    {
        RecordingPanel rig;
        pressPanelAt (rig.panel, c.position);
        EXPECT_EQ (rig.cancels, c.cancels) << c.name;
        EXPECT_TRUE (rig.previews.empty() && rig.applies.empty()) << c.name;
    }
}

TEST_F (ThemeOverlayPanelTest, GlowSwitchDimsTheAmountRowAndHidesItsSlider)
{
    ThemeOverlayPanel panel;
    panel.setStyle (probeStyle());
    auto& amount = panel.getSlider (ThemeOverlayPanel::glowAmountRow);
    const auto image = [&panel] { return halvo_test::renderComponent (panel, 530, 615); };

    // Has to come before the bounds are read: rendering gives the panel its size, and the controls
    // are laid out from that.
    const auto on = image();
    const auto track = amount.getBounds();
    // Ten pixels before the right end is bare track. On a slider 272 wide the thumb is centred at
    // 4 + round (0.716 * 264) = 193, well to the left of 262.
    const auto trackProbe = juce::Point<int> (track.getRight() - 10, track.getCentreY());
    const auto thumbCentre = juce::Point<int> (track.getX() + 4 + juce::roundToInt (0.716 * (track.getWidth() - 8)),
                                               track.getCentreY());
    const auto labelArea = juce::Rectangle<int> (track.getX(), track.getY() - 22, 100, 20);
    const auto switchMark = panel.getGlowSwitch().getBounds().getCentre();

    EXPECT_TRUE (halvo_test::coloursClose (on.getPixelAt (trackProbe.x, trackProbe.y), probeStyle().trackColour));
    EXPECT_TRUE (halvo_test::coloursClose (on.getPixelAt (thumbCentre.x, thumbCentre.y), probeStyle().thumbColour));
    EXPECT_TRUE (halvo_test::coloursClose (on.getPixelAt (switchMark.x, switchMark.y), probeStyle().thumbColour));

    panel.getGlowSwitch().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (amount.isEnabled());
    const auto off = image();
    // The same two points that showed track and thumb must now show the card, so the slider is
    // left out of the picture, not greyed.
    for (auto probe : { trackProbe, thumbCentre })
        EXPECT_TRUE (halvo_test::coloursClose (off.getPixelAt (probe.x, probe.y), probeStyle().cardColour))
            << "no track or thumb at " << probe.toString();
    EXPECT_TRUE (halvo_test::coloursClose (off.getPixelAt (switchMark.x, switchMark.y), probeStyle().trackColour))
        << "an empty switch box";
    const auto cardColour = probeStyle().cardColour;
    EXPECT_LT (inkAgainst (off, labelArea, cardColour), inkAgainst (on, labelArea, cardColour) / 2) << "dimmed label";
    // Keeps a label that vanished altogether from passing as dimmed.
    EXPECT_GT (inkAgainst (off, labelArea, cardColour), 0);

    panel.getGlowSwitch().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (amount.isEnabled());
}

TEST_F (ThemeOverlayPanelTest, HueTracksShowThirtySixSegmentsAndThumbsSitAtTheirValues)
{
    ThemeOverlayPanel panel;
    panel.setStyle (probeStyle());
    const auto image = halvo_test::renderComponent (panel, 530, 615);

    const auto hue = panel.getSlider (ThemeOverlayPanel::secondaryHueRow).getBounds();
    const auto trackX = (float) hue.getX() + 4.0f;
    const auto share = ((float) hue.getWidth() - 8.0f) / 36.0f;
    const auto thumbX = trackX + 0.086f * ((float) hue.getWidth() - 8.0f);
    int checked = 0;
    for (int i = 0; i < 36; ++i)
    {
        const auto x = trackX + share * ((float) i + 0.5f);
        // The thumb hides the segments near it. On a slider 272 wide a segment is 264 / 36 = 7.33
        // pixels and the thumb sits 22.7 into the track, so segments 2 and 3, centred at 18.3 and
        // 25.7, are skipped and 34 remain.
        if (std::abs (x - thumbX) < 8.0f)
            continue;
        // A segment takes the hue of its left edge, i / 36, although it is sampled at its middle.
        const auto expected = juce::Colour::fromHSV ((float) i / 36.0f, 0.7f, 0.85f, 1.0f);
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt ((int) x, hue.getCentreY() + 2), expected, 3)) << "segment " << i;
        ++checked;
    }
    EXPECT_GE (checked, 34);
    // The band reaches 3 pixels below the centre, so the samples at +2 hit it and +4 lands on the
    // card.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (hue.getCentreX(), hue.getCentreY() + 4), probeStyle().cardColour))
        << "the band is 6 pixels high";

    const auto saturation = panel.getSlider (ThemeOverlayPanel::primarySaturationRow).getBounds();
    // The slider runs from 0.25 to 2.0, so the default of 1.0 lies at 0.75 / 1.75 = 0.43 of the
    // track.
    const auto proportion = (1.0f - 0.25f) / 1.75f;
    const auto thumb = juce::Point<int> (juce::roundToInt ((float) saturation.getX() + 4.0f + proportion * ((float) saturation.getWidth() - 8.0f)),
                                         saturation.getCentreY());
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (thumb.x, thumb.y), probeStyle().thumbColour));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (thumb.x + 20, thumb.y), probeStyle().trackColour));
}

TEST_F (ThemeOverlayPanelTest, ValuesShowTwoDecimals)
{
    ThemeOverlayPanel panel;
    panel.setBounds (0, 0, 530, 615);
    EXPECT_EQ (panel.getShownValueText (ThemeOverlayPanel::primarySaturationRow), "1.00");
    EXPECT_EQ (panel.getShownValueText (ThemeOverlayPanel::secondarySaturationRow), "1.00");
    EXPECT_EQ (panel.getShownValueText (ThemeOverlayPanel::glowAmountRow), "0.72");

    panel.getSlider (ThemeOverlayPanel::primarySaturationRow).setValue (1.755, juce::sendNotificationSync);
    // The float nearest to 1.755 is about 1.754999995, just under the halfway point, so it rounds
    // to 1.75. The 0.72 shown for 0.716 above tells rounding from cutting off.
    EXPECT_EQ (panel.getShownValueText (ThemeOverlayPanel::primarySaturationRow), "1.75");
}

TEST_F (ThemeOverlayPanelTest, WithoutCallbacksEveryActionOnlyUpdatesAndRepaints)
{
    ThemeOverlayPanel panel;
    panel.setBounds (0, 0, 530, 615);
    halvo_test::RepaintCounter counter (panel);

    panel.getSlider (ThemeOverlayPanel::primaryHueRow).setValue (0.3, juce::sendNotificationSync);
    EXPECT_GT (counter.count(), 0);
    EXPECT_FLOAT_EQ (panel.getWorkingValues().primaryHue, 0.3f);

    // Calling an empty std::function throws, so these three actions pass only if the panel tests
    // its callbacks first.
    press (panel.getOkButton());
    press (panel.getCancelButton());
    pressPanelAt (panel, { 1, 1 });
    // Drops the repaints of the earlier steps, so the next count belongs to Reset. The hue of 0.3
    // set above gives Reset a real change to make.
    counter.reset();
    press (panel.getResetButton());
    EXPECT_GT (counter.count(), 0);
    EXPECT_EQ (panel.getWorkingValues(), ThemeOverlayValues {});
}

TEST_F (ThemeOverlayPanelTest, AnEqualStyleChangesNothing)
{
    ThemeOverlayPanel panel;
    panel.setBounds (0, 0, 530, 615);
    panel.setStyle (ui_core::theme::makeThemeOverlayStyle());
    // Attached after the first setStyle, which does change the style, so only the equal second
    // call is counted.
    halvo_test::RepaintCounter counter (panel);
    panel.setStyle (ui_core::theme::makeThemeOverlayStyle());
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (ThemeOverlayPanelTest, EditorStyleFollowsTheTheme)
{
    const auto style = ui_core::theme::makeThemeOverlayStyle();
    EXPECT_EQ (style.cardColour, ui_core::theme::neutralShade (1));
    EXPECT_EQ (style.borderColour, ui_core::theme::neutralShade (2));
    EXPECT_EQ (style.trackColour, ui_core::theme::neutralShade (3));
    EXPECT_EQ (style.thumbColour, ui_core::theme::neutralShade (8));
    EXPECT_EQ (style.gap, 8);
    EXPECT_EQ (style.buttonGap, 4);
    EXPECT_FLOAT_EQ (style.swatchRadius, 2.0f);
    EXPECT_FLOAT_EQ (style.cornerRadius, 12.0f);
    // The height follows from the style alone, without a panel. These are the two card heights
    // used in the centring cases.
    EXPECT_EQ (ThemeOverlayPanel::cardHeightFor (style), 390);
    EXPECT_EQ (ThemeOverlayPanel::cardHeightFor (ThemeOverlayStyle {}), 454);
}

} // namespace theme_overlay_panel_test_cases
