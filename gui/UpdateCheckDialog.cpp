/*
 * Lays out and paints the update card, whose height follows its texts. Each setter stores its data
 * and goes through refreshTexts, which hands the texts to the card, resizes the dialog and places
 * the change lines again. The wrapped change lines are built once in setDetails, then measured by
 * contentHeight, placed by layOutChanges and drawn by paint. The buttons only run the callbacks
 * the owner has set.
 */
#include "gui/UpdateCheckDialog.h"

#include "ui_core/WidgetPainting.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

namespace
{
constexpr int buttonRowHeight = 28;
constexpr int closeWidth = 70;
constexpr int downloadWidth = 110;
constexpr int gapAfterEachChange = 2;
int textWidth()
{
    // Texts are measured and drawn at this same wrap width; if the two differed, the computed
    // height would no longer fit the lines.
    return UpdateCheckDialog::dialogWidth - 2 * Gui::DialogCard::padding;
}
} // namespace

UpdateCheckDialog::UpdateCheckDialog()
    : closeBtn (Gui::makeDialogButton ("closeBtn", "Close")), downloadBtn (Gui::makeDialogButton ("downloadBtn", "Download"))
{
    // The callback is read at the press, so it may be assigned after construction. It may also
    // close the overlay that holds this dialog, and with it the very std::function that is
    // running, hence the copy.
    closeBtn->onClick = [this] { Gui::runFromCopy (onClose); };
    downloadBtn->onClick = [this] { Gui::runFromCopy (onDownload, downloadUrl); };
    addAndMakeVisible (*closeBtn);
    // Added without being shown: the button appears once setDetails receives an address that isn't
    // empty.
    addChildComponent (*downloadBtn);

    const auto& palette = ui_core::theme::palette();
    changeColour = palette[11];
    card.setColours ({ palette[1], palette[17], palette[8], palette[11] });
    card.setTexts (title, message);

    // Comes last because a change of size calls resized, which uses the card and both buttons.
    setSize (dialogWidth, defaultHeight);
}

UpdateCheckDialog::~UpdateCheckDialog() = default;

juce::String UpdateCheckDialog::bulletLine (const juce::String& change)
{
    return juce::String::charToString (0x2022) + " " + change;
}

void UpdateCheckDialog::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    refreshTexts();
}

void UpdateCheckDialog::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    refreshTexts();
}

void UpdateCheckDialog::setDetails (const juce::StringArray& newChanges, const juce::String& newDownloadUrl)
{
    changes = newChanges;
    downloadUrl = newDownloadUrl;
    // Has to precede resized, which picks the one-button or two-button row by this visibility.
    downloadBtn->setVisible (downloadUrl.isNotEmpty());
    changeLayouts.clear();
    for (const auto& change : changes)
        changeLayouts.add (new juce::TextLayout (Gui::DialogCard::wrapMessageText (bulletLine (change), card.getMessageFont(), changeColour, textWidth())));
    refreshTexts();
    // setSize calls resized only when the size really changes. Without this call, showing or
    // hiding Download at an unchanged height would leave the old button row.
    resized();
}

void UpdateCheckDialog::showOutcome (const Service::UpdateOutcome& outcome)
{
    setDetails (outcome.changes, outcome.downloadUrl);
    setTitle (outcome.title);
    setMessage (outcome.message);
}

void UpdateCheckDialog::refreshTexts()
{
    card.setTexts (title, message);
    fitHeightToContent();
    layOutChanges();
    repaint();
}

int UpdateCheckDialog::contentHeight() const
{
    // Must add up the same gaps that the layout uses. Heights are rounded up per text: two change
    // lines of 15.2 pixels count as 16 + 2 each, so 36 plus spacing[6]. An empty title or message
    // adds no height, though the spacing around it stays.
    const auto spacing = ui_core::theme::spacing();
    const auto titleHeight = title.isEmpty() ? 0 : (int) std::ceil (ui_core::painting::glyphBounds (card.getTitleFont(), title).getHeight());
    const auto messageHeight = message.isEmpty() ? 0
                             : (int) std::ceil (Gui::DialogCard::wrapMessageText (message, card.getMessageFont(), changeColour, textWidth()).getHeight());

    auto changesHeight = 0;
    if (! changeLayouts.isEmpty())
    {
        changesHeight = spacing[6];
        for (const auto* layout : changeLayouts)
            changesHeight += (int) std::ceil (layout->getHeight()) + gapAfterEachChange;
    }

    return Gui::DialogCard::padding + titleHeight + spacing[7] + messageHeight + changesHeight + spacing[7]
         + buttonRowHeight + Gui::DialogCard::padding;
}

void UpdateCheckDialog::fitHeightToContent()
{
    setSize (dialogWidth, contentHeight());
}

void UpdateCheckDialog::layOutChanges()
{
    // The change lines follow the message inside the content area, each cut to what is left.
    changeAreas.clear();
    const auto content = Gui::DialogCard::contentArea (getLocalBounds());
    const auto messageBottom = card.getMessageArea().isEmpty() ? card.getTitleArea().getBottom() + ui_core::theme::spacing()[7]
                                                               : card.getMessageArea().getBottom();
    // With a message reaching below the content area, the top is held at its bottom edge, which
    // leaves an empty area for the lines.
    auto area = content.withTop (juce::jmin (content.getBottom(), messageBottom));
    if (changeLayouts.isEmpty())
        return;

    area.removeFromTop (juce::jmin (area.getHeight(), ui_core::theme::spacing()[6]));
    for (const auto* layout : changeLayouts)
    {
        // With 10 pixels left, a line that needs 16 gets 10 and the lines after it get none; paint
        // skips those empty areas. An area is still added per line, so the indices match
        // changeLayouts.
        changeAreas.add (area.removeFromTop (juce::jmin (area.getHeight(), (int) std::ceil (layout->getHeight()))));
        area.removeFromTop (juce::jmin (area.getHeight(), gapAfterEachChange));
    }
}

void UpdateCheckDialog::resized()
{
    card.layOut (getLocalBounds());
    layOutChanges();

    auto row = Gui::DialogCard::contentArea (getLocalBounds());
    row = row.removeFromBottom (juce::jmin (buttonRowHeight, row.getHeight()));
    if (downloadBtn->isVisible())
        Gui::layOutButtonRow (row, { { downloadBtn.get(), downloadWidth }, { closeBtn.get(), closeWidth } }, ui_core::theme::spacing()[6]);
    else
        Gui::layOutButtonRow (row, { { closeBtn.get(), closeWidth } }, 0);
}

void UpdateCheckDialog::paint (juce::Graphics& g)
{
    card.paint (g);

    // setDetails replaces the layouts before the areas are computed again, so the loop is bounded
    // by both lists.
    for (int i = 0; i < changeAreas.size() && i < changeLayouts.size(); ++i)
    {
        if (changeAreas[i].isEmpty())
            continue;
        juce::Graphics::ScopedSaveState clip (g);
        // Cuts off a line whose area is lower than its text; the saved state lifts the clip before
        // the next line.
        g.reduceClipRegion (changeAreas[i]);
        changeLayouts[i]->draw (g, changeAreas[i].toFloat());
    }
}

void UpdateCheckOverlay::clickedBeside()
{
    // Takes the same way out as the Close button, again from a copy since the dialog may go during
    // the call.
    Gui::runFromCopy (dialog.onClose);
}
