#include "LaneMixerPanelTestSupport.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{

using namespace lane_mixer_test;

// Picks a mode as the user does: through the selector's popup item.
void pickMode (LaneMixerPanel& panel, int itemId)
{
    const auto menu = panel.getMixerModeCombo().buildPopupMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == itemId && it.getItem().action)
            return it.getItem().action();
    FAIL() << "no item " << itemId;
}

//==============================================================================
TEST (LaneMixerPanel, EffectiveAmountIsTheBlendWeightAtTheDisplayedMorph)
{
    struct Case
    {
        const char* name;
        double amplitude, blendDepth, morph;
        double modulation0, depth0, modulation1, depth1;
        double expected;
    };
    const Case cases[] = {
        { "depth adds its share of Morph", 0.25, 0.5, 0.5, 0, 0, 0, 0, 0.5 },
        { "never below 0", 0.25, -1.0, 1.0, 0, 0, 0, 0, 0.0 },
        { "both modulators add", 0.2, 0.0, 0.0, 0.5, 0.4, -1.0, -0.1, 0.5 },
        { "capped at the slider's maximum", 0.9, 1.0, 1.0, 0, 0, 0, 0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelRig rig;
        auto& lane = rig.mixer.lanes[2];
        lane.amplitude = c.amplitude;
        lane.blendDepth = c.blendDepth;
        lane.modulationDepth[0] = c.depth0;
        lane.modulationDepth[1] = c.depth1;
        rig.mixer.modulationValues[0] = c.modulation0;
        rig.mixer.modulationValues[1] = c.modulation1;

        rig.panel->getMorphKnob().setValue (c.morph, juce::sendNotificationSync);
        rig.panel->refresh();
        ASSERT_TRUE (rig.panel->getSlider (2)->getEffectiveAmount().has_value());
        EXPECT_NEAR (*rig.panel->getSlider (2)->getEffectiveAmount(), c.expected, 1e-12);
    }
}

TEST (LaneMixerPanel, EffectiveAmountsFollowTheModulatedMorphWhileTheTooltipKeepsTheKnobsValue)
{
    PanelRig rig;
    rig.mixer.lanes[1].amplitude = 0.0;
    rig.mixer.lanes[1].blendDepth = 1.0;
    auto& knob = rig.panel->getMorphKnob();
    knob.setValue (0.5, juce::sendNotificationSync);
    knob.setDisplayValue (0.8);
    rig.panel->refresh();

    EXPECT_NEAR (*rig.panel->getSlider (1)->getEffectiveAmount(), 0.8, 1e-12);
    EXPECT_TRUE (knob.getTooltip().startsWith ("Morph: 50%"));
}

TEST (LaneMixerPanel, AFrameMovesOnlyTheLanesInViewAndALaneScrolledIntoViewShowsTheMixerNow)
{
    PanelRig rig (40);
    auto* last = rig.panel->getSlider (39);
    auto& viewport = rig.panel->getViewport();
    ASSERT_FALSE (last->getBounds().intersects (viewport.getViewArea()));
    auto* first = rig.panel->getSlider (0);
    ASSERT_TRUE (first->getBounds().intersects (viewport.getViewArea()));

    // Modulation moves both lanes' weights; a frame shows the move where it can be seen.
    for (auto* lane : { &rig.mixer.lanes[0], &rig.mixer.lanes[39] })
        lane->modulationDepth[0] = 0.4;
    rig.mixer.modulationValues[0] = 1.0;
    {
        halvo_test::RepaintCounter lastRepaints (*last);
        rig.panel->refresh();
        EXPECT_EQ (lastRepaints.count(), 0);
    }
    EXPECT_NEAR (*first->getEffectiveAmount(), 0.9, 1e-12);

    viewport.setViewPosition (last->getRight(), 0);
    ASSERT_TRUE (last->getBounds().intersects (viewport.getViewArea()));
    ASSERT_TRUE (last->getEffectiveAmount().has_value());
    EXPECT_NEAR (*last->getEffectiveAmount(), 0.9, 1e-12);
}

TEST (LaneMixerPanel, ThreeLanesFillTheStripExactly)
{
    PanelRig rig (3, PanelRig::panelWidthForStrip (300));
    auto& strip = rig.panel->getStrip();

    EXPECT_EQ (strip.getWidth(), 300);
    EXPECT_FALSE (rig.panel->getScrollBar().isVisible());
    EXPECT_EQ (rig.panel->getViewport().getY(), 0);
    EXPECT_EQ (rig.panel->getViewport().getX(), 65);

    // Columns of 98: the fader keeps its 40 px width, centred with its thumb in the 86 px left.
    const int sliderHeight = strip.getHeight() - 16;
    EXPECT_EQ (rig.panel->getSlider (0)->getBounds(), juce::Rectangle<int> (6 + 23, 0, 40, sliderHeight));
    EXPECT_EQ (rig.panel->getDepthThumb (0)->getBounds(), juce::Rectangle<int> (69, 0, 12, sliderHeight + 5));
    EXPECT_EQ (strip.getLabel (0)->getBounds(), juce::Rectangle<int> (0, sliderHeight, 98, 16));
    EXPECT_EQ (rig.panel->getDepthThumb (2)->getBounds().getRight() + 23, 300);

    // The thumb's track lines up with the slider's inset track; the column's 2.5-px margin lies on
    // its far side.
    const float inset = (float) rig.panel->getSlider (0)->getStyle().inset;
    EXPECT_EQ (rig.panel->getDepthThumb (0)->trackBounds,
               juce::Rectangle<float> (0.0f, inset + 5.0f, 9.5f, (float) sliderHeight - 2.0f * inset - 5.0f));
}

// A wide editor gives the lanes wide columns: the faders keep a fader's width, centred in their
// column with their depth thumb right beside them, not beside the next lane's fader.
TEST (LaneMixerPanel, WideColumnsCapTheFadersAndKeepEachThumbWithItsLane)
{
    PanelRig rig (3, PanelRig::panelWidthForStrip (1400));
    auto& strip = rig.panel->getStrip();
    ASSERT_EQ (strip.getWidth(), 1400);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto fader = rig.panel->getSlider (i)->getBounds();
        const auto thumb = rig.panel->getDepthThumb (i)->getBounds();
        const auto label = strip.getLabel (i)->getBounds();
        EXPECT_LE (fader.getWidth(), fader.getHeight()) << "not wider than tall";
        EXPECT_EQ (thumb.getX(), fader.getRight()) << "the thumb sits at its own fader";
        if (i < 2)
            EXPECT_GT (rig.panel->getSlider (i + 1)->getX() - thumb.getRight(), 2 * thumb.getWidth())
                << "well clear of the next lane's fader";
        // Fader and thumb sit over the middle of their lane's label.
        EXPECT_NEAR ((fader.getX() + thumb.getRight()) / 2.0, label.getCentreX(), thumb.getWidth());
    }
}

