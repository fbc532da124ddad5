#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

/**
    The look of the app's alerts (notices such as "Not Saved", questions): JUCE's, with the alert's
    icon drawn inside the column JUCE's layout keeps for it at the left, clear of the message, and
    the message laid out at the alert's own width, so that an alert made narrower than JUCE made
    it (to fit the window it belongs to) still shows every word: a word wider than the text's
    column (a long file path) is broken across lines, at its separators where it can. (JUCE's own draws the icon up to 130 pixels
    wide from the alert's corner, over the first 35 or so pixels of every line of the message
    beside it, and never breaks a word.)
*/
class AlertLook final : public juce::LookAndFeel_V4
{
public:
    /** Where the icon is drawn, in the alert's coordinates. */
    static juce::Rectangle<int> iconArea (const juce::AlertWindow& alert);

    /** Where the title and message are laid out, in the alert's coordinates: right of the icon's
        column when there is an icon. */
    static juce::Rectangle<int> textArea (const juce::AlertWindow& alert);

    /** Keeps the alert's message, so that it can be laid out again at another width. */
    static void rememberMessage (juce::AlertWindow& alert, const juce::String& message);

    /** The title and message as drawn in a text column `width` wide. */
    static juce::TextLayout layOutText (const juce::AlertWindow& alert, int width);

    /** Makes the alert no wider than `area` (screen coordinates; narrower than it is only) and as
        high as its text and buttons need there, but no higher than `area`, centred on it, its
        buttons in a row along its bottom. A text taller than the room it has there scrolls. */
    static void fitInto (juce::AlertWindow& alert, juce::Rectangle<int> area);

    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
};

} // namespace Gui
