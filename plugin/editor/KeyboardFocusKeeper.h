#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps the keyboard with the editor while its window has it, as a desktop app keeps it with its
    main view. When the component holding the keys goes, or the window gets the keys back with
    nothing of the editor to return them to, JUCE leaves them with nothing, with the window itself
    (a click on a title bar or border the window draws) or with the first control of the window (a
    host frame's button), and the editor's shortcuts stop. The keeper notices such a change and
    gives the keys back to the editor once the change has settled (posted, so a component on its
    way out is gone first).

    Some changes come with no focus change to notice (a frame's button keeps the keys while its
    menu is open and after it closes), and a key can come before the posted hand-back: the keeper
    also hears the keys that reach the window's top component, and one that arrives while the keys
    are astray is handed to the editor at once and delivered to it as the window delivers keys.

    It never takes the keys from another window (a popup, a file chooser, another app) or while a
    modal component is up. It listens only while the editor is in a window, so an editor a host
    never shows asks nothing of the desktop. Message thread only.
*/
class KeyboardFocusKeeper final : private juce::FocusChangeListener,
                                  private juce::AsyncUpdater,
                                  private juce::ComponentListener,
                                  private juce::KeyListener
{
public:
    explicit KeyboardFocusKeeper (juce::Component& componentToKeepFocused);
    ~KeyboardFocusKeeper() override;

    KeyboardFocusKeeper (const KeyboardFocusKeeper&) = delete;
    KeyboardFocusKeeper& operator= (const KeyboardFocusKeeper&) = delete;

    /** Whether the keys are lost to the editor now: nowhere, on the window itself or another
        component around the editor, or on a control of its own window that lies beside the editor
        (the window's frame). */
    bool keysAreAstray() const;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void handleAsyncUpdate() override;
    void componentParentHierarchyChanged (juce::Component&) override { followWindow(); }
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Listens to the desktop's focus changes and to the window's top component exactly while the
    // editor has a window.
    void followWindow();
    void stopHearingKeys();

    juce::Component& owner;
    bool listening = false;
    juce::Component::SafePointer<juce::Component> keysHeardAt;
    bool redelivering = false;
};
