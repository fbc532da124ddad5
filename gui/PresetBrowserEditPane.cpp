/*
 * Lets the user edit the selected preset's title, artist, tags and description, and saves or
 * publishes them through the controller. loadSelected fills the fields, save collects them, and
 * saveAnswered handles the result, which may arrive during the call or much later. Each save takes
 * a new saveNumber and each loaded row raises it too, so an answer can tell whether the pane still
 * waits for it. Messages share one area under the buttons: validation text comes first, then a
 * save problem or notice. As their height changes the layout, setting a save message runs resized
 * again.
 */
#include "gui/PresetBrowserEditPane.h"

#include "gui/BrowserText.h"
#include "service/BrowserMetadata.h"
#include "service/DelayedCall.h"
#include "service/PresetLoadFailure.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

namespace Gui
{

namespace
{
constexpr int margin = 8;
// paint places the "Description" caption at y 40, which is margin 8 + this row's 26 + a gap of 6;
// change them together.
constexpr int rowHeight = 26;
// The least height reserved for a message; a longer save message gets more.
constexpr int messageHeight = 32;
constexpr juce::uint32 validationColour = 0xFFCC4444;
} // namespace

PresetBrowserEditPane::PresetBrowserEditPane (Service::PresetBrowserController& controllerToEdit)
    : controller (controllerToEdit)
{
    tagsButton = std::make_unique<PresetBrowserFilterButton> (makeLocalEditSource (selectedTags, presetType), "Tags");
    tagsButton->setTooltip ("Select tags for this preset.");
    // Tags and description are what canPublish looks at, so only these two fields recheck the
    // validation message.
    tagsButton->onChanged = [this] { clearValidationIfResolved(); };

    descEdit.setMultiLine (true, true);
    descEdit.setReturnKeyStartsNewLine (true);
    descEdit.onTextChange = [this] { clearValidationIfResolved(); };

    saveBtn.setText ("Save");
    saveBtn.setTooltip ("Save");
    saveBtn.onClick = [this] { save(); };
    cancelBtn.setText ("Cancel");
    cancelBtn.setTooltip ("Cancel");
    cancelBtn.onClick = [this]
    {
        // Run from a copy, as the handler may delete the pane and onCancel with it.
        if (const auto cancel = onCancel)
            cancel();
    };

    applyStyles();

    for (auto* child : std::initializer_list<juce::Component*> { &nameEdit, &authorEdit, tagsButton.get(), &descEdit,
                                                                 &saveBtn, &cancelBtn })
        addAndMakeVisible (child);
}

PresetBrowserEditPane::~PresetBrowserEditPane()
{
    // Done in the destructor's body, while the members, selectedTags among them, still exist.
    tagsButton->closeDropdown();
}

// Shared by the constructor and refreshTheme. The placeholder texts are set here as well because
// their colour comes from the palette.
void PresetBrowserEditPane::applyStyles()
{
    const auto& palette = ui_core::theme::palette();
    const auto fieldStyle = ui_core::theme::makeTextEditorStyle();
    nameEdit.setStyle (fieldStyle);
    authorEdit.setStyle (fieldStyle);

    auto descriptionStyle = fieldStyle;
    descriptionStyle.justification = juce::Justification::topLeft;
    descriptionStyle.multiLine = true;
    descriptionStyle.scrollBarThumbColour = palette[18];
    descEdit.setStyle (descriptionStyle);

    nameEdit.setTextToShowWhenEmpty ("Title", palette[11]);
    authorEdit.setTextToShowWhenEmpty ("Artist", palette[11]);

    const auto buttonStyle = ui_core::theme::makeTextButtonStyle();
    saveBtn.setStyle (buttonStyle);
    cancelBtn.setStyle (buttonStyle);
}

void PresetBrowserEditPane::refreshTheme()
{
    applyStyles();
    repaint();
}

// Keeps the item's tags that the vocabulary for its type knows, compared trimmed and without
// regard to case, and returns them in the vocabulary's spelling: " warm " becomes "Warm" if that
// is how it is listed. Other tags are left out, and since save writes selectedTags, they are not
// part of what it sends.
juce::StringArray PresetBrowserEditPane::vocabularyTagsFor (const Service::BrowserItem& item)
{
    const auto vocabulary = Service::PresetLibraryIndex::getSoundCharacterTags (item.type);
    juce::StringArray tags;

    for (const auto& tag : item.tags)
    {
        const int found = vocabulary.indexOf (tag.trim(), true);

        if (found >= 0)
            tags.add (vocabulary[found]);
    }

    // Only plug-in presets carry a mixer layout worth ticking when the file has no tags of its own.
    if (tags.isEmpty() && item.type == Service::PresetType::Plugin)
        for (const auto& typeTag : item.typeTags)
            if (juce::StringArray { "Single", "Blend", "Scan", "Series" }.contains (typeTag))
                tags.add (typeTag);

    return tags;
}

// With nothing selected the pane keeps what it shows. Otherwise the fields are replaced, unsaved
// typing included, and any message or waiting save of the previous row is let go.
void PresetBrowserEditPane::loadSelected()
{
    const auto* item = controller.getSelectedItem();

    if (item == nullptr)
        return;

    nameEdit.setText (item->name, false);
    authorEdit.setText (item->author, false);
    presetType = item->type;
    selectedTags = vocabularyTagsFor (*item);
    tagsButton->repaint();

    descEdit.setText (item->description, false);

    // A component that is not on screen cannot take the keyboard focus.
    if (nameEdit.isShowing())
        nameEdit.grabKeyboardFocus();

    validationMessage.clear();
    setSaveProblem ({});
    // A save asked before is told by the browser once it answers: the pane shows this row now.
    ++saveNumber;
    savingFile = juce::File();
    setSaveNotice ({});
    repaint();
}

void PresetBrowserEditPane::setPublishMode (bool shouldPublish)
{
    if (shouldPublish == publishMode)
        return;

    publishMode = shouldPublish;
    saveBtn.setText (publishMode ? "Publish" : "Save");
    validationMessage.clear();
    // Cleared directly, since resized and repaint follow anyway. resized is needed even without a
    // message, because publish mode reserves message room of its own. A "Saving..." notice stays,
    // as that save is still under way.
    saveProblem.clear();
    resized();
    repaint();
}

void PresetBrowserEditPane::setSaveProblem (const juce::String& text)
{
    if (text == saveProblem)
        return;

    saveProblem = text;
    resized();
    repaint();
}

void PresetBrowserEditPane::setSaveNotice (const juce::String& text)
{
    if (text == saveNotice)
        return;

    saveNotice = text;
    resized();
    repaint();
}

// Used both to measure and to draw the message, so the reserved height and the painted lines come
// from the same wrapping. The width is at least 1 because this can run before the pane has a size.
juce::TextLayout PresetBrowserEditPane::layOutSaveProblem() const
{
    juce::AttributedString text;
    text.append (saveMessage(), browser_text::smallFont(),
                 saveProblem.isNotEmpty() ? juce::Colour (validationColour) : ui_core::theme::palette()[11]);
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, getWidth() - 2 * margin));
    return layout;
}

