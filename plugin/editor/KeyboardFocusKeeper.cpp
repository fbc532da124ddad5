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
    cancelPendingUpdate();
}

void KeyboardFocusKeeper::followWindow()
{
    const bool inAWindow = owner.getPeer() != nullptr;
    if (inAWindow == listening)
        return;

    listening = inAWindow;
    if (listening)
        juce::Desktop::getInstance().addFocusChangeListener (this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener (this);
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
