#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Lets Alt+F4 close the app while a dialog or file chooser is modal over its window. The main
    window's own close button takes Alt+F4 as its shortcut, but JUCE refuses keys to a window
    behind a modal component and hands the keyboard to the modal one, where nothing takes the key:
    the app could not be closed from the keyboard until the box was dismissed. This listens for
    the key on whatever is modal while the keyboard focus moves, and closes the app for it.
    (A window manager turns Alt+F4 into a close request of the window it is pressed in: that of
    the main window closes the app as its close button does, that of a box cancels the box.)
    Message thread only.
*/
class StandaloneCloseKey final : private juce::FocusChangeListener,
                                 private juce::KeyListener
{
public:
    /** `onClose` runs, posted, for Alt+F4 pressed in a modal component. */
    explicit StandaloneCloseKey (std::function<void()> onClose);
    ~StandaloneCloseKey() override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void stopListening();

    std::function<void()> onClose;
    juce::Component::SafePointer<juce::Component> listenedTo;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneCloseKey)
    JUCE_DECLARE_NON_COPYABLE (StandaloneCloseKey)
};
