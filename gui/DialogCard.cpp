/*
 * Lays out and paints a dialog's card, and supplies the button helpers that go with it. The
 * setters and layOut store their input and call relayOut when the text layout depends on what
 * changed; relayOut alone computes the areas and text layouts that paint uses. heightToShowAll
 * adds up the same parts for a given width without changing the card, so a caller can find the
 * height before calling layOut.
 */
#include "gui/DialogCard.h"

#include "ui_core/WidgetPainting.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

namespace Gui
{

namespace
{
constexpr float titleHeight = 19.26f;
constexpr float messageHeight = 14.98f;
constexpr float messageLineSpacing = 1.2f;
} // namespace

DialogCard::DialogCard()
    : titleFont (ui_core::theme::makeFont (ui_core::theme::textStyles::buttonText).font.withHeight (titleHeight)),
      messageFont (ui_core::theme::makeFont (ui_core::theme::textStyles::smallText).font.withHeight (messageHeight)),
      cornerRadius (ui_core::theme::radii()[7]),
      strokeWidth (ui_core::theme::strokeWidths()[1])
{
}

void DialogCard::setColours (const DialogCardColours& newColours)
{
    // Compared before the assignment overwrites the old colour. The other three colours are read
    // at paint time and need no new layout.
    const bool messageColourChanged = newColours.message != colours.message;
    colours = newColours;
    if (messageColourChanged)
        relayOut(); // the message's colour is part of its laid-out text
}

void DialogCard::setTexts (const juce::String& newTitle, const juce::String& newMessage)
{
    if (newTitle == title && newMessage == message)
        return;
    title = newTitle;
    message = newMessage;
    relayOut();
}

void DialogCard::layOut (juce::Rectangle<int> cardBounds, int reservedBottom)
{
    if (cardBounds == bounds && reservedBottom == reserved)
        return;
    bounds = cardBounds;
    reserved = juce::jmax (0, reservedBottom);
    relayOut();
}

juce::Rectangle<int> DialogCard::contentArea (juce::Rectangle<int> cardBounds)
{
    // A 420 by 280 card leaves 372 by 232; a card 40 wide leaves a width of 0, not -8.
    return cardBounds.reduced (padding).withWidth (juce::jmax (0, cardBounds.getWidth() - 2 * padding))
                     .withHeight (juce::jmax (0, cardBounds.getHeight() - 2 * padding));
}

int DialogCard::titleInkHeight() const
{
    // Measures the glyphs of this title instead of taking the font's height, and rounds up so that
    // no fraction of a pixel is cut off. An empty title takes no height.
    return title.isEmpty() ? 0 : (int) std::ceil (ui_core::painting::glyphBounds (titleFont, title).getHeight());
}

juce::TextLayout DialogCard::wrapMessageText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width)
{
    juce::AttributedString attributed;
    attributed.append (text, font, colour);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (messageLineSpacing);
    juce::TextLayout layout;
    // The height limit is far beyond any card, so the layout reports the text's full height, which
    // the callers compare with their space.
    layout.createLayout (attributed, (float) width, 10000000.0f);
    return layout;
}

juce::TextLayout DialogCard::layOutMessage (const juce::String& shown, int width) const
{
    return wrapMessageText (shown, messageFont, colours.message, width);
}

int DialogCard::heightToShowAll (int cardWidth, int reservedBottom) const
{
    const auto contentWidth = juce::jmax (0, cardWidth - 2 * padding);
    const auto messageHeight = message.isEmpty() ? 0 : (int) std::ceil (layOutMessage (message, contentWidth).getHeight());
    // The gap counts even when the title or the message is empty. With a title 15 high, a message
    // 30 high and 40 reserved, the sum is 48 + 15 + 30 + 40 = 133 plus the gap.
    return 2 * padding + titleInkHeight() + ui_core::theme::spacing()[7] + messageHeight + juce::jmax (0, reservedBottom);
}

