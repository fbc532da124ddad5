/*
 * Switches a strip between a preset button and a search field, which share the same bounds with
 * one shown at a time. Clicks, typed text and Escape go out through callbacks, while the mode
 * changes through setSearchMode and the label through updatePresetLabel.
 */
#include "gui/PresetMenu.h"

#include "service/PresetManager.h"
#include "service/library/PresetFileUtils.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

juce::String presetLabelFor (const juce::File& presetFile)
{
    return Service::PresetInForce::fileLabel (presetFile);
}

PresetMenu::PresetMenu (Service::PresetManager& manager)
    : presetManager (manager),
      presetButton (std::make_unique<ui_core::TextButton> ("presetButton")),
      searchEditor (std::make_unique<ui_core::TextEditor> ("presetSearch"))
{
    presetButton->setText ("Init");
    presetButton->setTooltip ("Init");
    presetButton->onClick = [this]
    {
        if (onClick)
            onClick();
    };
    addAndMakeVisible (*presetButton);

    restyle();
    searchEditor->onTextChange = [this]
    {
        if (onSearchTextChanged)
            onSearchTextChanged (searchEditor->getText());
    };
    // Escape reports through the same callback as a button click and does not leave search mode
    // here; that takes a call to setSearchMode (false).
    searchEditor->onEscapePressed = [this]
    {
        if (onClick)
            onClick();
    };
    addChildComponent (*searchEditor);

    updatePresetLabel();
}

PresetMenu::~PresetMenu() = default;

void PresetMenu::restyle()
{
    presetButton->setStyle (ui_core::theme::makeTextButtonStyle());
    // The placeholder's colour comes from the same neutral scale as the field's style, so an
    // unchanged style means an unchanged placeholder and nothing to repaint.
    const auto style = ui_core::theme::makeTextEditorStyle();
    // Compared before setStyle, as afterwards the two would be equal and nothing would count as
    // changed.
    const bool changed = style != searchEditor->getStyle();
    searchEditor->setStyle (style);
    searchEditor->setTextToShowWhenEmpty (searchPlaceholder, ui_core::theme::palette()[11]);
    if (changed)
        searchEditor->repaint();
}

void PresetMenu::updatePresetLabel()
{
    presetButton->setText (Service::PresetInForce::stripLabel (presetManager, titleOf));
    // Runs after setText because the tooltip is built from the button's text; the other way round
    // it would name the previous preset.
    updateTooltip();
}

void PresetMenu::updateTooltip()
{
    presetButton->setTooltip (Service::PresetFileUtils::formatDisplayName (presetButton->getText(), artist, description));
}

void PresetMenu::setSearchMode (bool on)
{
    if (on == searchMode)
        return;
    searchMode = on;
    if (on)
    {
        presetButton->setVisible (false);
        // Cleared silently, so onSearchTextChanged does not fire on entry. The field is made
        // visible before it asks for focus, since JUCE gives none to a hidden component.
        searchEditor->setText ({}, false);
        searchEditor->setVisible (true);
        searchEditor->grabKeyboardFocus();
    }
    else
    {
        searchEditor->setVisible (false);
        presetButton->setVisible (true);
    }
    resized();
}

void PresetMenu::setSearchArrowCallbacks (std::function<void()> onUp, std::function<void()> onDown)
{
    searchEditor->onUpPressed = std::move (onUp);
    searchEditor->onDownPressed = std::move (onDown);
}

void PresetMenu::resized()
{
    presetButton->setBounds (getLocalBounds());
    searchEditor->setBounds (getLocalBounds());
}
