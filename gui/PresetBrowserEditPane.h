#pragma once

#include "gui/PresetBrowserTagFilter.h"
#include "service/library/BrowserItem.h"
#include "service/library/PresetBrowserController.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>


namespace Gui
{

/**
    The form for the selected preset's title, artist, tags and description. In Publish mode the
    same button reads "Publish" and refuses to go on without tags and a description, because the
    owner publishes the preset right after a successful save.
*/
class PresetBrowserEditPane : public juce::Component
{
public:
    explicit PresetBrowserEditPane (Service::PresetBrowserController& controllerToEdit);
    ~PresetBrowserEditPane() override;

    std::function<void()> onCancel;
    /** The controller took the new details: at once, or once the file's share answered while the
        pane still shows them. */
    std::function<void()> onSaved;
    /** A save that answered once the click was over says how it ended ("Saved: Lead.plvpreset",
        or why it failed when the pane no longer shows it). */
    std::function<void (const juce::String&)> onSaveToldLater;

    /** Fills the form from the controller's selected item; nothing without one. */
    void loadSelected();
    void setPublishMode (bool shouldPublish);
    bool isPublishMode() const noexcept { return publishMode; }
    void refreshTheme();

    void save();
    bool canPublish() const;
    void showPublishValidation();
    void clearValidationIfResolved();

    /** The item's tags in the vocabulary's spelling, with the type-tag fallback of plug-in presets. */
    static juce::StringArray vocabularyTagsFor (const Service::BrowserItem& item);

    const juce::String& getValidationMessage() const noexcept { return validationMessage; }
    /** Why the last save could not be written ("Couldn't save the changes to "Lead.plvpreset":
        the disk is full"); empty after a save that worked, a reload or a mode change. The
        fields keep what was typed, so Save tries again. */
    const juce::String& getSaveProblem() const noexcept { return saveProblem; }
    /** What the pane says while its save has not answered: "Saving...", then, once the file's
        folder counts as not answering, "The folder Presets does not answer". Empty otherwise. */
    const juce::String& getSaveNotice() const noexcept { return saveNotice; }
    /** True while the save asked last from this pane has not answered. */
    bool isSaving() const noexcept { return savingFile != juce::File(); }
    /** Where the validation message or the save problem is drawn; empty while there is none. */
    juce::Rectangle<int> getMessageArea() const;
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    Service::PresetType getPresetType() const noexcept { return presetType; }

    ui_core::TextEditor& getNameEdit() noexcept { return nameEdit; }
    ui_core::TextEditor& getAuthorEdit() noexcept { return authorEdit; }
    ui_core::TextEditor& getDescriptionEdit() noexcept { return descEdit; }
    PresetBrowserFilterButton& getTagsButton() noexcept { return *tagsButton; }
    ui_core::TextButton& getSaveButton() noexcept { return saveBtn; }
    ui_core::TextButton& getCancelButton() noexcept { return cancelBtn; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void applyStyles();
    void setSaveProblem (const juce::String& text);
    void setSaveNotice (const juce::String& text);
    void saveAnswered (juce::uint64 number, const juce::File& file, const juce::String& asked,
                       const Service::PresetBrowserController::MetadataSaveOutcome& outcome, bool late);
    /** The message shown under the buttons for a save: its problem, else its notice. */
    const juce::String& saveMessage() const noexcept { return saveProblem.isNotEmpty() ? saveProblem : saveNotice; }
    /** The save problem wrapped to the pane's text width. */
    juce::TextLayout layOutSaveProblem() const;
    /** Height kept under the buttons for the message: the publish check's fixed area, or as much
        as the save problem needs. */
    int messageAreaHeight() const;

    Service::PresetBrowserController& controller;
    bool publishMode = false;
    Service::PresetType presetType = Service::PresetType::Other;
    juce::StringArray selectedTags;

    ui_core::TextEditor nameEdit { "nameEdit" };
    ui_core::TextEditor authorEdit { "authorEdit" };
    std::unique_ptr<PresetBrowserFilterButton> tagsButton;
    ui_core::TextEditor descEdit { "descEdit" };
    ui_core::TextButton saveBtn { "saveBtn" };
    ui_core::TextButton cancelBtn { "cancelBtn" };
    juce::String validationMessage;
    juce::String saveProblem;
    juce::String saveNotice;
    /** The file of the save asked last while it has not answered, and that save's number: an
        answer of an older one is no longer the pane's to show. */
    juce::File savingFile;
    juce::uint64 saveNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserEditPane)
};

} // namespace Gui
