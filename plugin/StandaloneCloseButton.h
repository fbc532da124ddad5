#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Lets the close button of a window's own title bar close it while a dialog or file chooser is
    modal over it. JUCE refuses every click on a window behind a modal component, the title bar's
    ✕ among them, so the app could not be closed until the box was dismissed; blocked clicks still
    reach the desktop's mouse listeners (their presses only), where this one catches a left press on
    that button.
    Message thread only.
*/
class StandaloneCloseButton final : private juce::MouseListener
{
public:
    /** `window` outlives this object; `onClose` runs for a blocked click on its close button. */
    StandaloneCloseButton (juce::DocumentWindow& window, std::function<void()> onClose);
    ~StandaloneCloseButton() override;

private:
    void mouseDown (const juce::MouseEvent& e) override;

    juce::DocumentWindow& window;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE (StandaloneCloseButton)
};
