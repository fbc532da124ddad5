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
    // A long preset name wraps: the card grows to show the whole message above the buttons.
    const auto width = getWidth() > 0 ? getWidth() : defaultWidth;
    setSize (width, juce::jmax (defaultHeight, card.heightToShowAll (width, buttonRowHeight + ui_core::theme::spacing()[6])));
    resized();
    repaint();
}

void DeleteConfirmDialog::resized()
{
    // The message stops a gap above the button row; the buttons grow to show their labels.
    const auto gap = ui_core::theme::spacing()[6];
    card.layOut (getLocalBounds(), buttonRowHeight + gap);

    auto row = Gui::DialogCard::contentArea (getLocalBounds());
    row = row.removeFromBottom (juce::jmin (buttonRowHeight, row.getHeight()));
    Gui::layOutButtonRow (row, { { deleteBtn.get(), 70 }, { cancelBtn.get(), 80 } }, gap);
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
