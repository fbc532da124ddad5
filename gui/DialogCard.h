#pragma once

#include "ui_core/CachedTextLine.h"
#include "ui_core/TextButton.h"

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

/** The colours of a dialog card; the fonts and metrics are the same for every card. */
struct DialogCardColours
{
    juce::Colour fill;
    juce::Colour outline;
    juce::Colour title;
    juce::Colour message;
};

/**
    The painted part of the editor's small dialogs: a rounded card with an outline, a one-line
    title (cut with an ellipsis) and a message wrapped by word below it, inside a 24-px padding.
    The texts are laid out when they or the card's size change; painting only draws them.
*/
class DialogCard
{
public:
    static constexpr int padding = 24;

    DialogCard();

    void setColours (const DialogCardColours& newColours);
    void setTexts (const juce::String& newTitle, const juce::String& newMessage);
    /** Lays the texts out for a card of this size, keeping `reservedBottom` pixels at the content's
        bottom free (a button row and its gap): a message too long for the rest ends in an ellipsis
        on its last whole line. The same size and texts do nothing. */
    void layOut (juce::Rectangle<int> cardBounds, int reservedBottom = 0);
    void paint (juce::Graphics& g) const;

    /** The card height that shows the title and the whole message at this width, with
        `reservedBottom` pixels below them. */
    int heightToShowAll (int cardWidth, int reservedBottom) const;

    /** Text wrapped by word at this width with the card's message line spacing, for any text
        shown in a dialog's message style. */
    static juce::TextLayout wrapMessageText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width);

    /** The card bounds reduced by the padding on every side, never negative. */
    static juce::Rectangle<int> contentArea (juce::Rectangle<int> cardBounds);

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getMessageArea() const noexcept { return messageArea; }
    const juce::Font& getTitleFont() const noexcept { return titleFont; }
    const juce::Font& getMessageFont() const noexcept { return messageFont; }

private:
    void relayOut();
    int titleInkHeight() const;
    juce::TextLayout layOutMessage (const juce::String& shown, int width) const;

    juce::String title, message;
    juce::Rectangle<int> bounds;
    int reserved = 0;
    DialogCardColours colours;
    juce::Font titleFont, messageFont;
    float cornerRadius = 12.0f;
    float strokeWidth = 1.0f;

    juce::Rectangle<int> titleArea, messageArea;
    ui_core::CachedTextLine titleLine;
    juce::TextLayout messageLayout;
};

/** Places `buttons` right-aligned in `row`, the first rightmost, each as wide as its label needs
    and at least its minimum width, with `gap` between them. */
void layOutButtonRow (juce::Rectangle<int> row, std::initializer_list<std::pair<ui_core::TextButton*, int>> buttons, int gap);

/** A dialog button in the theme's text-button style, its label also its tooltip. */
std::unique_ptr<ui_core::TextButton> makeDialogButton (const juce::String& componentName, const juce::String& label);

} // namespace Gui
