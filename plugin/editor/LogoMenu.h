#pragma once

#include "ui_core/GlobalPressWatcher.h"
#include "ui_core/PopupMenuLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The editor's main menu: a small panel of four text buttons that drops down under the top bar's
    menu button. It is a child of the editor, not a native popup, so it closes by choosing an item,
    by the menu button, by Escape (it takes the keyboard focus while open), or by a mouse press
    anywhere else (seen as it happens in the plug-in's windows, and polled on the editor's tick for
    presses elsewhere).

    An item first closes the menu and then runs its action. Closing takes the panel out of the
    editor at once and deletes it from the message loop, so the button whose click handler is
    running outlives that handler. Message thread only.
*/
class LogoMenu
{
public:
    static constexpr int menuWidth = 200;
    static constexpr int itemHeight = ui_core::popup_look::rowHeight;
    static constexpr int itemCount = 4;
    static constexpr int inset = ui_core::popup_look::menuInset;
    static constexpr int menuHeight = itemHeight * itemCount + 2 * inset;

    struct Actions
    {
        std::function<void()> initPreset;
        std::function<void()> customiseColours;
        std::function<void()> checkForUpdates;
        std::function<void()> manageAccount;
    };

    /** The mouse as the editor's tick sees it: any button held, and where, in editor coordinates. */
    struct MouseState
    {
        bool anyButtonDown = false;
        juce::Point<int> positionInEditor;
    };

    explicit LogoMenu (juce::Component& editor);
    ~LogoMenu();

    /** Run by the items after the menu has closed. Emptied by the editor's teardown. */
    Actions actions;

    /** The menu button's click: closes an open menu, opens a closed one. */
    void toggle();
    void show();
    /** Nothing when the menu is closed. */
    void close();
    bool isOpen() const noexcept { return panel != nullptr; }

    /** Keeps an open panel's top-left corner at the menu button's bottom-left corner (editor
        coordinates); the panel's size never changes. */
    void placeUnder (juce::Rectangle<int> menuButtonInEditor);

    /** One tick of the click-away check: a button held outside both the panel and the menu
        button closes the menu. Every tick counts while the button is held, not only the first. */
    void closeOnPressOutside (const MouseState& mouse, juce::Rectangle<int> menuButtonInEditor);

    juce::Component* getPanel() const noexcept { return panel.get(); }
    /** An item of the open menu by its component name, else nullptr. */
    ui_core::TextButton* findItem (const juce::String& componentName) const;

    /** The items' look, from the drop-down style of the theme. */
    static ui_core::TextButtonStyle makeItemStyle (const ui_core::PopupMenuStyle& popup);

    /** The panel under the items, painted from the drop-down style. */
    class Panel : public juce::Component
    {
    public:
        explicit Panel (const ui_core::PopupMenuStyle& popup);
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;

        /** Escape while the panel has the keyboard focus. */
        std::function<void()> onEscape;

        juce::OwnedArray<ui_core::TextButton> items;

    private:
        ui_core::PopupMenuStyle style;
    };

private:
    void addItem (const char* componentName, const char* label, int row, std::function<void()> Actions::*action,
                  const ui_core::TextButtonStyle& style);
    void choose (std::function<void()> Actions::*action);

    void closeOnPress (const juce::MouseEvent& press);

    juce::Component& editor;
    std::unique_ptr<Panel> panel;
    // Sees every press in the plug-in's windows while the menu is open, so that a tap shorter than
    // one tick of the polled check closes it too.
    ui_core::GlobalPressWatcher pressWatcher { [this] (const juce::MouseEvent& e) { closeOnPress (e); } };
    juce::Rectangle<int> menuButtonArea; // in the editor, as last placed under

    JUCE_DECLARE_NON_COPYABLE (LogoMenu)
};
