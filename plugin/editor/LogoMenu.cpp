#include "plugin/editor/LogoMenu.h"

#include "ui_core/DeferredDeletion.h"
#include "ui_core/theme/PanelStyleBuilders.h"

LogoMenu::Panel::Panel (const ui_core::PopupMenuStyle& popup)
    : backgroundColour (popup.backgroundColour),
      outlineColour (popup.borderColour),
      cornerRadius (popup.cornerRadius)
{
    setSize (menuWidth, menuHeight);
}

void LogoMenu::Panel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, cornerRadius);

    const auto inset = outlineThickness * 0.5f;
    const auto outline = juce::Rectangle<float> (bounds.getX() + inset, bounds.getY() + inset,
                                                 juce::jmax (0.0f, bounds.getWidth() - outlineThickness),
                                                 juce::jmax (0.0f, bounds.getHeight() - outlineThickness));
    g.setColour (outlineColour);
    g.drawRoundedRectangle (outline, cornerRadius, outlineThickness);
}

LogoMenu::LogoMenu (juce::Component& editorToDropInto) : editor (editorToDropInto) {}

LogoMenu::~LogoMenu()
{
    watchPresses (false);
    // The editor is going: its children go with it, nothing is left to defer for.
    if (panel != nullptr)
        editor.removeChildComponent (panel.get());
}

ui_core::TextButtonStyle LogoMenu::makeItemStyle (const ui_core::PopupMenuStyle& popup)
{
    ui_core::TextButtonStyle style;
    style.font = popup.font;
    style.justification = juce::Justification::centredLeft;
    style.upperCase = false;
    style.textColour = popup.textColour;
    style.textHoverColour = popup.highlightedTextColour;
    style.textDownColour = popup.pressedTextColour;
    style.textDisabledColour = popup.disabledTextColour;
    style.backgroundColour = juce::Colours::transparentBlack;
    style.backgroundHoverColour = popup.highlightedBackgroundColour;
    style.backgroundDownColour = popup.pressedBackgroundColour;
    style.backgroundOnColour = juce::Colours::transparentBlack;
    style.backgroundAlpha = 0.0f;
    style.hoverAlpha = 1.0f;
    style.downAlpha = 1.0f;
    style.borderColour = juce::Colours::transparentBlack;
    style.borderHoverColour = juce::Colours::transparentBlack;
    style.borderDownColour = juce::Colours::transparentBlack;
    style.cornerRadius = 0.0f;
    style.marginX = popup.itemPaddingX;
    style.marginY = popup.itemPaddingY;
    return style;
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
    watchPresses (true);
}

void LogoMenu::watchPresses (bool shouldWatch)
{
    if (shouldWatch == watching)
        return;
    watching = shouldWatch;
    if (watching)
        juce::Desktop::getInstance().addGlobalMouseListener (&pressWatcher);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (&pressWatcher);
}

void LogoMenu::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    const auto inEditor = menu.editor.getLocalPoint (nullptr, e.getScreenPosition());
    menu.closeOnPressOutside ({ true, inEditor }, menu.menuButtonArea);
}

void LogoMenu::addItem (const char* componentName, const char* label, int row, std::function<void()> Actions::*action,
                        const ui_core::TextButtonStyle& style)
{
    auto* item = panel->items.add (std::make_unique<ui_core::TextButton> (componentName));
    item->setText (label);
    item->setStyle (style);
    item->setBounds (0, row * itemHeight, menuWidth, itemHeight);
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
    watchPresses (false);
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
