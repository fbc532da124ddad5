#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::TooltipDisplayPanel;

constexpr int padding = 16;

// A strip whose available width leaves `text` exactly `excess` whole pixels (or less) too wide.
struct StripFixture
{
    explicit StripFixture (const juce::String& textToShow, int excess) : text (textToShow)
    {
        panel.tooltipProvider = [this] { return text; };
        const auto ink = ui_core::painting::glyphWidth (panel.getStyle().font, text);
        panel.setSize ((int) std::ceil (ink) - excess + 2 * padding, 24);
        overflow = ink - (float) (panel.getWidth() - 2 * padding);
    }

    juce::String text;
    TooltipDisplayPanel panel;
    float overflow = 0.0f;
};

TEST (TooltipDisplayPanel, StartsPollingAtATenthOfASecondAndNeverTakesClicks)
{
    TooltipDisplayPanel panel;
    EXPECT_EQ (panel.getPollIntervalMs(), 100);
    bool self = true, children = true;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (TooltipDisplayPanel, LookUpWalksUpToTheNearestTooltipClient)
{
    struct Tipped : juce::Component, juce::SettableTooltipClient {};
    juce::Component root;
    root.setBounds (0, 0, 300, 100);
    root.setVisible (true);
    Tipped withTip;
    withTip.setTooltip ("Parent tip");
    withTip.setBounds (10, 10, 100, 80);
    root.addAndMakeVisible (withTip);
    juce::Component plainChild;
    plainChild.setBounds (10, 10, 30, 30);
    withTip.addAndMakeVisible (plainChild);
    Tipped sibling;
    sibling.setTooltip ("Sibling tip");
    sibling.setBounds (150, 10, 100, 80);
    root.addAndMakeVisible (sibling);

    struct Case { juce::Point<int> at; const char* tip; };
    const Case cases[] = {
        { { 25, 25 }, "Parent tip" },   // over a plain child: its parent's tooltip
        { { 100, 80 }, "Parent tip" },
        { { 160, 20 }, "Sibling tip" },
        { { 280, 95 }, "" },            // over the root only
        { { 500, 20 }, "" },            // outside the root
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui_core::findTooltipAt (&root, c.at), c.tip) << c.at.toString();
    EXPECT_EQ (ui_core::findTooltipAt (nullptr, { 25, 25 }), "");
}

TEST (TooltipDisplayPanel, ProviderTextIsShownAndAChangeReturnsToIdle)
{
    juce::String text = "Drag to draw";
    TooltipDisplayPanel panel;
    panel.setSize (400, 24);
    panel.tooltipProvider = [&] { return text; };
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "Drag to draw");
    EXPECT_FALSE (panel.isScrolling());

    // Scroll a long text for a while, then change it: offset, pause and interval are reset.
    text = juce::String::repeatedString ("A long status line ", 10);
    for (int tick = 0; tick < 80; ++tick)
        panel.timerCallback();
    ASSERT_TRUE (panel.isScrolling());
    EXPECT_GT (panel.getScrollOffset(), 0.0f);
    EXPECT_EQ (panel.getPollIntervalMs(), 33);

    text = "Short";
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "Short");
    EXPECT_FALSE (panel.isScrolling());
    EXPECT_EQ (panel.getScrollOffset(), 0.0f);
    EXPECT_EQ (panel.getRemainingPauseTicks(), 0);
    EXPECT_EQ (panel.getPollIntervalMs(), 100);
}

TEST (TooltipDisplayPanel, ATextThatFitsExactlyDoesNotScrollOnePixelLessDoes)
{
    for (const auto& [excess, scrolls] : { std::pair { 0, false }, std::pair { 1, true } })
    {
        StripFixture strip ("Spline: drag an anchor to move it", excess);
        for (int tick = 0; tick < 5; ++tick)
            strip.panel.timerCallback();
        EXPECT_EQ (strip.panel.isScrolling(), scrolls) << excess;
        EXPECT_EQ (strip.panel.getPollIntervalMs(), scrolls ? 33 : 100);
    }
}

