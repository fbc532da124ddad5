// The level tracks of the modulation source chip and the inline toggle move with every modulator
// frame: a move repaints only the part of the track that changes, and painting just that part
// over the picture before gives the picture after.

#include "ui_core/InlineToggleButton.h"
#include "ui_core/ModSourceChip.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
struct Widget
{
    const char* name;
    std::function<std::unique_ptr<juce::Component>()> make;
    std::function<void (juce::Component&, float)> setLevel;
};

std::unique_ptr<juce::Component> meterChip()
{
    auto chip = std::make_unique<ui_core::ModSourceChip> ("lfo");
    auto style = chip->currentStyle();
    style.showMeter = true;
    style.meterFillColour = juce::Colours::orange;
    style.meterRadius = 3.0f;
    chip->setInactiveStyle (style);
    chip->setSize (60, 40);
    return chip;
}

std::unique_ptr<juce::Component> barToggle()
{
    auto toggle = std::make_unique<ui_core::InlineToggleButton> ("Drive");
    ui_core::InlineToggleStyle style;
    style.showLevelBar = true;
    style.barFillColourOff = juce::Colours::orange;
    style.barCornerRadius = 3.0f;
    toggle->setStyle (style);
    toggle->setSize (100, 42);
    return toggle;
}

// Paints only `areas` of the component over `before`, as a window paints what was asked for
// (what lies behind its translucent parts is painted first: here, nothing).
juce::Image paintedOver (juce::Component& component, const juce::Image& before, const juce::RectangleList<int>& areas)
{
    auto image = before.createCopy();
    for (const auto& area : areas)
        image.clear (area);
    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    if (! g.isClipEmpty())
        component.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (PillTrackRepaint, ALevelChangeRepaintsOnlyTheTrackAndStillShowsInFull)
{
    const Widget widgets[] = {
        { "chip meter", meterChip, [] (juce::Component& c, float l) { static_cast<ui_core::ModSourceChip&> (c).setLevel (l); } },
        { "toggle bar", barToggle, [] (juce::Component& c, float l) { static_cast<ui_core::InlineToggleButton&> (c).setLevel (l); } },
    };
    // Steps of a modulator: small and large, up and down, through the rounded ends and to zero.
    const float levels[] = { 0.5f, 0.56f, 0.9f, 0.3f, 0.05f, 0.0f, 0.02f, 1.0f, 0.97f };
    for (const auto& widget : widgets)
    {
        SCOPED_TRACE (widget.name);
        auto component = widget.make();
        widget.setLevel (*component, 0.4f);
        auto shown = halvo_test::renderComponent (*component);
        for (const float level : levels)
        {
            SCOPED_TRACE (level);
            juce::RectangleList<int> asked;
            {
                halvo_test::RepaintCounter repaints (*component);
                widget.setLevel (*component, level);
                asked = repaints.areas();
            }
            const auto whole = halvo_test::renderComponent (*component);
            ASSERT_FALSE (asked.isEmpty()) << "a move of the fill is shown";
            // The caption or title above the track is never part of it.
            EXPECT_LE (asked.getBounds().getHeight(), component->getHeight() / 2);
            EXPECT_LT (asked.getBounds().getWidth() * asked.getBounds().getHeight(),
                       component->getWidth() * component->getHeight() / 4);
            const auto painted = paintedOver (*component, shown, asked);
            // Up to the rounding of edges cut by the clip; a stale fill edge differs by far more.
            EXPECT_LE (halvo_test::largestChannelDifference (painted, whole), 2) << "the part painted gives the whole picture";
            shown = painted;
        }
    }
}

TEST (PillTrackRepaint, APaintOfAnotherAreaDoesNotHideALaterMove)
{
    // A paint that leaves the track out (another widget overlapping, a hover elsewhere) must not
    // count as having shown the level: creeping moves below a quarter pixel, each followed by such
    // a paint, still end in a repaint that brings the track up to date.
    auto chipOwner = meterChip();
    auto& chip = static_cast<ui_core::ModSourceChip&> (*chipOwner);
    chip.setLevel (0.5f);
    auto shown = halvo_test::renderComponent (chip);
    const juce::RectangleList<int> titleOnly (juce::Rectangle<int> (0, 0, chip.getWidth(), 8));
    for (int step = 1; step <= 40; ++step)
    {
        juce::RectangleList<int> asked;
        {
            halvo_test::RepaintCounter repaints (chip);
            chip.setLevel (0.5f + 0.004f * (float) step);
            asked = repaints.areas();
        }
        shown = paintedOver (chip, shown, asked);
        shown = paintedOver (chip, shown, titleOnly);
    }
    // One more move, just past a quarter pixel from the last: what it asks to repaint brings the
    // whole track up to date.
    juce::RectangleList<int> asked;
    {
        halvo_test::RepaintCounter repaints (chip);
        chip.setLevel (0.5f + 0.004f * 40.0f + 0.01f);
        asked = repaints.areas();
    }
    ASSERT_FALSE (asked.isEmpty());
    shown = paintedOver (chip, shown, asked);
    EXPECT_LE (halvo_test::largestChannelDifference (shown, halvo_test::renderComponent (chip)), 2);
}
