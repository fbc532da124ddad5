#include "gui/DeleteConfirmDialog.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

DeleteConfirmDialog::DeleteConfirmDialog()
    : deleteBtn (Gui::makeDialogButton ("deleteBtn", "Delete")), cancelBtn (Gui::makeDialogButton ("cancelBtn", "Cancel"))
{
    deleteBtn->onClick = [this] { Gui::runFromCopy (onConfirm); };
    cancelBtn->onClick = [this] { Gui::runFromCopy (onCancel); };
    addAndMakeVisible (*deleteBtn);
    addAndMakeVisible (*cancelBtn);

    const auto& palette = ui_core::theme::palette();
    card.setColours ({ palette[0], palette[17], palette[8], ui_core::theme::neutralShade (6) });
    card.setTexts (title, message);

    setSize (defaultWidth, defaultHeight);
}

DeleteConfirmDialog::~DeleteConfirmDialog() = default;

void DeleteConfirmDialog::setMessage (const juce::String& newMessage)
{
    if (newMessage == message)
        return;
    message = newMessage;
    card.setTexts (title, message);
    repaint();
}

void DeleteConfirmDialog::resized()
{
    card.layOut (getLocalBounds());

    auto row = Gui::DialogCard::contentArea (getLocalBounds());
    row = row.removeFromBottom (juce::jmin (28, row.getHeight()));
    deleteBtn->setBounds (row.removeFromRight (juce::jmin (70, row.getWidth())));
    row.removeFromRight (juce::jmin (ui_core::theme::spacing()[6], row.getWidth()));
    cancelBtn->setBounds (row.removeFromRight (juce::jmin (80, row.getWidth())));
}

void DeleteConfirmDialog::paint (juce::Graphics& g)
{
    card.paint (g);
}

void DeleteConfirmDialogOverlay::clickedBeside()
{
    Gui::runFromCopy (dialog.onCancel);
}

juce::String deleteConfirmationMessage (const juce::String& presetName)
{
    return "Are you sure you want to delete \"" + presetName + "\"?";
}