// However narrow or wide the columns, the round thumb is drawn nearer its own fader than the next
// lane's.
TEST (LaneMixerPanel, EachDrawnThumbSitsNearerItsOwnFaderThanTheNextOne)
{
    for (const auto [lanes, stripWidth] : { std::pair { 20, 300 }, { 8, 300 }, { 3, 300 }, { 3, 1400 } })
    {
        PanelRig rig (lanes, PanelRig::panelWidthForStrip (stripWidth));
        for (int i = 0; i + 1 < lanes; ++i)
        {
            const auto& thumb = *rig.panel->getDepthThumb (i);
            const float side = juce::jmax (thumb.style.thumbSize, 6.0f);
            const float drawnCentre = (float) thumb.getX() + thumb.trackBounds.getRight() - side / 2.0f;
            const float own = drawnCentre - (float) rig.panel->getSlider (i)->getRight();
            const float next = (float) rig.panel->getSlider (i + 1)->getX() - drawnCentre;
            EXPECT_LT (own, next) << lanes << " lanes in " << stripWidth << " px, lane " << i;
        }
    }
}

TEST (LaneMixerPanel, TwentyLanesWidenTheStripAndShowTheOwnScrollBar)
{
    PanelRig rig (20, PanelRig::panelWidthForStrip (300));
    auto& strip = rig.panel->getStrip();
    auto& viewport = rig.panel->getViewport();

    EXPECT_EQ (strip.getWidth(), 726);
    EXPECT_EQ (rig.panel->getSlider (1)->getX() - rig.panel->getSlider (0)->getX(), 36);

    auto& bar = rig.panel->getScrollBar();
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (65, 0, 300, 8));
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (65, 12, 300, 114 - 12));
    EXPECT_EQ (strip.getHeight(), viewport.getHeight());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (bar.getMaximumRangeLimit(), 726.0);
    EXPECT_EQ (bar.getCurrentRangeSize(), 300.0);

    // The panel's bar moves the strip.
    bar.setCurrentRangeStart (200.5, juce::sendNotificationSync);
    EXPECT_EQ (viewport.getViewPositionX(), 200);
    EXPECT_EQ (strip.getX(), -200);
}

