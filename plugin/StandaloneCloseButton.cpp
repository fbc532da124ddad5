#include "plugin/StandaloneCloseButton.h"

StandaloneCloseButton::StandaloneCloseButton (juce::DocumentWindow& w, std::function<void()> close)
    : window (w), onClose (std::move (close))
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

StandaloneCloseButton::~StandaloneCloseButton()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void StandaloneCloseButton::mouseDown (const juce::MouseEvent& e)
{
    auto* button = window.getCloseButton();
    // An unblocked click reaches the button itself, which closes as it always does.
    if (button == nullptr || ! e.mods.isLeftButtonDown() || ! button->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // JUCE hands a blocked press to these listeners with the component nearest to it that still
    // exists: the button's own place on the screen decides.
    if (! button->getScreenBounds().contains (e.getScreenPosition()))
        return;

    if (onClose)
    {
        // Posted: the close cancels the modal component whose input check is still on the stack.
        juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<juce::DocumentWindow> (&window), close = onClose]
        {
            if (safeWindow != nullptr)
                close();
        });
    }
}
