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
    /** Lays the texts out for a card of this size; the same size and texts do nothing. */
    void layOut (juce::Rectangle<int> cardBounds);
    void paint (juce::Graphics& g) const;

    /** The card bounds reduced by the padding on every side, never negative. */
    static juce::Rectangle<int> contentArea (juce::Rectangle<int> cardBounds);

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getMessageArea() const noexcept { return messageArea; }
    const juce::Font& getTitleFont() const noexcept { return titleFont; }

private:
    void relayOut();

    juce::String title, message;
    juce::Rectangle<int> bounds;
    DialogCardColours colours;
    juce::Font titleFont, messageFont;
    float cornerRadius = 12.0f;
    float strokeWidth = 1.0f;

    juce::Rectangle<int> titleArea, messageArea;
    ui_core::CachedTextLine titleLine;
    juce::TextLayout messageLayout;
};

/** A dialog button in the theme's text-button style, its label also its tooltip. */
std::unique_ptr<ui_core::TextButton> makeDialogButton (const juce::String& componentName, const juce::String& label);

} // namespace Gui
