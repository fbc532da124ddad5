/*
 * Checks the error panel's card layout, its painting, its clicks and the component it attaches
 * itself to. The card is worked out from the panel's size, the style and the two texts, so the
 * tests change one of these and read `getCardBounds` again. `showOver` places the panel over the
 * marked overlay host around a component, or over the top-level component when there is none.
 */
#include "ui_core/ErrorOverlayPanel.h"
#include "ui_core/OverlayHost.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::ErrorOverlayPanel;
using ui_core::markAsOverlayHost;
using ui_core::overlayHostFor;

TEST (ErrorOverlayPanel, CardWidthIsClampedAndCentred)
{
    struct Case { int panelWidth; int cardWidth; int cardX; };
    // The card is the panel's width less 32, held between 200 and 420, then centred. A panel of
    // 300 gives 268 at x (300 - 268) / 2 = 16, and one of 1000 gives 420 at x 290. Widths 232 and
    // 452 are where the two limits are just met.
    const Case cases[] = {
        { 150, 200, -25 },  // narrower than the minimum card: overhangs both edges
        { 232, 200, 16 },
        { 300, 268, 16 },
        { 452, 420, 16 },
        { 1000, 420, 290 },
    };
    for (const auto& c : cases)
    {
        ErrorOverlayPanel panel;
        panel.setSize (c.panelWidth, 300);
        const auto card = panel.getCardBounds();
        EXPECT_EQ (card.getWidth(), c.cardWidth) << c.panelWidth;
        EXPECT_EQ (card.getX(), c.cardX) << c.panelWidth;
    }
}

TEST (ErrorOverlayPanel, CardHeightFollowsItsTexts)
{
    const ui_core::ErrorOverlayStyle style;
    const auto titleHeight = (int) std::ceil (ui_core::painting::glyphBounds (style.titleFont, "Invalid Expression").getHeight());

    ErrorOverlayPanel panel;
    panel.setSize (400, 300);
    // Without texts the card is only its padding, 24 above and 24 below, so it is 48 high and
    // centred on y 150.
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (16, 150 - 24, 368, 48));

    panel.setTitle ("Invalid Expression");
    // A title adds its own height, rounded up to whole pixels, and a gap of 8.
    EXPECT_EQ (panel.getCardBounds().getHeight(), 48 + titleHeight + 8);

    panel.setMessage ("Unexpected token");
    const auto oneLine = panel.getCardBounds().getHeight();
    EXPECT_GT (oneLine, 48 + titleHeight + 8);

    // A long message wraps at the inner width and may grow the card past the panel; nothing scrolls.
    panel.setMessage (juce::String::repeatedString ("Unexpected token in the expression near the end. ", 30));
    const auto card = panel.getCardBounds();
    EXPECT_GT (card.getHeight(), 300);
    EXPECT_LT (card.getY(), 0);
    EXPECT_EQ (card.getWidth(), 368);

    // A narrower panel wraps into more lines.
    panel.setSize (260, 300);
    EXPECT_GT (panel.getCardBounds().getHeight(), card.getHeight());
}

TEST (ErrorOverlayPanel, PaintsBackdropCardAndText)
{
    // Title and message get pure red and pure green so that the ink of each can be located by
    // colour in the rendered image.
    ui_core::ErrorOverlayStyle style;
    style.titleColour = juce::Colour (0xFFFF0000);
    style.messageColour = juce::Colour (0xFF00FF00);
    ErrorOverlayPanel panel;
    panel.setStyle (style);

    // The first render has no texts and serves as the baseline: it shows that the backdrop, card
    // and border hold no pixel that could be taken for title ink. It also gives the panel its
    // size, so the card is read after it.
    const auto empty = halvo_test::renderComponent (panel, 400, 300);
    EXPECT_TRUE (halvo_test::coloursClose (empty.getPixelAt (2, 2), style.backdropColour, 3));
    const auto card = panel.getCardBounds();
    EXPECT_TRUE (halvo_test::coloursClose (empty.getPixelAt (card.getCentreX(), card.getCentreY()), style.cardColour, 2));
    EXPECT_TRUE (halvo_test::coloursClose (empty.getPixelAt (card.getCentreX(), card.getY()), style.borderColour, 2));
    EXPECT_EQ (widget_test::countPixelsNear (empty, card, style.titleColour, 100), 0);

    panel.setTitle ("Invalid Expression");
    panel.setMessage ("Unknown function 'sinn' at position 3, please check the spelling of the function name");
    const auto image = halvo_test::renderComponent (panel, 400, 300);
    // The card has to be read again, because the texts have made it taller.
    const auto filled = panel.getCardBounds();
    const auto inner = filled.reduced (style.cardPadding);
    const auto titleInk = widget_test::boundsOfPixelsNear (image, style.titleColour, 100, 60);
    const auto messageInk = widget_test::boundsOfPixelsNear (image, style.messageColour, 100, 60);
    ASSERT_FALSE (titleInk.isEmpty());
    ASSERT_FALSE (messageInk.isEmpty());
    // Both left-aligned on the inner edge (the thin "I" blends into the card, so allow for it).
    EXPECT_NEAR (titleInk.getX(), inner.getX(), 8);
    EXPECT_NEAR (messageInk.getX(), inner.getX(), 2);
    EXPECT_LT (titleInk.getRight(), inner.getCentreX() + 20);
    EXPECT_LT (titleInk.getBottom(), messageInk.getY());              // heading above the message
    EXPECT_TRUE (inner.expanded (1).contains (messageInk));           // wrapped inside the inner width
    EXPECT_GT (messageInk.getHeight(), 1.5f * style.messageFont.getHeight()); // wrapped onto a second line
}