// A save message of height 45.2 reserves 46, and a single line still reserves 32. Publish mode
// reserves 32 even when there is nothing to say, so a validation message can appear without moving
// the fields.
int PresetBrowserEditPane::messageAreaHeight() const
{
    if (saveMessage().isNotEmpty())
        return juce::jmax (messageHeight, (int) std::ceil (layOutSaveProblem().getHeight()));

    return publishMode ? messageHeight : 0;
}

juce::Rectangle<int> PresetBrowserEditPane::getMessageArea() const
{
    if (validationMessage.isEmpty() && saveMessage().isEmpty())
        return {};

    // Relies on resized having placed the Save button, and the 4 is the gap resized leaves under
    // it. In a pane 300 high with 32 reserved, the button ends at 256 and the message fills 260 to
    // 292.
    const int top = saveBtn.getBottom() + 4;
    return { margin, top, juce::jmax (getWidth() - 2 * margin, 0), juce::jmax (0, getHeight() - margin - top) };
}

bool PresetBrowserEditPane::canPublish() const
{
    return descEdit.getText().trim().isNotEmpty() && ! selectedTags.isEmpty();
}

// Called when canPublish is false, so one of the three cases applies; with both parts present the
// message would stay as it was.
void PresetBrowserEditPane::showPublishValidation()
{
    const bool hasTags = ! selectedTags.isEmpty();
    const bool hasDescription = descEdit.getText().trim().isNotEmpty();

    if (hasTags && ! hasDescription)
        validationMessage = "Please add a description before publishing so people can discover your preset.";
    else if (! hasTags && hasDescription)
        validationMessage = "Please add tags before publishing so people can discover your preset.";
    else if (! hasTags)
        validationMessage = "Please add tags and description before publishing so people can discover your preset.";

    // Nothing was saved this time: an older save's problem no longer describes it.
    setSaveProblem ({});
    repaint();
}

