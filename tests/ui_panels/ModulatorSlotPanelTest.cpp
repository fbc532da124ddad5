/*
 * Checks the panels for a modulator's envelope and LFO settings and the slot that shows one of the
 * two. The value formats come first as a plain table. Then each panel is tested alone for the
 * controls it enables, its starting values and its widths. Last comes the slot, which places
 * itself from an anchor, passes its accent colour to both panels and reports the tooltip of a box
 * being dragged. Nothing is shared between the tests, as each builds its own panel or slot.
 */
#include "ui_panels/ModulatorSlotPanel.h"
#include "ui_panels/ModulatorValueFormats.h"

#include "support/SyntheticMouse.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{
using namespace ui_panels;

// Given as UTF-8 bytes through CharPointer_UTF8, because juce::String expects plain ASCII when it
// is built from a bare char pointer.
const juce::String degree (juce::CharPointer_UTF8 ("\xc2\xb0"));

TEST (ModulatorValueFormats, TableOfReadOuts)
{
    struct Case
    {
        juce::String (*format) (double);
        double value;
        juce::String text;
    };
    // The unit follows the value before rounding: 999.6 is still below 1000 and reads "1000 ms",
    // while 1000.0 reads "1.0 s". In the same way a high-pass of 0.99 is "Off" and not "1 Hz".
    // Rates lose decimals as they grow, from 0.050 to 1.00 to 12.3. A phase takes its sign from
    // the rounded number, so -0.4 gives "0" without a minus.
    const Case cases[] = {
        { formats::time, 0.0, "0 ms" },        { formats::time, 5.0, "5 ms" },
        { formats::time, 999.4, "999 ms" },    { formats::time, 999.6, "1000 ms" },
        { formats::time, 1000.0, "1.0 s" },    { formats::time, 1500.0, "1.5 s" },
        { formats::time, 10000.0, "10.0 s" },  { formats::time, 2.5, "3 ms" }, // halves away from zero
        { formats::highPass, 0.0, "Off" },     { formats::highPass, 0.99, "Off" },
        { formats::highPass, 1.0, "1 Hz" },    { formats::highPass, 120.5, "121 Hz" },
        { formats::rate, 0.05, "0.050 Hz" },   { formats::rate, 0.01, "0.010 Hz" },
        { formats::rate, 1.0, "1.00 Hz" },     { formats::rate, 9.994, "9.99 Hz" },
        { formats::rate, 12.34, "12.3 Hz" },   { formats::rate, 20.0, "20.0 Hz" },
        { formats::phase, 90.0, "+90" + degree }, { formats::phase, 0.0, "0" + degree },
        { formats::phase, -45.0, "-45" + degree }, { formats::phase, 0.6, "+1" + degree },
        { formats::phase, -0.4, "0" + degree },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

TEST (ModSourcePanel, InputOffDisablesEverythingButTheInputCombo)
{
    ModSourcePanel panel;
    const std::initializer_list<juce::Component*> boxes = { &panel.gainBox, &panel.riseBox, &panel.fallBox, &panel.hpfBox };
    // Returning to 0 between 1 and 2 checks that the boxes are switched off again as well as on.
    // Ending on 2 matters for the repeated choice after the loop.
    for (const auto& [choice, enabled] : { std::pair { 0, false }, { 1, true }, { 0, false }, { 2, true } })
    {
        panel.setInputChoice (choice);
        for (auto* box : boxes)
            EXPECT_EQ (box->isEnabled(), enabled) << choice << " " << box->getName();
        EXPECT_TRUE (panel.inputCombo.isEnabled());
    }
    // A repeated choice changes nothing, not even enablement set by someone else.
    panel.gainBox.setEnabled (false);
    // The panel already holds choice 2, so this call has to return without touching the boxes. If
    // it applied the enablement again, gainBox would come back on.
    panel.setInputChoice (2);
    EXPECT_FALSE (panel.gainBox.isEnabled());
}

TEST (LfoSourcePanel, EnablementFollowsShapeAndUnits)
{
    struct Case
    {
        int shape, units;
        // The underscore only keeps this flag apart from the int named units above.
        bool rate, units_, division, phase;
    };
    // Shape 0 switches off everything but the shape combo, whatever the units. With another shape,
    // units 0 enable the rate and units 1 the division and the phase. One panel goes through all
    // rows, so the last one also checks that division and phase are switched off again after the
    // row before enabled them.
    const Case cases[] = {
        { 0, 0, false, false, false, false },
        { 0, 1, false, false, false, false },
        { 1, 0, true, true, false, false },
        { 5, 1, false, true, true, true },
        { 2, 0, true, true, false, false },
    };
    LfoSourcePanel panel;
    for (const auto& c : cases)
    {
        panel.setShapeChoice (c.shape);
        panel.setUnitsChoice (c.units);
        SCOPED_TRACE (juce::String (c.shape) + "/" + juce::String (c.units));
        EXPECT_EQ (panel.rateBox.isEnabled(), c.rate);
        EXPECT_EQ (panel.unitsCombo.isEnabled(), c.units_);
        EXPECT_EQ (panel.divisionCombo.isEnabled(), c.division);
        EXPECT_EQ (panel.phaseBox.isEnabled(), c.phase);
        EXPECT_TRUE (panel.shapeCombo.isEnabled());
    }
}

TEST (ModulatorSourceViews, ControlsStartWithTheirItemsValuesAndTooltips)
{
    ModSourcePanel env;
    EXPECT_EQ (env.riseBox.getValue(), 5.0);
    EXPECT_EQ (env.fallBox.getValue(), 150.0);
    EXPECT_EQ (env.fallBox.getValueText(), "150 ms");
    EXPECT_EQ (env.hpfBox.getValueText(), "Off");
    EXPECT_EQ (env.gainBox.getValueText(), "0 dB");
    env.inputCombo.setSelectedId (3);
    EXPECT_EQ (env.inputCombo.getShownText(), "SC");
    EXPECT_EQ (env.gainBox.getTooltip(), "Modulation source gain in dB. 0 dB = unity; positive boosts, negative attenuates.");

    LfoSourcePanel lfo;
    EXPECT_EQ (lfo.rateBox.getValueText(), "1.00 Hz");
    EXPECT_EQ (lfo.phaseBox.getValueText(), "0" + degree);
    EXPECT_EQ (lfo.divisionCombo.getValueText(), "1/4");
    // Selected by id, not by zero-based position: 6 is a valid id in a list of six items.
    lfo.shapeCombo.setSelectedId (6);
    EXPECT_EQ (lfo.shapeCombo.getShownText(), "Rnd");
    EXPECT_EQ (lfo.shapeCombo.getItems().size(), 6u);
    EXPECT_EQ (lfo.rateBox.getTooltip(), "LFO rate in Hz (free-running).");
}

TEST (ModulatorSourceViews, ControlsSitSideBySideAtTheirMeasuredWidths)
{
    LfoSourcePanel panel;
    const auto preferred = panel.getPreferredWidth();
    panel.setSize (preferred, 44);

    const auto& box = panel.rateBox.getStyle();
    // The width is measured for the sample text "20.00 Hz" and not for the "1.00 Hz" shown at the
    // start, so the box need not change its width with its value. The fonts and the padding come
    // from the box's own style, which keeps the sum right when the theme changes them.
    const auto rateWidth = captionedControlWidth ("Rate", "20.00 Hz", box.labelFont, box.valueFont, box.paddingX);
    EXPECT_EQ (panel.shapeCombo.getX(), 2);
    EXPECT_EQ (panel.rateBox.getX(), panel.shapeCombo.getRight());
    EXPECT_EQ (panel.rateBox.getWidth(), rateWidth);
    // The preferred width includes a 2 px margin on either side, and the same margin above and
    // below leaves 44 - 4 = 40 for the controls.
    EXPECT_EQ (panel.phaseBox.getRight(), preferred - 2);
    EXPECT_EQ (panel.phaseBox.getY(), 2);
    EXPECT_EQ (panel.phaseBox.getHeight(), 40);
    EXPECT_EQ (panel.shapeCombo.getStyle().paddingX, 2);
}

TEST (ModulatorSlotPanel, AnchorKeepsTheRightEdgeUnlessThatPassesMinX)
{
    ModulatorSlotPanel slot;
    EXPECT_FALSE (slot.isVisible());
    const auto envW = slot.getEnvelopePanel().getPreferredWidth();
    const auto lfoW = slot.getLfoPanel().getPreferredWidth();

    slot.setShowsLfo (true); // not anchored yet: not placed
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int>());
    // Back to the envelope before anchoring, so that the first placement is measured with the
    // envelope's width.
    slot.setShowsLfo (false);

    slot.setAnchor (1000, 50, 10);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (1000 - envW, 50, envW, 44));
    slot.setShowsLfo (true);
    // Switching the panel places the slot again from the stored anchor: the right edge stays at
    // 1000 and the left edge moves by the difference of the two widths.
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (1000 - lfoW, 50, lfoW, 44));
    EXPECT_TRUE (slot.getLfoPanel().isVisible());
    EXPECT_FALSE (slot.getEnvelopePanel().isVisible());
    EXPECT_EQ (slot.getLfoPanel().getBounds(), slot.getLocalBounds());

    slot.setAnchor (100, 7, 10);
    // Tells something only while the LFO panel is wider than 90. Then 100 - lfoW falls below the
    // minimum of 10, the left edge stops there and the right edge passes 100.
    EXPECT_EQ (slot.getX(), 10); // not 100 - lfoW
}

