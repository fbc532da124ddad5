#include "plugin/editor/LogoMenu.h"

#include "ui_core/DeferredDeletion.h"
#include "ui_core/theme/PanelStyleBuilders.h"

LogoMenu::Panel::Panel (const ui_core::PopupMenuStyle& popup) : style (popup)
{
    setSize (menuWidth, menuHeight);
    setWantsKeyboardFocus (true);
}

bool LogoMenu::Panel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey) || ! onEscape)
        return false;
    onEscape();
    return true;
}

void LogoMenu::Panel::paint (juce::Graphics& g)
{
    ui_core::popup_look::paintPanel (g, getLocalBounds().toFloat(), style);
}

LogoMenu::LogoMenu (juce::Component& editorToDropInto) : editor (editorToDropInto) {}

LogoMenu::~LogoMenu()
{
    pressWatcher.watch (false);
    // The editor is going: its children go with it, nothing is left to defer for.
    if (panel != nullptr)
        editor.removeChildComponent (panel.get());
}

ui_core::TextButtonStyle LogoMenu::makeItemStyle (const ui_core::PopupMenuStyle& popup)
{
    return ui_core::popup_look::makeRowStyle (popup);
}

void LogoMenu::toggle()
{
    if (isOpen())
        close();
    else
        show();
}

void LogoMenu::show()
{
    const auto popup = ui_core::theme::makeDropdownStyle().popup;
    const auto itemStyle = makeItemStyle (popup);

    close();
    panel = std::make_unique<Panel> (popup);
    addItem ("logoMenuInit", "Init Preset", 0, &Actions::initPreset, itemStyle);
    addItem ("logoMenuTheme", "Customize Colors...", 1, &Actions::customiseColours, itemStyle);
    addItem ("logoMenuUpdate", "Check for Updates...", 2, &Actions::checkForUpdates, itemStyle);
    addItem ("logoMenuAccount", "Manage Account...", 3, &Actions::manageAccount, itemStyle);

    editor.addAndMakeVisible (*panel);
    panel->setAlwaysOnTop (true);
    pressWatcher.watch (true);

    // The open menu lies on top of everything else in the editor (an open browser too): it takes
    // the keys, so Escape closes it before anything beneath it.
    panel->onEscape = [this] { close(); };
    if (panel->isShowing())
        panel->grabKeyboardFocus();
}

void LogoMenu::closeOnPress (const juce::MouseEvent& e)
{
    const auto inEditor = editor.getLocalPoint (nullptr, e.getScreenPosition());
    closeOnPressOutside ({ true, inEditor }, menuButtonArea);
}

void LogoMenu::addItem (const char* componentName, const char* label, int row, std::function<void()> Actions::*action,
                        const ui_core::TextButtonStyle& style)
{
    auto* item = panel->items.add (std::make_unique<ui_core::TextButton> (componentName));
    item->setText (label);
    item->setStyle (style);
    item->setBounds (inset, inset + row * itemHeight, menuWidth - 2 * inset, itemHeight);
    item->onClick = [this, action] { choose (action); };
    panel->addAndMakeVisible (item);
}

void LogoMenu::choose (std::function<void()> Actions::*action)
{
    // The clicked button lives on until the deferred deletion runs, after this handler.
    auto chosen = actions.*action;
    close();
    if (chosen)
        chosen();
}

void LogoMenu::close()
{
    pressWatcher.watch (false);
    if (panel == nullptr)
        return;

    ui_core::deleteWhenIdle (std::move (panel));
}

void LogoMenu::placeUnder (juce::Rectangle<int> menuButtonInEditor)
{
    menuButtonArea = menuButtonInEditor;
    if (panel != nullptr)
        panel->setBounds (menuButtonInEditor.getX(), menuButtonInEditor.getBottom(), menuWidth, menuHeight);
}

void LogoMenu::closeOnPressOutside (const MouseState& mouse, juce::Rectangle<int> menuButtonInEditor)
{
    if (panel == nullptr || ! mouse.anyButtonDown)
        return;
    // A press on the menu button is that button's own toggle; closing here too would reopen it.
    if (panel->getBounds().contains (mouse.positionInEditor) || menuButtonInEditor.contains (mouse.positionInEditor))
        return;
    close();
}

ui_core::TextButton* LogoMenu::findItem (const juce::String& componentName) const
{
    if (panel != nullptr)
        for (auto* item : panel->items)
            if (item->getName() == componentName)
                return item;
    return nullptr;
}
