#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/ShortenedLine.h"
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

// A strip whose available width leaves `text` `excess` whole pixels (or less) too wide.
struct StripFixture
{
    explicit StripFixture (const juce::String& textToShow, int excess) : text (textToShow)
    {
        panel.tooltipProvider = [this] { return text; };
        const auto width = ui_core::lineWidth (panel.getStyle().font, text);
        panel.setSize ((int) std::ceil (width) - excess + 2 * padding, 24);
    }

    juce::String text;
    TooltipDisplayPanel panel;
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

TEST (TooltipDisplayPanel, ProviderTextIsShownAndAChangeIsFittedAnew)
{
    juce::String text = "Drag to draw";
    TooltipDisplayPanel panel;
    panel.setSize (400, 24);
    panel.tooltipProvider = [&] { return text; };
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "Drag to draw");
    EXPECT_EQ (panel.getShownText(), "Drag to draw");

    // A long text for a while, then a short one: the short one is shown whole, at the same pace.
    text = juce::String::repeatedString ("A long status line ", 10);
    for (int tick = 0; tick < 80; ++tick)
        panel.timerCallback();
    EXPECT_TRUE (panel.getShownText().startsWith ("A long status line"));
    EXPECT_LT (panel.getShownText().length(), text.length());
    EXPECT_EQ (panel.getPollIntervalMs(), 100);

    text = "Short";
    panel.timerCallback();
    EXPECT_EQ (panel.getCurrentText(), "Short");
    EXPECT_EQ (panel.getShownText(), "Short");
    EXPECT_EQ (panel.getPollIntervalMs(), 100);
}

const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

TEST (TooltipDisplayPanel, ATextThatFitsExactlyIsShownWholeOnePixelLessIsShortened)
{
    const juce::String text ("Spline: drag an anchor to move it");
    for (const auto& [excess, shortened] : { std::pair { 0, false }, std::pair { 1, true } })
    {
        TooltipDisplayPanel panel;
        panel.tooltipProvider = [&text] { return text; };
        const auto width = (int) std::ceil (ui_core::lineWidth (panel.getStyle().font, text));
        panel.setSize (width - excess + 2 * padding, 24);
        for (int tick = 0; tick < 5; ++tick)
            panel.timerCallback();
        EXPECT_EQ (panel.getCurrentText(), text);
        EXPECT_EQ (panel.getShownText() != text, shortened) << excess;
        EXPECT_EQ (panel.getPollIntervalMs(), 100) << "nothing moves, so nothing polls faster";
    }
}