TEST (LaneMixerPanel, ColumnsSplitOddWidthsRoundingHalvesToEven)
{
    // Four lanes in 152 px: columns of 36.5 px, so 36.5 and 109.5 round down, 73 stays.
    PanelRig rig (4, PanelRig::panelWidthForStrip (152));
    EXPECT_EQ (rig.panel->getStrip().getWidth(), 152);

    const int expectedX[] = { 6, 42, 79, 116 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.panel->getSlider (i)->getX(), expectedX[i]) << "lane " << i;
    EXPECT_EQ (rig.panel->getStrip().getLabel (3)->getRight(), 146); // labels sit half a thumb column left
}

TEST (LaneMixerPanel, KnobAndButtonsKeepTheirSizeAtAnyPanelSize)
{
    const juce::Point<int> sizes[] = { { 400, 115 }, { 120, 70 }, { 30, 12 }, { 0, 0 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        PanelRig rig (3, size.x, size.y);
        auto& panel = *rig.panel;
        EXPECT_EQ (panel.getMorphKnob().getWidth(), 52);
        EXPECT_EQ (panel.getMorphKnob().getHeight(), 46);
        EXPECT_EQ (panel.getMorphKnob().getX(), 5);
        EXPECT_EQ (panel.getMorphKnob().getBottom(), panel.getMixerModeCombo().getY());
        for (auto* button : { &panel.getAddLaneButton(), &panel.getRemoveLaneButton() })
            EXPECT_EQ (button->getBounds().getWidth() * 100 + button->getHeight(), 16 * 100 + 16);
        EXPECT_EQ (panel.getAddLaneButton().getX() - panel.getRemoveLaneButton().getX(), 18);

        for (auto* c : { (juce::Component*) &panel.getMixerModeCombo(), (juce::Component*) &panel.getViewport(),
                         (juce::Component*) &panel.getStrip() })
            EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
    }
}

// A label reads the user's name, else the name the lane's content gives, else the lane's number;
// a fader's tooltip names the lane as its label does.
TEST (LaneMixerPanel, LabelsShowTheLanesNamesOrNumbers)
{
    PanelRig rig (4);
    rig.mixer.lanes[2].customName = "Bass";
    rig.mixer.lanes[1].contentType = dsp_core::LaneMixer::Painted;
    rig.panel->refresh(); // the poll: nothing of this moved a version
    auto& strip = rig.panel->getStrip();

    const char* expected[] = { "H1", "1", "Bass", "H7" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (strip.getLabel (i)->getButtonText(), expected[i]);
        EXPECT_EQ (strip.getLaneLabelText (i), expected[i]);
        EXPECT_EQ (rig.panel->getSlider (i)->getTooltip(), "Lane " + juce::String (expected[i]) + " Amount: 50%");
    }
    EXPECT_EQ (strip.getLaneLabelText (17), "17");
    EXPECT_EQ (strip.getLabel (4), nullptr);
}

namespace
{
// Lets the message loop run until a click's double-click time is over.
void pastTheDoubleClickTime()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::MouseEvent::getDoubleClickTimeout() + 100);
}
} // namespace

TEST (LaneMixerPanel, ClickingLabelsSelectsAndDeselects)
{
    PanelRig rig (4);
    auto& strip = rig.panel->getStrip();

    strip.labelClicked (2);
    EXPECT_EQ (rig.controller->getSelectedLane(), 2);
    EXPECT_TRUE (strip.getLabel (2)->getToggleState());
    EXPECT_FALSE (strip.getLabel (1)->getToggleState());

    // Clicking the selected label deselects it once no second press can make it a double-click.
    strip.labelClicked (2);
    EXPECT_EQ (rig.controller->getSelectedLane(), 2) << "a second press could still follow";
    pastTheDoubleClickTime();
    EXPECT_EQ (rig.controller->getSelectedLane(), -1);
    EXPECT_FALSE (strip.getLabel (2)->getToggleState());

    // A click on another label meanwhile wins over a pending deselect.
    strip.labelClicked (0);
    strip.labelClicked (0);
    strip.labelClicked (3);
    pastTheDoubleClickTime();
    EXPECT_EQ (rig.controller->getSelectedLane(), 3);
    strip.labelClicked (3);
    pastTheDoubleClickTime();

    // The click that follows a right-button press (a solo) neither selects nor deselects.
    strip.labelRightPressed (1);
    strip.labelClicked (1);
    EXPECT_EQ (rig.controller->getSelectedLane(), -1);
    strip.labelClicked (1);
    EXPECT_EQ (rig.controller->getSelectedLane(), 1);
}