TEST (TooltipDisplayPanel, MarqueePausesScrollsOnePixelPerTickPausesAndJumpsBack)
{
    StripFixture strip ("Harmonic: drag up and down to set the strength", 10);
    auto& panel = strip.panel;
    ASSERT_GT (strip.overflow, 9.0f);
    ASSERT_LE (strip.overflow, 10.0f);

    panel.timerCallback(); // the text arrives
    EXPECT_FALSE (panel.isScrolling());

    // Pause at the start: 60 ticks at offset 0.
    for (int tick = 0; tick < 60; ++tick)
    {
        panel.timerCallback();
        EXPECT_EQ (panel.getScrollOffset(), 0.0f) << tick;
    }
    EXPECT_TRUE (panel.isScrolling());
    EXPECT_EQ (panel.getPollIntervalMs(), 33);
    EXPECT_EQ (panel.getRemainingPauseTicks(), 0);

    // Ten ticks of one pixel each to the end, clamped to the overflow.
    for (int tick = 1; tick <= 9; ++tick)
    {
        panel.timerCallback();
        EXPECT_EQ (panel.getScrollOffset(), (float) tick);
    }
    panel.timerCallback();
    EXPECT_EQ (panel.getScrollOffset(), strip.overflow);
    EXPECT_EQ (panel.getRemainingPauseTicks(), 60);

    // Pause at the end: 59 ticks stay there, the 60th jumps back and pauses again.
    for (int tick = 0; tick < 59; ++tick)
        panel.timerCallback();
    EXPECT_EQ (panel.getScrollOffset(), strip.overflow);
    panel.timerCallback();
    EXPECT_EQ (panel.getScrollOffset(), 0.0f);
    EXPECT_EQ (panel.getRemainingPauseTicks(), 60);

    // Widening the strip so the text fits stops the marquee at the next poll.
    panel.setSize (panel.getWidth() + 20, 24);
    panel.timerCallback();
    EXPECT_FALSE (panel.isScrolling());
    EXPECT_EQ (panel.getPollIntervalMs(), 100);
}

TEST (TooltipDisplayPanel, PollingAnUnchangedTextAllocatesNothing)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP();

    StripFixture fits ("Fits easily", -40);
    StripFixture scrolls ("Scrolls because this line is much wider than its strip", 30);
    TooltipDisplayPanel empty;
    for (auto* panel : { &fits.panel, &scrolls.panel, &empty })
        for (int tick = 0; tick < 3; ++tick)
            panel->timerCallback();

    test_support::AllocationCounter counter;
    for (int tick = 0; tick < 120; ++tick) // through the start pause and the whole scroll
        for (auto* panel : { &fits.panel, &scrolls.panel, &empty })
            panel->timerCallback();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_GT (scrolls.panel.getScrollOffset(), 0.0f);
}

TEST (TooltipDisplayPanel, RepaintsOnlyForNewTextsStylesAndScrollSteps)
{
    TooltipDisplayPanel panel;
    panel.setSize (300, 24);
    auto& repaints = widget_test::RepaintCounter::attach (panel);
    for (int tick = 0; tick < 50; ++tick)
        panel.timerCallback();
    EXPECT_EQ (repaints.count(), 0);

    auto style = panel.getStyle();
    panel.setStyle (style);
    EXPECT_EQ (repaints.count(), 0);
    style.textColour = juce::Colours::white;
    panel.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);

    panel.tooltipProvider = [] { return juce::String ("Morph"); };
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_EQ (repaints.count(), 2);
}

