/*
 * Builds the artist name prompt and routes its input: the field's keys and the buttons meet in
 * save() and skip(), which run whatever callback the owner has set at that moment, so callbacks
 * may be assigned after construction. Layout works from the bottom of the card upwards, and its
 * button row depends on which buttons show. Nothing is stored or closed here.
 */
#include "gui/ArtistNameDialog.h"

#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

namespace
{
std::unique_ptr<ui_core::TextButton> makeDialogButton (const juce::String& componentName, const juce::String& label,
                                                       std::function<void()> onClick)
{
    auto button = Gui::makeDialogButton (componentName, label);
    button->onClick = std::move (onClick);
    return button;
}
} // namespace

ArtistNameDialog::ArtistNameDialog()
{
    auto editorStyle = ui_core::theme::makeTextEditorStyle();
    editorStyle.font = ui_core::theme::makeFont (ui_core::theme::textStyles::bodyText).font;
    artistNameEditor.setStyle (editorStyle);
    artistNameEditor.onReturnPressed = [this] { save(); };
    artistNameEditor.onEscapePressed = [this] { skip(); };
    addAndMakeVisible (artistNameEditor);

    saveBtn = makeDialogButton ("saveBtn", "Save", [this] { save(); });
    cancelBtn = makeDialogButton ("cancelBtn", "Cancel", [this] { skip(); });
    dnaBtn = makeDialogButton ("dnaBtn", "Don't Ask Again", [this] { Gui::runFromCopy (onDontAskAgain); });
    skipBtn = makeDialogButton ("skipBtn", "Skip", [this] { skip(); });
    for (auto* button : { saveBtn.get(), cancelBtn.get(), dnaBtn.get(), skipBtn.get() })
        addAndMakeVisible (button);

    const auto& palette = ui_core::theme::palette();
    card.setColours ({ palette[1], palette[17], palette[8], palette[11] });
    card.setTexts (title, message);

    // Comes last because setSize() calls resized() at once, which dereferences the buttons made
    // above.
    setSize (defaultWidth, defaultHeight);
}

ArtistNameDialog::~ArtistNameDialog() = default;

void ArtistNameDialog::save()
{
    Gui::runFromCopy (onSave, artistNameEditor.getText());
}

void ArtistNameDialog::skip()
{
    Gui::runFromCopy (onSkip);
}

void ArtistNameDialog::resized()
{
    card.layOut (getLocalBounds());

    const auto smallGap = ui_core::theme::spacing()[6];
    const auto largeGap = ui_core::theme::spacing()[7];

    auto content = Gui::DialogCard::contentArea (getLocalBounds());
    auto buttons = content.removeFromBottom (juce::jmin (28, content.getHeight()));
    content.removeFromBottom (juce::jmin (largeGap, content.getHeight()));
    artistNameEditor.setBounds (content.removeFromBottom (juce::jmin (28, content.getHeight())));

    // Don't Ask Again decides the row: with it, Save, Skip and it take 70 + 70 + 140 = 280 pixels
    // plus gaps; without it, Save and Cancel take 70 + 80 = 150 plus a gap. A button outside the
    // chosen row keeps its old bounds, and changing visibility alone does not run this again, so
    // the owner has to lay the card out afterwards.
    if (dnaBtn->isVisible())
        Gui::layOutButtonRow (buttons, { { saveBtn.get(), 70 }, { skipBtn.get(), 70 }, { dnaBtn.get(), 140 } }, smallGap);
    else
        Gui::layOutButtonRow (buttons, { { saveBtn.get(), 70 }, { cancelBtn.get(), 80 } }, smallGap);
}

void ArtistNameDialog::paint (juce::Graphics& g)
{
    card.paint (g);
}

// Focus given to the card moves on to the name field, since Return and Escape are handled there.
void ArtistNameDialog::focusGained (FocusChangeType)
{
    artistNameEditor.grabKeyboardFocus();
}

// skip() is private to the card, so the overlay runs the same onSkip callback directly.
void ArtistNameDialogOverlay::clickedBeside()
{
    Gui::runFromCopy (dialog.onSkip);
}
