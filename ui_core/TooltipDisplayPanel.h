#pragma once

#include "ui_core/ShortenedLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

struct TooltipPanelStyle
{
    juce::Colour backgroundColour { 0xFF1A1A1A };
    juce::Colour textColour { 0xFF888888 };
    juce::Font font { 14.0f };
    int horizontalPadding = 16;
    float cornerRadius = 0.0f;  // above 0: rounded background and the border is drawn
    juce::Colour borderColour { 0x00000000 };
    float borderWidth = 0.0f;
    float backgroundOpacity = 1.0f;
    // How far a line too wide for the strip may be drawn narrower, whole, before it is shortened;
    // none by default, as the legible floor depends on the font.
    LineNarrowing narrowing;

    bool operator== (const TooltipPanelStyle&) const = default;
};

// The tooltip of the component at `screenPosition` inside `root`: the deepest component there, or
// the nearest of its parents that is a tooltip client. Empty when there is none.
juce::String findTooltipAt (juce::Component* root, juce::Point<int> screenPosition);

// A status strip showing the tooltip of whatever is under the mouse, polled ten times a second;
// nothing while the mouse is over something beside the root: another window of the process (a
// settings window, a menu), or a dialog or menu laid over the root in its own window.
// A line wider than the strip is first drawn a little narrower, whole, as far as the style's
// narrowing allows; a line too wide even then is shortened, never moved: its start stays in place
// with an ellipsis, and so does the count a message ends with, in narrower letters where keeping
// it asks for them (ui_core::fittedLine). A text sliding past would be cut at both ends most of
// the time it shows.
class TooltipDisplayPanel : public juce::Component,
                            private juce::Timer
{
public:
    static constexpr int idleIntervalMs = 100;

    TooltipDisplayPanel();
    ~TooltipDisplayPanel() override;

    // Asked first on every poll; its text wins over the component under the mouse.
    std::function<juce::String()> tooltipProvider;
    // Where the component under the mouse is looked for; none means no look-up.
    juce::Component::SafePointer<juce::Component> rootComponent;

    void setStyle (const TooltipPanelStyle& newStyle);
    const TooltipPanelStyle& getStyle() const noexcept { return style; }

    const juce::String& getCurrentText() const noexcept { return currentText; }
    /** What is drawn: the current text, or its shortened form when the strip is too narrow. */
    const juce::String& getShownText() const noexcept { return shownText; }
    /** The font the shown text is drawn in: the style's, or a narrower one for a line that would
        not fit otherwise. */
    const juce::Font& getShownFont() const noexcept { return shownFont; }
    /** Where the shown text is drawn, in the strip's coordinates. */
    juce::Rectangle<int> getTextArea() const noexcept;
    int getPollIntervalMs() const noexcept { return getTimerInterval(); }

    // One poll. Public so an owner (and the tests) can step the strip without waiting.
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String findTooltipUnderMouse() const;
    bool isPointerOffTheRoot() const;
    juce::String textUnderPointer() const;
    // Fits the text to the strip when the text, the font or the width changes, so polling and
    // painting never lay text out.
    void fitText();

    TooltipPanelStyle style;
    juce::String currentText;
    juce::String shownText;
    juce::Font shownFont { style.font };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipDisplayPanel)
};

} // namespace ui_core
