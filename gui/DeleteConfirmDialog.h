#pragma once

#include "gui/DialogCard.h"
#include "gui/DialogOverlay.h"
#include "service/FactoryOverrideStore.h"
#include "ui_core/TextButton.h"

#include <functional>
#include <memory>

/**
    The card that asks before a preset is deleted: the title "Delete Preset", the host's message
    and the buttons Cancel and Delete. The buttons only call the callbacks (an empty one does
    nothing); the host deletes and closes.
*/
class DeleteConfirmDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 340;
    static constexpr int defaultHeight = 130;
    static constexpr int buttonRowHeight = 28;

    DeleteConfirmDialog();
    ~DeleteConfirmDialog() override;

    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    juce::String title { "Delete Preset" };

    /** The same question about another step: its title and the confirming button's label. */
    void setAction (const juce::String& newTitle, const juce::String& confirmLabel);

    /** The body text; empty draws nothing below the title. */
    void setMessage (const juce::String& newMessage);
    const juce::String& getMessage() const noexcept { return message; }

    std::unique_ptr<ui_core::TextButton> deleteBtn;
    std::unique_ptr<ui_core::TextButton> cancelBtn;

    const Gui::DialogCard& getCard() const noexcept { return card; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String message;
    Gui::DialogCard card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteConfirmDialog)
};

/** Hosts the delete confirmation over the browser's window; a press beside the card cancels. */
class DeleteConfirmDialogOverlay final : public Gui::DialogOverlay<DeleteConfirmDialog>
{
public:
    static constexpr int defaultDialogWidth = 340;
    static constexpr int defaultDialogHeight = 130;

    DeleteConfirmDialogOverlay() : DialogOverlay (defaultDialogWidth, defaultDialogHeight) {}

private:
    void clickedBeside() override;
};

/** Asks before "Restore factory presets" undoes what the user changed of a factory library;
    a press beside the card cancels. */
class RestoreFactoryConfirmOverlay final : public Gui::DialogOverlay<DeleteConfirmDialog>
{
public:
    RestoreFactoryConfirmOverlay();

private:
    void clickedBeside() override;
};

/** The restore question: what comes back and which edits are lost, as the overrides know them. */
juce::String restoreFactoryConfirmationMessage (const juce::String& libraryName,
                                                const Service::FactoryOverrideStore::LibraryOverrides& overrides);

/** What confirming a preset's delete does to it, as far as is known when the question is shown. */
enum class DeleteOutcome
{
    Hidden,    // a factory preset: hidden, its file kept
    Asking,    // a user preset, while its volume is asked whether a trash takes it
    ToTrash,   // a user preset that goes to the trash
    ForGood    // a user preset that no trash takes: deleted for good
};

/** The confirmation text the browser shows for a preset: Are you sure you want to delete "Name"?
    followed, for a user preset, by where the file goes. */
juce::String deleteConfirmationMessage (const juce::String& presetName, DeleteOutcome outcome = DeleteOutcome::Hidden);
