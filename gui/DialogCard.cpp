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

void DialogCard::layOut (juce::Rectangle<int> cardBounds)
{
    if (cardBounds == bounds)
        return;
    bounds = cardBounds;
    relayOut();
}

juce::Rectangle<int> DialogCard::contentArea (juce::Rectangle<int> cardBounds)
{
    return cardBounds.reduced (padding).withWidth (juce::jmax (0, cardBounds.getWidth() - 2 * padding))
                     .withHeight (juce::jmax (0, cardBounds.getHeight() - 2 * padding));
}

void DialogCard::relayOut()
{
    auto content = contentArea (bounds);

    const auto titleInk = title.isEmpty() ? 0 : (int) std::ceil (ui_core::painting::glyphBounds (titleFont, title).getHeight());
    titleArea = content.removeFromTop (juce::jmin (content.getHeight(), titleInk));
    titleLine.layOut (title, titleFont, titleArea.toFloat(), juce::Justification::centredLeft);

    content.removeFromTop (juce::jmin (content.getHeight(), ui_core::theme::spacing()[7]));

    messageLayout = {};
    auto laidOutHeight = 0;
    if (message.isNotEmpty())
    {
        juce::AttributedString text;
        text.append (message, messageFont, colours.message);
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setLineSpacing (messageLineSpacing);
        messageLayout.createLayout (text, (float) content.getWidth(), 10000000.0f);
        laidOutHeight = (int) std::ceil (messageLayout.getHeight());
    }
    messageArea = content.withHeight (juce::jmin (content.getHeight(), laidOutHeight));
}

void DialogCard::paint (juce::Graphics& g) const
{
    const auto card = bounds.toFloat();
    g.setColour (colours.fill);
    g.fillRoundedRectangle (card, cornerRadius);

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
