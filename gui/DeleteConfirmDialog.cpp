/*
 * Asks for confirmation on a card with two buttons and builds the texts for deleting a preset or
 * restoring factory presets. The card only reports the choice through its callbacks, and a press
 * beside it in either overlay counts as Cancel. The text functions at the end keep no state: they
 * turn an outcome or a set of overrides into the sentence that setMessage shows.
 */
#include "gui/DeleteConfirmDialog.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

DeleteConfirmDialog::DeleteConfirmDialog()
    : deleteBtn (Gui::makeDialogButton ("deleteBtn", "Delete")), cancelBtn (Gui::makeDialogButton ("cancelBtn", "Cancel"))
{
    // The callbacks are read at the click, not here, so the host may set or replace them after
    // construction.
    deleteBtn->onClick = [this] { Gui::runFromCopy (onConfirm); };
    cancelBtn->onClick = [this] { Gui::runFromCopy (onCancel); };
    addAndMakeVisible (*deleteBtn);
    addAndMakeVisible (*cancelBtn);

    const auto& palette = ui_core::theme::palette();
    card.setColours ({ palette[0], palette[17], palette[8], ui_core::theme::neutralShade (6) });
    card.setTexts (title, message);

    // Comes last because setting the size runs resized(), which needs both buttons to exist.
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
    // The height is computed afresh from the default for each message, so a short text after a
    // long one shrinks the card again.
    setSize (width, juce::jmax (defaultHeight, card.heightToShowAll (width, buttonRowHeight + ui_core::theme::spacing()[6])));
    // setSize() calls resized() only when the size changes. A new message that fits the old size
    // still has to be laid out.
    resized();
    repaint();
}

void DeleteConfirmDialog::setAction (const juce::String& newTitle, const juce::String& confirmLabel)
{
    title = newTitle;
    deleteBtn->setText (confirmLabel);
    deleteBtn->setTooltip (confirmLabel);
    // The message stays as it is, and so does the card's size; only the title and the confirming
    // button change.
    card.setTexts (title, message);
    resized();
    repaint();
}

void DeleteConfirmDialog::resized()
{
    // The message stops a gap above the button row; the buttons grow to show their labels.
    const auto gap = ui_core::theme::spacing()[6];
    card.layOut (getLocalBounds(), buttonRowHeight + gap);

    auto row = Gui::DialogCard::contentArea (getLocalBounds());
    // Limited to the height there is, so a very small card gives a lower button row.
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

juce::String deleteConfirmationMessage (const juce::String& presetName, DeleteOutcome outcome)
{
    const auto question = "Are you sure you want to delete \"" + presetName + "\"?";
    switch (outcome)
    {
        case DeleteOutcome::Asking:  return question + " Looking for a trash that can keep it.";
        case DeleteOutcome::ToTrash: return question + " It goes to the trash, from where it can be put back.";
        case DeleteOutcome::ForGood: return question + " No trash can take it: it will be deleted for good.";
        case DeleteOutcome::Hidden:  break;
    }
    // Reached for Hidden, which adds nothing to the question because the preset's file is kept.
    return question;
}

RestoreFactoryConfirmOverlay::RestoreFactoryConfirmOverlay() : DialogOverlay (DeleteConfirmDialogOverlay::defaultDialogWidth, DeleteConfirmDialogOverlay::defaultDialogHeight)
{
    // Reuses the delete card with another title and confirming label; the message is left to
    // whoever shows the overlay.
    dialog.setAction ("Restore Factory Presets", "Restore");
}

void RestoreFactoryConfirmOverlay::clickedBeside()
{
    Gui::runFromCopy (dialog.onCancel);
}

namespace
{
/** "A", "B", "C" and 2 more. */
juce::String namesOf (const juce::StringArray& names)
{
    constexpr int shown = 4;
    juce::StringArray quoted;
    // At most four names are quoted and the rest are counted: six names give four in quotes, then
    // " and 2 more".
    for (int i = 0; i < juce::jmin (shown, names.size()); ++i)
        quoted.add ("\"" + names[i] + "\"");
    auto text = quoted.joinIntoString (", ");
    if (names.size() > shown)
        text << " and " << (names.size() - shown) << " more";
    return text;
}

juce::String presetsCount (int count)
{
    return juce::String (count) + (count == 1 ? " preset" : " presets");
}
} // namespace

juce::String restoreFactoryConfirmationMessage (const juce::String& libraryName,
                                                const Service::FactoryOverrideStore::LibraryOverrides& overrides)
{
    // The sentences are added independently, so a library with only hidden or only edited presets
    // gets just the one that applies. One hidden "Pad" and two edited presets read: 1 hidden
    // preset comes back: "Pad". Your title, description and tag edits of 2 presets are lost,
    // followed by both names.
    auto text = "Restore the factory presets of \"" + libraryName + "\"?";
    if (overrides.isEmpty())
        return text + " None of them is hidden or edited: nothing changes.";

    if (! overrides.hidden.isEmpty())
        text << " " << (overrides.hidden.size() == 1 ? juce::String ("1 hidden preset comes back: ")
                                                      : juce::String (overrides.hidden.size()) + " hidden presets come back: ")
             << namesOf (overrides.hidden) << ".";
    if (! overrides.edited.isEmpty())
        text << " Your title, description and tag edits of " << presetsCount (overrides.edited.size()) << " are lost: "
             << namesOf (overrides.edited) << ".";
    return text;
}