// The message keeps its wording until both parts are there: after "add tags and description",
// choosing tags alone does not remove it.
void PresetBrowserEditPane::clearValidationIfResolved()
{
    if (validationMessage.isNotEmpty() && canPublish())
    {
        validationMessage.clear();
        repaint();
    }
}

void PresetBrowserEditPane::save()
{
    if (publishMode && ! canPublish())
    {
        showPublishValidation();
        return;
    }

    validationMessage.clear();
    repaint();

    Service::BrowserMetadata metadata;
    metadata.name = nameEdit.getText().trim();
    // Sent as typed, line breaks and outer spaces included, though canPublish ignores outer spaces
    // when it looks for a description.
    metadata.description = descEdit.getText();
    metadata.tags = selectedTags.joinIntoString (", ");
    metadata.author = authorEdit.getText().trim();

    const auto* item = controller.getSelectedItem();
    if (item == nullptr || item->isRemote)
        return;

    // The file may lie on a share that does not answer: the controller looks at it and rewrites
    // it off the message thread, and the pane says meanwhile that the save is under way. An
    // entry that is no preset (a pipe, a device, a damaged file: it may have been swapped in
    // since the pane opened) is never read or written, and what it is is said with what was
    // asked for. A save asked while one is under way goes after it, so the last one lands last.
    // A factory preset's details go to the settings folder instead, which may not answer either.
    const auto file = item->file;
    const auto asked = publishMode ? juce::String ("publish") : juce::String ("edit");
    const auto folder = controller.folderSavedTo (*item);
    const auto number = ++saveNumber;
    // Set before the controller is called, since the answer may come during that call and has to
    // find this save's number and file in place.
    savingFile = file;
    // Tells the callback whether it runs inside the call (false) or after save has gone on (true),
    // which saveAnswered receives as late. It is shared because the callback can outlive this
    // method.
    auto returned = std::make_shared<bool> (false);
    controller.saveSelectedMetadataThen (metadata, publishMode ? "publish" : juce::String(),
                                         [safeThis = juce::Component::SafePointer<PresetBrowserEditPane> (this), number, file, asked,
                                          returned] (const Service::PresetBrowserController::MetadataSaveOutcome& outcome)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->saveAnswered (number, file, asked, outcome, *returned);
                                         });
    *returned = true;

    // saveAnswered has already cleared savingFile, or a newer row or save has raised the number.
    // Showing "Saving..." now would leave a notice that no answer removes.
    if (number != saveNumber || savingFile == juce::File())
        return; // answered at once

    setSaveProblem ({});
    setSaveNotice ("Saving...");
    // Changes only the notice, and only while this same save is waiting. The save is not given up:
    // saveNumber stays the same, so a later answer is still accepted.
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50,
                                 [safeThis = juce::Component::SafePointer<PresetBrowserEditPane> (this), number, folder]
                                 {
                                     if (safeThis != nullptr && safeThis->saveNumber == number && safeThis->isSaving())
                                         safeThis->setSaveNotice ("The folder " + folder.getFileName() + " does not answer");
                                 });
}