TEST (TooltipDisplayPanel, BackgroundFollowsRadiusOpacityAndBorder)
{
    const juce::Colour text (0xFF00FF00);
    struct Case { float radius; float borderWidth; float opacity; juce::Colour corner; juce::Colour edgeMiddle; };
    const juce::Colour background (0xFF1A1A1A), border (0xFFFF0000);
    const Case cases[] = {
        { 0.0f, 3.0f, 1.0f, background, background },                   // square: edge to edge, never a border
        { 8.0f, 2.0f, 1.0f, juce::Colours::transparentBlack, border },  // rounded with a border
        { 0.0f, 0.0f, 0.0f, juce::Colours::transparentBlack, juce::Colours::transparentBlack },
    };
    for (const auto& c : cases)
    {
        TooltipDisplayPanel panel;
        ui_core::TooltipPanelStyle style;
        style.backgroundColour = background;
        style.textColour = text;
        style.cornerRadius = c.radius;
        style.borderWidth = c.borderWidth;
        style.borderColour = border;
        style.backgroundOpacity = c.opacity;
        panel.setStyle (style);
        panel.tooltipProvider = [] { return juce::String ("Tip"); };
        panel.setSize (200, 24);
        panel.timerCallback();
        const auto image = halvo_test::renderComponent (panel, 200, 24);
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (0, 0), c.corner, 3)) << c.radius;
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (100, 0), c.edgeMiddle, 3)) << c.radius;
        // The text is drawn centred whatever the background.
        const auto ink = widget_test::boundsOfPixelsNear (image, text, 100, 60);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.getCentreX(), 100, 3);
    }
}

TEST (TooltipDisplayPanel, ScrollingTextIsClippedToThePaddingAndShiftedLeft)
{
    StripFixture strip ("Scrolls because this line is much wider than its strip", 40);
    ui_core::TooltipPanelStyle style;
    style.textColour = juce::Colour (0xFF00FF00);
    strip.panel.setStyle (style);
    for (int tick = 0; tick < 1 + 60 + 20; ++tick)
        strip.panel.timerCallback();
    ASSERT_EQ (strip.panel.getScrollOffset(), 20.0f);

    const auto image = halvo_test::renderComponent (strip.panel);
    const auto ink = widget_test::boundsOfPixelsNear (image, style.textColour, 60, 80);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), padding);
    EXPECT_LE (ink.getRight(), strip.panel.getWidth() - padding);
    // Shifted: the ink runs right up to both clip edges.
    EXPECT_LE (ink.getX(), padding + 1);
    EXPECT_GE (ink.getRight(), strip.panel.getWidth() - padding - 2);
}

} // namespace