TEST (LaneMixerPanel, ADoubleClickOnALabelRenamesAndLeavesTheLaneSelected)
{
    for (const int selectedBefore : { -1, 1, 2 })
    {
        SCOPED_TRACE (selectedBefore);
        PanelRig rig (4);
        auto& strip = rig.panel->getStrip();
        rig.controller->setSelectedLane (selectedBefore);

        // What the label sees of a double-click: press, release (a click), press (the second
        // click), release (a click), then the double-click itself.
        int selectionChanges = 0;
        auto token = rig.controller->laneSelectionChanged.subscribe ([&] (const auto&) { ++selectionChanges; });
        strip.labelLeftPressed (1, 1);
        strip.labelClicked (1);
        strip.labelLeftPressed (1, 2);
        strip.labelClicked (1);
        strip.labelDoubleClicked (1);

        EXPECT_EQ (rig.controller->getSelectedLane(), 1);
        EXPECT_NE (strip.getRenameEditor(), nullptr);
        EXPECT_EQ (strip.getRenamingLane(), 1);
        pastTheDoubleClickTime();
        EXPECT_EQ (rig.controller->getSelectedLane(), 1) << "no deselect left pending";
        EXPECT_EQ (selectionChanges, selectedBefore == 1 ? 0 : 1) << "selected once (if at all), never deselected in between";
        strip.endInlineRename (false);
    }
}

TEST (LaneMixerPanel, EdgesFadeWhereLanesAreScrolledOutOfView)
{
    PanelRig rig (20, PanelRig::panelWidthForStrip (300));
    auto& strip = rig.panel->getStrip();
    const int labelRowY = strip.getHeight() - 2;

    const auto alphaAt = [&] (int x) {
        return (int) strip.createComponentSnapshot (strip.getLocalBounds()).getPixelAt (x, labelRowY).getAlpha();
    };
    // Probes sit one pixel beside the label boundaries (every 36 px), clear of the label texts; the
    // fades run over 20 px from alpha 0x4C at the edge to nothing.
    const auto fade = [] (double distanceFromEdge) { return (int) (0x4C * (1.0 - distanceFromEdge / 20.0)); };

    // At the start only the right edge fades.
    EXPECT_EQ (alphaAt (1), 0);
    EXPECT_EQ (alphaAt (253), 0);
    EXPECT_NEAR (alphaAt (289), fade (11), 6);

    rig.panel->getViewport().setViewPosition (216, 0);
    EXPECT_NEAR (alphaAt (217), fade (1), 6);
    EXPECT_EQ (alphaAt (253), 0);
    EXPECT_NEAR (alphaAt (505), fade (11), 6);

    // Scrolled to the end the right edge is clear again.
    rig.panel->getViewport().setViewPosition (426, 0);
    EXPECT_NEAR (alphaAt (433), fade (7), 6);
    EXPECT_EQ (alphaAt (719), 0);
}

