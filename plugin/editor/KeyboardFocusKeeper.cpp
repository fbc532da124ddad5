#include "plugin/editor/KeyboardFocusKeeper.h"

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& componentToKeepFocused) : owner (componentToKeepFocused)
{
    owner.addComponentListener (this);
    followWindow();
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    owner.removeComponentListener (this);
    if (listening)
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopHearingKeys();
    cancelPendingUpdate();
}

void KeyboardFocusKeeper::followWindow()
{
    // The top component changes when the editor moves into another window or out of one.
    auto* top = owner.getPeer() != nullptr ? &owner.getPeer()->getComponent() : nullptr;
    if (top == &owner)
        top = nullptr; // the editor's own key listeners hear whatever reaches its window
    if (top != keysHeardAt.getComponent())
    {
        stopHearingKeys();
        if (top != nullptr)
        {
            top->addKeyListener (this);
            keysHeardAt = top;
        }
    }

    const bool inAWindow = owner.getPeer() != nullptr;
    if (inAWindow == listening)
        return;

    listening = inAWindow;
    if (listening)
        juce::Desktop::getInstance().addFocusChangeListener (this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusKeeper::stopHearingKeys()
{
    if (auto* top = keysHeardAt.getComponent())
        top->removeKeyListener (this);
    keysHeardAt = nullptr;
}

bool KeyboardFocusKeeper::keysAreAstray() const
{
    auto* peer = owner.getPeer();
    // An unfocused window has no keys to keep: taking them would pull the window to the front.
    if (peer == nullptr || ! owner.isShowing() || ! peer->isFocused())
        return false;
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return false;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return true;
    if (focused == &owner || owner.isParentOf (focused) || focused->getPeer() != peer)
        return false;
    // The window itself, or a component that holds the editor: a click on a title bar or border
    // that the window draws gives it the keys, and it has nothing to do with them.
    if (focused->isParentOf (&owner))
        return true;
    // Cards laid over the editor hang on the window's top component too; a control beside the
    // editor is the frame's (a title bar's button), which JUCE picked as the window's first.
    return ! focused->getScreenBounds().intersects (owner.getScreenBounds());
}

void KeyboardFocusKeeper::globalFocusChanged (juce::Component*)
{
    triggerAsyncUpdate();
}

void KeyboardFocusKeeper::handleAsyncUpdate()
{
    if (keysAreAstray())
        owner.grabKeyboardFocus();
}

bool KeyboardFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only a key that nothing on its way up took gets here: with the keys astray, the editor
    // takes them and the key goes to it as the window delivers one, through its key listeners.
    if (redelivering || ! keysAreAstray())
        return false;

    owner.grabKeyboardFocus();
    auto* peer = owner.getPeer();
    if (peer == nullptr || ! owner.hasKeyboardFocus (false))
        return false;

    const juce::ScopedValueSetter<bool> once (redelivering, true);
    return peer->handleKeyPress (key);
}