// A line too wide for the strip is shortened where the reader can best spare it: a failure keeps
// its reason and the words before the name whole and shortens the name in its middle; a count the
// message ends with stays whole while it leaves room, else up to its noun, and goes once the name
// is down to a few letters; a name or hover text keeps its start and its end. Nothing drawn passes
// the strip's padding, and the line stays put from poll to poll.
TEST (TooltipDisplayPanel, ALongLineKeepsItsStartAndItsCountWithAnEllipsis)
{
    struct Case
    {
        const char* text;
        int width;              // the strip's; 0: 40 px too narrow for the whole text
        const char* start;      // what the shown line starts with
        const char* ending;     // what it ends with
    };
    const Case cases[] {
        { "Couldn't load Damaged deep-nesting-1e5: the file is damaged (and 7 more that couldn't be loaded)", 406,
          "Couldn't load Dam", "e5: the file is damaged (and 7 more\u2026)" },
        { "Couldn't load Damaged deep-nesting-1e5: the file is damaged (and 7 more that couldn't be loaded)", 0,
          "Couldn't load Damaged deep-nesting-1e5: the file is damaged", " (and 7 more\u2026)" },
        { "Couldn't load Damaged deep-nesting-1e5: the file is too large to be a preset", 406,
          "Couldn't load Dam", "1e5: the file is too large to be a preset" },
        { "Couldn't load AA Long name of a preset saved by someone who puts everything about it in its name Long "
          "name of a preset saved by someone who puts everything about it in its name Long name of a v2: it is a "
          "symbolic link loop (and 2 more that couldn't be loaded)", 406,
          "Couldn't load AA", "v2: it is a symbolic link loop (and 2 more\u2026)" },
        { "Envelope Drive with a long tail of words after it that say which lanes it has, ending in soft clip lane v2", 406,
          "Envelope Drive", "soft clip lane v2" },
        { "Glass Edge by Mira Okafor : a bright fold that opens slowly over a long sustained tail", 406,
          "Glass Edge by Mira Okafor", "sustained tail" },
        { "Couldn't load B: the file is damaged (and 11 more that couldn't be loaded)", 120,
          "Couldn't", "\u2026" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + juce::String (" at ") + juce::String (c.width));
        TooltipDisplayPanel panel;
        ui_core::TooltipPanelStyle style;
        style.textColour = juce::Colour (0xFF00FF00);
        panel.setStyle (style);
        const juce::String text (c.text);
        panel.tooltipProvider = [&text] { return text; };
        const auto whole = (int) std::ceil (ui_core::lineWidth (style.font, text)) + 2 * padding;
        panel.setSize (c.width > 0 ? c.width : whole - 40, 24);
        ASSERT_LT (panel.getWidth(), whole);
        panel.timerCallback();

        const auto shown = panel.getShownText();
        EXPECT_TRUE (shown.startsWith (c.start)) << shown;
        EXPECT_TRUE (shown.endsWith (juce::CharPointer_UTF8 (c.ending))) << shown;
        EXPECT_TRUE (shown.contains (ellipsis)) << shown;
        EXPECT_LE (ui_core::lineWidth (style.font, shown), (float) panel.getTextArea().getWidth());

        const auto image = halvo_test::renderComponent (panel);
        const auto ink = widget_test::boundsOfPixelsNear (image, style.textColour, 60, 80);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), padding);
        EXPECT_LE (ink.getRight(), panel.getWidth() - padding);

        for (int tick = 0; tick < 100; ++tick)
            panel.timerCallback();
        EXPECT_EQ (panel.getShownText(), shown) << "the line does not move";
    }

    // A strip widened so the text fits shows all of it again.
    TooltipDisplayPanel panel;
    const juce::String text ("Harmonic: drag up and down to set the strength");
    panel.tooltipProvider = [&text] { return text; };
    panel.setSize (120, 24);
    panel.timerCallback();
    ASSERT_NE (panel.getShownText(), text);
    panel.setSize (900, 24);
    EXPECT_EQ (panel.getShownText(), text);
}