TEST (LaneMixerPanel, ScanModeHidesSlidersLightsLabelsByWeightAndBlendBringsThemBack)
{
    PanelRig rig (5);
    auto& panel = *rig.panel;
    auto& strip = panel.getStrip();
    std::vector<bool> reports;
    panel.onScanModeChanged = [&] (bool scan) { reports.push_back (scan); };
    std::vector<int> modes;
    panel.onMixerModeChanged = [&] (int mode) { modes.push_back (mode); };

    panel.getMorphKnob().setValue (0.6, juce::sendNotificationSync);
    panel.morphKnobHoverChanged (true); // thumbs shown while over the knob
    pickMode (panel, 2);

    EXPECT_TRUE (panel.isScanMode());
    EXPECT_EQ (reports, std::vector<bool> { true });
    EXPECT_EQ (modes, std::vector<int> { 1 });
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE (panel.getSlider (i)->isVisible());
        EXPECT_FALSE (panel.getSlider (i)->getEffectiveAmount().has_value());
        EXPECT_FALSE (panel.getDepthThumb (i)->active);
        EXPECT_FALSE (panel.getDepthThumb (i)->shown);
        EXPECT_EQ (strip.getLabel (i)->getHeight(), strip.getHeight());
    }

    const auto lit = ui_core::theme::palette()[45];
    const auto expectWeight = [&] (int lane, double weight) {
        SCOPED_TRACE ("lane " + std::to_string (lane));
        const auto fill = strip.getLabel (lane)->findColour (juce::TextButton::buttonColourId);
        const auto text = strip.getLabel (lane)->findColour (juce::TextButton::textColourOffId);
        if (weight < 0.0)
        {
            EXPECT_TRUE (fill.isTransparent());
            EXPECT_EQ (text, ui_core::theme::palette()[11]);
            return;
        }
        EXPECT_EQ (fill, lit.withAlpha ((float) (0.3 * weight)));
        EXPECT_EQ (text, lit.withAlpha ((float) (0.5 + 0.5 * weight)));
    };
    // 5 lanes at 0.6: x = 2.4.
    expectWeight (1, -1.0);
    expectWeight (2, 0.6);
    expectWeight (3, 0.4);
    expectWeight (4, -1.0);

    panel.getMorphKnob().setValue (1.0, juce::sendNotificationSync);
    expectWeight (3, -1.0);
    expectWeight (4, 1.0);
    EXPECT_TRUE (panel.getMorphKnob().getTooltip().endsWith ("Scan between curves like a wavetable"));

    pickMode (panel, 1);
    EXPECT_FALSE (panel.isScanMode());
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
    expectWeight (4, -1.0);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (panel.getSlider (i)->isVisible());
        EXPECT_TRUE (panel.getSlider (i)->getEffectiveAmount().has_value());
        EXPECT_EQ (strip.getLabel (i)->getHeight(), 16);
    }
}

TEST (LaneMixerPanel, ModeShownFromOutsideIsNotReportedBack)
{
    PanelRig rig;
    int reports = 0;
    rig.panel->onMixerModeChanged = [&] (int) { ++reports; };

    rig.panel->setMixerModeDisplay (2);
    EXPECT_EQ (rig.panel->getMixerModeCombo().getShownText(), "Series");
    EXPECT_FALSE (rig.panel->isScanMode());
    EXPECT_EQ (reports, 0);
    EXPECT_TRUE (rig.panel->getMorphKnob().getTooltip().endsWith ("Modulate each lane's drive gain (via per-lane depth)"));
}

TEST (LaneMixerPanel, TextsAreTheProductsOwn)
{
    PanelRig rig (5);
    auto& panel = *rig.panel;
    panel.getMorphKnob().setValue (0.5, juce::sendNotificationSync);

    EXPECT_EQ (panel.getMorphKnob().getTooltip(),
               juce::String::fromUTF8 ("Morph: 50%  \xe2\x80\x94  Blend each curve toward its maximum depth"));
    // The "+" hint names what the button does as its undo step names it.
    EXPECT_EQ (panel.getAddLaneButton().getTooltip(), "Duplicate Lane (+)");
    panel.getAddLaneButton().triggerClick();
    dsp_core_test::pumpMessages (10);
    ASSERT_TRUE (rig.undo.canUndo());
    EXPECT_EQ (panel.getAddLaneButton().getTooltip(), rig.undo.getUndoDescription() + " (+)");
    rig.undo.undo();
    EXPECT_EQ (panel.getRemoveLaneButton().getTooltip(), "Remove Lane (-)");
    EXPECT_EQ (panel.getAddLaneButton().getName(), "addLane");
    EXPECT_EQ (panel.getRemoveLaneButton().getName(), "removeLane");

    rig.mixer.setLaneAmplitude (0, 0.25);
    panel.refresh();
    EXPECT_EQ (panel.getSlider (0)->getTooltip(), "Lane H1 Amount: 25%");
    EXPECT_EQ (panel.getSlider (4)->getTooltip(), "Lane H9 Amount: 50%");
    EXPECT_TRUE (panel.getStatusText().isEmpty());
}

