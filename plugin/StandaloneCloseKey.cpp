#include "plugin/StandaloneCloseKey.h"

StandaloneCloseKey::StandaloneCloseKey (std::function<void()> close) : onClose (std::move (close))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

StandaloneCloseKey::~StandaloneCloseKey()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopListening();
}

void StandaloneCloseKey::stopListening()
{
    if (auto* component = listenedTo.getComponent())
        component->removeKeyListener (this);
    listenedTo = nullptr;
}

void StandaloneCloseKey::globalFocusChanged (juce::Component*)
{
    // The key travels from the focused component up to the modal one and no further: the modal
    // component is where it can be heard.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal == listenedTo.getComponent())
        return;

    stopListening();
    if (modal != nullptr)
    {
        modal->addKeyListener (this);
        listenedTo = modal;
    }
}

bool StandaloneCloseKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0) || ! onClose)
        return false;

    // Posted: the close cancels the modal component whose key handling is still on the stack.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<StandaloneCloseKey> (this)]
    {
        if (weakThis != nullptr && weakThis->onClose)
            weakThis->onClose();
    });
    return true;
}