// A failure whose name is short keeps it whole and gives way in its count's words instead; a name
// is shortened only when it is longer than the room the reason and the count leave. A hint of
// several lines keeps its first line, its point, whole, and loses what follows.
TEST (TooltipDisplayPanel, AShortNameIsNeverShortenedAndAHintKeepsItsFirstLine)
{
    const ui_core::TooltipPanelStyle style;
    const auto fitFor = [&style] (const juce::String& text) { return (int) std::ceil (ui_core::lineWidth (style.font, text)) + 2 * padding; };

    struct Case
    {
        const char* text;
        const char* widthFor;   // the strip is as wide as this line needs, plus `extra`
        int extra;
        const char* start;      // what the shown line starts with
        const char* ending;     // what it ends with
    };
    const Case cases[] {
        { "Couldn't load B Big: the file is too large to be a preset (and 1 more that couldn't be loaded)",
          "Couldn't load B Big: the file is too large to be a preset (and 1 more\u2026)", 2,
          "Couldn't load B Big: the file is too large to be a preset", " (and 1 more\u2026)" },
        { "Couldn't load Broken Curve: the file is damaged (and 3 more that couldn't be loaded)",
          "Couldn't load Broken Curve: the file is damaged (and 3 more\u2026)", 0,
          "Couldn't load Broken Curve: the file is damaged", " (and 3 more\u2026)" },
        { "Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB\nOutput gain applied after the transfer function.\n"
          "Use to compensate for volume changes from distortion.",
          "Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB Output gain", 4,
          "Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB Output", "\u2026" },
        { "Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB\nOutput gain applied after the transfer function.",
          "Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB", -30,
          "Plays -6.0 dB", "Output Gain 0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TooltipDisplayPanel panel;
        panel.setStyle (style);
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        panel.tooltipProvider = [&text] { return text; };
        panel.setSize (fitFor (juce::CharPointer_UTF8 (c.widthFor)) + c.extra, 24);
        ASSERT_LT (panel.getWidth(), fitFor (text.replace ("\n", " ")));
        panel.timerCallback();

        const auto shown = panel.getShownText();
        EXPECT_TRUE (shown.startsWith (juce::CharPointer_UTF8 (c.start))) << shown;
        EXPECT_TRUE (shown.endsWith (juce::CharPointer_UTF8 (c.ending))) << shown;
        EXPECT_FALSE (shown.containsChar ('\n')) << shown;
        EXPECT_LE (ui_core::lineWidth (style.font, shown), (float) panel.getTextArea().getWidth());
    }

    // Whole where it fits: the lines of a hint on one line.
    TooltipDisplayPanel panel;
    const juce::String hint ("Plays -6.0 dB; Output Gain 0.0 dB\nOutput gain.");
    panel.tooltipProvider = [&hint] { return hint; };
    panel.setSize (900, 24);
    panel.timerCallback();
    EXPECT_EQ (panel.getShownText(), "Plays -6.0 dB; Output Gain 0.0 dB Output gain.");
}

// With a narrowing in its style, a line a little too wide for the strip is drawn whole in a
// narrower font: squeezed first, then smaller, only as far as it must, on the same baseline and
// inside the padding. A line too wide even at the style's floor is shortened in the style's own
// font, as without a narrowing.
TEST (TooltipDisplayPanel, ALineALittleTooWideIsDrawnWholeInANarrowerFontDownToTheStylesFloor)
{
    const juce::String text ("Harmonic Mode - Choose a harmonic exciter."); // no descenders: the ink ends on the baseline
    ui_core::TooltipPanelStyle style;
    style.textColour = juce::Colour (0xFF00FF00);
    style.font = style.font.withHeight (16.0f);
    const ui_core::LineNarrowing narrowing { 0.9f, 0.8f };
    const auto whole = ui_core::lineWidth (style.font, text);

    struct Case
    {
        float room;          // the strip's room for text, as a share of the line's width
        bool smaller;        // drawn in a smaller font, not only squeezed
        bool shortened;
    };
    const Case cases[] {
        { 1.01f, false, false },
        { 0.95f, false, false },
        { 0.80f, true, false },
        { 0.74f, true, false },
        { 0.70f, false, true },
    };

    int fullBaseline = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.room));
        TooltipDisplayPanel panel;
        panel.setStyle (style);
        panel.tooltipProvider = [&text] { return text; };
        panel.setSize ((int) std::floor (whole * c.room) + 2 * padding, 24);
        panel.timerCallback();
        ASSERT_EQ (panel.getCurrentText(), text);
        const bool fits = c.room >= 1.0f;
        EXPECT_EQ (panel.getShownText() == text, fits) << "without a narrowing only a line that fits is whole";

        auto narrowed = style;
        narrowed.narrowing = narrowing;
        panel.setStyle (narrowed);
        const auto& shown = panel.getShownText();
        const auto& font = panel.getShownFont();
        EXPECT_EQ (shown != text, c.shortened) << shown;
        EXPECT_EQ (shown.contains (ellipsis), c.shortened) << shown;
        EXPECT_LE (ui_core::lineWidth (font, shown), (float) panel.getTextArea().getWidth());
        if (c.shortened || fits)
        {
            EXPECT_EQ (font, style.font);
        }
        else
        {
            EXPECT_GE (font.getHorizontalScale(), 0.9f - 0.001f);
            const auto share = font.getHorizontalScale() * font.getHeight() / style.font.getHeight();
            EXPECT_LE (share, c.room);
            EXPECT_GE (share, c.room - 0.02f) << "narrowed no more than it must";
            EXPECT_EQ (font.getHeight() < style.font.getHeight(), c.smaller) << font.getHeight();
            EXPECT_GE (font.getHeight(), 0.8f * style.font.getHeight() - 0.01f);
        }

        const auto image = halvo_test::renderComponent (panel);
        const auto ink = widget_test::boundsOfPixelsNear (image, style.textColour, 60, 80);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), padding);
        EXPECT_LE (ink.getRight(), panel.getWidth() - padding);
        if (fits)
            fullBaseline = ink.getBottom();
        else if (! c.shortened)
            EXPECT_NEAR (ink.getBottom(), fullBaseline, 1) << "a smaller font sits on the same baseline";
    }
}

