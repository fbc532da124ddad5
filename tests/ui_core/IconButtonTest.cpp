/*
 * Checks where the button places its icon, which colour each state paints, and when it repaints or
 * calls back. The picture tests go through renderInState, which fixes the size at 32 x 32 and
 * forces a button state, and then look at pixels of the image. distinctStyle gives each state its
 * own colour, so one pixel tells which state was drawn. With the default margin and icon size the
 * icon covers 4 to 28 in x and y, and the pixel positions rest on that.
 */
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/IconButton.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using ui_core::IconButton;
using ui_core::IconButtonStyle;

namespace
{
// A black square filling its 24-unit canvas, with a red square in the top-left quarter.
constexpr const char* twoColourIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="#000000"/><rect x="0" y="0" width="12" height="12" fill="#FF0000"/></svg>)";

// All colours set here differ, so a mixed-up state shows as a wrong colour. Full hover alpha and
// square corners let the tests compare pixels exactly, with no blending.
IconButtonStyle distinctStyle()
{
    IconButtonStyle style;
    style.iconColour = juce::Colours::white;
    style.iconHoverColour = juce::Colours::green;
    style.iconDownColour = juce::Colours::yellow;
    style.iconDisabledColour = juce::Colours::grey;
    style.iconOnColour = juce::Colours::blue;
    style.borderOnColour = juce::Colours::magenta;
    style.backgroundHoverColour = juce::Colours::orange;
    style.hoverAlpha = 1.0f;
    style.cornerRadius = 0.0f;
    return style;
}

juce::Image renderInState (IconButton& button, juce::Button::ButtonState state)
{
    button.setBounds (0, 0, 32, 32);
    // Set after the caller has settled enablement: a change of enablement makes JUCE work out the
    // button state afresh, which would drop a forced hover.
    button.setState (state);
    return halvo_test::renderComponent (button);
}
} // namespace

TEST (IconButton, IconIsFittedIntoTheCentredSquare)
{
    IconButton button ("icon");
    button.setIconSvg (ui_core::embeddedSvg ("chevron-up.svg").toRawUTF8());
    ASSERT_TRUE (button.hasIcon());
    button.setBounds (0, 0, 32, 32);
    EXPECT_EQ (button.getIconTarget(), juce::Rectangle<float> (4, 4, 24, 24));

    struct Case
    {
        int width, height, margin, iconSize;
        juce::Rectangle<float> target;
    };
    // First row: a margin of 6 leaves 28 x 18 of 40 x 30, centred on (20, 15), so an 18-unit icon
    // starts at (20 - 9, 15 - 9) = (11, 6). Last row: 8 - 12 is clamped to 0 at (6, 6), and the
    // icon keeps its size of 15, so it starts at 6 - 7.5 = -1.5.
    const Case cases[] = {
        { 40, 30, 6, 18, { 11, 6, 18, 18 } },
        { 32, 32, 2, 12, { 10, 10, 12, 12 } },
        { 8, 8, 6, 15, { -1.5f, -1.5f, 15, 15 } }, // inner area clamped to 0: centred on the margin
    };
    for (const auto& c : cases)
    {
        auto style = button.getStyle();
        style.margin = c.margin;
        style.iconSize = c.iconSize;
        button.setStyle (style);
        button.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (button.getIconTarget(), c.target) << c.width << "x" << c.height;
    }
}

TEST (IconButton, FittedIconKeepsItsProportions)
{
    IconButton button ("icon");
    button.setIconSvg (ui_core::embeddedSvg ("chevron-up.svg").toRawUTF8());
    button.setBounds (0, 0, 32, 32);

    const auto parsed = ui_core::parseSvg (ui_core::embeddedSvg ("chevron-up.svg").toRawUTF8());
    // Sends the drawing's own bounds through the button's transform, which gives the icon's real
    // place and not just the square it is fitted into.
    const auto placed = parsed->getDrawableBounds().transformedBy (button.getIconTransform());
    EXPECT_NEAR (placed.getWidth(), 24.0f, 0.01f) << "the wider side fills the square";
    EXPECT_NEAR (placed.getCentreX(), 16.0f, 0.01f);
    EXPECT_NEAR (placed.getCentreY(), 16.0f, 0.01f);
    EXPECT_NEAR (placed.getWidth() / placed.getHeight(),
                 parsed->getDrawableBounds().getWidth() / parsed->getDrawableBounds().getHeight(), 0.01f);
}

TEST (IconButton, EachStateDrawsItsOwnCopyAndOtherColoursStay)
{
    IconButton button ("icon");
    button.setStyle (distinctStyle());
    button.setIconSvg (twoColourIcon);

    struct Case
    {
        juce::Button::ButtonState state;
        bool on, enabled;
        juce::Colour icon;
    };
    const Case cases[] = {
        { juce::Button::buttonNormal, false, true, juce::Colours::white },
        { juce::Button::buttonOver, false, true, juce::Colours::green },
        { juce::Button::buttonDown, false, true, juce::Colours::yellow },
        { juce::Button::buttonOver, true, true, juce::Colours::blue }, // on wins over hover
        { juce::Button::buttonNormal, false, false, juce::Colours::grey },
    };
    for (const auto& c : cases)
    {
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = renderInState (button, c.state);
        // Icon square (4..28): black part bottom-right, red part top-left.
        EXPECT_EQ (image.getPixelAt (22, 22), c.icon) << "state " << c.state << " on " << c.on;
        EXPECT_EQ (image.getPixelAt (8, 8), juce::Colours::red) << "a colour other than black is kept";
        // (16, 0) lies on the top edge, above the icon, so only the outline or the background can
        // colour it.
        const auto edge = image.getPixelAt (16, 0);
        EXPECT_EQ (edge == juce::Colours::magenta, c.on) << "the on outline, even while hovered";
    }
}

TEST (IconButton, DisabledHasNoBackgroundEvenWhenHovered)
{
    IconButton button ("icon");
    button.setStyle (distinctStyle());
    const auto hovered = renderInState (button, juce::Button::buttonOver);
    EXPECT_EQ (hovered.getPixelAt (1, 16), juce::Colours::orange);

    // Disabling the parent leaves the button's own flag alone, so this covers inherited
    // enablement. The parent is declared after the button and so destroyed first, which detaches
    // the button.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    const auto disabled = renderInState (button, juce::Button::buttonOver);
    EXPECT_EQ (disabled.getPixelAt (1, 16).getAlpha(), 0);
}

TEST (IconButton, UnparsableSvgLeavesNoIcon)
{
    IconButton button ("icon");
    // A good icon goes in first, so the failed parse has something to clear.
    button.setIconSvg (twoColourIcon);
    button.setIconSvg ("<svg this is not xml");
    EXPECT_FALSE (button.hasIcon());
    const auto image = renderInState (button, juce::Button::buttonNormal);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, image.getBounds()), 0);
    button.setIconSvg (nullptr);
    EXPECT_FALSE (button.hasIcon());
}

TEST (IconButton, EqualStyleDoesNotRepaint)
{
    IconButton button ("icon");
    button.setSize (32, 32);
    halvo_test::RepaintCounter repaints (button);
    button.setStyle (distinctStyle());
    button.setStyle (distinctStyle());
    EXPECT_EQ (repaints.count(), 1);
}

TEST (IconButton, ClickCallsBackOnceAndProgrammaticToggleDoesNot)
{
    IconButton button ("icon");
    button.setClickingTogglesState (true);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the loop has to run before the
    // count can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.getToggleState());
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.getWantsKeyboardFocus());
}
