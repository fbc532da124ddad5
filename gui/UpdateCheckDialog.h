#pragma once

#include "gui/DialogCard.h"
#include "gui/DialogOverlay.h"
#include "service/update/UpdateReply.h"
#include "ui_core/TextButton.h"

#include <functional>
#include <memory>

/**
    The card that tells the result of an update check: a title, a message, an optional bullet list
    of changes and the buttons Close and (when a download address is known) Download. Its width
    is fixed; its height follows the texts. The buttons only call the callbacks.
*/
class UpdateCheckDialog : public juce::Component
{
public:
    static constexpr int dialogWidth = 380;
    static constexpr int defaultHeight = 160;

    UpdateCheckDialog();
    ~UpdateCheckDialog() override;

    std::function<void()> onClose;
    std::function<void (const juce::String&)> onDownload;

    /** Each stores the text, fits the height to the content and repaints. */
    void setTitle (const juce::String& newTitle);
    void setMessage (const juce::String& newMessage);
    /** The bullet lines and the download address (empty hides Download); fits the height. */
    void setDetails (const juce::StringArray& newChanges, const juce::String& newDownloadUrl);

    /** Shows one state of a check: its texts, change lines and download address. */
    void showOutcome (const Service::UpdateOutcome& outcome);

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    const juce::StringArray& getChanges() const noexcept { return changes; }
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }

    /** 380 wide, as high as the title, message, change lines and button row need; keeps the
        dialog's position. */
    void fitHeightToContent();
    int contentHeight() const;

    /** The text a change line is drawn with. */
    static juce::String bulletLine (const juce::String& change);

    std::unique_ptr<ui_core::TextButton> closeBtn;
    std::unique_ptr<ui_core::TextButton> downloadBtn;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void refreshTexts();
    void layOutChanges();

    juce::String title { "Update Check" };
    juce::String message;
    juce::StringArray changes;
    juce::String downloadUrl;

    Gui::DialogCard card;
    juce::Colour changeColour;
    juce::OwnedArray<juce::TextLayout> changeLayouts;
    juce::Array<juce::Rectangle<int>> changeAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheckDialog)
};

/** Hosts the update dialog over the editor; a press beside the card closes it. */
class UpdateCheckOverlay final : public Gui::DialogOverlay<UpdateCheckDialog>
{
public:
    UpdateCheckOverlay() : DialogOverlay (UpdateCheckDialog::dialogWidth, UpdateCheckDialog::defaultHeight) {}

private:
    void clickedBeside() override;
};
