/*
 * Checks the layout, styling and tooltips of the mixer panel and of the two single-knob panels.
 * Layout tests give a panel a size and compare the child bounds with sums worked out from the
 * style's insets and gaps. The link and normalize buttons are plain components owned by the test
 * and lent to the panel, which becomes their parent until it is given a null pointer. Drawing is
 * checked by rendering the panel and reading a pixel, and tooltips by setting a slider value and
 * reading the text back.
 */
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/SingleKnobPanels.h"

#include "support/ComponentRendering.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{
using ui_panels::MixerControlsPanel;

TEST (MixerControlsPanel, KnobsCarryTheirRangesStepsAndTooltips)
{
    MixerControlsPanel panel;
    struct Case
    {
        // A reference, so each row reads the panel's own knob. The panel must outlive the table.
        ui_core::Rotary3DKnob& knob;
        double minimum, maximum, interval;
        juce::String tooltip;
    };
    const Case cases[] = {
        { panel.getInputKnob(), -24.0, 24.0, 0.01,
          "Input gain applied before the transfer function.\nUse to drive the distortion harder or softer." },
        { panel.getOutputKnob(), -24.0, 24.0, 0.01,
          "Output gain applied after the transfer function.\nUse to compensate for volume changes from distortion." },
        { panel.getMixKnob(), 0.0, 100.0, 1.0,
          "Dry/wet mix balance.\n0% = fully dry (original signal)\n100% = fully wet (processed signal)" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob.getMinimum(), c.minimum);
        EXPECT_EQ (c.knob.getMaximum(), c.maximum);
        EXPECT_EQ (c.knob.getInterval(), c.interval);
        EXPECT_EQ (c.knob.getTooltip(), c.tooltip);
        EXPECT_EQ (c.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    }
    EXPECT_EQ (panel.getInputLabel().getText(), "In");
    // No size has been set by the test, so this is the size the panel gives itself on
    // construction.
    EXPECT_EQ (panel.getWidth(), 282);
    EXPECT_EQ (panel.getHeight(), 100);
}

// The knob takes the smaller of the height left in its column and a third of the inner width after
// two gaps, with 52 as the floor. Any buttons in the panel use up part of that height.
TEST (MixerControlsPanel, KnobSizeIsTheSmallerFitButNeverBelow52)
{
    juce::Component link, normalize;
    link.setSize (20, 20);
    normalize.setSize (40, 18);

    MixerControlsPanel probe;
    // Label height depends on the font, so it is measured instead of written as a number.
    const auto labelH = probe.getInputLabel().getPreferredHeight();
    const ui_panels::ControlPanelStyle s; // inset 12, label gap 3, column gap 8

    struct Case
    {
        int width, height;
        bool withLink, withNormalize;
        int expected;
    };
    const Case cases[] = {
        // by height wins: 176 - 3 - labelH against (258 - 16) / 3 = 80
        { 282, 200, false, false, juce::jmin (200 - 24 - 3 - labelH, 80) },
        { 282, 300, false, false, 80 }, // by width wins
        { 600, 200, true, true, 200 - 24 - labelH / 2 - 3 - 2 - 20 - 18 - labelH },
        { 600, 200, true, false, 200 - 24 - labelH / 2 - 3 - 20 - labelH }, // no stack gap
        { 100, 40, true, true, 52 },
    };
    for (const auto& c : cases)
    {
        MixerControlsPanel panel;
        panel.setStyle (s);
        if (c.withLink)
            panel.setLinkButton (&link);
        if (c.withNormalize)
            panel.setNormalizeButton (&normalize);
        panel.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (panel.getKnobSize(), juce::jmax (c.expected, 52));
        EXPECT_EQ (panel.getInputKnob().getWidth(), panel.getKnobSize());
        // Holds even when the knob is taller than the panel: at height 40 its bottom is at 28 and
        // its top at -24, so it overflows upwards.
        EXPECT_EQ (panel.getInputKnob().getBottom(), c.height - 12); // on the bottom of the inner area
        // Both buttons are reused by the next pass, so they are handed back before this panel is
        // destroyed.
        panel.setLinkButton (nullptr);
        panel.setNormalizeButton (nullptr);
    }
}

TEST (MixerControlsPanel, ButtonsSitCentredBetweenTheGainKnobs)
{
    juce::Component link, normalize;
    link.setSize (20, 20);
    normalize.setSize (40, 18);
    MixerControlsPanel panel;
    panel.setLinkButton (&link);
    panel.setNormalizeButton (&normalize);
    panel.setSize (282, 200);

    // Midpoint of the gap between the facing edges of the two gain knobs. The buttons are 20 and
    // 40 wide, so their left edges lie 10 and 20 before it.
    const auto centre = (panel.getInputKnob().getRight() + panel.getOutputKnob().getX()) / 2;
    EXPECT_EQ (link.getX(), centre - 10);
    EXPECT_EQ (normalize.getX(), centre - 20);
    // Normalize is stacked above link with a gap of 2, and the pair ends above the label row.
    EXPECT_EQ (normalize.getBottom() + 2, link.getY());
    EXPECT_LT (link.getBottom(), panel.getInputLabel().getY());
    EXPECT_EQ (link.getParentComponent(), &panel);

    panel.setLinkButton (nullptr);
    EXPECT_EQ (link.getParentComponent(), nullptr);
}

// Both link colours are set to the same red on opaque black, so the red channel of one pixel
// measures just the bracket's alpha.
TEST (MixerControlsPanel, LinkBracketFollowsTheLinkedFlag)
{
    juce::Component link;
    link.setSize (20, 20);
    MixerControlsPanel panel;
    auto style = panel.getStyle();
    style.shadowAlpha = 0.0f;
    style.backgroundColour = juce::Colours::black;
    style.backgroundAlpha = 1.0f;
    style.linkOnColour = juce::Colours::red;
    style.linkOffColour = juce::Colours::red;
    style.linkOffAlpha = 0.15f;
    style.linkLineWidth = 3.0f;
    panel.setStyle (style);
    panel.setSize (282, 200);
    // Without a link button there is nothing to bracket, so the path is empty.
    EXPECT_TRUE (panel.createLinkBracket().isEmpty());

    panel.setLinkButton (&link);
    link.setVisible (false); // only the bracket is probed
    const auto bracket = panel.createLinkBracket();
    ASSERT_FALSE (bracket.isEmpty());
    const auto cy = (float) link.getY() + 10.0f;
    // Eight pixels left of the button at half its height, where the bracket's line is expected to
    // run.
    const auto probe = juce::Point<int> (link.getX() - 8, juce::roundToInt (cy));
    // Path bounds leave out the stroke width, so a flat stretch may have almost no height. The
    // extra pixel on each side lets the probe count as inside.
    EXPECT_TRUE (bracket.getBounds().expanded (1.0f).contains (probe.toFloat()));

    // Renders afresh on each call, so the same probe can be read before and after setLinked.
    const auto redOf = [&] { return halvo_test::renderComponent (panel).getPixelAt (probe.x, probe.y).getRed(); };
    const auto faint = redOf();
    panel.setLinked (true);
    const auto bright = redOf();
    EXPECT_GT (faint, 10);     // drawn, faint, while unlinked
    // An alpha of 0.15 over black gives a red of about 0.15 x 255 = 38, well inside these limits.
    EXPECT_LT (faint, 80);
    EXPECT_GT (bright, 200);
}

TEST (MixerControlsPanel, NoActiveTooltipWhileNothingIsHeld)
{
    MixerControlsPanel panel;
    EXPECT_TRUE (panel.getActiveTooltip().isEmpty());
}

TEST (SingleKnobPanels, TooltipsShowTheValue)
{
    ui_panels::HysteresisControlsPanel hysteresis;
    ui_panels::SurgeControlsPanel surge;
    struct Case
    {
        // Held as the base slider type, so knobs from both panels fit in one table.
        juce::Slider& knob;
        double value;
        juce::String tooltip;
    };
    const Case cases[] = {
        { hysteresis.getKnob(), 0.35, "Hysteresis Loop Width: 35 %" },
        { hysteresis.getKnob(), 0.354, "Hysteresis Loop Width: 35 %" },
        { hysteresis.getKnob(), 0.356, "Hysteresis Loop Width: 36 %" },
        { hysteresis.getKnob(), 1.0, "Hysteresis Loop Width: 100 %" },
        { surge.getKnob(), 1.0, "Surge Duration: 1.00 ms" },
        { surge.getKnob(), 0.5, "Surge Duration: 0.50 ms" },
    };
    for (const auto& c : cases)
    {
        // Synchronous notification runs the change handlers before setValue returns, so the
        // tooltip can be read on the next line. The percentage is rounded to a whole number: 35.4
        // shows 35 and 35.6 shows 36.
        c.knob.setValue (c.value, juce::sendNotificationSync); // as the parameter attachment sends it
        EXPECT_EQ (c.knob.getTooltip(), c.tooltip) << c.value;
    }
    EXPECT_EQ (ui_panels::hysteresisTooltip (0.0), "Hysteresis Loop Width: 0 %");
    EXPECT_EQ (hysteresis.getCaption().getText(), "Coercivity");
    EXPECT_EQ (surge.getCaption().getText(), "Time");
    EXPECT_EQ (surge.getKnob().getMaximum(), 2.0);
}

TEST (SingleKnobPanels, InactiveHysteresisKnobIsMutedAndStaysSoAcrossRestyles)
{
    ui_panels::HysteresisControlsPanel panel;
    const auto accent = ui_core::theme::palette()[45];
    const auto muted = ui_core::theme::palette()[11];
    EXPECT_EQ (panel.getKnob().getStyle().accentColour, accent);

    panel.setActive (false);
    EXPECT_EQ (panel.getKnob().getStyle().accentColour, muted);
    EXPECT_EQ (panel.getKnob().getStyle().valueArcColour, muted);
    // A restyle while inactive must apply the muted colours again, or the knob would look active.
    panel.setStyle (ui_panels::ControlPanelStyle());
    EXPECT_EQ (panel.getKnob().getStyle().accentColour, muted);

    auto plain = ui_core::theme::makeRotaryKnobStyle();
    auto mutedStyle = ui_panels::HysteresisControlsPanel::makeMutedKnobStyle();
    // Overwrites the two colours that muting changes, so comparing whole styles proves the other
    // fields equal.
    plain.valueArcColour = plain.accentColour = muted;
    EXPECT_EQ (mutedStyle, plain); // nothing else differs

    panel.setActive (true);
    EXPECT_EQ (panel.getKnob().getStyle().accentColour, accent);
}

TEST (SingleKnobPanels, KnobSitsOnTheBottomAndMovesUpRatherThanShrinking)
{
    struct Case
    {
        int height, knobY;
    };
    // inset 12: knobY = 12 + (height - 24) - 56, floored inner height at 0
    for (const auto& c : { Case { 120, 52 }, Case { 60, -8 }, Case { 10, -44 } })
    {
        ui_panels::SurgeControlsPanel panel;
        panel.setSize (100, c.height);
        EXPECT_EQ (panel.getKnob().getBounds(), juce::Rectangle<int> (12 + (76 - 56) / 2, c.knobY, 56, 56)) << c.height;
        // The caption keeps its gap of 3 above the knob, so it moves out of the top along with it.
        EXPECT_EQ (panel.getCaption().getBottom(), c.knobY - 3);
    }
    ui_panels::SurgeControlsPanel panel;
    panel.setSize (100, 120);
    // Called after the panel has its size, so the new knob size has to take effect without another
    // resize.
    panel.setKnobSize (60);
    EXPECT_EQ (panel.getKnob().getWidth(), 60);
}

} // namespace