TEST (LaneMixerPanel, LaneButtonsFollowTheLaneCount)
{
    struct Case
    {
        int lanes;
        bool addEnabled, removeEnabled;
    };
    for (const auto& c : { Case { 1, true, false }, Case { 2, true, true }, Case { 100, false, true } })
    {
        SCOPED_TRACE (c.lanes);
        PanelRig rig (c.lanes);
        EXPECT_EQ (rig.panel->getAddLaneButton().isEnabled(), c.addEnabled);
        EXPECT_EQ (rig.panel->getRemoveLaneButton().isEnabled(), c.removeEnabled);
    }
}

TEST (LaneMixerPanel, ThumbsShowWhileTheirRowOrTheKnobIsHovered)
{
    PanelRig rig (4);
    auto& panel = *rig.panel;

    panel.rowHoverChanged (2, true);
    EXPECT_EQ (panel.getHoveredLane(), 2);
    EXPECT_TRUE (panel.getDepthThumb (2)->active && panel.getDepthThumb (2)->shown);
    EXPECT_FALSE (panel.getDepthThumb (1)->active);
    panel.rowHoverChanged (2, false);
    EXPECT_EQ (panel.getHoveredLane(), -1);
    EXPECT_FALSE (panel.getDepthThumb (2)->active || panel.getDepthThumb (2)->shown);

    panel.morphKnobHoverChanged (true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (panel.getDepthThumb (i)->shown);
    panel.morphKnobHoverChanged (false);
    EXPECT_FALSE (panel.getDepthThumb (0)->shown);

    // In modulation-depth mode every thumb stays shown, in its own colour.
    panel.setModulationDepthMode (true);
    panel.rowHoverChanged (1, true);
    panel.rowHoverChanged (1, false);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (panel.getDepthThumb (i)->active && panel.getDepthThumb (i)->shown);
        EXPECT_EQ (panel.getDepthThumb (i)->style.depthColour, ui_core::theme::palette()[49]);
    }
    panel.morphKnobHoverChanged (false);
    EXPECT_TRUE (panel.getDepthThumb (0)->shown);
}

TEST (LaneMixerPanel, ModulationDepthModeShowsTheSlotsDepths)
{
    PanelRig rig (3);
    rig.mixer.lanes[1].blendDepth = 0.3;
    rig.mixer.lanes[1].modulationDepth[0] = -0.4;
    rig.mixer.lanes[1].modulationDepth[1] = 0.7;
    rig.panel->refresh();
    auto& thumb = *rig.panel->getDepthThumb (1);
    EXPECT_DOUBLE_EQ (thumb.depth, 0.3);

    rig.panel->setModulationDepthMode (true);
    EXPECT_DOUBLE_EQ (thumb.depth, -0.4);
    rig.panel->setModulationSlot (1);
    EXPECT_DOUBLE_EQ (thumb.depth, 0.7);
    rig.panel->setModulationSlot (2); // ignored
    EXPECT_DOUBLE_EQ (thumb.depth, 0.7);
    rig.panel->setModulationDepthMode (false);
    EXPECT_DOUBLE_EQ (thumb.depth, 0.3);
}

TEST (LaneMixerPanel, ThemeRefreshGivesTheKnobItsHiddenDepthRing)
{
    PanelRig rig (3);
    EXPECT_EQ (rig.panel->getMorphKnob().getDepthRing(), nullptr);
    rig.panel->refreshTheme();
    ASSERT_NE (rig.panel->getMorphKnob().getDepthRing(), nullptr);
    EXPECT_FALSE (rig.panel->getMorphKnob().getDepthRing()->isVisible());
    EXPECT_EQ (rig.panel->getAddLaneButton().getStyle().iconSize, 12);
    EXPECT_EQ (rig.panel->getStrip().getNumLabels(), 3);
}

TEST (LaneMixerPanel, ActivationOwnsTheCaptionDisplayAndRowTrackers)
{
    PanelRig rig (3);
    ASSERT_NE (rig.panel->getHarmonicBalanceDisplay(), nullptr);
    rig.panel->activate (rig.controller->captureSnapshot()); // again: replaces, does not stack
    rig.panel->deactivate();
    EXPECT_EQ (rig.panel->getHarmonicBalanceDisplay(), nullptr);
    // Inactive, a lane count change still rebuilds the rows through the event.
    rig.controller->addLane (-1);
    EXPECT_EQ (rig.panel->getNumLanes(), 4);
}

} // namespace