TEST (ModulatorSlotPanel, AccentSwapsTheValueColoursAndRefreshKeepsIt)
{
    ModulatorSlotPanel slot;
    auto& env = slot.getEnvelopePanel();
    // The two palette entries have to differ, or the swaps below would pass without any change of
    // colour.
    const auto primary = ui_core::theme::palette()[45];
    const auto secondary = ui_core::theme::palette()[49];
    EXPECT_EQ (env.gainBox.getStyle().valueColour, primary);
    EXPECT_EQ (env.gainBox.getStyle().suffix, " dB");
    // Time read-outs carry their own unit, which switches between ms and s, so a fixed suffix
    // would add a second one.
    EXPECT_EQ (env.riseBox.getStyle().suffix, "");

    slot.setAccented (true);
    EXPECT_EQ (env.gainBox.getStyle().valueColour, secondary);
    EXPECT_EQ (env.inputCombo.getStyle().valueColour, secondary);
    // The LFO panel is hidden at this point, yet it must take the accent too, or it would show the
    // old colour when switched in.
    EXPECT_EQ (slot.getLfoPanel().divisionCombo.getStyle().valueColour, secondary);
    slot.refreshStyles();
    EXPECT_EQ (slot.getLfoPanel().rateBox.getStyle().valueColour, secondary);
    slot.setAccented (false);
    EXPECT_EQ (slot.getLfoPanel().rateBox.getStyle().valueColour, primary);
}

TEST (ModulatorSlotPanel, ActiveTooltipIsTheDraggedBoxOnly)
{
    ModulatorSlotPanel slot;
    slot.setShowsLfo (true);
    // Sized by hand because this slot has no anchor, and without one it does not place itself.
    slot.setBounds (0, 0, slot.getLfoPanel().getPreferredWidth(), 44);
    EXPECT_TRUE (slot.getActiveTooltip().isEmpty());

    auto& rate = slot.getLfoPanel().rateBox;
    // The press has to come before the drag. The second point passed to dragEventAt is where the
    // press happened, so the pointer moves up by 15 px here, and the tooltip is expected only
    // until the release.
    rate.mouseDown (halvo_test::mouseEventAt (rate, { 5.0f, 20.0f }));
    rate.mouseDrag (halvo_test::dragEventAt (rate, { 5.0f, 5.0f }, { 5.0f, 20.0f }));
    EXPECT_EQ (slot.getActiveTooltip(), "LFO rate in Hz (free-running).");
    rate.mouseUp (halvo_test::dragEventAt (rate, { 5.0f, 5.0f }, { 5.0f, 20.0f }));
    EXPECT_TRUE (slot.getActiveTooltip().isEmpty());
}

} // namespace