TEST (ErrorOverlayPanel, AnyPressCallsOnClickAndWithoutItNothingHappens)
{
    juce::Component top;
    top.setSize (500, 400);
    top.setVisible (true);
    juce::Component child;
    top.addAndMakeVisible (child);
    child.setBounds (10, 10, 50, 50);

    // The test owns the panel, and it is declared after `top`, so it is destroyed while its parent
    // still exists.
    auto panel = std::make_unique<ErrorOverlayPanel>();
    panel->showOver (child);
    EXPECT_EQ (panel->getParentComponent(), &top);
    // The last child is the front-most one, so the panel covers its siblings and receives their
    // presses.
    EXPECT_EQ (top.getIndexOfChildComponent (panel.get()), top.getNumChildComponents() - 1);
    EXPECT_EQ (panel->getBounds(), top.getLocalBounds());
    bool interceptsSelf = false, interceptsChildren = true;
    panel->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_TRUE (interceptsSelf);
    EXPECT_TRUE (interceptsChildren) << "its button, when it has one, takes its own presses";

    // Nothing set: a press does nothing.
    panel->mouseDown (widget_test::mouseEvent (*panel, { 5.0f, 5.0f }));

    int clicks = 0;
    panel->onClick = [&] { ++clicks; };
    const auto card = panel->getCardBounds();
    panel->mouseDown (widget_test::mouseEvent (*panel, { 5.0f, 5.0f }));              // backdrop
    panel->mouseDown (widget_test::mouseEvent (*panel, card.getCentre().toFloat())); // card
    EXPECT_EQ (clicks, 2);
    // The card is part of the panel's own painting, not a child component, so a press on it lands
    // on the panel like one on the backdrop.
    EXPECT_EQ (top.getComponentAt (card.getCentre()), panel.get());
}

// Setting the style the panel already has must be free, while a changed padding repaints once and
// takes effect at once: with no texts the card is 2 * 10 = 20 high.
TEST (ErrorOverlayPanel, AnEqualStyleCostsNoRepaint)
{
    ErrorOverlayPanel panel;
    panel.setSize (300, 200);
    auto& repaints = widget_test::RepaintCounter::attach (panel);
    auto style = panel.getStyle();
    panel.setStyle (style);
    EXPECT_EQ (repaints.count(), 0);
    style.cardPadding = 10;
    panel.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (panel.getCardBounds().getHeight(), 20);
}

} // namespace

// The search goes outwards from the child and stops at the marked host, so the panel leaves the 30
// pixel strip above the host uncovered.
TEST (ErrorOverlayPanel, ShowsOverTheMarkedOverlayHostNotTheWindowAroundIt)
{
    juce::Component window, host, child;
    window.setSize (500, 430);
    window.addAndMakeVisible (host);
    host.setBounds (0, 30, 500, 400); // below a title bar
    host.addAndMakeVisible (child);
    child.setBounds (10, 10, 50, 50);
    markAsOverlayHost (host);

    auto panel = std::make_unique<ErrorOverlayPanel>();
    panel->showOver (child);
    EXPECT_EQ (panel->getParentComponent(), &host);
    // The bounds are in the host's own coordinates, so they start at 0, 0 although the host sits
    // at y 30 in the window.
    EXPECT_EQ (panel->getBounds(), host.getLocalBounds());
    // A marked host counts as its own host, so the search includes the component it starts from.
    EXPECT_EQ (&overlayHostFor (host), &host);
    EXPECT_EQ (&overlayHostFor (window), &window) << "outside any host: the top level";
}