// The strip's poll slows down while nothing moves, and a change of the mixer still reaches the
// sliders: at the quick pace again once the owner reports the change, and even unreported on the
// slow poll.
TEST (LaneMixerPanel, ThePollSlowsWhileNothingMovesAndAChangeStillReachesTheSliders)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.getPollIntervalMs(), LaneMixerPanel::pollIntervalMs);
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return panel.getPollIntervalMs() == LaneMixerPanel::idlePollIntervalMs; },
                                           40 * LaneMixerPanel::idleAfterPolls * LaneMixerPanel::pollIntervalMs));

    rig.mixer.setLaneAmplitude (2, 0.8);
    panel.mixerChanged();
    EXPECT_EQ (panel.getPollIntervalMs(), LaneMixerPanel::pollIntervalMs);
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return panel.getSlider (2)->getValue() == 0.8; }, 5000));

    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return panel.getPollIntervalMs() == LaneMixerPanel::idlePollIntervalMs; },
                                           40 * LaneMixerPanel::idleAfterPolls * LaneMixerPanel::pollIntervalMs));
    rig.mixer.setLaneAmplitude (1, 0.25);
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return panel.getSlider (1)->getValue() == 0.25; }, 5000));
    EXPECT_EQ (panel.getPollIntervalMs(), LaneMixerPanel::pollIntervalMs);
}

// While the display's frames refresh the rows, the poll leaves them alone (a repaint of its own
// between two frames is one more paint of the whole window); a frame shows the mixer at once, and
// once the frames stop the poll follows the mixer again.
TEST (LaneMixerPanel, ThePollLeavesTheRowsToTheDisplayFramesWhileTheyCome)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    double nowMs = 1000.0;
    constexpr double frameMs = 1000.0 / 30.0;
    panel.setFrameClock ([&nowMs] { return nowMs; });
    panel.showFrame (frameMs);

    rig.mixer.setLaneAmplitude (2, 0.8);
    dsp_core_test::pumpMessages (4 * LaneMixerPanel::pollIntervalMs);
    EXPECT_NE (panel.getSlider (2)->getValue(), 0.8) << "the poll waits for the next frame";
    panel.showFrame (frameMs);
    EXPECT_EQ (panel.getSlider (2)->getValue(), 0.8) << "the frame shows it";

    rig.mixer.setLaneAmplitude (1, 0.25);
    nowMs += frameMs + LaneMixerPanel::pollIntervalMs; // the next frame is overdue
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return panel.getSlider (1)->getValue() == 0.25; }, 5000));
}

// Over an opaque backdrop the panel keeps its picture. A frame in which modulation moves the lanes
// in view, with a repaint from elsewhere over the panel's lower edge, renews and shows exactly
// what painting the panel afresh shows.
TEST (LaneMixerPanel, AKeptPictureShowsAModulatedFrameAsAFreshPaintDoes)
{
    PanelRig rig (40, 530, 120);
    rig.panel->setBackdrop (juce::Colour (0xff1c1c21));
    for (int i = 0; i < rig.mixer.numLanes; ++i)
        rig.mixer.lanes[(size_t) i].modulationDepth[0] = 0.1 + 0.02 * (i % 9);
    rig.mixer.modulationValues[0] = 0.2;
    rig.panel->refresh();

    const auto bounds = rig.window.getLocalBounds();
    juce::Image shown (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (shown);
        rig.window.paintEntireComponent (g, true);
    }

    juce::RectangleList<int> frame;
    {
        halvo_test::RepaintCounter asked (rig.window);
        rig.mixer.modulationValues[0] = 0.9;
        rig.panel->refresh();
        rig.window.repaint (rig.panel->getBounds().withTrimmedTop (80).withTrimmedLeft (380));
        frame = asked.areas();
    }
    ASSERT_GT (frame.getNumRectangles(), 2);
    {
        juce::Graphics g (shown);
        g.reduceClipRegion (frame);
        rig.window.paintEntireComponent (g, true);
    }

    rig.panel->setCachedComponentImage (nullptr);
    juce::Image fresh (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (fresh);
        rig.window.paintEntireComponent (g, true);
    }
    // JUCE lays an anti-aliased rim a few levels differently when a shape is filled through a clip
    // that starts inside it (a fader's corner, here up to 5): that much is allowed, a fill left
    // where it was is not.
    EXPECT_LE (halvo_test::largestChannelDifference (shown, fresh), 8);
}