namespace
{
// The live pointer is a round trip to the display server: an editor on screen that the mouse is
// not over is not looked up at all, however large it is.
TEST (TooltipDisplayPanel, AShownRootThatNoPointerIsOverIsNotLookedUp)
{
    struct CountingTip : juce::Component, juce::TooltipClient
    {
        juce::String getTooltip() override { ++asked; return "Under the mouse"; }
        int asked = 0;
    };
    CountingTip root;
    root.setSize (200000, 200000); // covers the pointer wherever the display has it
    halvo_test::HeadlessWindow window (root);
    ASSERT_TRUE (root.isShowing());

    TooltipDisplayPanel panel;
    panel.rootComponent = &root;
    panel.timerCallback();
    EXPECT_EQ (root.asked, 0);
    EXPECT_TRUE (panel.getCurrentText().isEmpty());
}

// Another window of the process over the root's (the Standalone's settings, a menu): the strip
// describes nothing, neither what the root holds beneath that spot nor what its provider says.
TEST (TooltipDisplayPanel, NothingIsDescribedWhileThePointerIsOverAnotherWindow)
{
    struct Tip : juce::Component, juce::TooltipClient
    {
        explicit Tip (juce::String textToShow) : text (std::move (textToShow)) {}
        juce::String getTooltip() override { return text; }
        juce::String text;
    };
    Tip root ("Lane 3 Amount: 0.00"), other ("Audio device");
    for (auto* c : { &root, &other })
        c->setSize (200000, 200000); // under the pointer wherever the display has it
    halvo_test::HeadlessWindow rootWindow (root), otherWindow (other);

    TooltipDisplayPanel panel;
    panel.rootComponent = &root;
    juce::String provided;
    panel.tooltipProvider = [&provided] { return provided; };

    struct Case
    {
        const char* what;
        halvo_test::HeadlessWindow* pointerIn;
        const char* provides;
        const char* shown;
    };
    const Case cases[] = {
        { "over the root's window", &rootWindow, "", "Lane 3 Amount: 0.00" },
        { "over another window", &otherWindow, "", "" },
        { "over another window, with a provider text", &otherWindow, "Morph: 50%", "" },
        { "back over the root's window", &rootWindow, "Morph: 50%", "Morph: 50%" },
    };
    for (const auto& c : cases)
    {
        c.pointerIn->mouse ({ 10.0f, 10.0f }, {}, juce::Time::currentTimeMillis());
        provided = c.provides;
        panel.timerCallback();
        EXPECT_EQ (panel.getCurrentText(), c.shown) << c.what;
    }
}

// An overlay laid over the root in the root's own window (a dialog or menu shown on the window
// around the editor, as in the Standalone app) hides what the root holds beneath it: over the
// overlay the strip shows the overlay's own tooltip, or nothing, and nothing of the root.
TEST (TooltipDisplayPanel, AnOverlayBesideTheRootInItsWindowHidesTheRootBeneathIt)
{
    struct Tip : juce::Component, juce::TooltipClient
    {
        explicit Tip (juce::String textToShow) : text (std::move (textToShow)) {}
        juce::String getTooltip() override { return text; }
        juce::String text;
    };
    // The root is under the pointer wherever the display has it; the overlay lies far from it.
    juce::Component frame;
    Tip root ("Lane 3 Amount: 0.00"), overlay ("");
    frame.setSize (200000, 200000);
    root.setBounds (frame.getLocalBounds());
    overlay.setBounds (150000, 150000, 100, 100);
    frame.addAndMakeVisible (root);
    frame.addAndMakeVisible (overlay);
    halvo_test::HeadlessWindow window (frame);

    TooltipDisplayPanel panel;
    panel.rootComponent = &root;
    juce::String provided;
    panel.tooltipProvider = [&provided] { return provided; };

    struct Case
    {
        const char* what;
        juce::Point<float> pointer;
        const char* overlayTip;
        const char* provides;
        const char* shown;
    };
    const Case cases[] = {
        { "over the root", { 50000.0f, 50000.0f }, "", "", "Lane 3 Amount: 0.00" },
        { "over the overlay", { 150050.0f, 150050.0f }, "", "", "" },
        { "over the overlay, with a provider text", { 150050.0f, 150050.0f }, "", "X: 0.13  Y: 0.07", "" },
        { "over the overlay, which has a tooltip", { 150050.0f, 150050.0f }, "Cancel", "", "" },
        { "back over the root", { 50000.0f, 50000.0f }, "", "Morph: 50%", "Morph: 50%" },
    };
    for (const auto& c : cases)
    {
        overlay.text = c.overlayTip;
        window.mouse (c.pointer, {}, juce::Time::currentTimeMillis());
        provided = c.provides;
        panel.timerCallback();
        EXPECT_EQ (panel.getCurrentText(), juce::String (c.shown)) << c.what;
    }
}

TEST (TooltipDisplayPanel, ProviderTextWinsOverTheComponentUnderTheMouse)
{
    struct CountingTip : juce::Component, juce::TooltipClient
    {
        juce::String getTooltip() override { ++asked; return "Under the mouse"; }
        int asked = 0;
    };
    CountingTip root;
    root.setBounds (-100000, -100000, 200000, 200000); // under the mouse wherever it is
    root.setVisible (true);

    TooltipDisplayPanel panel;
    panel.rootComponent = &root;
    panel.tooltipProvider = [] { return juce::String ("From the provider"); };
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "From the provider");
    EXPECT_EQ (root.asked, 0);

    panel.tooltipProvider = [] { return juce::String(); };
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "Under the mouse");
}
} // namespace