void DialogCard::relayOut()
{
    auto content = contentArea (bounds);

    // The order decides who gets the space on a card too short for everything: the title first,
    // then the gap, then the reserved strip. The message gets what is left, possibly nothing.
    titleArea = content.removeFromTop (juce::jmin (content.getHeight(), titleInkHeight()));
    titleLine.layOut (title, titleFont, titleArea.toFloat(), juce::Justification::centredLeft);

    content.removeFromTop (juce::jmin (content.getHeight(), ui_core::theme::spacing()[7]));
    content.removeFromBottom (juce::jmin (content.getHeight(), reserved));

    messageLayout = {};
    auto laidOutHeight = 0;
    if (message.isNotEmpty())
    {
        // Half a pixel of tolerance: with 40 pixels left, a layout 40.5 high still counts as
        // fitting.
        const auto fits = [&content] (const juce::TextLayout& layout) { return layout.getHeight() <= (float) content.getHeight() + 0.5f; };

        messageLayout = layOutMessage (message, content.getWidth());
        if (! fits (messageLayout))
        {
            // The longest start of the message that still fits with an ellipsis after it.
            const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
            // Binary search over the number of characters kept: shortest is the longest start
            // found to fit so far (0 until one does), and nothing above longest can fit. For 10
            // characters of which 6 fit, it tries 5 (fits), 8 (too long), 6 (fits) and 7 (too
            // long), then stops at 6.
            int shortest = 0, longest = message.length();
            while (shortest < longest)
            {
                // Rounds up so that every pass makes progress: between 4 and 5 it tries 5, where
                // rounding down would try 4 again and loop forever.
                const auto middle = (shortest + longest + 1) / 2;
                if (fits (layOutMessage (message.substring (0, middle).trimEnd() + ellipsis, content.getWidth())))
                    shortest = middle;
                else
                    longest = middle - 1;
            }
            // When not even one character fits with the ellipsis, the message is left empty
            // instead of showing a lone ellipsis.
            messageLayout = layOutMessage (shortest > 0 ? message.substring (0, shortest).trimEnd() + ellipsis : juce::String(),
                                           content.getWidth());
        }
        laidOutHeight = (int) std::ceil (messageLayout.getHeight());
    }
    // Limited to the content, since rounding up can pass it: a layout 40.4 high in 40 pixels
    // becomes 41.
    messageArea = content.withHeight (juce::jmin (content.getHeight(), laidOutHeight));
}

void layOutButtonRow (juce::Rectangle<int> row, std::initializer_list<std::pair<ui_core::TextButton*, int>> buttons, int gap)
{
    bool first = true;
    for (const auto& [button, minimumWidth] : buttons)
    {
        if (! first)
            row.removeFromRight (juce::jmin (gap, row.getWidth()));
        first = false;
        // In a row from 0 to 372 with a gap of 8, buttons 100 and 80 wide land at 272 to 372 and
        // 184 to 264. If the row runs out, later buttons shrink, down to zero width.
        const auto width = juce::jmax (minimumWidth, button->getIdealWidth());
        button->setBounds (row.removeFromRight (juce::jmin (width, row.getWidth())));
    }
}

void DialogCard::paint (juce::Graphics& g) const
{
    const auto card = bounds.toFloat();
    g.setColour (colours.fill);
    g.fillRoundedRectangle (card, cornerRadius);

    // A stroke is centred on its path, so the path moves in by half the stroke width to keep the
    // outline inside the card's bounds.
    const auto half = strokeWidth / 2.0f;
    g.setColour (colours.outline);
    g.drawRoundedRectangle (card.reduced (half), cornerRadius, strokeWidth);

    g.setColour (colours.title);
    titleLine.draw (g);

    if (! messageArea.isEmpty())
    {
        // The layout can run longer than the card: clip it at the bottom of the content.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (messageArea);
        messageLayout.draw (g, messageArea.toFloat());
    }
}

std::unique_ptr<ui_core::TextButton> makeDialogButton (const juce::String& componentName, const juce::String& label)
{
    auto button = std::make_unique<ui_core::TextButton> (componentName);
    button->setStyle (ui_core::theme::makeTextButtonStyle());
    button->setText (label);
    button->setTooltip (label);
    return button;
}

} // namespace Gui
