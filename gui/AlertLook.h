#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The look of the Standalone app's own alerts ("Not Saved"): JUCE's, with the alert's icon drawn
    inside the column JUCE's layout keeps for it at the left, clear of the message. (JUCE's own
    draws the icon up to 130 pixels wide from the alert's corner, over the first 35 or so pixels
    of every line of the message beside it.)
*/
class StandaloneAlertLook final : public juce::LookAndFeel_V4
{
public:
    /** Where the icon is drawn, in the alert's coordinates. */
    static juce::Rectangle<int> iconArea (const juce::AlertWindow& alert);

    /** Where the title and message are laid out, in the alert's coordinates: right of the icon's
        column when there is an icon. */
    static juce::Rectangle<int> textArea (const juce::AlertWindow& alert);

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
};