// Takes the result of one save. said holds the refusal or the problem, and is empty after a
// successful save, so passing it to setSaveProblem also clears an older problem.
void PresetBrowserEditPane::saveAnswered (juce::uint64 number, const juce::File& file, const juce::String& asked,
                                          const Service::PresetBrowserController::MetadataSaveOutcome& outcome, bool late)
{
    juce::String said;
    if (outcome.refusal.has_value())
        said = Service::presetFailureMessage (asked, file, *outcome.refusal);
    else if (! outcome.saved)
        said = outcome.problem;

    // The pane has moved on (cancelled, or showing another row): the browser tells how it ended.
    if (number != saveNumber || (late && ! isVisible()))
    {
        // With an older number, savingFile and the notice may belong to a newer save and are left
        // alone. For example, save 5 is asked and loading another row makes the number 6: answer 5
        // then only reports through onSaveToldLater.
        if (number == saveNumber)
        {
            savingFile = juce::File();
            setSaveNotice ({});
        }
        if (const auto tell = onSaveToldLater; tell && late)
            tell (outcome.saved ? "Saved: " + file.getFileName() : said);
        return;
    }

    savingFile = juce::File();
    setSaveNotice ({});
    // A refused write leaves the fields as typed, so Save tries the same again.
    setSaveProblem (said);

    if (! outcome.saved)
        return;

    if (const auto tell = onSaveToldLater; tell && late)
        tell ("Saved: " + file.getFileName());
    // Comes last and runs from a copy, because the handler may close or delete the pane; no member
    // is used after it.
    if (const auto done = onSaved)
        done();
}

// Takes the message room and the buttons from the bottom, then the field row from the top, and
// gives the description what is left. The limits let parts shrink to nothing in a low pane instead
// of overlapping.
void PresetBrowserEditPane::resized()
{
    const int width = juce::jmax (getWidth() - 2 * margin, 0);
    auto area = juce::Rectangle<int> (margin, margin, width, juce::jmax (getHeight() - 2 * margin, 0));

    if (const int reserved = messageAreaHeight(); reserved > 0)
    {
        area.removeFromBottom (juce::jmin (reserved, area.getHeight()));
        area.removeFromBottom (juce::jmin (4, area.getHeight()));
    }

    auto buttons = area.removeFromBottom (juce::jmin (rowHeight, area.getHeight()));
    saveBtn.setBounds (buttons.removeFromLeft (juce::jmin (width, (width - 4) / 2)));
    buttons.removeFromLeft (juce::jmin (4, buttons.getWidth()));
    cancelBtn.setBounds (buttons);
    area.removeFromBottom (juce::jmin (4, area.getHeight()));

    auto top = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    // The 12 stands for the two gaps of 6. At an inner width of 400, title and artist get 155 and
    // 116 of the 388 left, and the tags button takes the remaining 117.
    const int fieldsWidth = width - 12;
    nameEdit.setBounds (top.removeFromLeft (juce::jmin (width, juce::roundToInt (0.4 * fieldsWidth))));
    top.removeFromLeft (juce::jmin (6, top.getWidth()));
    authorEdit.setBounds (top.removeFromLeft (juce::jmin (top.getWidth(), juce::roundToInt (0.3 * fieldsWidth))));
    top.removeFromLeft (juce::jmin (6, top.getWidth()));
    tagsButton->setBounds (top);

    area.removeFromTop (juce::jmin (6, area.getHeight()));
    // Room for the "Description" caption that paint draws 14 high.
    area.removeFromTop (juce::jmin (14, area.getHeight()));
    descEdit.setBounds (area);
}

void PresetBrowserEditPane::paint (juce::Graphics& g)
{
    const int width = juce::jmax (getWidth() - 2 * margin, 0);
    const auto font = browser_text::smallFont();
    g.setFont (font);
    g.setColour (ui_core::theme::palette()[11]);
    g.drawText ("Description", juce::Rectangle<int> (margin, 40, width, 14), juce::Justification::centredLeft, false);

    // Validation text hides a save message, since both use the same area. It is fitted into at
    // most two lines, while a save message is drawn at the height measured for it.
    if (validationMessage.isNotEmpty())
    {
        g.setColour (juce::Colour (validationColour));
        g.drawFittedText (validationMessage, getMessageArea(), juce::Justification::centredLeft, 2);
    }
    else if (saveMessage().isNotEmpty())
    {
        layOutSaveProblem().draw (g, getMessageArea().toFloat());
    }
}

} // namespace Gui