// A failure whose name must be shortened even in the narrowest letters allowed keeps its reason
// and its count: the name is shortened in narrower letters first. Without a narrowing the count
// still goes once the name is down to a few letters.
TEST (TooltipDisplayPanel, AFailureThatMustShortenItsNameKeepsItsCountInNarrowerLetters)
{
    const juce::String text ("Couldn't load T Fortieth preset that nobody keeps here: the file is too large to be a preset "
                             "(and 2 more that couldn't be loaded)");
    const juce::String count (juce::CharPointer_UTF8 (" (and 2 more\u2026)"));
    ui_core::TooltipPanelStyle style;
    style.font = style.font.withHeight (16.0f);
    // Room for no more than four letters of the name with the count, in the style's own letters.
    const auto fewest = ui_core::lineWidth (style.font, juce::String (juce::CharPointer_UTF8 ("Couldn't load T F\u2026re: the file is too large to be a preset")) + count);

    for (const auto narrowing : { ui_core::LineNarrowing {}, ui_core::LineNarrowing { 0.9f, 0.8f } })
    {
        const bool narrows = narrowing.horizontalScale < 1.0f;
        SCOPED_TRACE (narrows ? "with a narrowing" : "without");
        auto narrowed = style;
        narrowed.narrowing = narrowing;
        TooltipDisplayPanel panel;
        panel.setStyle (narrowed);
        panel.tooltipProvider = [&text] { return text; };
        panel.setSize ((int) std::floor (fewest * 0.85f) + 2 * padding, 24);
        panel.timerCallback();

        const auto& shown = panel.getShownText();
        EXPECT_TRUE (shown.startsWith ("Couldn't load T")) << shown;
        EXPECT_TRUE (shown.contains ("re: the file is too large to be a preset")) << shown;
        EXPECT_EQ (shown.endsWith (count), narrows) << shown;
        EXPECT_EQ (panel.getShownFont().getHorizontalScale() < 1.0f, narrows);
        EXPECT_LE (ui_core::lineWidth (panel.getShownFont(), shown), (float) panel.getTextArea().getWidth());
    }
}

TEST (TooltipDisplayPanel, PollingAnUnchangedTextAllocatesNothing)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP();

    StripFixture fits ("Fits easily", -40);
    StripFixture shortened ("Shortened because this line is much wider than its strip", 30);
    TooltipDisplayPanel empty;
    for (auto* panel : { &fits.panel, &shortened.panel, &empty })
        for (int tick = 0; tick < 3; ++tick)
            panel->timerCallback();

    test_support::AllocationCounter counter;
    for (int tick = 0; tick < 120; ++tick)
        for (auto* panel : { &fits.panel, &shortened.panel, &empty })
            panel->timerCallback();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_NE (shortened.panel.getShownText(), shortened.text);
}

TEST (TooltipDisplayPanel, RepaintsOnlyForNewTextsAndStyles)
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
